// The sheen's powers computed with MPFR, correctly rounded: the reference
// the module's numerics are held to.
#pragma once

#include <cstdint>

namespace oracle {

// pow(u, e) rounded to nearest double, subnormals included.
double face(double u, double e);

// Whether pow(u, e) is exactly a double or a midpoint between two adjacent
// doubles (subnormals and the step from the largest double to 2^1024
// included).
bool face_exact(double u, double e);

// pow(sin(asin(s) + c), e), c = 0.523598775 as a double, rounded to the
// nearest double: the base at 1200 bits, the power at 1200 bits, then one
// rounding.  `settled` is false if 2400 bits round differently.
double rim(double s, double e, bool *settled = nullptr);

// |(hi + lo) - log x| / |log x| for x = x_hi + x_lo in (0, 1), to a few
// bits.
double log_error(double x_hi, double x_lo, double hi, double lo);

// |(hi + lo) - log m| for m = x, or m = B 2^-k for the rim base B =
// sin(asin(s) + c); and whether hi + lo lies at least 2^-104 below ln 2.
double mantissa_log_error(double x, double hi, double lo, bool *below_ln2);
double rim_log_error(double s, int k, double hi, double lo, bool *below_ln2);

// (v - exp(t)) / exp(t) for fixed-point t and v given as `limbs` 32-bit
// limbs, the integer limb first.
double exp_error(const std::uint32_t *t, const std::uint32_t *v, int limbs);

} // namespace oracle
