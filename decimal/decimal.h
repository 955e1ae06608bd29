// Decimal text for doubles, of our own: integer arithmetic only, so that
// the text depends on neither the process locale nor the floating-point
// state the host left set, and is the same on every build.
//
// Fast and exact: the shortest digits by the Schubfach method, %g's six
// and the reading of up to 19 significant digits by one product with a
// 128-bit power of five, each exact where it answers; where a product
// cannot decide, big-number arithmetic on every digit of the value does
// (decimal/exact.h), which no sampled double or text needed.
//
// Doubles travel as bit patterns here, never as values: on the 32-bit
// host a double returned from a function passes through the x87 stack,
// which quiets signalling NaNs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvalume {

// Room for any text format_general or format_exact writes, NUL included.
constexpr std::size_t exact_text_size = 32;

// Writes the double as C's printf("%g") does in the C locale (six
// significant digits, ties to even on the exact value; "inf", "nan" with
// their sign) and returns the end of the text, which is not terminated.
char *format_general(char *out, std::uint64_t bits) noexcept;

// Writes the shortest text that reads back to exactly these bits, of the
// digit strings of that length the one nearest the value, in fixed or
// exponent form, whichever is shorter; the sign of zero kept, "inf", and
// "nan(0x<fraction field>)" ("nan" for the default quiet NaN).
// NUL-terminates it and returns its length.
std::size_t format_exact(char *out, std::uint64_t bits) noexcept;

// Reads [text, text + length), white space around it allowed: an
// optional sign, then a decimal number (digits with an optional point and
// exponent), "inf", "infinity", or "nan" with an optional "(0x<fraction
// field>)", letters in either case.  A decimal rounds to the nearest
// double, ties to even; one that rounds to zero reads as a zero of its
// sign, one beyond the largest double does not read.  Texts of 64
// characters or more do not read.  On success stores the double's bits in
// `bits` and returns true; otherwise leaves `bits`.
bool parse_exact(const char *text, std::size_t length, std::uint64_t *bits) noexcept;

} // namespace corvalume
