// x^e where the 288-bit last pass cannot decide: enclosures at 20, 40, 80
// and 160 limbs (608 to 5088 bits) until both ends of one round alike.
//
// Method: interval arithmetic on math/wide.h's fixed point, where every
// inexact step truncates downward and each bound below counts what that
// loses, in units u = 2^(-32 (n - 1)):
//  - exp(t), 0 <= t <= 1: the Taylor terms c_k = floor(floor(c_(k-1) t)
//    / k) fall short of t^k / k! by d_k <= (d_(k-1) t + 1) / k + 1 <= 3 u,
//    and the terms after c_N add 2 / (N + 1)! <= u (N from exp_terms), so
//    exp(t) lies in [S, S + (3N + 1) u] for their sum S;
//  - ln 2 = sum of 1 / (k 2^k): K = 32 (n - 1) + 2 terms, each floored
//    (short by < u), the rest below 2^-K: ln 2 in [S, S + (K + 1) u];
//  - cos c and sin c (c the rim's phase, a double, exact here): their
//    series' terms, each short by at most 2 u ((d + 2) / D + 1 with D >= 2),
//    the rest below u;
//  - log m, m in [1, 2]: Newton's iteration l <- l + m exp(-l) - 1 on
//    points, then certified: exp(l - d) <= m_lo and exp(l + d) >= m_hi by
//    the enclosures of exp, so that l - d <= log m <= l + d (exp rises);
//  - the rim's square root: Newton's iteration for 1/sqrt, then certified
//    by exact squares;
//  - y = |e| (|k| ln 2 - log m) and its reduction y = q ln 2 + R; then
//    x^e = 2^-(q+1) exp(ln 2 - R) or 2^q exp(R).
// The result's enclosure [lo, hi] decides where lo and hi round to the
// same double: rounding is monotone, so every value between does too.
//
// What it takes as given: the Taylor series of exp, sin and cos and of
// log 2 with their remainders, and that exp rises; every other step is
// integer arithmetic whose error is counted above.  A power exactly a
// double or a midpoint never comes here (the facing power's are found
// beforehand; the rim's never is one), so each wider enclosure is closer
// to one side of the midpoint; one within 2^-5000 of it would still be
// open after 160 limbs, and gets the caller's rounding.  All integer
// arithmetic: the same bits on every build.
#include "math/enclose.h"

#include "math/ieee.h"
#include "math/log.h"
#include "math/probe.h"
#include "math/tables.h"
#include "math/wide.h"

