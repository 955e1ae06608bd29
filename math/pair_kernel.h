// The quick pass's body, compiled twice: for any SSE2 processor, with exact
// products by splitting (Dekker), and for one with fused multiply-add,
// with exact products as p = a b and its error fma(a, b, -p), and the
// polynomials' steps a b + c rounded once instead of twice.  An exact
// product is the same pair of doubles either way, and the bounds below are
// proved for both builds: whatever lane either build decides is the
// correctly rounded power, and the two agree.  Everything here has
// internal linkage, and in the fused build every function carries the fma
// target, so neither build's code can stand in for the other's.
//
// The rim's base: B = s s0 + t t0 with t = sqrt(1 - s^2), which a Newton
// step from the u that s came from gives where the step is small
// (math/rim.cpp has the method).  Its error enters the power's log as a
// relative error of its own (below).  The log takes it as the pair of its
// first sum and the rest, left unnormalised (the rest up to 0x1.1p-51):
// the high part is ready long before the Newton step, which only the low
// part waits for.
//
// The pass: log in double with a low-order part, the product with e in
// double-double, exp in double with a low-order part, and a rounding test;
// each lane is computed with the very operations a scalar version would
// use, so a lane's result does not depend on its neighbour.
//
// The bounds (math/bounds.h) are proved operation by operation, each
// script in math/proofs/ following the code below and assuming only what
// another script proves or a table check verifies:
//
// log (Tang's reduction, as in math/log.cpp, with r cut to 10 bits): m is
// split into m' of 43 bits and the rest, so that z = m r - 1 = (m' r - 1) +
// (m - m') r is exact in two parts (quick_log_reduction.gappa; the fused
// build takes m' r - 1, exact, in one step).  log(1 +
// z) = z - z^2/2 + z^3 (1/3 - z/4 + ... + z^7/10), the square exact, the
// rest in double: for |z| <= 0x1.85p-9 within (2^-71 + 2^-50 z^2) |z| +
// 2^-99 in either build (quick_log.gappa, with the approximation
// certified by approximation.sollya).  The table's term and k ln 2 add
// 2^-79 or 2^-78 (quick_log_assembly.gappa).  Relative to log x, entry by
// entry of the table (quick_log_table.sollya): below 2^-67.5, and for x
// just below 1, where log x is as small as z, below 2^-70.5
// (quick_log_near_one.gappa).  We use 2^-67 (bound::quick_log).  The low
// part stays below 2^-19 of the high part.
//
// The product y = e log x: y.hi is e times the log's early estimate
// (within 2^-50 of log x: its high part, the polynomial's tail and k
// ln2[1], ready long before the low part), y.lo the rest, exact but for e
// times log's low part and two sums, rounded: below 1.1875 2^-70 |y|
// (quick_product.gappa), which is bound::quick_product.
//
// exp (as in math/exp.cpp): exp(r) = 1 + r + r^2 (1/2 + r/6 + ... +
// r^5/5040), the last part in double, at r.hi, which comes from y.hi
// alone, |r.hi| <= 2^-7; the rest r.lo (y.lo among it) enters as exp(r.hi)
// r.lo, to first order: a lane with |r.lo| > 2^-36 goes on.  So the
// polynomial need not wait for the log's low part.  The reduction is exact
// but for 1.0625 2^-89 (quick_exp_reduction.gappa, which proves the
// products with n exact, so that the fused build may take y.hi - n
// ln2_64[0] and the next difference each in one step); with the evaluation
// and the product with 2^(j/64) and its low-order sums, in either build,
// below 1.5 2^-65 (quick_exp.gappa, the approximation certified by
// Sollya, the table by tables.sollya), which is bound::quick_exp.
//
// The rim's base: its root t within 2^-99.5 by either path
// (quick_base_newton.gappa, quick_base_sqrt.gappa), the base within 2^-100
// (quick_base.gappa), which moves log B by 2^-70 of it at most
// (tables.sollya).  We use 1.5 2^-70 (bound::quick_base).
//
// The rounding test's margin, rounded as computed, covers them all
// (quick_test.gappa).
#include <emmintrin.h>
#include <immintrin.h>

#include "math/bounds.h"
#include "math/dd.h"
#include "math/exp.h"
#include "math/ieee.h"
#include "math/lanes.h"
#include "math/polynomials.h"
#include "math/probe.h"
#include "math/rim.h"
#include "math/tables.h"

#if !defined(QUICK_TARGET)
#error "define QUICK_TARGET (and QUICK_FUSED for the fused build) before including"
#endif

