// Exact decimal expansions of binary fractions, and their rounding.
#pragma once

#include <cstdint>

namespace corvalume {

// A positive decimal d[0].d[1]d[2]... times 10^exponent, with no trailing
// zero digit; digits are 0 to 9, not characters.  A double's exact value
// has at most 767 significant digits.
struct Digits {
    static constexpr int capacity = 800;
    std::uint8_t d[capacity];
    int count;
    int exponent;
};

// The exact value of x * 2^q, x > 0 and below 2^56, q in [-1076, 971].
void expand(std::uint64_t x, int q, Digits *out);

// v rounded to `precision` significant digits, ties to even, as C's printf
// rounds in the default rounding mode.
void round_even(const Digits &v, int precision, Digits *out);

// v cut to `precision` significant digits (toward zero), or, with `up`,
// raised to the next such decimal unless it already is one.
void cut(const Digits &v, int precision, bool up, Digits *out);

// The sign of a - b.
int compare(const Digits &a, const Digits &b);

} // namespace corvalume
