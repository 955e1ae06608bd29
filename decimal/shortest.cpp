// The shortest digits, by Giulietti's "Schubfach" method.
//
// The rounding interval of v = c * 2^q is [4c - l, 4c + 2] * 2^(q-2) (l is
// 2, or 1 below a power of two, where the gap to the next double down is
// half as wide), its ends included where c is even.  With k chosen so that
// the interval is less than ten units of 10^k wide, at most one multiple
// of 10^(k+1) lies in it, and at least one multiple of 10^k: the shortest
// decimal is that multiple of 10^(k+1) if there is one (trailing zeros
// then shorten it further), and otherwise whichever of the two multiples
// of 10^k around v, s * 10^k and (s + 1) * 10^k, lies in the interval,
// the nearer to v where both do, ties to even.
//
// Every comparison is between an integer and v or an end scaled by 10^-k,
// in quarter units.  g, 10^-k to 126 bits raised by one unit, makes the
// scaled values; rounded to odd (the last bit set where any bit below was)
// they compare with integers exactly as the true values do: the method's
// theorem, for every double.  Integer arithmetic only, no fallback.
#include <bit>

#include "decimal/double.h"
#include "decimal/fast.h"
#include "decimal/powers.h"

namespace corvalume {
namespace {

// g = floor(10^-k * 2^(125 - log2_of_pow10(-k))) + 1, two words.
Wide scaled_power(int k) {
    const Wide &t = power(-k);
    Wide g{t.high >> 2, t.high << 62 | t.low >> 2};
    g.low += 1;
    g.high += g.low == 0;
    return g;
}

// floor(g * x / 2^64) / 2^63, rounded to odd.  The lowest word is left
// out: the unit g was raised by moves x / 2^127 < 2^-66 units, which must
// not make an exact product odd.
std::uint64_t round_to_odd(const Wide &g, std::uint64_t x) {
    const Triple p = multiply(x, g);
    const bool rest = (p.w[1] << 1) != 0;
    return (p.w[0] << 1 | p.w[1] >> 63) | rest;
}

} // namespace

void shortest(std::uint64_t c, int q, std::uint64_t *f, int *k_out) {
    // A whole number below 2^53 is its own shortest decimal.
    if (q < 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) {
        *f = c >> -q;
        *k_out = 0;
        return;
    }
    const bool open = c & 1; // the ends read as the even neighbour
    const std::uint64_t cb = c << 2, cbr = cb + 2;
    std::uint64_t cbl;
    int k;
    if (c != hidden_bit || q == min_q) {
        cbl = cb - 2;
        k = log10_of_pow2(q);
    } else {
        cbl = cb - 1;
        k = log10_of_three_quarters_pow2(q);
    }
    const int h = q + log2_of_pow10(-k) + 2;
    const Wide g = scaled_power(k);
    const std::uint64_t vb = round_to_odd(g, cb << h);
    const std::uint64_t vbl = round_to_odd(g, cbl << h);
    const std::uint64_t vbr = round_to_odd(g, cbr << h);

    const std::uint64_t s = vb >> 2;
    const std::uint64_t sp10 = 10 * tenth(s), tp10 = sp10 + 10;
    const bool upin = vbl + open <= sp10 << 2;
    const bool wpin = (tp10 << 2) + open <= vbr;
    if (upin != wpin) {
        *f = upin ? sp10 : tp10;
        *k_out = k;
        return;
    }
    const std::uint64_t t = s + 1;
    const bool uin = vbl + open <= s << 2;
    const bool win = (t << 2) + open <= vbr;
    *k_out = k;
    if (uin != win) {
        *f = uin ? s : t;
        return;
    }
    const std::uint64_t mid = (s + t) << 1; // v against (s + t) / 2, in quarters
    *f = vb < mid || (vb == mid && (s & 1) == 0) ? s : t;
}

} // namespace corvalume
