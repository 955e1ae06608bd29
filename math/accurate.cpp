// x^e in fixed point (units of 2^-288), rounded once.
//
// Method: log m by Newton's iteration L <- L + m exp(-L) - 1 from the
// double-double estimate, two steps (each squares the error: 2^-84, then
// 2^-169, then below the floor of the arithmetic, which is why a third
// would add nothing: last_log.gappa); then Y = |e| (-k ln 2 - log
// m) with the product formed on normalised operands, Y = q ln 2 + R with
// 0 <= R < ln 2, and
//     x^e = exp(-Y) = 2^-(q+1) exp(ln 2 - R)   (e > 0)
//     x^e = exp(Y)  = 2^q exp(R)               (e < 0),
// exp in fixed point (math/big.cpp).
//
// Error bound: big_exp within 1.11 2^-282, relative (proved by Gappa in
// math/proofs/last_exp.gappa), so log m within 1.19 2^-282
// (last_log.gappa) and -log x = |k| ln2_big - l within that plus |k|
// 2^-289 (ln2_big's own error, checked by tables.sollya); Y then within
// |e| times that, and the product's three truncations and ln2_big's error
// in the reduction move the final exp's argument by 1.25 2^-276 at most
// (last_pass.gappa); big_exp adds its 1.11 2^-282.  So the result lies
// within |e| (1.19 2^-282 + |k| 2^-289) + 2^-275.5 of x^e, relative.  For
// a double x, |e| is largest where x is nearest 1 (k = -1, |log x| >=
// 2^-53, |e| <= 746 2^53): within 2^-219; with |k| >= 2, |log x| >= (|k| -
// 1) ln 2 keeps |e| |k| below 2^12.  For the rim's base (k = -1, |log B|
// >= 2^-113), whose own error, 2^-285 (last_base.gappa), moves log m by
// 2^-284 more: within 2^-181 for |e| <= 2^100, 2^-158 up to |e| =
// 2^122.6, the largest for which Y stays below 746.
//
// Ties: no precision rounds a power that is exactly a midpoint between two
// doubles, so none may come here.  The facing power's exact cases are
// found and rounded beforehand (math/exact.cpp); the rim's base is
// transcendental (B = s cos c + t sin c with s, t algebraic and c a
// non-zero rational: were B algebraic, e^(ic) would be a root of
// ((s - it)/2) z^2 - B z + (s + it)/2, against Lindemann-Weierstrass), and
// so is any rational power of it.  The pass then decides only where it
// can: where every value within the bound above of its result rounds the
// same way (the two ends of that interval round alike).  Where one does
// not, which no input is known to need (none in 10^6 random last-pass
// powers), math/enclose.cpp encloses the power again in wider fixed point
// until one does.  Every step here is integer arithmetic or an exact
// conversion, so the bits are the same on every build.
#include "math/accurate.h"

#include "math/bounds.h"

#include "math/ieee.h"
#include "math/probe.h"
#include "math/tables.h"
#include "math/wide.h"

