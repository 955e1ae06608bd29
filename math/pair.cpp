// The quick pass: log in double with a low-order part, the product with e
// in double-double, exp in double with a low-order part, and a rounding
// test; each lane is computed with the very operations a scalar version
// would use, so a lane's result does not depend on its neighbour.
//
// log (Tang's reduction, as in math/log.cpp, with r cut to 9 bits): m is
// split into m' of 44 bits and the rest, so that z = m r - 1 = (m' r - 1) +
// (m - m') r is exact in two parts.  log(1 + z) = z - z^2/2 + z^3 (1/3 -
// z/4 + ... + z^7/10), the square exact, the rest in double.  With |z| <=
// 2^-7.4: truncation 2^-77 |z|, the double tail (|z^3/3| <= 2^-16.4 |z|,
// three roundings) 2^-67.8 |z|, the low-order sums 2^-69 |z|: below 2^-66
// |z|, and |log x| >= |z| / 2 wherever -log r + k ln 2 is not 0 (and equal
// to log(1 + z) where it is).  So 2^-65 relative; we use 2^-64.
//
// exp (as in math/exp.cpp): exp(r) = 1 + r + r^2 (1/2 + r/6 + ... +
// r^5/5040) for |r| <= 2^-7.5, the last part in double: truncation
// 2^-75, the tail's roundings 2^-67.4, the product with 2^(j/64) and its
// low-order sums 2^-68.  Below 2^-66; we use 2^-64.
//
// The tests measure both against MPFR.
#include "math/pair.h"

#include <emmintrin.h>

#include "math/ieee.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

using V = __m128d;

struct Pair {
    V hi;
    V lo;
};

V splat(double x) { return _mm_set1_pd(x); }
V lanes(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
double lane(V v, int i) { return i ? _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)) : _mm_cvtsd_f64(v); }

Pair two_sum(V a, V b) {
    const V s = _mm_add_pd(a, b);
    const V bb = _mm_sub_pd(s, a);
    return {s, _mm_add_pd(_mm_sub_pd(a, _mm_sub_pd(s, bb)), _mm_sub_pd(b, bb))};
}

Pair fast_two_sum(V a, V b) {
    const V s = _mm_add_pd(a, b);
    return {s, _mm_sub_pd(b, _mm_sub_pd(s, a))};
}

void split(V a, V &high, V &low) {
    const V t = _mm_mul_pd(splat(134217729.0), a);
    high = _mm_sub_pd(t, _mm_sub_pd(t, a));
    low = _mm_sub_pd(a, high);
}

Pair two_prod(V a, V b) {
    const V p = _mm_mul_pd(a, b);
    V ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const V e =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(ah, bh), p), _mm_mul_pd(ah, bl)),
                              _mm_mul_pd(al, bh)),
                   _mm_mul_pd(al, bl));
    return {p, e};
}

V add(V a, V b) { return _mm_add_pd(a, b); }
V sub(V a, V b) { return _mm_sub_pd(a, b); }
V mul(V a, V b) { return _mm_mul_pd(a, b); }

constexpr double quick_log_error = 0x1p-64;
constexpr double quick_exp_error = 0x1p-64;
constexpr double product_error = 0x1p-102;

// The high 32 bits of lane i's double.
int high_word(V v, int i) {
    const __m128i bits = _mm_castpd_si128(v);
    return _mm_cvtsi128_si32(_mm_srli_si128(bits, i ? 12 : 4));
}

// log x for both lanes, x normal.
Pair log_pair(V hi, V lo) {
    const __m128i bits = _mm_castpd_si128(hi);
    const __m128i fraction = _mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL));
    const V m = _mm_castsi128_pd(_mm_or_si128(fraction, _mm_set1_epi64x(0x3ff0000000000000LL)));
    const V m_cut = _mm_castsi128_pd(
        _mm_and_si128(_mm_castpd_si128(m), _mm_set1_epi64x(~std::int64_t{0x1ff}))); // 44 bits

    int k[2];
    const LogEntry *entry[2];
    double unscale[2];
    for (int i = 0; i < 2; ++i) {
        const int word = high_word(hi, i);
        const int e = (word >> 20) - exponent_bias;
        const int j = ((word & 0xfffff) + 0x1000) >> 13;
        entry[i] = &log_table[j];
        k[i] = e + (j >= log_fold);
        unscale[i] = pow2(-e);
    }
    const V r = lanes(entry[0]->r, entry[1]->r);
    const Pair exact = two_sum(sub(mul(m_cut, r), splat(1.0)), mul(sub(m, m_cut), r));
    const Pair z = {exact.hi, add(exact.lo, mul(mul(lo, lanes(unscale[0], unscale[1])), r))};

    const V h = z.hi;
    const Pair square = two_prod(h, h);
    const V h2 = square.hi;
    const V p0 = add(splat(1.0 / 3), mul(h, splat(-1.0 / 4)));
    const V p1 = add(splat(1.0 / 5), mul(h, splat(-1.0 / 6)));
    const V p2 = add(splat(1.0 / 7), mul(h, splat(-1.0 / 8)));
    const V p3 = add(splat(1.0 / 9), mul(h, splat(-1.0 / 10)));
    const V tail =
        mul(mul(h, h2), add(add(p0, mul(h2, p1)), mul(mul(h2, h2), add(p2, mul(h2, p3)))));
    const Pair head = fast_two_sum(h, mul(splat(-0.5), h2));
    const V l_lo =
        add(head.lo, add(sub(z.lo, mul(h, z.lo)), sub(tail, mul(splat(0.5), square.lo))));

    const V kd = lanes(k[0], k[1]);
    const Pair a =
        two_sum(mul(kd, splat(ln2[0])), lanes(entry[0]->minus_log[0], entry[1]->minus_log[0]));
    const Pair b = two_sum(a.hi, head.hi);
    const V rest =
        add(mul(kd, splat(ln2[1])),
            add(mul(kd, splat(ln2[2])), lanes(entry[0]->minus_log[1], entry[1]->minus_log[1])));
    return fast_two_sum(b.hi, add(b.lo, add(a.lo, add(l_lo, rest))));
}

} // namespace