namespace corvalume::math {

namespace {

using V = __m128d;

struct Pair {
    V hi;
    V lo;
};

QUICK_TARGET V splat(double x) { return _mm_set1_pd(x); }

// The constants, read as operands from memory (math/lanes.h).
constexpr const QuickConstants &pairs = quick_constants;
QUICK_TARGET V load(const Twice &pair) { return _mm_load_pd(pair.lane); }
QUICK_TARGET __m128i load(const TwiceWord &pair) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(pair.lane));
}
QUICK_TARGET __m128i load(const FourInts &four) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(four.lane));
}
QUICK_TARGET V lanes(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
QUICK_TARGET double lane(V v, int i) {
    return i ? _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)) : _mm_cvtsd_f64(v);
}

QUICK_TARGET V abs(V v) { return _mm_andnot_pd(load(pairs.sign), v); }

QUICK_TARGET Pair two_sum(V a, V b, V s) {
    const V bb = _mm_sub_pd(s, a);
    return {s, _mm_add_pd(_mm_sub_pd(a, _mm_sub_pd(s, bb)), _mm_sub_pd(b, bb))};
}

// a + b as its rounding and the rest, exactly.
QUICK_TARGET Pair two_sum(V a, V b) { return two_sum(a, b, _mm_add_pd(a, b)); }

QUICK_TARGET Pair fast_two_sum(V a, V b) {
    PROBE_REQUIRE("fast_two_sum (lanes)",
                  _mm_movemask_pd(_mm_or_pd(_mm_cmpeq_pd(a, _mm_setzero_pd()),
                                            _mm_cmpge_pd(abs(a), abs(b)))) == 3);
    const V s = _mm_add_pd(a, b);
    return {s, _mm_sub_pd(b, _mm_sub_pd(s, a))};
}

#if !defined(QUICK_FUSED)
QUICK_TARGET void split(V a, V &high, V &low) {
    const V t = _mm_mul_pd(load(pairs.splitter), a);
    high = _mm_sub_pd(t, _mm_sub_pd(t, a));
    low = _mm_sub_pd(a, high);
}
#endif

QUICK_TARGET Pair two_prod(V a, V b) {
    const V p = _mm_mul_pd(a, b);
#if defined(QUICK_FUSED)
    return {p, _mm_fmsub_pd(a, b, p)};
#else
    V ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const V e =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(ah, bh), p), _mm_mul_pd(ah, bl)),
                              _mm_mul_pd(al, bh)),
                   _mm_mul_pd(al, bl));
    return {p, e};
#endif
}

// a * b exactly, for the scalar steps.
QUICK_TARGET Dd product(double a, double b) {
#if defined(QUICK_FUSED)
    const double p = a * b;
    return {p, __builtin_fma(a, b, -p)}; // one instruction under the fma target
#else
    return math::two_prod(a, b);
#endif
}

QUICK_TARGET V add(V a, V b) { return _mm_add_pd(a, b); }
QUICK_TARGET V sub(V a, V b) { return _mm_sub_pd(a, b); }
QUICK_TARGET V mul(V a, V b) { return _mm_mul_pd(a, b); }

// a b + c, for the polynomials: rounded once in the fused build, twice in
// the other; the error bounds count two roundings.  Where the product is
// exact, the two builds give the same double, and the fused one need not
// wait for the product.
QUICK_TARGET V madd(V a, V b, V c) {
#if defined(QUICK_FUSED)
    return _mm_fmadd_pd(a, b, c);
#else
    return add(mul(a, b), c);
#endif
}

// The 32-bit integers in the low halves of the two 64-bit lanes.
QUICK_TARGET int low_int(__m128i v, int i) {
    return _mm_cvtsi128_si32(i ? _mm_srli_si128(v, 8) : v);
}

// 2^k for the integers k in the low halves of the lanes, -1022 <= k <= 1023.
QUICK_TARGET V pow2_lanes(__m128i k) {
    return _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi32(k, load(pairs.bias)), 52));
}

// log x = hi + lo, not normalised (|lo| <= 2^-19 |hi|), and `lead`, log x
// within 2^-50 of it, ready long before lo: hi with the polynomial's tail
// and k ln2[1], the two parts of lo that are not of the order of hi's
// rounding.
struct Log {
    V hi;
    V lo;
    V lead;
};

