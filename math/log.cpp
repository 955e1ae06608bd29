// log(x) in double-double.
//
// Method (Tang's table-driven reduction): x = 2^k m with m in [1, 2); j is
// m's mantissa rounded to 8 bits, and r = 1/(1 + j/256), cut to 10 bits,
// comes from a table with -log(r) beside it, so that
//     log x = k ln 2 - log r + log(1 + z),   z = m r - 1,  |z| < 2^-8.39.
// From j = 108 on the table folds a factor 2 into its entry and k is one
// higher, so that x just below 1 gets k = 0, -log r = 0 and log x =
// log(1 + z) with z exact: no cancellation near 1.  log(1 + z) is its
// Taylor series to z^13: z - z^2/2 + z^3/3 in double-double, the factor
// -1/4 + z/5 - ... of z^4 in double by Horner's rule on z's high part.
//
// Error bound, relative to |log x|, proved by Gappa operation by operation
// and by Sollya entry by entry of the table (math/proofs/precise_log*.gappa,
// precise_log_table.sollya): the polynomial approximates log(1 + z) to
// 1.375 2^-90 (certified in math/proofs/approximation.sollya; 1/5's
// rounding dominates), and with the double-double steps' roundings stays
// within 2^-88 |z|; the factor of z^4 is a double near -1/4, and its
// rounding (up to 2^-55) reaches the result times z^4; the table
// holds -log r to 2^-106, and k ln 2 with ln 2 in three parts adds 2^-97
// |k|.  Relative to |log x|, the z^4 term is largest where log x is
// smallest beside it: x near 1 - 2^-10, k = 0, |log x| near |z|.
// There the bound reaches 2^-84.3 (bound::precise_log, 2^-84, which also
// covers a rim base's own error); elsewhere it is far smaller, and below
// 2^-96 in practice against MPFR.
#include "math/log.h"

#include "math/ieee.h"
#include "math/polynomials.h"
#include "math/probe.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

// log(1 + z) for |z| < 2^-8.39.
Dd log1p_small(Dd z) {
    const double h = z.hi;
    const double *k = poly::log_tail; // 1/5, -1/6, ... 1/13
    const double tail =
        k[0] +
        h * (k[1] +
             h * (k[2] +
                  h * (k[3] + h * (k[4] + h * (k[5] + h * (k[6] + h * (k[7] + h * k[8])))))));
    const double a = poly::log_fourth + h * tail;
    const Dd za = mul(z, a);
    const Dd b = add(Dd{third[0], third[1]}, za);
    const Dd c = add(mul(z, b), poly::log_square);
    const Dd zc = mul(z, c);
    const Dd zzc = mul(z, zc);
    const Dd res = add(z, zzc);
    PROBE("plog.h", z.hi);
    PROBE("plog.zl", z.lo);
    PROBE("plog.tail", tail);
    PROBE("plog.a", a);
    PROBE("plog.m1h", za.hi);
    PROBE("plog.bh", b.hi);
    PROBE("plog.bl", b.lo);
    PROBE("plog.ch", c.hi);
    PROBE("plog.cl", c.lo);
    PROBE("plog.m3h", zc.hi);
    PROBE("plog.m3l", zc.lo);
    PROBE("plog.m4h", zzc.hi);
    PROBE("plog.m4l", zzc.lo);
    PROBE("plog.resh", res.hi);
    PROBE("plog.resl", res.lo);
    return res;
}

// x = 2^k m, m r = 1 + z: the reduction both precisions share.
struct Reduced {
    int k;
    const LogEntry *entry;
    Dd z;
};

Reduced reduce(double hi, double lo) {
    int k = 0;
    if (hi < 0x1p-1022) { // subnormal: make it normal first
        hi *= 0x1p64;
        lo *= 0x1p64;
        k = -64;
    }
    const int e = exponent(hi);
    k += e;
    const std::uint64_t fraction = to_bits(hi) & mantissa_mask;
    const int j = static_cast<int>((fraction + (std::uint64_t{1} << (51 - log_index_bits))) >>
                                   (52 - log_index_bits));
    const double m = from_bits(fraction | std::uint64_t{exponent_bias} << 52);
    const double m_lo = lo * pow2(-e); // exact: a power of two, and lo is tiny
    const LogEntry &entry = log_table[j];
    if (j >= log_fold)
        ++k;
    const Dd p = two_prod(m, entry.r);
    const double d = p.hi - 1.0;
    const double q = m_lo * entry.r;
    const double zs = p.lo + q;
    const Dd z = two_sum(d, zs);
    PROBE("plr.m", m);
    PROBE("plr.r", entry.r);
    PROBE("plr.mlo", m_lo);
    PROBE("plr.ph", p.hi);
    PROBE("plr.pl", p.lo);
    PROBE("plr.d", d);
    PROBE("plr.q", q);
    PROBE("plr.zs", zs);
    PROBE("plr.zh", z.hi);
    PROBE("plr.zl", z.lo);
    return {k, &entry, z};
}

} // namespace

Dd log(double hi, double lo) {
    const Reduced x = reduce(hi, lo);
    const Dd kln2 = fast_two_sum(x.k * ln2[0], x.k * ln2[1] + x.k * ln2[2]);
    const Dd table{x.entry->minus_log[0], x.entry->minus_log[1]};
    const Dd a = add(kln2, table);
    const Dd l = log1p_small(x.z);
    const Dd out = add(a, l);
    PROBE("pla.k", static_cast<double>(x.k));
    PROBE("pla.t0", table.hi);
    PROBE("pla.t1", table.lo);
    PROBE("pla.lh", l.hi);
    PROBE("pla.ll", l.lo);
    PROBE("pla.kh", kln2.hi);
    PROBE("pla.kl", kln2.lo);
    PROBE("pla.ah", a.hi);
    PROBE("pla.al", a.lo);
    PROBE("pla.oh", out.hi);
    PROBE("pla.ol", out.lo);
    return out;
}

Dd log1m(Dd m) {
    const Dd square = mul(m, m);
    const double h = m.hi;
    const double c1 = poly::log1m_tail[0] + h * poly::log1m_tail[1];
    const double c0 = third[0] + h * c1;
    const double cube = h * h * h;
    const double rest = cube * c0;
    const Dd a = add(m, Dd{0.5 * square.hi, 0.5 * square.lo});
    const Dd b = add(a, rest);
    PROBE("l1m.mh", m.hi);
    PROBE("l1m.ml", m.lo);
    PROBE("l1m.qh", square.hi);
    PROBE("l1m.ql", square.lo);
    PROBE("l1m.c1", c1);
    PROBE("l1m.c0", c0);
    PROBE("l1m.cube", cube);
    PROBE("l1m.rest", rest);
    PROBE("l1m.ah", a.hi);
    PROBE("l1m.al", a.lo);
    PROBE("l1m.bh", b.hi);
    PROBE("l1m.bl", b.lo);
    return neg(b);
}

} // namespace corvalume::math