unsigned quick_powers(const double hi[2], const double lo[2], double e, const double error[2],
                      double out[2]) {
    const Pair l = log_pair(lanes(hi[0], hi[1]), lanes(lo[0], lo[1]));

    // y = e log x, the product exact and rounded once.
    const V ev = splat(e);
    const Pair p = two_prod(l.hi, ev);
    const Pair y = fast_two_sum(p.hi, add(p.lo, mul(l.lo, ev)));

    // Lanes whose y decides the result alone are done; the others must lie
    // in exp's normal range.
    unsigned done = 0;
    unsigned usable = 0;
    double yh[2];
    for (int i = 0; i < 2; ++i) {
        yh[i] = lane(y.hi, i);
        if (yh[i] > 712) {
            out[i] = __builtin_inf();
            done |= 1u << i;
        } else if (yh[i] < -748) {
            out[i] = 0;
            done |= 1u << i;
        } else if (__builtin_fabs(yh[i]) < 0x1p-60) {
            out[i] = 1;
            done |= 1u << i;
        } else if (yh[i] < 709 && yh[i] > -708) {
            usable |= 1u << i;
        }
    }
    if (!usable)
        return done;

    // exp: y = (64 k + j) ln 2 / 64 + r.
    constexpr double shifter = 0x1.8p52;
    const V shifted = add(mul(y.hi, splat(inv_ln2_64)), splat(shifter));
    const V n = sub(shifted, splat(shifter));
    const __m128i n_bits = _mm_castpd_si128(shifted);
    const int ni[2] = {_mm_cvtsi128_si32(n_bits), _mm_cvtsi128_si32(_mm_srli_si128(n_bits, 8))};
    const Pair head = two_sum(sub(y.hi, mul(n, splat(ln2_64[0]))), mul(n, splat(-ln2_64[1])));
    const Pair r = fast_two_sum(head.hi, add(head.lo, sub(y.lo, mul(n, splat(ln2_64[2])))));

    const int j[2] = {ni[0] & (exp_entries - 1), ni[1] & (exp_entries - 1)};
    const V t = lanes(exp_table[j[0]][0], exp_table[j[1]][0]);
    const V t_lo = lanes(exp_table[j[0]][1], exp_table[j[1]][1]);
    const V h = r.hi;
    const V h2 = mul(h, h);
    const V q0 = add(splat(0.5), mul(h, splat(1.0 / 6)));
    const V q1 = add(splat(1.0 / 24), mul(h, splat(1.0 / 120)));
    const V q2 = add(splat(1.0 / 720), mul(h, splat(1.0 / 5040)));
    const V poly = mul(h2, add(q0, mul(h2, add(q1, mul(h2, q2)))));
    const Pair a = two_prod(t, h);
    const Pair s = fast_two_sum(t, a.hi);
    const V lo_sum = add(add(s.lo, a.lo), add(mul(t, add(r.lo, add(mul(h, r.lo), poly))),
                                              mul(t_lo, add(splat(1.0), h))));
    const Pair v = fast_two_sum(s.hi, lo_sum);

    for (int i = 0; i < 2; ++i) {
        if (!(usable >> i & 1))
            continue;
        const double vh = lane(v.hi, i);
        const double vl = lane(v.lo, i);
        // Absolute error bound on v, which lies in [0.99, 2.02].
        const double y_error = quick_log_error + product_error + error[i];
        const double margin = (quick_exp_error + y_error * (__builtin_fabs(yh[i]) + 1)) * 2.02;
        const double ulp = pow2(exponent(vh) - 52);
        const bool power_of_two = (to_bits(vh) & mantissa_mask) == 0;
        const double half = vl < 0 && power_of_two ? ulp / 4 : ulp / 2;
        if (__builtin_fabs(__builtin_fabs(vl) - half) <= margin)
            continue;
        out[i] = vh * pow2((ni[i] - j[i]) / exp_entries);
        done |= 1u << i;
    }
    return done;
}

} // namespace corvalume::math