// log x for both lanes, x normal.
QUICK_TARGET Log log_pair(V hi, V lo) {
    const __m128i bits = _mm_castpd_si128(hi);
    const __m128i fraction = _mm_and_si128(bits, load(pairs.fraction));
    const V m = _mm_castsi128_pd(_mm_or_si128(fraction, load(pairs.one_bits)));
    const V m_cut = _mm_castsi128_pd(_mm_and_si128(_mm_castpd_si128(m), load(pairs.cut)));

    // x = 2^e m; the table's index j is m rounded to 7 fraction bits, and
    // from log_fold on m counts as m/2 with k = e + 1.
    const __m128i word = _mm_srli_epi64(bits, 32);
    const __m128i e = _mm_sub_epi32(_mm_srli_epi32(word, 20), load(pairs.bias));
    const __m128i j = _mm_srli_epi32(
        _mm_add_epi32(_mm_and_si128(word, load(pairs.high_word)), load(pairs.index_round)),
        20 - log_index_bits);
    const __m128i k = _mm_sub_epi32(e, _mm_cmpgt_epi32(j, load(pairs.last_unfolded)));
    const V kd = _mm_cvtepi32_pd(_mm_shuffle_epi32(k, _MM_SHUFFLE(3, 1, 2, 0)));
    const V unscale = pow2_lanes(_mm_sub_epi32(_mm_setzero_si128(), e));
    const LogEntry *entry[2] = {&log_table[low_int(j, 0)], &log_table[low_int(j, 1)]};

    const V r = lanes(entry[0]->r, entry[1]->r);
    const V cut_z = madd(m_cut, r, load(pairs.minus_one)); // m_cut r - 1, exact
    const V rest_m = sub(m, m_cut);
    const V rest_r = mul(rest_m, r);
    const Pair exact = two_sum(cut_z, rest_r);
    PROBE("log.m", m);
    PROBE("log.mc", m_cut);
    PROBE("log.mr", mul(m_cut, r));
    PROBE("log.mr1", cut_z);
    PROBE("log.dm", rest_m);
    PROBE("log.dmr", rest_r);
    const V lo_scaled = mul(lo, unscale);
    const Pair z = {exact.hi, add(exact.lo, mul(lo_scaled, r))};
    PROBE("log.r", r);
    PROBE("log.zf", exact.lo);
    PROBE("log.lop", lo_scaled);
    PROBE("log.h", z.hi);
    PROBE("log.zl", z.lo);

    const V h = z.hi;
    const Pair square = two_prod(h, h);
    const V h2 = square.hi;
    const V p0 = madd(h, load(pairs.log[1]), load(pairs.log[0]));
    const V p1 = madd(h, load(pairs.log[3]), load(pairs.log[2]));
    const V p2 = madd(h, load(pairs.log[5]), load(pairs.log[4]));
    const V p3 = madd(h, load(pairs.log[7]), load(pairs.log[6]));
    const V tail = mul(mul(h, h2), madd(mul(h2, h2), madd(h2, p3, p2), madd(h2, p1, p0)));
    PROBE("log.p0", p0);
    PROBE("log.p1", p1);
    PROBE("log.p2", p2);
    PROBE("log.p3", p3);
    // log(1 + h + z.lo) = log(1 + h) + z.lo / (1 + h), to 2^-106: the
    // quotient as z.lo (1 - h)(1 + h^2), off by z.lo h^4.  (z.lo holds a
    // rim base's low part, up to 2^-53 where h may be 2^-10: its h^2 term
    // matters.)
    const V shift = mul(z.lo, mul(sub(load(pairs.one), h), add(load(pairs.one), h2)));
    const Pair head = fast_two_sum(h, mul(load(pairs.log_square), h2));
    const V l_lo =
        add(head.lo, add(shift, sub(tail, mul(load(pairs.minus_log_square), square.lo))));
    PROBE("log.h2", h2);
    PROBE("log.sq", square.lo);
    PROBE("log.tail", tail);
    PROBE("log.shift", shift);
    PROBE("log.hd", head.hi);
    PROBE("log.hdl", head.lo);
    PROBE("log.llo", l_lo);

    const V m0 = lanes(entry[0]->minus_log[0], entry[1]->minus_log[0]);
    const V m1 = lanes(entry[0]->minus_log[1], entry[1]->minus_log[1]);
    const Pair a = two_sum(mul(kd, splat(ln2[0])), m0);
    const Pair b = two_sum(a.hi, head.hi);
    const V k_ln2 = mul(kd, splat(ln2[1]));
    const V rest = add(k_ln2, add(mul(kd, splat(ln2[2])), m1));
    // Left unnormalised: the high part is ready long before the polynomial
    // tail in the low part, and the exp's reduction can start on it.
    const V low = add(b.lo, add(a.lo, add(l_lo, rest)));
    PROBE("log.k", kd);
    PROBE("log.m0", m0);
    PROBE("log.m1", m1);
    PROBE("log.gah", a.hi);
    PROBE("log.gal", a.lo);
    PROBE("log.gbh", b.hi);
    PROBE("log.gbl", b.lo);
    PROBE("log.rest", rest);
    PROBE("log.glo", low);
    const V lead = add(add(b.hi, k_ln2), tail);
    PROBE("log.kl1", k_ln2);
    PROBE("log.lead", lead);
    return {b.hi, low, lead};
}

