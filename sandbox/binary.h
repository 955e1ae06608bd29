// What a module file exports, imports and needs, read from the file itself:
// ELF (32- and 64-bit) for Linux hosts and PE32 for Windows hosts.
#pragma once

#include <set>
#include <string>

namespace sandbox {

struct Linkage {
    std::string format;              // "ELF32", "ELF64" or "PE32"
    std::string machine;             // "i386", "x86-64"
    std::set<std::string> exports;   // defined global symbols
    std::set<std::string> imports;   // undefined symbols it binds at load time
    std::set<std::string> libraries; // needed shared libraries, or imported DLLs
};

// The file's linkage; throws std::runtime_error when it is neither format
// or is damaged.
Linkage read_linkage(const std::string &file);

} // namespace sandbox

namespace sandbox {

// A library a module may need at run time: the C runtime alone (libc and
// libm on Linux; KERNEL32 and msvcrt on Windows).
bool is_c_runtime(const std::string &library);

// An elementary maths function of the C library (pow, sin, asin, exp, log
// and their relatives), which the module must compute itself.
bool is_maths_function(const std::string &symbol);

} // namespace sandbox
