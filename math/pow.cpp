// The sheen's powers: special cases, the double-double path, and the
// precise path for the few inputs it cannot round (Ziv's strategy).
//
// x^e = exp(e log x).  log x comes to 2^-86 relative (math/log.cpp); the
// product with e is formed exactly and rounded once in double-double
// (2^-102); exp then rounds, unless the error bounds leave the result on
// a rounding boundary, which happens for about one input in 2^17: those go
// to math/accurate.cpp.
#include "math/pow.h"

#include "math/accurate.h"
#include "math/exp.h"
#include "math/ieee.h"
#include "math/log.h"
#include "math/rim.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

constexpr double log_error = 0x1p-86;
constexpr double product_error = 0x1p-102;

// x^e for the x in (0, 1) whose log is `log_x`, or false when the
// rounding needs the precise path.  e is finite and non-zero.
bool power_fast(Dd log_x, double e, double *out) {
    const double estimate = e * log_x.hi;
    // Far outside exp's range, or so close to 0 that exp(y) rounds to 1:
    // decided by the estimate alone, whose error is far below the margins.
    if (estimate > 712) {
        *out = __builtin_inf();
        return true;
    }
    if (estimate < -748) {
        *out = 0;
        return true;
    }
    if (__builtin_fabs(estimate) < 0x1p-60) {
        *out = 1;
        return true;
    }
    return exp_rounded(mul(log_x, e), log_error + product_error, out);
}

// The C special cases of pow(x, e) for x in [0, 1], or false.
bool special(double x, double e, double *out) {
    if (e == 0 || x == 1)
        *out = 1;
    else if (e != e)
        *out = e;
    else if (x == 0)
        *out = e > 0 ? 0 : __builtin_inf();
    else if (__builtin_isinf(e))
        *out = e > 0 ? 0 : __builtin_inf();
    else
        return false;
    return true;
}

} // namespace

double face_power(double u, double e) {
    double result;
    if (special(u, e, &result))
        return result;
    const Dd log_u = log(u, 0);
    if (power_fast(log_u, e, &result))
        return result;

    // u = m 2^k, m in [1, 2).
    int k = 0;
    double normal = u;
    if (normal < 0x1p-1022) {
        normal *= 0x1p64;
        k = -64;
    }
    k += exponent(normal);
    const double m = normal * pow2(-exponent(normal));
    return power_accurate(big_from(m), k, log(m, 0), e);
}

double rim_power(double s, double e) {
    // The base lies in [1/2, 1): never 0 or 1.
    double result;
    if (special(0.5, e, &result))
        return result;
    const Dd gap = rim_gap(s);
    const Dd base = add(neg(gap), 1.0);
    const Dd log_base = gap.hi < 0x1p-20 ? log1m(gap) : log(base.hi, base.lo);
    if (power_fast(log_base, e, &result))
        return result;

    // The base as m 2^k with m in [1, 2): B is at least sin(c), a hair
    // below 1/2.
    const Big b = rim_base(s);
    Big half{};
    half.w[1] = 0x80000000u;
    const int k = big_compare(b, half) >= 0 ? -1 : -2;
    const Dd log_m = add(log_base, Dd{-k * ln2[0], -k * (ln2[1] + ln2[2])});
    return power_accurate(big_shift_left(b, -k), k, log_m, e);
}

} // namespace corvalume::math
