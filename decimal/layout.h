// Laying decimal digits out as text, shared by the fast and the exact
// conversions so that both write the same bytes.
#pragma once

#include <cstdint>

#include "decimal/digits.h"

namespace corvalume {

// The sign, and the words for the values that are not finite and non-zero
// ("inf", "nan", "nan(0x<fraction>)" with `payload`, "0"); returns null for
// the rest, with their significand c and power of two q.
char *put_special(char *p, std::uint64_t bits, bool payload, std::uint64_t *c, int *q);

// v (rounded to six digits) as printf's "%g" lays it out.
char *put_general(char *p, const Digits &v);

// r, the shortest digits of c * 2^q, in fixed or exponent form, whichever
// is shorter, fixed on a tie; where r ends before the units place the
// fixed form gives the whole number's own digits, as C++'s to_chars does.
char *put_shortest(char *p, const Digits &r, std::uint64_t c, int q);

// f * 10^k, f > 0, as digits.
void to_digits(std::uint64_t f, int k, Digits *out);

} // namespace corvalume
