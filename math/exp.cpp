// exp(y) for a double-double y, with a rounding test.
//
// Method (Tang's table-driven reduction): N = round(64 y / ln 2), N = 64 k
// + j, r = y - N ln 2 / 64 with |r| <= ln 2 / 128 < 2^-7.5, and
//     exp(y) = 2^k 2^(j/64) exp(r),
// 2^(j/64) from a table in double-double.  exp(r) is its Taylor series to
// r^10: 1 + r + r^2/2 + r^3/6 in double-double, the rest in double.
//
// Error bound, relative, proved by Gappa operation by operation
// (math/proofs/precise_exp_reduction.gappa, precise_exp.gappa): the
// reduction leaves r within 2^-96 of y - n ln 2 / 64; the polynomial
// approximates exp(r) to 2^-88 (truncation after r^10 and the
// coefficients' rounding together, certified by Sollya in
// math/proofs/approximation.sollya; 1/24's rounding dominates); with the
// roundings of the double tail (its first step, about 1/24, carries 2^-58
// times r^4) and of the double-double steps, and the table's 2^-106,
// exp's own error is below 2^-87 (bound::precise_exp), over the ranges of
// r.hi and r.lo that the reduction proves.  The
// error of y itself, e relative, adds |y| e.  The rounding test then asks
// whether the interval [R(1 - E), R(1 + E)] around the result R holds a
// rounding boundary (a midpoint between doubles); if not, every value in
// it rounds the same way and so does the exact one (the margin as
// computed covers it: math/proofs/precise_test.gappa).
#include "math/exp.h"

#include "math/bounds.h"
#include "math/ieee.h"
#include "math/polynomials.h"
#include "math/probe.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

constexpr double own_error = bound::precise_exp;

// exp(r) for |r| < 2^-7.4 (ln 2 / 128, and y's low part).
Dd exp_small(Dd r) {
    const double h = r.hi;
    const double *a = poly::exp_tail; // 1/24, ... 1/362880, then / 10!
    const double tail =
        a[0] +
        h * (a[1] + h * (a[2] + h * (a[3] + h * (a[4] + h * (a[5] + h / poly::exp_divisor)))));
    const Dd rt = mul(r, tail);
    const Dd b = add(Dd{sixth[0], sixth[1]}, rt);
    const Dd c = add(mul(r, b), 0.5);
    const Dd d = add(mul(r, c), 1.0);
    const Dd e = add(mul(r, d), 1.0);
    PROBE("pexp.rh", r.hi);
    PROBE("pexp.rl", r.lo);
    PROBE("pexp.tail", tail);
    PROBE("pexp.m1h", rt.hi);
    PROBE("pexp.bh", b.hi);
    PROBE("pexp.bl", b.lo);
    PROBE("pexp.ch", c.hi);
    PROBE("pexp.cl", c.lo);
    PROBE("pexp.dh", d.hi);
    PROBE("pexp.dl", d.lo);
    PROBE("pexp.eh", e.hi);
    PROBE("pexp.el", e.lo);
    return e;
}

// The double nearest to v 2^k, for v in [1/2, 4) with v 2^k below the
// normal range, or false when it cannot be told within `margin` (absolute,
// on v).
[[gnu::cold]] bool round_subnormal(Dd v, int k, double margin, double *out) {
    while (v.hi < 1) { // bring v into [1, 2): exact
        v = {v.hi * 2, v.lo * 2};
        margin *= 2;
        --k;
    }
    while (v.hi >= 2) {
        v = {v.hi / 2, v.lo / 2};
        margin /= 2;
        ++k;
    }
    // The result's grid is 2^-1074, which is 2^grid for v.
    const int grid = -1074 - k;
    if (grid >= 2) { // v 2^k < 2^-1075, half the least subnormal
        *out = 0;
        return true;
    }
    const double big = pow2(grid + 52); // at least 2: v + big has ulp 2^grid
    const double rounded = (v.hi + big) - big;
    const double rest = (v.hi - rounded) + v.lo;
    const double half = pow2(grid - 1);
    if (__builtin_fabs(__builtin_fabs(rest) - half) <= margin)
        return false;
    double q = rounded;
    if (rest > half)
        q += pow2(grid);
    else if (rest < -half)
        q -= pow2(grid);
    *out = q * pow2(k + 64) * 0x1p-64; // exact: q 2^k is a multiple of 2^-1074
    return true;
}