namespace corvalume::math {

namespace {

struct Range {
    Wide lo, hi; // lo <= the exact value <= hi
};

Wide plus_units(const Wide &a, std::uint32_t count) { return wide_add(a, wide_units(a.n, count)); }

// The least N with (N + 1)! >= 2^(32 (n - 1) + 1), from a lower bound of
// log2 k!: the sum of floor(log2 j).
int exp_terms(int n) {
    const int bits = 32 * (n - 1) + 1;
    int total = 0, k = 1;
    while (total < bits) {
        ++k;
        total += 31 - __builtin_clz(static_cast<unsigned>(k));
    }
    return k - 1;
}

// The sum S of exp(t)'s series, truncated as above: S <= exp(t) < S + (3N
// + 1) u.
Wide exp_floor(const Wide &t, int terms) {
    Wide sum = wide_integer(t.n, 1);
    Wide term = sum;
    for (int k = 1; k <= terms; ++k) {
        term = wide_div_small(wide_mul(term, t), static_cast<std::uint32_t>(k));
        sum = wide_add(sum, term);
    }
    return sum;
}

// exp over [t.lo, t.hi] within [0, 1].
Range exp_range(const Range &t) {
    const int terms = exp_terms(t.lo.n);
    return {exp_floor(t.lo, terms),
            plus_units(exp_floor(t.hi, terms), static_cast<std::uint32_t>(3 * terms + 1))};
}

Range ln2_range(int n) {
    const int terms = 32 * (n - 1) + 2;
    const Wide one = wide_integer(n, 1);
    Wide sum = wide_integer(n, 0);
    for (int k = 1; k <= terms; ++k)
        sum = wide_add(sum, wide_div_small(wide_shift(one, -k), static_cast<std::uint32_t>(k)));
    return {sum, plus_units(sum, static_cast<std::uint32_t>(terms + 1))};
}

// cos c (odd = false) or sin c (odd = true) for an exact c in [0, 1].
Range circular(const Wide &c, bool odd) {
    const int n = c.n;
    const int terms = exp_terms(n) / 2 + 1;
    Wide term = odd ? c : wide_integer(n, 1);
    Wide plus = term, minus = wide_integer(n, 0);
    for (int j = 1; j <= terms; ++j) {
        const std::uint32_t d = odd ? static_cast<std::uint32_t>(2 * j * (2 * j + 1))
                                    : static_cast<std::uint32_t>((2 * j - 1) * 2 * j);
        term = wide_div_small(wide_mul(wide_mul(term, c), c), d);
        if (j % 2)
            minus = wide_add(minus, term);
        else
            plus = wide_add(plus, term);
    }
    const Wide value = wide_sub(plus, minus);
    const std::uint32_t slack = static_cast<std::uint32_t>(2 * terms + 3);
    return {wide_sub(value, wide_units(n, slack)), plus_units(value, slack)};
}

// a <= b exactly for a = x^2.
bool square_at_most(const Wide &x, const Wide &b) {
    bool exact = false;
    const int side = wide_compare(wide_mul(x, x, &exact), b);
    return side < 0 || (side == 0 && exact);
}

// log m for m in [m.lo, m.hi] within [1, 2], from an estimate.
bool log_range(const Range &m, const Range &ln2, double estimate, Range *out) {
    const int n = m.lo.n;
    const int terms = exp_terms(n);
    Wide l = wide_from(n, estimate > 0 ? estimate : 0);
    for (int step = 0; step < 16; ++step) {
        Wide room = wide_sub(ln2.lo, l); // ln 2 - l
        if (wide_negative(room))
            room = wide_integer(n, 0);
        const Wide p = wide_shift(wide_mul(m.lo, exp_floor(room, terms)), -1); // m exp(-l)
        Wide next = wide_sub(wide_add(l, p), wide_integer(n, 1));
        if (wide_negative(next))
            next = wide_integer(n, 0);
        const Wide change = wide_compare(next, l) >= 0 ? wide_sub(next, l) : wide_sub(l, next);
        l = next;
        if (wide_top(change) < -32 * (n - 1) + 16) // within 2^16 u: at the floor after one more
            break;
    }
    Wide d = wide_units(n, static_cast<std::uint32_t>(64 * (3 * terms + 1)));
    for (int attempt = 0; attempt < 6; ++attempt, d = wide_shift(d, 8)) {
        Wide lo = wide_sub(l, d);
        if (wide_negative(lo))
            lo = wide_integer(n, 0); // log m >= 0
        const Wide hi = wide_add(l, d);
        if (wide_compare(hi, wide_integer(n, 1)) > 0)
            continue;
        const bool below = wide_top(lo) < -32 * n ||
                           wide_compare(exp_range({lo, lo}).hi, m.lo) <= 0; // exp(lo) <= m.lo
        const bool above = wide_compare(exp_range({hi, hi}).lo, m.hi) >= 0; // exp(hi) >= m.hi
        if (below && above) {
            *out = {lo, hi};
            return true;
        }
    }
    return false;
}

// v |e| for v >= 0, |e| = en 2^e_top with en in [1, 2); floor, and the
// bound on what the floors lose.
Wide times_magnitude(const Wide &v, const Wide &en, int e_top, std::uint32_t *slack) {
    const int top = wide_top(v);
    const int up = top + e_top;
    *slack = (up >= -2 ? std::uint32_t{1} << (up + 2) : 1u) + 2;
    return wide_shift(wide_mul(wide_shift(v, -top), en), up);
}

// x^e for x = m 2^k, m enclosed in [1, 2], k <= -1.
bool power_range(const Range &m, int k, double e, double *out) {
    const int n = m.lo.n;
    const Range ln2 = ln2_range(n);
    Range lm;
    if (!log_range(m, ln2, log(wide_to_double(m.lo), 0).hi, &lm))
        return false;
    // -log x = |k| ln 2 - log m.
    const std::uint32_t kk = static_cast<std::uint32_t>(-k);
    const Range nl{wide_sub(wide_mul_small(ln2.lo, kk), lm.hi),
                   wide_sub(wide_mul_small(ln2.hi, kk), lm.lo)};
    if (wide_negative(nl.lo) || wide_top(nl.lo) < -32 * (n - 1))
        return false;
    // y = |e| (-log x), below 2^20 where a power is neither 0 nor infinite.
    const double magnitude = __builtin_fabs(e);
    if (!(magnitude >= 0x1p-1000) || wide_top(nl.hi) + exponent(magnitude) > 18)
        return false;
    const int e_top = exponent(magnitude);
    const Wide en = wide_from(n, magnitude * pow2(-e_top)); // exact: 53 bits in [1, 2)
    std::uint32_t slack_lo = 0, slack_hi = 0;
    const Wide y_lo = times_magnitude(nl.lo, en, e_top, &slack_lo);
    const Wide y_hi_floor = times_magnitude(nl.hi, en, e_top, &slack_hi);
    const Wide y_hi = plus_units(y_hi_floor, slack_hi);
    // y = q ln 2 + R, 0 <= R < ln 2 at both ends.
    std::uint32_t q = static_cast<std::uint32_t>(wide_to_double(y_lo) / 0.6931471805599453);
    while (q > 0 && wide_negative(wide_sub(y_lo, wide_mul_small(ln2.hi, q))))
        --q;
    while (!wide_negative(wide_sub(y_lo, wide_mul_small(ln2.hi, q + 1))))
        ++q;
    const Wide r_lo = wide_sub(y_lo, wide_mul_small(ln2.hi, q));
    const Wide r_hi = wide_sub(y_hi, wide_mul_small(ln2.lo, q));
    if (wide_negative(r_lo) || wide_compare(r_hi, ln2.lo) >= 0)
        return false; // a power of two lies within the enclosure
    const int qi = static_cast<int>(q);
    const Range p = e > 0 ? exp_range({wide_sub(ln2.lo, r_hi), wide_sub(ln2.hi, r_lo)})
                          : exp_range({r_lo, r_hi});
    const int scale_by = e > 0 ? -(qi + 1) : qi;
    const double a = wide_round(p.lo, scale_by);
    const double b = wide_round(p.hi, scale_by);
    PROBE("wide.limbs", static_cast<double>(n));
    PROBE("wide.lo", p.lo);
    PROBE("wide.hi", p.hi);
    PROBE("wide.scale", static_cast<double>(scale_by));
    if (n == 20 && PROBE_FORCED("wider than 20 limbs"))
        return false;
    if (to_bits(a) != to_bits(b))
        return false;
    *out = a;
    return true;
}

// The rim's base B = s cos c + sqrt(1 - s^2) sin c as m 2^k, m in [1, 2].
bool rim_range(double s, int n, Range *m, int *k) {
    const Wide c = wide_from(n, phase); // exact
    const Range cosine = circular(c, false), sine = circular(c, true);
    const Wide sw = wide_from(n, s); // exact: s > 0.3 has no bits below 2^-54
    const Wide a = wide_sub(wide_integer(n, 1), wide_mul(sw, sw)); // exact: 106 bits
    Range t{wide_integer(n, 0), wide_integer(n, 0)};
    const double ad = wide_to_double(a);
    if (wide_top(a) > -100000) {
        // Newton for 1/sqrt on a 4^p-scaled copy in [1/4, 1), then t
        // certified within [t - d, t + d] by exact squares.
        int p = 0;
        while (ad * pow2(2 * p) < 0.25)
            ++p;
        const Wide scaled = wide_shift(a, 2 * p);
        Wide z = wide_from(n, 1 / __builtin_sqrt(wide_to_double(scaled)));
        for (int i = 0; i < 8; ++i) // 2^-50, then doubling to past 5088 bits
            z = wide_shift(
                wide_mul(z, wide_sub(wide_integer(n, 3), wide_mul(scaled, wide_mul(z, z)))), -1);
        const Wide root = wide_shift(wide_mul(scaled, z), -p);
        Wide d = wide_units(n, 16);
        bool certified = false;
        for (int attempt = 0; attempt < 6 && !certified; ++attempt, d = wide_shift(d, 8)) {
            Wide lo = wide_sub(root, d);
            if (wide_negative(lo))
                lo = wide_integer(n, 0);
            const Wide hi = wide_add(root, d);
            certified = square_at_most(lo, a) && !square_at_most(hi, a);
            t = {lo, hi};
        }
        if (!certified)
            return false;
    }
    const Range b{wide_add(wide_mul(sw, cosine.lo), wide_mul(t.lo, sine.lo)),
                  plus_units(wide_add(wide_mul(sw, cosine.hi), wide_mul(t.hi, sine.hi)), 2)};
    Wide half = wide_integer(n, 0);
    half.w[1] = 0x80000000u;
    if (wide_compare(b.lo, half) >= 0)
        *k = -1;
    else if (wide_compare(b.hi, half) < 0)
        *k = -2;
    else
        return false;
    *m = {wide_shift(b.lo, -*k), wide_shift(b.hi, -*k)};
    return true;
}

} // namespace

double face_power_wide(double m, int k, double e, double fallback) {
    for (int n = 20; n <= wide_limbs; n *= 2) {
        const Range mr{wide_from(n, m), wide_from(n, m)}; // exact
        double out;
        if (power_range(mr, k, e, &out))
            return out;
    }
    return fallback;
}

double rim_power_wide(double s, double e, double fallback) {
    for (int n = 20; n <= wide_limbs; n *= 2) {
        Range m;
        int k;
        double out;
        if (rim_range(s, n, &m, &k) && power_range(m, k, e, &out))
            return out;
    }
    return fallback;
}

} // namespace corvalume::math
