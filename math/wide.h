// Fixed-point numbers of a width chosen at run time, for the last pass's
// escalation (math/enclose.cpp): one 32-bit integer limb and n - 1
// fractional ones, n <= wide_limbs, the unit 2^(-32 (n - 1)).  Products,
// quotients and right shifts truncate toward minus infinity (floor), so a
// result never exceeds the exact one and falls short of it by less than
// one unit; sums and differences are exact, modulo 2^32 (negatives wrap
// as two's complement).  One code for every width keeps the module small.
#pragma once

#include <cstdint>

#include "math/big.h"

namespace corvalume::math {

inline constexpr int wide_limbs = 160;

struct Wide {
    int n;                       // limbs in use
    std::uint32_t w[wide_limbs]; // w[0] the integer part, then fractions of falling weight
};

Wide wide_integer(int n, std::uint32_t value);
Wide wide_units(int n, std::uint32_t count); // count units of 2^(-32 (n - 1))
Wide wide_from(int n, double x);             // x >= 0, < 2^32: floor to the unit
Wide wide_from_big(int n, const Big &a);     // exact when n >= Big::limbs
Wide wide_add(const Wide &a, const Wide &b);
Wide wide_sub(const Wide &a, const Wide &b);
Wide wide_mul(const Wide &a, const Wide &b, bool *exact = nullptr); // a, b >= 0, ab < 2^32
Wide wide_mul_small(const Wide &a, std::uint32_t m);
Wide wide_div_small(const Wide &a, std::uint32_t d); // a >= 0
Wide wide_shift(const Wide &a, int bits);       // a 2^bits, a >= 0; what leaves the top is lost
int wide_compare(const Wide &a, const Wide &b); // as unsigned numbers: -1, 0 or 1
bool wide_negative(const Wide &a);              // the two's complement sign
int wide_top(const Wide &a);                    // a in [2^b, 2^(b+1)) gives b; -100000 for 0
double wide_to_double(const Wide &a);           // a >= 0, within 2^-50 relative

// p 2^k rounded to the nearest double, ties to even, for p in [1/2, 4).
double wide_round(const Wide &p, int k);

#if defined(CORVALUME_PROBES)
namespace probe {
// A number's limbs, for the tests that read probes (math/probe.h).
void record(const char *name, const double *lanes, int count);
inline void see(const char *name, const Wide &value) {
    double limbs[wide_limbs];
    for (int i = 0; i < value.n; ++i)
        limbs[i] = value.w[i];
    record(name, limbs, value.n);
}
} // namespace probe
#endif

} // namespace corvalume::math
