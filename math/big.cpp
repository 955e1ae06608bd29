// Fixed-point arithmetic on 32-bit limbs, and exp in that arithmetic.
//
// exp(t), 0 <= t <= 1: its Taylor series to the term t^64 / 64!, whose
// remainder is below 2^-301, each term the last times t, divided by k.
// Each of the 64 terms' two truncations is below 2^-288 and later terms
// shrink what they receive, so the sum is within 2^-281 of exp(t),
// relative (math/proofs/last_exp.gappa).  (Halving t first and squaring
// the result would need fewer terms, but each squaring doubles the
// relative error it receives: sixteen of them left 2^-267.)
#include "math/big.h"

#include "math/ieee.h"
#include "math/probe.h"

namespace corvalume::math {

namespace {
constexpr int n = Big::limbs;
}

Big big_from(double x) {
    Big r{};
    if (!(x > 0))
        return r;
    const std::uint64_t mantissa = (to_bits(x) & mantissa_mask) | (std::uint64_t{1} << 52);
    // x = mantissa * 2^shift; bit i of the number sits at weight 2^(i - 288).
    const int shift = exponent(x) - 52;
    const int low = shift + 32 * (n - 1); // position of the mantissa's bit 0
    for (int bit = 0; bit < 53; ++bit) {
        if (!(mantissa >> bit & 1))
            continue;
        const int at = low + bit;
        if (at < 0 || at >= 32 * n)
            continue;
        r.w[n - 1 - at / 32] |= std::uint32_t{1} << (at % 32);
    }
    return r;
}

Big big_add(const Big &a, const Big &b) {
    Big r{};
    std::uint64_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const std::uint64_t s = std::uint64_t{a.w[i]} + b.w[i] + carry;
        r.w[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    return r;
}

Big big_sub(const Big &a, const Big &b) {
    Big r{};
    std::uint64_t borrow = 0;
    for (int i = n - 1; i >= 0; --i) {
        const std::uint64_t d = std::uint64_t{a.w[i]} - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint32_t>(d);
        borrow = d >> 63;
    }
    return r;
}

Big big_mul(const Big &a, const Big &b) {
    // Column sums of the full product, kept as 96-bit accumulators split
    // into a low 64 and a high 32 part; limb i + j weighs 2^(-32 (i + j)).
    std::uint64_t low[2 * n] = {};
    std::uint32_t high[2 * n] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::uint64_t p = std::uint64_t{a.w[i]} * b.w[j];
            std::uint64_t &c = low[i + j];
            c += p;
            high[i + j] += c < p;
        }
    Big r{};
    std::uint64_t carry = 0; // below 2^36: what a column passes to the next
    for (int k = 2 * n - 1; k >= 0; --k) {
        std::uint64_t lo = low[k] + carry;
        const std::uint64_t hi = high[k] + (lo < carry);
        if (k < n)
            r.w[k] = static_cast<std::uint32_t>(lo);
        carry = (lo >> 32) | (hi << 32);
    }
    return r;
}

Big big_mul_small(const Big &a, std::uint32_t m) {
    Big r{};
    std::uint64_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const std::uint64_t p = std::uint64_t{a.w[i]} * m + carry;
        r.w[i] = static_cast<std::uint32_t>(p);
        carry = p >> 32;
    }
    return r;
}

Big big_div_small(const Big &a, std::uint32_t d) {
    Big r{};
    std::uint64_t rest = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t v = rest << 32 | a.w[i];
        r.w[i] = static_cast<std::uint32_t>(v / d);
        rest = v % d;
    }
    return r;
}

Big big_shift_right(const Big &a, int bits) {
    Big r{};
    const int limbs = bits / 32;
    const int rest = bits % 32;
    for (int i = n - 1; i >= 0; --i) {
        const int from = i - limbs;
        if (from < 0)
            continue;
        std::uint64_t v = a.w[from];
        if (from > 0)
            v |= std::uint64_t{a.w[from - 1]} << 32;
        r.w[i] = static_cast<std::uint32_t>(v >> rest);
    }
    return r;
}

Big big_shift_left(const Big &a, int bits) {
    Big r{};
    const int limbs = bits / 32;
    const int rest = bits % 32;
    for (int i = 0; i < n; ++i) {
        const int from = i + limbs;
        if (from >= n)
            continue;
        std::uint64_t v = std::uint64_t{a.w[from]} << 32;
        if (from + 1 < n)
            v |= a.w[from + 1];
        r.w[i] = static_cast<std::uint32_t>((v << rest) >> 32);
    }
    return r;
}

int big_compare(const Big &a, const Big &b) {
    for (int i = 0; i < n; ++i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

bool big_negative(const Big &a) { return a.w[0] >> 31; }

double big_to_double(const Big &a) {
    double r = 0;
    for (int i = n - 1; i >= 0; --i)
        r = r * 0x1p-32 + a.w[i];
    return r;
}

Big big_exp(const Big &t) {
    Big one{};
    one.w[0] = 1;
    Big sum = one;
    Big term = one;
    for (int k = 1; k <= big_exp_terms; ++k) {
        term = big_div_small(big_mul(term, t), static_cast<std::uint32_t>(k));
        sum = big_add(sum, term);
    }
    PROBE("bexp.t", t);
    PROBE("bexp.sum", sum);
    return sum;
}

} // namespace corvalume::math
