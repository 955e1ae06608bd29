// Counts heap allocations and fails them on request.
//
// Linking this into a program replaces malloc and its relatives: on Linux
// for the whole process, modules loaded later included, forwarding to the
// C library's allocator (or a sanitizer's where one runs); on Windows for
// each module file the sandbox loads, through its imports from msvcrt or
// the Universal C runtime.
#pragma once

namespace sandbox::heap {

// Allocations made so far by anyone in the process.
long allocations() noexcept;

// Blocks given back so far (free, and realloc of a block), counted where
// allocations are: allocations() - releases() grows by what is kept.
long releases() noexcept;

// Makes the next `count` allocations fail (return null).
void fail_next(int count) noexcept;

// Counts one allocation made another way (VirtualAlloc, an anonymous
// mapping), unless the host's own work made it.
void count_allocation() noexcept;

// While one lives on a thread, that thread's allocations, locks and sleeps
// are the host's own work (its call log) and are not counted.
inline thread_local int host_side = 0;
struct HostSide {
    HostSide() { ++host_side; }
    ~HostSide() { --host_side; }
    HostSide(const HostSide &) = delete;
    HostSide &operator=(const HostSide &) = delete;
};

} // namespace sandbox::heap
