// log(x) in double-double.
//
// Method (Tang's table-driven reduction): x = 2^k m with m in [1, 2); j is
// m's mantissa rounded to 8 bits, and r = 1/(1 + j/256), cut to 10 bits,
// comes from a table with -log(r) beside it, so that
//     log x = k ln 2 - log r + log(1 + z),   z = m r - 1,  |z| <= 2^-8.4.
// From j = 108 on the table folds a factor 2 into its entry and k is one
// higher, so that x just below 1 gets k = 0, -log r = 0 and log x =
// log(1 + z) with z exact: no cancellation near 1.  log(1 + z) is its
// Taylor series to z^13: z - z^2/2 + z^3/3 - z^4/4 in double-double, the
// rest in double by Horner's rule on z's high part.
//
// Error bound, relative to |log x| (each term's share by a count of the
// roundings in it): the approximation, truncation after z^13 and the
// coefficients' rounding together, 2^-89.9 (certified by Sollya in
// math/proofs/approximation.sollya; 1/5's rounding dominates); the double
// tail (|z^5/5| <= 2^-42 |z|, 2^-51 relative), 2^-93; the double-double
// steps, 5 roundings of 2^-103, 2^-100; the table, 2^-106; k ln 2 with
// ln 2 in three parts, 2^-87 for the largest k.  Where |log x| is far
// smaller than |z| this would grow, but that happens only with k = 0 and
// -log r = 0, where log x is log(1 + z) itself.  In all below 2^-86;
// the tests measure it against MPFR and find it below 2^-96 in practice.
// A low part lo adds its own rounding, 2^-105 |lo| / x at most.
#include "math/log.h"

#include "math/ieee.h"
#include "math/polynomials.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

// log(1 + z) for |z| <= 2^-8.4.
Dd log1p_small(Dd z) {
    const double h = z.hi;
    const double *k = poly::log_tail; // 1/5, -1/6, ... 1/13
    const double tail =
        k[0] +
        h * (k[1] +
             h * (k[2] +
                  h * (k[3] + h * (k[4] + h * (k[5] + h * (k[6] + h * (k[7] + h * k[8])))))));
    const double a = -0.25 + h * tail;
    const Dd b = add(Dd{third[0], third[1]}, mul(z, a));
    const Dd c = add(mul(z, b), -0.5);
    return add(z, mul(z, mul(z, c)));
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
    return {k, &entry, two_sum(p.hi - 1.0, p.lo + m_lo * entry.r)};
}

} // namespace

Dd log(double hi, double lo) {
    const Reduced x = reduce(hi, lo);
    const Dd kln2 = fast_two_sum(x.k * ln2[0], x.k * ln2[1] + x.k * ln2[2]);
    return add(add(kln2, Dd{x.entry->minus_log[0], x.entry->minus_log[1]}), log1p_small(x.z));
}

Dd log1m(Dd m) {
    const Dd square = mul(m, m);
    const double h = m.hi;
    const double rest =
        h * h * h * (third[0] + h * (poly::log1m_tail[0] + h * poly::log1m_tail[1]));
    return neg(add(add(m, Dd{0.5 * square.hi, 0.5 * square.lo}), rest));
}

} // namespace corvalume::math
