// The sheen's powers in three passes of rising precision (Ziv's strategy):
// each pass rounds its result unless its error bound leaves the exact
// value on either side of a rounding boundary.
//
// x^e = exp(e log x).  The quick pass takes both powers of a sample at once
// (math/pair_kernel.h): log x to 2^-67, the product with e to 1.1875
// 2^-70 and exp to 1.5 2^-65, each bound proved (math/proofs/); it leaves
// about one power in 343 open (counted on 7.6 million, face and rim, with
// u in (0, 1) and e in (0, 50)).  The precise
// pass: log x to 2^-84 (math/log.cpp), the product to 2^-104, exp to 2^-87
// (math/exp.cpp), and for the rim's base 1 - B to 2^-98 relative, full
// precision near its peak (math/rim.cpp); each bound proved (math/proofs/).
// It leaves about one in 2^18 of those (its margin, weighted over the lanes
// the quick pass leaves open, is 3.5 times what it was before the log's
// bound was proved and widened from 2^-86).  A facing power that is exactly
// a double or a midpoint is then found and rounded exactly (math/exact.cpp);
// the rim's base is transcendental, so its power never is.  The last pass
// works in 288-bit fixed point (math/accurate.cpp) and always decides.
#include "math/pow.h"

#include <atomic>

#include "math/accurate.h"
#include "math/bounds.h"
#include "math/enclose.h"
#include "math/exact.h"
#include "math/exp.h"
#include "math/ieee.h"
#include "math/log.h"
#include "math/pair.h"
#include "math/rim.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

constexpr double log_error = bound::precise_log;
constexpr double product_error = bound::precise_product;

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

// exp(y) where y's estimate alone decides: far outside exp's range, or so
// close to 0 that exp(y) rounds to 1.
bool decided(double estimate, double *out) {
    if (estimate > exp_overflows)
        *out = __builtin_inf();
    else if (estimate < exp_underflows)
        *out = 0;
    else if (__builtin_fabs(estimate) < exp_rounds_to_one)
        *out = 1;
    else
        return false;
    return true;
}

// pow(u, e) by the precise passes, u in (0, 1), e finite and non-zero.
double face_precise(double u, double e) {
    double result;
    const Dd log_u = log(u, 0);
    if (decided(e * log_u.hi, &result) ||
        exp_rounded(mul(log_u, e), log_error + product_error, &result))
        return result;
    // Exact doubles and midpoints stay open to every approximation; the
    // last pass then only ever sees a power that is neither.
    if (power_exact(u, e, &result))
        return result;
    int k = 0; // u = m 2^k, m in [1, 2)
    double normal = u;
    if (normal < 0x1p-1022) {
        normal *= 0x1p64;
        k = -64;
    }
    k += exponent(normal);
    const double m = normal * pow2(-exponent(normal));
    // The 288-bit pass, and where its bound leaves the rounding open,
    // wider ones.
    if (power_accurate(big_from(m), k, log(m, 0), e, face_log_error(k), &result))
        return result;
    return face_power_wide(m, k, e, result);
}

// The rim power by the precise passes, e finite and non-zero.
double rim_precise(double s, double e) {
    double result;
    const Dd log_base = rim_log(rim_gap(s));
    if (decided(e * log_base.hi, &result) ||
        exp_rounded(mul(log_base, e), log_error + product_error, &result))
        return result;
    const RimMantissa b = rim_mantissa(s, log_base);
    if (power_accurate(b.m, b.k, b.log_m, e, rim_log_error(b.k), &result))
        return result;
    return rim_power_wide(s, e, result);
}

// The quick pass's build for this processor, chosen by the handler's
// activation: nothing may run as the module loads, before the module has
// seen that the processor has SSE2.
// (In a record: a vector type's attributes would be lost as the atomic's
// template argument.)
struct QuickPass {
    INTERNAL_CALL __m128d (*pass)(double, double, double, unsigned, unsigned *);
};
std::atomic<QuickPass> quick{{quick_pass_sse2}};

} // namespace

INTERNAL_CALL __m128d quick_pass(double u, double s, double e, unsigned wanted, unsigned *done) {
    return quick.load(std::memory_order_relaxed).pass(u, s, e, wanted, done);
}

void choose_quick_pass(bool fused) {
    quick.store({fused && fma_usable() ? quick_pass_fma : quick_pass_sse2});
}

namespace {

double low_lane(__m128d v) { return _mm_cvtsd_f64(v); }
double high_lane(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// `p` with the powers of `wanted` (bit 0 face, bit 1 rim) after the quick
// pass: those it decided (`done`) from `values`, the others by the precise
// passes.
[[gnu::noinline]] Powers settle(double u, double s, double e, unsigned wanted, unsigned done,
                                __m128d values, Powers p) {
    if (wanted & 1)
        p.face = done & 1 ? low_lane(values) : face_precise(u, e);
    if (wanted & 2)
        p.rim = done & 2 ? high_lane(values) : rim_precise(s, e);
    return p;
}

// sheen_powers where a C special case may apply: the powers it fixes, and
// the others through the quick pass.
[[gnu::noinline]] Powers powers_special(double u, double s, bool rim_on, double e) {
    Powers p{0, 0};
    const bool face_done = special(u, e, &p.face);
    const bool rim_done = !rim_on || special(0.5, e, &p.rim);
    const unsigned wanted = (face_done ? 0u : 1u) | (rim_done ? 0u : 2u);
    if (!wanted)
        return p;
    unsigned done;
    const __m128d values = quick_pass(u, s, e, wanted, &done);
    return settle(u, s, e, wanted, done, values, p);
}

} // namespace

INTERNAL_CALL Powers sheen_powers(double u, double s, bool rim_on, double e) {
    // The everyday sample, e finite and not zero and 0 < u < 1, where no
    // special case applies to either power: the quick pass decides both but
    // about once in 100, and the rest is kept apart so that this path needs
    // no more than the call.
    if (!(u > 0 && u < 1 && e != 0 && __builtin_fabs(e) <= 0x1.fffffffffffffp1023))
        return powers_special(u, s, rim_on, e);
    const unsigned wanted = rim_on ? 3u : 1u;
    unsigned done;
    const __m128d values = quick_pass(u, s, e, wanted, &done);
    if (done != wanted)
        return settle(u, s, e, wanted, done, values, {0, 0});
    return {low_lane(values), rim_on ? high_lane(values) : 0};
}

double face_power(double u, double e) { return sheen_powers(u, 0.5, false, e).face; }

double rim_power(double s, double e) {
    return sheen_powers(1, s, true, e).rim; // u = 1: no guess at sqrt(1 - s^2)
}

} // namespace corvalume::math
