// The fast conversions: integer arithmetic on 128-bit powers of five
// (decimal/powers.h), each exact where it answers and saying so where it
// cannot decide, so that the exact code (decimal/exact.h) answers there.
#pragma once

#include <cstdint>

namespace corvalume {

enum class Fast { done, beyond, undecided };

// The bits of the nearest double to w * 10^q, ties to even, for w > 0:
// done, beyond when that is past the largest double, or
// undecided (the product too near a rounding boundary to tell).
Fast nearest_fast(std::uint64_t w, int q, std::uint64_t *bits);

// The shortest decimal f * 10^k in the rounding interval of c * 2^q (c
// and q as decimal/double.h splits a finite positive double), the nearest
// to it of that length, ties to even.  Always decides.
void shortest(std::uint64_t c, int q, std::uint64_t *f, int *k);

// c * 2^q rounded to six significant digits, ties to even: digits * 10^k
// with digits in [10^5, 10^6); false when undecided.
bool six_digits(std::uint64_t c, int q, std::uint32_t *digits, int *k);

} // namespace corvalume
