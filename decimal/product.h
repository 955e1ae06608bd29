// 64 x 64 -> 128-bit products, from 32-bit halves where the compiler has
// no 128-bit integer (the 32-bit builds).
#pragma once

#include <cstdint>

namespace corvalume {

struct Wide {
    std::uint64_t high, low;
};

inline Wide multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using U128 = unsigned __int128;
    const U128 p = static_cast<U128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t a0 = static_cast<std::uint32_t>(a), a1 = a >> 32;
    const std::uint64_t b0 = static_cast<std::uint32_t>(b), b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle column: three numbers below 2^32 each, no overflow.
    const std::uint64_t middle =
        (p00 >> 32) + static_cast<std::uint32_t>(p01) + static_cast<std::uint32_t>(p10);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
            middle << 32 | static_cast<std::uint32_t>(p00)};
#endif
}

inline std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b) { return multiply(a, b).high; }

// a * b for a 128-bit b: three words, most significant first.
struct Triple {
    std::uint64_t w[3];
};

inline Triple multiply(std::uint64_t a, const Wide &b) {
    const Wide high = multiply(a, b.high), low = multiply(a, b.low);
    const std::uint64_t middle = high.low + low.high;
    return {{high.high + (middle < high.low), middle, low.low}};
}

// 5^n for n up to 27, the largest below 2^64.
inline std::uint64_t small_power_of_five(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 5;
    return p;
}

// n / 10 and n / 10^8 for n below 2^63, by multiplication: a division of
// 64-bit numbers is a library call on the 32-bit builds.
inline std::uint64_t tenth(std::uint64_t n) { return multiply_high(n, 0xcccccccccccccccdu) >> 3; }
inline std::uint64_t hundred_millionth(std::uint64_t n) {
    return multiply_high(n, 0xabcc77118461cefdu) >> 26;
}

} // namespace corvalume