namespace corvalume::math {

namespace {

Big from_dd(Dd v) { // v >= 0
    const Big hi = big_from(v.hi);
    return v.lo >= 0 ? big_add(hi, big_from(v.lo)) : big_sub(hi, big_from(-v.lo));
}

Big integer(std::uint32_t n) {
    Big r{};
    r.w[0] = n;
    return r;
}

// Index of the highest set bit counted as its weight's exponent: a value in
// [2^b, 2^(b+1)) gives b; -1000 for zero.
int top_bit(const Big &a) {
    for (int i = 0; i < Big::limbs; ++i)
        if (a.w[i])
            return 31 - __builtin_clz(a.w[i]) - 32 * i;
    return -1000;
}

Big shift(const Big &a, int bits) { // a 2^bits
    return bits >= 0 ? big_shift_left(a, bits) : big_shift_right(a, -bits);
}

// log m for m in [1, 2).
Big log_mantissa(const Big &m, Dd estimate) {
    if (estimate.hi < 0)
        estimate = {0, 0};
    Big l = from_dd(estimate);
    PROBE("blog.m", m);
    PROBE("blog.l0", l);
    // The steps' names in math/proofs/last_log.gappa.
    [[maybe_unused]] static constexpr const char *x_name[] = {"blog.x0", "blog.x1"};
    [[maybe_unused]] static constexpr const char *p_name[] = {"blog.p0", "blog.p1"};
    [[maybe_unused]] static constexpr const char *l_name[] = {"blog.l1", "blog.l2"};
    for (int step = 0; step < 2; ++step) {
        Big room = big_sub(ln2_big, l); // ln 2 - L, in [0, ln 2]
        if (big_negative(room))
            room = Big{};
        const Big x = big_exp(room);
        const Big p = big_shift_right(big_mul(m, x), 1); // m exp(-L)
        l = big_sub(big_add(l, p), integer(1));
        if (big_negative(l))
            l = Big{};
        PROBE(x_name[step], x);
        PROBE(p_name[step], p);
        PROBE(l_name[step], l);
    }
    PROBE("blog.l", l);
    return l;
}

// p 2^k rounded to nearest, for p in [1, 2]; ties to even.
double round_scaled(Big p, int k) {
    if (p.w[0] >= 2) {
        p = big_shift_right(p, 1);
        ++k;
    }
    const int kept = k >= -1022 ? 52 : k + 1074; // fraction bits the result keeps
    if (kept < -1)
        return 0;
    std::uint64_t q;
    Big rest;
    if (kept >= 0) {
        const std::uint64_t top = std::uint64_t{p.w[1]} << 32 | p.w[2];
        q = std::uint64_t{1} << kept | (kept ? top >> (64 - kept) : 0);
        Big fraction = p;
        fraction.w[0] = 0;
        rest = big_shift_left(fraction, kept);
        rest.w[0] = 0;
    } else { // p / 2 is all rest
        q = 0;
        rest = big_shift_right(p, 1);
    }
    // rest is in units of the result's last place.
    Big half{};
    half.w[1] = 0x80000000u;
    const int side = big_compare(rest, half);
    if (side > 0 || (side == 0 && (q & 1)))
        ++q;
    const double value = static_cast<double>(q);
    const int scale_by = k - kept;
    return scale_by < -1022 ? value * pow2(scale_by + 64) * 0x1p-64 : scale(value, scale_by);
}

// Whether every value within `relative` of p (in [1, 2]) rounds as p
// does when scaled by 2^scale_by: the ends of that interval round alike.
bool decided(const Big &p, int scale_by, double relative) {
    if (PROBE_FORCED("last pass undecided"))
        return false;
    // Absolute on p <= 2; the factor covers the bound's own roundings.
    const double bound = relative * 2 * (1 + 0x1p-40);
    const int n = Big::limbs;
    const Wide w = wide_from_big(n, p);
    const Wide d = wide_add(wide_from(n, bound), wide_units(n, 1));
    return to_bits(wide_round(wide_sub(w, d), scale_by)) ==
           to_bits(wide_round(wide_add(w, d), scale_by));
}

} // namespace

bool power_accurate(const Big &m, int k, Dd log_m, double e, double log_error, double *out) {
    const Big l = log_mantissa(m, log_m);
    const Big nl = big_sub(big_mul_small(ln2_big, static_cast<std::uint32_t>(-k)), l); // -log x

    // Y = |e| nl, on operands normalised to [1, 2).
    const int nl_top = top_bit(nl);
    const double magnitude = __builtin_fabs(e);
    const int e_top = exponent(magnitude);
    const Big nn = shift(nl, -nl_top);
    const Big f = big_from(magnitude * pow2(-e_top));
    const Big product = big_mul(nn, f);
    const Big y = shift(product, nl_top + e_top);

    // Y = q ln 2 + R, 0 <= R < ln 2.
    std::uint32_t q = static_cast<std::uint32_t>(big_to_double(y) / 0.6931471805599453);
    Big r = big_sub(y, big_mul_small(ln2_big, q));
    while (big_negative(r)) {
        --q;
        r = big_add(r, ln2_big);
    }
    while (big_compare(r, ln2_big) >= 0) {
        ++q;
        r = big_sub(r, ln2_big);
    }
    PROBE("lp.kk", static_cast<double>(-k));
    PROBE("lp.l", l);
    PROBE("lp.ln2b", ln2_big);
    PROBE("lp.sa", pow2(-nl_top));
    PROBE("lp.mag", magnitude);
    PROBE("lp.sb", pow2(-e_top));
    PROBE("lp.nl", nl);
    PROBE("lp.nn", nn);
    PROBE("lp.f", f);
    PROBE("lp.prod", product);
    PROBE("lp.y", y);
    PROBE("lp.q", static_cast<double>(q));
    PROBE("lp.r", r);
    const int qi = static_cast<int>(q);
    const Big p = e > 0 ? big_exp(big_sub(ln2_big, r)) : big_exp(r);
    const int scale_by = e > 0 ? -(qi + 1) : qi;
    *out = round_scaled(p, scale_by);
    // The bound of the header: relative to the power, and so to p.
    return decided(p, scale_by, __builtin_fabs(e) * log_error + bound::last_fixed);
}

} // namespace corvalume::math
