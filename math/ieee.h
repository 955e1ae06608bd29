// The fields of an IEEE-754 binary64 and exact scaling by powers of two.
//
// Method: bit patterns, and multiplication by powers of two.  Error bound:
// none, where stated below: scale is exact whenever its result is normal
// (a subnormal result rounds once).
#pragma once

#include <cstdint>
#include <cstring>

namespace corvalume::math {

inline std::uint64_t to_bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

inline double from_bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

constexpr std::uint64_t mantissa_mask = 0x000fffffffffffffu;
constexpr int exponent_bias = 1023;

// 2^k for -1022 <= k <= 1023.
inline double pow2(int k) { return from_bits(static_cast<std::uint64_t>(k + exponent_bias) << 52); }

// x * 2^k, for a normal x and -2000 < k < 2000; exact whenever the result
// is normal, and infinite when it overflows.
inline double scale(double x, int k) {
    if (k > 1023)
        return x * pow2(1023) * pow2(k - 1023);
    if (k < -1022)
        return x * pow2(k + 1022) * pow2(-1022);
    return x * pow2(k);
}

// The unbiased exponent of a positive normal x: x = m * 2^exponent with
// m in [1, 2).
inline int exponent(double x) { return static_cast<int>(to_bits(x) >> 52) - exponent_bias; }

} // namespace corvalume::math