// sin(asin(s) + c) for s in [0, 1], absolute error below 2^-100, where
// `guess` is close to sqrt(1 - s^2), as the u that s came from is; as a
// pair hi + lo left unnormalised, |lo| <= 0x1.1p-51 (quick_base.gappa): hi
// is ready long before lo, which the log takes only late.
QUICK_TARGET Dd rim_base_quick(double s, double guess) {
    const Dd square = product(s, s);
    const Dd one = math::fast_two_sum(1, -square.hi); // exact: s^2 <= 1
    const Dd a{one.hi, one.lo - square.lo};           // 1 - s^2
    // t = sqrt(a): one Newton step from the guess, t = g + (a - g^2)/(2g),
    // off by c^2 / 2t for the step c; where the step is that small and
    // t >= 1/4, within 2^-99.5 with the step's rounding.  Otherwise a
    // double-double square root.
    Dd t{0, 0};
    bool stepped = false;
    if (guess >= rim_guess_floor) {
        const Dd g2 = product(guess, guess);
        const double d1 = a.hi - g2.hi;
        const double d2 = a.lo - g2.lo;
        const double ds = d1 + d2;
        const double inv = 0.5 / guess;
        const double step = ds * inv;
        PROBE("root.s", s);
        PROBE("root.g", guess);
        PROBE("root.oh", a.hi);
        PROBE("root.al", a.lo);
        PROBE("root.g2h", g2.hi);
        PROBE("root.g2l", g2.lo);
        PROBE("root.d1", d1);
        PROBE("root.d2", d2);
        PROBE("root.ds", ds);
        PROBE("root.inv", inv);
        PROBE("root.step", step);
        if (__builtin_fabs(step) <= rim_step_limit) {
            t = {guess, step};
            stepped = true;
        }
    }
    if (!stepped && a.hi > 0) {
        PROBE("sqrt.s", s);
        t = math::sqrt(math::fast_two_sum(a.hi, a.lo));
    }
    const Dd p = product(s, phase_cos[0]);
    const Dd q = product(t.hi, phase_sin[0]);
    const Dd sum = math::two_sum(p.hi, q.hi);
    // The low-order terms, each below 2^-52, the step's last: it is the
    // one that arrives late.  Five sums of at most 2^-50.6 round to within
    // 2^-101.3 in any order.
    const double x3 = s * phase_cos[1] + t.hi * phase_sin[1];
    const double x4 = p.lo + q.lo;
    const double x5 = x4 + x3;
    const double early = sum.lo + x5;
    const double x6 = t.lo * phase_sin[0];
    const double lo = early + x6;
    PROBE("base.s", s);
    PROBE("base.th", t.hi);
    PROBE("base.tl", t.lo);
    PROBE("base.ph", p.hi);
    PROBE("base.pl", p.lo);
    PROBE("base.qh", q.hi);
    PROBE("base.ql", q.lo);
    PROBE("base.sh", sum.hi);
    PROBE("base.sl", sum.lo);
    PROBE("base.x3", x3);
    PROBE("base.x4", x4);
    PROBE("base.x5", x5);
    PROBE("base.early", early);
    PROBE("base.x6", x6);
    PROBE("base.lo", lo);
    return {sum.hi, lo};
}

