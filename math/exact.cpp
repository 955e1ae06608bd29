// The facing power's exact cases, decided in integers.
//
// Method.  Write u = M 2^K and e = a / 2^G with M odd, a an integer (odd
// when G > 0) and G >= 0.  A double, or a midpoint between two adjacent
// doubles, is P 2^E with P odd and P < 2^54 (a midpoint has one bit more
// than the doubles beside it; in the subnormal range fewer).  When is
// u^e = P 2^E?
//  - M = 1: u^e = 2^(K e), a power of two exactly when K e is an integer
//    (2 to a rational power that is not an integer is irrational).
//  - M >= 3, e < 0: M^-|e| is never dyadic: with |e| = a/2^G, M^-|e| =
//    P 2^E gives M^a P^(2^G) = 2^(-E 2^G), an odd number >= 3 equal to a
//    power of two.
//  - M >= 3, e > 0: raising to 2^G, M^a 2^(K a) = P^(2^G) 2^(E 2^G), so
//    M^a = P^(2^G) and K a = E 2^G.  With a odd (G > 0) the second needs
//    2^G to divide K; by unique factorisation the first needs every prime's
//    exponent in M to be a multiple of 2^G, that is M = r^(2^G), and then
//    P = r^a.  P < 2^54 with r >= 3 bounds a <= 34, and M < 2^53 bounds
//    2^G <= 32.
// These conditions are necessary and sufficient, so the cases are found
// exactly: no tolerance, no search.  Where they hold, P and E are formed
// exactly and rounded to nearest, ties to even, in integers.
//
// Error bound: none; the result is the correctly rounded u^e.
#include "math/exact.h"

#include <cstdint>

#include "math/ieee.h"

namespace corvalume::math {

namespace {

// Bit counts of a 64-bit word from 32-bit halves: on 32-bit targets the
// 64-bit built-ins would call into the compiler's runtime library.
int trailing_zeros(std::uint64_t v) { // v != 0
    const auto low = static_cast<std::uint32_t>(v);
    return low ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<std::uint32_t>(v >> 32));
}

int bit_length(std::uint64_t v) { // v != 0
    const auto high = static_cast<std::uint32_t>(v >> 32);
    return high ? 64 - __builtin_clz(high) : 32 - __builtin_clz(static_cast<std::uint32_t>(v));
}

// A positive double's bits as odd * 2^power.
struct Dyadic {
    std::uint64_t odd;
    int power;
};

Dyadic dyadic(std::uint64_t magnitude) { // non-zero, finite
    const int field = static_cast<int>(magnitude >> 52);
    std::uint64_t m = magnitude & mantissa_mask;
    int k = -1074;
    if (field) {
        m |= std::uint64_t{1} << 52;
        k = field - 1075;
    }
    const int zeros = trailing_zeros(m);
    return {m >> zeros, k + zeros};
}

// The integer square root of n, digit by digit.
std::uint64_t square_root(std::uint64_t n) {
    std::uint64_t root = 0;
    std::uint64_t bit = std::uint64_t{1} << 62;
    while (bit > n)
        bit >>= 2;
    for (; bit; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// r^a if it is below 2^54, else 0.
std::uint64_t short_power(std::uint64_t r, int a) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 54;
    std::uint64_t p = 1;
    for (int i = 0; i < a; ++i) {
        if (bit_length(p) + bit_length(r) > 64) // the product is at least 2^62
            return 0;
        p *= r;
        if (p >= limit)
            return 0;
    }
    return p;
}

// p 2^power rounded to nearest, ties to even, for 0 < p < 2^54.
double round_dyadic(std::uint64_t p, std::int64_t power) {
    const int length = bit_length(p);
    std::int64_t low = power + length - 53; // weight of the result's last place
    if (low < -1074)
        low = -1074;
    if (low > 971)
        return from_bits(0x7ff0000000000000u); // above the largest double's place
    const std::int64_t drop = low - power;     // bits of p below that place
    std::uint64_t q = p;
    if (drop > 54)
        q = 0; // below half the least subnormal
    else if (drop > 0) {
        const std::uint64_t rest = p & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        q = p >> drop;
        if (rest > half || (rest == half && (q & 1)))
            ++q;
    } else
        q = p << -drop; // drop >= -53: p had fewer than 53 bits
    // q 2^low as fields: the leading bit of a normal q adds one to the
    // exponent field, and a carry to 2^53 moves it on by one more.
    const std::uint64_t b = (static_cast<std::uint64_t>(low + 1074) << 52) + q;
    return from_bits(b >= 0x7ff0000000000000u ? 0x7ff0000000000000u : b);
}

} // namespace

bool power_exact(double u, double e, double *out) {
    const Dyadic x = dyadic(to_bits(u));
    const std::uint64_t e_bits = to_bits(e);
    const bool negative = e_bits >> 63;
    const Dyadic y = dyadic(e_bits & ~(std::uint64_t{1} << 63));
    // e = a / 2^G, with |a| kept below 2^12 where a matters: beyond, K e is
    // outside the range of doubles and r^a beyond 2^54.
    const int g = y.power < 0 ? -y.power : 0;
    if (y.power >= 12 || y.odd >= (std::uint64_t{1} << 12)) { // |e| >= 2^12 unless G is large
        if (x.odd != 1 || g > 0)
            return false;
        *out = round_dyadic(1, negative ? 2000 : -2000); // 2^(K e): infinite or zero
        return true;
    }
    if (g > 10) // 2^G would exceed |K| <= 1074, or M >= 3^(2^11)
        return false;
    const std::int64_t a =
        static_cast<std::int64_t>(y.odd << (y.power > 0 ? y.power : 0)) * (negative ? -1 : 1);
    if (x.power % (1 << g) != 0)
        return false;
    const std::int64_t k = x.power / (1 << g); // K / 2^G
    if (x.odd == 1) {
        *out = round_dyadic(1, k * a);
        return true;
    }
    if (negative || g > 5 || a > 34)
        return false;
    std::uint64_t r = x.odd;
    for (int i = 0; i < g; ++i) {
        const std::uint64_t root = square_root(r);
        if (root * root != r)
            return false;
        r = root;
    }
    const std::uint64_t p = short_power(r, static_cast<int>(a));
    if (!p)
        return false;
    *out = round_dyadic(p, k * a);
    return true;
}

} // namespace corvalume::math
