// Floating-point control states that hosts leave set, for the tests and
// the checker: rounding upward; downward with flush-to-zero and
// denormals-are-zero; invalid, zero-divide and overflow unmasked (MXCSR
// 0x1900, x87 0x1332, as some compilers' runtimes start); and the x87 unit
// at single precision rounding upward, as some graphics runtimes leave it.
#pragma once

#include <xmmintrin.h>

namespace sandbox {

struct HostState {
    const char *name;
    unsigned mxcsr;
    unsigned short x87; // control word
};

inline constexpr HostState default_state = {"default", 0x1f80, 0x037f};

inline constexpr HostState hostile_states[] = {
    {"rounding upward", 0x5f80, 0x0b7f},
    {"rounding downward, flush-to-zero and denormals-are-zero", 0xbfc0, 0x077f},
    {"invalid, zero-divide and overflow unmasked", 0x1900, 0x1332},
    {"x87 at single precision rounding upward", 0x1f80, 0x087f},
};

inline unsigned short x87_control() {
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

// Puts the state in force.  Pending x87 exceptions are cleared first:
// unmasked, they would trap at the next x87 instruction.
inline void enter(const HostState &s) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(s.x87));
    _mm_setcsr(s.mxcsr);
}

} // namespace sandbox