// For each lane i, exp(e log x_i) with x_i = hi[i] + lo[i] normal and in
// (0, 1), lo 0 or, for hi in [1/2, 1), |lo| <= 0x1.1p-51, and e finite
// and non-zero; `error[i]` is the relative error of x_i's
// representation's log beyond the pass's own (0 for an exact x).  Returns
// the lanes' results and sets bit i of `done` for each lane whose rounded
// result the pass can vouch for.
QUICK_TARGET V powers(const double hi[2], const double lo[2], double e, const double error[2],
                      unsigned *done) {
    const Log l = log_pair(lanes(hi[0], hi[1]), lanes(lo[0], lo[1]));

    // y = e log x = y.hi + y.lo, not normalised.  y.hi is e l.lead rounded,
    // within 2^-49 of y, so that the exp's reduction can start from it
    // alone while the log's low parts are still being summed; y.lo is the
    // rest: e l.hi exactly (p), less y.hi (exact: the two are within a
    // factor 1 + 2^-18), and e l.lo rounded.  Within 2^-70 |y|.
    const V ev = splat(e);
    const Pair p = two_prod(l.hi, ev);
    const V yh = mul(l.lead, ev);
    const V gap = sub(p.hi, yh);
    const Pair y{yh, add(gap, add(p.lo, mul(l.lo, ev)))};
    PROBE("product.lh", l.hi);
    PROBE("product.ll", l.lo);
    PROBE("product.lt", l.lead);
    PROBE("product.e", ev);
    PROBE("product.ph", p.hi);
    PROBE("product.pl", p.lo);
    PROBE("product.yh", yh);
    PROBE("product.d", gap);
    PROBE("product.yl", y.lo);

    // Lanes whose y decides the result alone are done; the others must lie
    // in exp's normal range.
    const int above = _mm_movemask_pd(_mm_cmpgt_pd(y.hi, load(pairs.overflows)));
    const int below = _mm_movemask_pd(_mm_cmplt_pd(y.hi, load(pairs.underflows)));
    const int tiny = _mm_movemask_pd(_mm_cmplt_pd(abs(y.hi), load(pairs.rounds_to_one)));
    const int normal = _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(y.hi, load(pairs.exp_top)),
                                                  _mm_cmpgt_pd(y.hi, load(pairs.exp_bottom))));
    double fixed[2] = {0, 0};
    unsigned by_range = 0;
    if (above | below | tiny) {
        for (int i = 0; i < 2; ++i) {
            if (!((above | below | tiny) >> i & 1))
                continue;
            fixed[i] = above >> i & 1 ? __builtin_inf() : below >> i & 1 ? 0.0 : 1.0;
            by_range |= 1u << i;
        }
    }
    const unsigned usable = static_cast<unsigned>(normal & ~tiny);
    PROBE("exp.outside", lanes(usable & 1 ? 0.0 : 1.0, usable & 2 ? 0.0 : 1.0));
    if (!usable) {
        *done = by_range;
        return lanes(fixed[0], fixed[1]);
    }

    // exp: y = (64 k + j) ln 2 / 64 + r.
    const V shifted = add(mul(y.hi, splat(inv_ln2_64)), load(pairs.shifter));
    const V n = sub(shifted, load(pairs.shifter));
    const __m128i n_bits = _mm_castpd_si128(shifted); // n in the low halves
    // r = r.hi + r.lo, r.hi from y.hi alone and r.lo the small rest, y.lo
    // among it: the polynomial starts on r.hi before y.lo is known, and
    // r.lo enters to first order, exp(r.lo) = 1 + r.lo within r.lo^2.  A
    // lane whose r.lo is above bound::quick_exp_low goes on to the precise
    // pass: e times a rim base's low part reaches it only for e in the tens
    // of thousands (at e = 30,000, 2,654 rim lanes in 100,000 go on, and
    // 2,628 where y.lo entered the reduction exactly).
    // The products with n are exact, and so is the first difference.
    const V n0 = splat(-ln2_64[0]);
    const V n1 = splat(-ln2_64[1]);
    const V first = madd(n, n0, y.hi);
    const Pair head = two_sum(first, mul(n, n1), madd(n, n1, first));
    const Pair r{head.hi, add(y.lo, sub(head.lo, mul(n, splat(ln2_64[2]))))};
    PROBE("exp.yh", y.hi);
    PROBE("exp.yl", y.lo);
    PROBE("exp.n", n);
    PROBE("exp.hh", head.hi);
    PROBE("exp.hl", head.lo);

    const int j0 = low_int(n_bits, 0) & (exp_entries - 1);
    const int j1 = low_int(n_bits, 1) & (exp_entries - 1);
    const V t = lanes(exp_table[j0][0], exp_table[j1][0]);
    const V t_lo = lanes(exp_table[j0][1], exp_table[j1][1]);
    const V h = r.hi;
    const V h2 = mul(h, h);
    const V q0 = madd(h, load(pairs.exp[1]), load(pairs.exp[0]));
    const V q1 = madd(h, load(pairs.exp[3]), load(pairs.exp[2]));
    const V q2 = madd(h, load(pairs.exp[5]), load(pairs.exp[4]));
    const V poly = mul(h2, madd(h2, madd(h2, q2, q1), q0));
    PROBE("exp.q0", q0);
    PROBE("exp.q1", q1);
    PROBE("exp.q2", q2);
    const Pair a = two_prod(t, h);
    const Pair s = fast_two_sum(t, a.hi);
    const V low_parts = add(s.lo, a.lo);
    // t exp(h) r.lo as t (1 + h + poly) r.lo, with poly (exp(h) - 1 - h).
    const V grown = add(h, poly);
    const V with_lo = madd(grown, r.lo, r.lo);
    const V sum_r = add(poly, with_lo);
    const V with_r = mul(t, sum_r);
    const V table_low = mul(t_lo, add(load(pairs.one), h));
    const V lo_sum = add(low_parts, add(with_r, table_low));
    const Pair v = fast_two_sum(s.hi, lo_sum);
    PROBE("exp.h", h);
    PROBE("exp.rl", r.lo);
    PROBE("exp.t", t);
    PROBE("exp.tl", t_lo);
    PROBE("exp.h2", h2);
    PROBE("exp.poly", poly);
    PROBE("exp.hp", grown);
    PROBE("exp.i1", with_lo);
    PROBE("exp.x1", sum_r);
    PROBE("exp.ah", a.hi);
    PROBE("exp.al", a.lo);
    PROBE("exp.sh", s.hi);
    PROBE("exp.sl", s.lo);
    PROBE("exp.x6", low_parts);
    PROBE("exp.x2", with_r);
    PROBE("exp.x4", table_low);
    PROBE("exp.lo", lo_sum);

    // The rounding test: the exact value lies within `margin` of v, which
    // is in [0.99, 2.02]; v.hi is its rounding unless a midpoint, half an
    // ulp of v.hi from it, lies that close.  Below a power of two the
    // midpoint is nearer: such lanes (rare) go to the precise pass.
    const V y_error = add(lanes(error[0], error[1]), load(pairs.y_error));
    const V margin = mul(add(load(pairs.exp_error), mul(y_error, add(abs(y.hi), load(pairs.one)))),
                         load(pairs.margin_factor));
    PROBE("test.yh", y.hi);
    PROBE("test.ye", y_error);
    PROBE("test.margin", margin);
    const V power = _mm_and_pd(v.hi, _mm_castsi128_pd(load(pairs.exponent)));
    const V half = mul(power, load(pairs.half_ulp));
    const V open = _mm_or_pd(
        _mm_or_pd(_mm_cmple_pd(abs(sub(abs(v.lo), half)), margin), _mm_cmpeq_pd(v.hi, power)),
        _mm_cmpgt_pd(abs(r.lo), load(pairs.exp_low)));
    const unsigned decided = usable & static_cast<unsigned>(~_mm_movemask_pd(open) & 3);
    const __m128i k = _mm_srai_epi32(n_bits, 6);
    const V result = mul(v.hi, pow2_lanes(k));
    *done = by_range | decided;
    if (!by_range)
        return result;
    return lanes(by_range & 1 ? fixed[0] : lane(result, 0),
                 by_range & 2 ? fixed[1] : lane(result, 1));
}

