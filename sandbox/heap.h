// Counts heap allocations and fails them on request.
//
// Linking this into a program replaces malloc and its relatives: on Linux
// for the whole process, modules loaded later included, forwarding to the
// C library's allocator (or a sanitizer's where one runs); on Windows for
// each module file the sandbox loads, through its imports from msvcrt.
#pragma once

namespace sandbox::heap {

// Allocations made so far by anyone in the process.
long allocations() noexcept;

// Makes the next `count` allocations fail (return null).
void fail_next(int count) noexcept;

} // namespace sandbox::heap
