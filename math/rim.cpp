// sin(asin(s) + c), the rim lobe's base, without asin or sin.
//
// With t = sqrt(1 - s^2) and c's cosine and sine s0 and t0, the angle
// sum gives
//     B = sin(asin(s) + c) = s s0 + t t0.
// B comes within 2^-110 of 1 where s is near s0, and what the power needs
// there is 1 - B to full relative precision.  Since (s, t) and (s0, t0)
// are unit vectors, 1 - B is half their squared distance, and t - t0 =
// -(s - s0)(s + s0)/(t + t0), so with d = s - s0 and q = (s + s0)/(t + t0)
//     1 - B = d^2 (1 + q^2) / 2,
// in which nothing cancels but d, and d is exact to 2^-160 (s0 is held in
// three parts, and |d| >= 2^-56 for every double s).
//
// Error bound of rim_gap, relative, proved by Gappa operation by operation
// (math/proofs/rim_gap*.gappa): d to 2^-104, 1 + q^2 through a square
// root, two sums, a division and a square to 2^-100, the two products on
// top: below 2^-98.79 in all (taken as 2^-98).  rim_base works in fixed
// point (units of 2^-288): 1 - s^2 exactly, its square root by Newton's
// iteration for 1/sqrt on a scaled copy, and the two products, each
// truncated: within 2^-285 (math/proofs/last_base.gappa).
#include "math/rim.h"

#include "math/ieee.h"
#include "math/log.h"
#include "math/probe.h"
#include "math/tables.h"

namespace corvalume::math {

Dd rim_gap(double s) {
    const Dd x = two_sum(s, -phase_cos[0]);
    const Dd y = add(x, -phase_cos[1]);
    const Dd d = add(y, -phase_cos[2]);
    PROBE("gap.xh", x.hi);
    PROBE("gap.xl", x.lo);
    PROBE("gap.yh", y.hi);
    PROBE("gap.yl", y.lo);
    PROBE("gap.dh", d.hi);
    PROBE("gap.dl", d.lo);
    const Dd a = mul(two_sum(1, -s), two_sum(1, s)); // 1 - s^2
    const Dd t = a.hi > 0 ? sqrt(a) : Dd{0, 0};
    const Dd n = add(Dd{phase_cos[0], phase_cos[1]}, s);
    const Dd e = add(t, Dd{phase_sin[0], phase_sin[1]});
    const Dd q = div(n, e);
    const Dd w = add(mul(q, q), 1.0);
    const Dd dd = mul(d, d);
    const Dd gap = mul(dd, w);
    // rim_gap.gappa works on d scaled to [1, 2) by 2^-k, and the products
    // with it: exact scalings, as nothing here comes near underflow.
    PROBE("rg.dh", d.hi * pow2(-exponent(d.hi)));
    PROBE("rg.dl", d.lo * pow2(-exponent(d.hi)));
    PROBE("rg.wh", w.hi);
    PROBE("rg.wl", w.lo);
    PROBE("rg.ah", dd.hi * pow2(-2 * exponent(d.hi)));
    PROBE("rg.al", dd.lo * pow2(-2 * exponent(d.hi)));
    PROBE("rg.gh", gap.hi * pow2(-2 * exponent(d.hi)));
    PROBE("rg.gl", gap.lo * pow2(-2 * exponent(d.hi)));
    PROBE("gap.s", s);
    PROBE("gap.ah", a.hi);
    PROBE("gap.al", a.lo);
    PROBE("gap.th", t.hi);
    PROBE("gap.tl", t.lo);
    PROBE("gap.nh", n.hi);
    PROBE("gap.nl", n.lo);
    PROBE("gap.eh", e.hi);
    PROBE("gap.el", e.lo);
    PROBE("gap.qh", q.hi);
    PROBE("gap.ql", q.lo);
    PROBE("gap.wh", w.hi);
    PROBE("gap.wl", w.lo);
    return {gap.hi * 0.5, gap.lo * 0.5};
}

Big rim_base(double s) {
    const Big sb = big_from(s);
    Big one{};
    one.w[0] = 1;
    const Big a = big_sub(one, big_mul(sb, sb)); // exact: s^2 has 106 bits
    Big t{};
    const double ad = big_to_double(a);
    if (ad > 0) {
        // a = a' 4^-p with a' in [1/4, 1); 1/sqrt(a') in (1, 2] never
        // leaves the integer limb.
        int p = 0;
        while (ad * pow2(2 * p) < big_root_floor)
            ++p;
        const Big scaled = big_shift_left(a, 2 * p);
        Big three{};
        three.w[0] = 3;
        Big z = big_from(1 / __builtin_sqrt(big_to_double(scaled)));
        PROBE("lb.a", scaled);
        PROBE("lb.z0", z);
        PROBE("lb.q", pow2(-p));
        // The steps' names in math/proofs/last_base.gappa.
        [[maybe_unused]] static constexpr const char *z_name[] = {"lb.z1", "lb.z2", "lb.z3",
                                                                  "lb.z4"};
        for (int i = 0; i < 4; ++i) { // 2^-50, then 2^-100, 2^-200, the floor
            z = big_shift_right(big_mul(z, big_sub(three, big_mul(scaled, big_mul(z, z)))), 1);
            PROBE(z_name[i], z);
        }
        const Big az = big_mul(scaled, z);
        t = big_shift_right(az, p);
        PROBE("lb.az", az);
        PROBE("lb.t", t);
    }
    const Big base = big_add(big_mul(sb, phase_cos_big), big_mul(t, phase_sin_big));
    PROBE("lb.s", s);
    PROBE("lb.Cb", phase_cos_big);
    PROBE("lb.Sb", phase_sin_big);
    PROBE("lb.B", base);
    return base;
}

Dd rim_log(Dd gap) {
    const Dd base = add(neg(gap), 1.0);
    PROBE("rg.nh", gap.hi);
    PROBE("rg.nl", gap.lo);
    PROBE("rg.bh", base.hi);
    PROBE("rg.bl", base.lo);
    return gap.hi < log1m_threshold ? log1m(gap) : log(base.hi, base.lo);
}

RimMantissa rim_mantissa(double s, Dd log_base) {
    // B is at least sin(c), a hair below 1/2.
    const Big b = rim_base(s);
    Big half{};
    half.w[1] = 0x80000000u;
    const int k = big_compare(b, half) >= 0 ? -1 : -2;
    return {big_shift_left(b, -k), k, add(log_base, Dd{-k * ln2[0], -k * (ln2[1] + ln2[2])})};
}

} // namespace corvalume::math