// The quick pass's error for the rim base: its 2^-100 absolute error,
// relative to B |log B| >= 2^-30.
constexpr double quick_base_error = bound::quick_base;

QUICK_TARGET V kernel(double u, double s, double e, unsigned wanted, unsigned *done) {
    // Lanes with an ordinary base only: a subnormal u, or a rim base within
    // 2^-30 of 1, is left to the precise pass, and so is a rim base below
    // 1/2 (s near 0, which the shader never asks for), whose low part the
    // log would scale by 4.
    double hi[2] = {0.75, 0.75};
    double lo[2] = {0, 0};
    const double error[2] = {0, quick_base_error};
    unsigned ordinary = 0;
    if (wanted & 1 && u >= 0x1p-1022) {
        hi[0] = u;
        ordinary |= 1;
    }
    if (wanted & 2) {
        const Dd base = rim_base_quick(s, u);
        if (base.hi < rim_quick_top && base.hi >= 0.5) {
            hi[1] = base.hi;
            lo[1] = base.lo;
            ordinary |= 2;
        }
    }
    *done = 0;
    if (!ordinary)
        return _mm_setzero_pd();
    const V values = powers(hi, lo, e, error, done);
    *done &= ordinary;
    return values;
}

} // namespace

} // namespace corvalume::math
