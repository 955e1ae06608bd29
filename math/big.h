// Fixed-point numbers of 320 bits, for the rare inputs that double-double
// precision cannot round: one 32-bit integer limb and nine fractional
// ones, 2^-288 apart.  Every operation but the exact ones truncates, with
// an error of a few units of 2^-288; the callers' bounds count on that.
#pragma once

#include <cstdint>

namespace corvalume::math {

struct Big {
    static constexpr int limbs = 10;
    static constexpr int fraction_bits = 32 * (limbs - 1);
    std::uint32_t w[limbs]; // w[0] the integer part, then fractions of falling weight
};

Big big_from(double x);                  // x >= 0, x < 2^32: exact when x >= 2^-288 units allow
Big big_add(const Big &a, const Big &b); // modulo 2^32: negatives wrap as two's complement
Big big_sub(const Big &a, const Big &b);
Big big_mul(const Big &a, const Big &b); // a, b >= 0, a * b < 2^32
Big big_mul_small(const Big &a, std::uint32_t n);
Big big_div_small(const Big &a, std::uint32_t n);
Big big_shift_right(const Big &a, int bits); // 0 <= bits
Big big_shift_left(const Big &a, int bits);  // 0 <= bits; what leaves the top is lost
int big_compare(const Big &a, const Big &b); // as unsigned numbers: -1, 0 or 1
bool big_negative(const Big &a);             // the two's complement sign
double big_to_double(const Big &a);          // a >= 0, within 2^-50 relative

// exp(t) for 0 <= t <= 1, relative error below 2^-281: the Taylor series
// to t^big_exp_terms / big_exp_terms!.
inline constexpr int big_exp_terms = 64;
Big big_exp(const Big &t);

} // namespace corvalume::math
