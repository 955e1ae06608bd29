// Reading w * 10^q by one product with a power of five.
//
// With w shifted up to 64 bits (w') and T = power(q), w * 10^q =
// w' * T* * 2^(b - 127 - lz + q), where T* = 5^q * 2^(127 - b) is T or lies
// strictly between T and T + 1.  The product P = w' * T' (192 bits, T' = T,
// or T + 1 for q < 0 so that it bounds from above) gives the value's top
// 54 bits m and the rest below them; the true product differs from P by
// less than w' < 2^64, so m and whether the rest is zero, below, at or above
// half are known unless P's rest lies within 2^64 of a boundary:
//   0 <= q <= 55: T is exact, and so is everything.
//   q > 55: 5^q has more than 128 significant bits, so the rest is never
//     zero; the true product is above P, and undecided only where adding
//     below 2^64 might carry into m.
//   q < 0: the true product is below P.  Where P's rest is below 2^64 the
//     value is either exact (5^-q divides w: 0.5, 0.25, ...) with rest
//     zero, which is checked, or so near m * 2^E that we do not decide.
// Then m rounds to 53 bits, or fewer in the subnormal range.
#include <bit>

#include "decimal/double.h"
#include "decimal/fast.h"
#include "decimal/powers.h"

namespace corvalume {
namespace {

constexpr int max_read_power = 308; // beyond, w * 10^q is past every double
static_assert(least_power == -342, "w * 10^(least_power - 1) must be below 2^-1075");

// Whether 5^n divides w.
bool divisible_by_pow5(std::uint64_t w, int n) {
    return n <= 27 && w % small_power_of_five(n) == 0; // 5^28 is above every w
}

} // namespace

Fast nearest_fast(std::uint64_t w, int q, std::uint64_t *bits) {
    if (q < least_power) { // below 2^64 * 10^-343, under half the least subnormal
        *bits = 0;
        return Fast::done;
    }
    if (q > max_read_power)
        return Fast::beyond;
    const int lz = std::countl_zero(w);
    const std::uint64_t wn = w << lz;
    Wide t = power(q);
    if (q < 0) {
        if (~t.low == 0 && ~t.high == 0)
            return Fast::undecided;
        t.low += 1;
        t.high += t.low == 0;
    }
    // P = wn * T' = a * 2^64 + b.  Where the bits of a below m are neither
    // all zeros nor all ones, b (below 2^128) can neither carry into m
    // nor make the rest zero, and the second product is not needed.
    const Wide a = multiply(wn, t.high);
    int s = 9 + static_cast<int>(a.high >> 63); // P >= 2^190: m takes 54 bits
    std::uint64_t rest_top = a.high & ((std::uint64_t{1} << s) - 1);
    std::uint64_t m = a.high >> s;
    bool sticky = true; // whether the true rest below m is above zero
    if (rest_top == 0 || rest_top == (std::uint64_t{1} << s) - 1) {
        const Triple p = multiply(wn, t);
        const std::uint64_t p2 = p.w[0], p1 = p.w[1], p0 = p.w[2];
        s = 9 + static_cast<int>(p2 >> 63);
        m = p2 >> s;
        rest_top = p2 & ((std::uint64_t{1} << s) - 1);
        if (q >= 0 && q <= 55) {
            sticky = (rest_top | p1 | p0) != 0;
        } else if (q > 55) {
            if (rest_top == (std::uint64_t{1} << s) - 1 && ~p1 == 0)
                return Fast::undecided;
        } else if (rest_top == 0 && p1 == 0) {
            if (!divisible_by_pow5(w, -q))
                return Fast::undecided;
            sticky = false;
        }
    }

    // The value is (m + rest) * 2^e; the least subnormal's unit is 2^-1074.
    const int e = s + 1 + binary_exponent(q) - lz + q;
    int drop = -1074 - e;
    if (drop < 1)
        drop = 1;
    if (drop > 54) { // below 2^-1075: rounds to zero
        *bits = 0;
        return Fast::done;
    }
    const std::uint64_t kept = m >> drop;
    const bool half = (m >> (drop - 1)) & 1;
    const bool below = sticky || (m & ((std::uint64_t{1} << (drop - 1)) - 1)) != 0;
    const std::uint64_t rounded = kept + (half && (below || (kept & 1)));
    // As in the exact reader: the exponent field less one, plus a
    // significand whose hidden bit (or carry) adds the rest.
    const std::uint64_t result = (static_cast<std::uint64_t>(e + drop + 1074) << 52) + rounded;
    if (result >= exponent_bits)
        return Fast::beyond;
    *bits = result;
    return Fast::done;
}

} // namespace corvalume
