// Double-double arithmetic: a value carried as an unevaluated sum hi + lo
// of two doubles with |lo| <= ulp(hi) / 2, about 106 significant bits.
//
// Built from round-to-nearest additions and multiplications only, as in
// Dekker (1971) and Knuth (TAOCP vol. 2, 4.2.2): two_sum and two_prod are
// exact, the others have the relative error noted beside them.  Products
// are split by hand rather than with a fused multiply-add, so that every
// build, with or without FMA, computes the same bits.
#pragma once

#include <cfloat>

#include "math/probe.h"

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "doubles must be evaluated in double precision (SSE2: -msse2 -mfpmath=sse)"
#endif

namespace corvalume::math {

struct Dd {
    double hi;
    double lo;
};

// a + b exactly, for any a and b.
inline Dd two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| or a is 0.
inline Dd fast_two_sum(double a, double b) {
    PROBE_REQUIRE("fast_two_sum", a == 0 || __builtin_fabs(a) >= __builtin_fabs(b));
    const double s = a + b;
    return {s, b - (s - a)};
}

// a as two halves of at most 26 bits each, for |a| < 2^995.
inline void split(double a, double &high, double &low) {
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double t = splitter * a;
    high = t - (t - a);
    low = a - high;
}

// a * b exactly, when neither the product nor the halves' products leave
// the normal range.
inline Dd two_prod(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// a + b, relative error below 2^-104 when a and b have the same sign, and
// absolute error below 2^-104 (|a| + |b|) otherwise.
inline Dd add(Dd a, Dd b) {
    Dd s = two_sum(a.hi, b.hi);
    const Dd t = two_sum(a.lo, b.lo);
    s = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(s.hi, s.lo + t.lo);
}

inline Dd add(Dd a, double b) {
    const Dd s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

inline Dd neg(Dd a) { return {-a.hi, -a.lo}; }

// a * b, relative error below 2^-103.
inline Dd mul(Dd a, Dd b) {
    const Dd p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline Dd mul(Dd a, double b) {
    const Dd p = two_prod(a.hi, b);
    const double pa = a.lo * b;
    const double px = p.lo + pa;
    const Dd y = fast_two_sum(p.hi, px);
    PROBE("mul.ah", a.hi);
    PROBE("mul.al", a.lo);
    PROBE("mul.b", b);
    PROBE("mul.ph", p.hi);
    PROBE("mul.pl", p.lo);
    PROBE("mul.pa", pa);
    PROBE("mul.px", px);
    PROBE("mul.yh", y.hi);
    PROBE("mul.yl", y.lo);
    return y;
}

// a / b, relative error below 2^-102.
inline Dd div(Dd a, Dd b) {
    const double q = a.hi / b.hi;
    const Dd r = add(a, neg(mul(b, q)));
    return fast_two_sum(q, r.hi / b.hi);
}

// sqrt(a) for a > 0, relative error below 2^-102: one Newton step from
// the rounded root, with the square's residue computed exactly.
inline Dd sqrt(Dd a) {
    const double r = __builtin_sqrt(a.hi);
    const Dd square = two_prod(r, r);
    const double e1 = a.hi - square.hi;
    const double e2 = e1 - square.lo;
    const double e3 = e2 + a.lo;
    const double c = e3 / (2 * r);
    PROBE("sqrt.nh", a.hi);
    PROBE("sqrt.nl", a.lo);
    PROBE("sqrt.r", r);
    PROBE("sqrt.sqh", square.hi);
    PROBE("sqrt.sql", square.lo);
    PROBE("sqrt.e1", e1);
    PROBE("sqrt.e2", e2);
    PROBE("sqrt.e3", e3);
    PROBE("sqrt.c", c);
    return fast_two_sum(r, c);
}

} // namespace corvalume::math