// y = (64 k + j) ln 2 / 64 + r.
struct Reduced {
    int k;
    int j;
    Dd r;
};

Reduced reduce(Dd y) {
    constexpr double shifter = 0x1.8p52; // adding it rounds to an integer
    const double n = (y.hi * inv_ln2_64 + shifter) - shifter;
    const int big_n = static_cast<int>(n);
    const int j = big_n & (exp_entries - 1);
    // r = y - n ln2/64: the first difference is exact, the rest small.
    const Dd head = two_sum(y.hi - n * ln2_64[0], -n * ln2_64[1]);
    const double s = y.lo - n * ln2_64[2];
    const double u = head.lo + s;
    const Dd r = fast_two_sum(head.hi, u);
    PROBE("per.yh", y.hi);
    PROBE("per.yl", y.lo);
    PROBE("per.n", n);
    PROBE("per.hh", head.hi);
    PROBE("per.hl", head.lo);
    PROBE("per.s", s);
    PROBE("per.u", u);
    PROBE("per.rh", r.hi);
    PROBE("per.rl", r.lo);
    return {(big_n - j) / exp_entries, j, r};
}

// v 2^k rounded, v in [0.99, 2.02] within `margin` of the exact value.
bool round_result(Dd v, int k, double margin, double *out) {
    if (k + exponent(v.hi) < -1022)
        return round_subnormal(v, k, margin, out);
    // v.hi is v rounded to nearest and v.lo the rest: the exact value lies
    // within margin of v, and rounds like v.hi unless a midpoint is that
    // close to it.  Below a power of two the midpoint is half as far.
    const double ulp = pow2(exponent(v.hi) - 52);
    const bool power_of_two = (to_bits(v.hi) & mantissa_mask) == 0;
    const double half = v.lo < 0 && power_of_two ? ulp / 4 : ulp / 2;
    if (__builtin_fabs(__builtin_fabs(v.lo) - half) <= margin)
        return false;
    *out = scale(v.hi, k);
    return true;
}

bool out_of_range(Dd y, double *out) {
    if (y.hi > precise_exp_top) { // beyond the largest double's log, 709.78
        *out = __builtin_inf();
        return true;
    }
    if (y.hi < precise_exp_bottom) { // below log of half the least subnormal, -745.13
        *out = 0;
        return true;
    }
    return false;
}

} // namespace

bool exp_rounded(Dd y, double error, double *out) {
    if (out_of_range(y, out))
        return true;
    const Reduced x = reduce(y);
    const Dd v = mul(Dd{exp_table[x.j][0], exp_table[x.j][1]}, exp_small(x.r));
    PROBE("pexp.g0", exp_table[x.j][0]);
    PROBE("pexp.g1", exp_table[x.j][1]);
    PROBE("pexp.vh", v.hi);
    PROBE("pexp.vl", v.lo);
    // Absolute error bound on v, which lies in [0.99, 2.02].
    const double a = __builtin_fabs(y.hi) + 1;
    const double b = error * a;
    const double c = own_error + b;
    const double margin = c * bound::margin_factor;
    PROBE("ptest.yh", y.hi);
    PROBE("ptest.a", a);
    PROBE("ptest.b", b);
    PROBE("ptest.c", c);
    PROBE("ptest.margin", margin);
    return round_result(v, x.k, margin, out);
}

} // namespace corvalume::math
