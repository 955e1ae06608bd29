// Fixed-point arithmetic of run-time width on 32-bit limbs, every inexact
// step a floor (see math/wide.h).
#include "math/wide.h"

#include "math/ieee.h"

namespace corvalume::math {

// The last limb carries the unit's weight, so n = 2 and count 3 give 3 times 2^-32.
Wide wide_integer(int n, std::uint32_t value) {
    Wide r{};
    r.n = n;
    r.w[0] = value;
    return r;
}

Wide wide_units(int n, std::uint32_t count) {
    Wide r{};
    r.n = n;
    r.w[n - 1] = count;
    return r;
}

Wide wide_from(int n, double x) {
    Wide r{};
    r.n = n;
    // The negated test sends NaN, zeros and negatives to 0.
    if (!(x > 0))
        return r;
    const std::uint64_t mantissa = (to_bits(x) & mantissa_mask) | (std::uint64_t{1} << 52);
    // x = mantissa 2^shift; bit i of the number weighs 2^(i - 32 (n - 1)).
    const int low = exponent(x) - 52 + 32 * (n - 1);
    for (int bit = 0; bit < 53; ++bit) {
        const int at = low + bit;
        // Bits at negative positions fall below the unit and are dropped, which floors x. Position
        // at lands in limb n - 1 - at / 32, because w[0] is the most significant limb.
        if (mantissa >> bit & 1 && at >= 0 && at < 32 * n)
            r.w[n - 1 - at / 32] |= std::uint32_t{1} << (at % 32);
    }
    return r;
}

Wide wide_from_big(int n, const Big &a) {
    Wide r{};
    r.n = n;
    // Limbs are copied index for index, integer limb first. With n < Big::limbs the trailing limbs
    // are cut, which floors a nonnegative value.
    for (int i = 0; i < Big::limbs && i < n; ++i)
        r.w[i] = a.w[i];
    return r;
}

Wide wide_add(const Wide &a, const Wide &b) {
    Wide r{};
    r.n = a.n;
    std::uint64_t carry = 0;
    // Runs from limb n - 1 up to w[0]. The carry out of w[0] is discarded, which is the wrap
    // modulo 2^32.
    for (int i = a.n - 1; i >= 0; --i) {
        const std::uint64_t s = std::uint64_t{a.w[i]} + b.w[i] + carry;
        r.w[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    return r;
}

Wide wide_sub(const Wide &a, const Wide &b) {
    Wide r{};
    r.n = a.n;
    std::uint64_t borrow = 0;
    for (int i = a.n - 1; i >= 0; --i) {
        const std::uint64_t d = std::uint64_t{a.w[i]} - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint32_t>(d);
        // A 64-bit difference that goes below zero wraps with its top bit set, so that bit is the
        // borrow: 0 - 1 gives limb 0xffffffff and borrow 1.
        borrow = d >> 63;
    }
    return r;
}

Wide wide_mul(const Wide &a, const Wide &b, bool *exact) {
    // Column sums of the full product as 96-bit accumulators: a low 64-bit
    // and a high 32-bit part; column i + j weighs 2^(-32 (i + j)).
    const int n = a.n;
    std::uint64_t low[2 * wide_limbs] = {};
    std::uint32_t high[2 * wide_limbs] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const std::uint64_t p = std::uint64_t{a.w[i]} * b.w[j];
            std::uint64_t &c = low[i + j];
            c += p;
            // A wrapped low[i + j] ends up below the p just added, so c < p counts the carry into
            // the high part.
            high[i + j] += c < p;
        }
    Wide r{};
    r.n = n;
    bool dropped = false;
    std::uint64_t carry = 0;
    // Columns resolve from the least significant, each passing on everything above its low 32
    // bits. Columns k >= n lie below the unit and are only checked for nonzero bits. For n = 2 and
    // a = b = 1.5, the columns 1, 2^32 and 2^62 give r = {2, 0x40000000}, which is 2.25 exactly.
    for (int k = 2 * n - 1; k >= 0; --k) {
        const std::uint64_t lo = low[k] + carry;
        const std::uint64_t hi = high[k] + (lo < carry);
        if (k < n)
            r.w[k] = static_cast<std::uint32_t>(lo);
        else
            dropped = dropped || static_cast<std::uint32_t>(lo) != 0;
        carry = (lo >> 32) | (hi << 32);
    }
    if (exact)
        *exact = !dropped;
    return r;
}

Wide wide_mul_small(const Wide &a, std::uint32_t m) {
    Wide r{};
    r.n = a.n;
    std::uint64_t carry = 0;
    for (int i = a.n - 1; i >= 0; --i) {
        // p stays below 2^64, because (2^32 - 1)^2 + 2^32 - 1 < 2^64; any overflow out of w[0] is
        // lost.
        const std::uint64_t p = std::uint64_t{a.w[i]} * m + carry;
        r.w[i] = static_cast<std::uint32_t>(p);
        carry = p >> 32;
    }
    return r;
}

Wide wide_div_small(const Wide &a, std::uint32_t d) {
    Wide r{};
    r.n = a.n;
    std::uint64_t rest = 0;
    // Long division runs from the integer limb down. Each remainder, always below d, joins the
    // next limb, and the last one is dropped, which floors: 1/3 with n = 2 gives {0, 0x55555555}.
    for (int i = 0; i < a.n; ++i) {
        const std::uint64_t v = rest << 32 | a.w[i];
        r.w[i] = static_cast<std::uint32_t>(v / d);
        rest = v % d;
    }
    return r;
}

Wide wide_shift(const Wide &a, int bits) {
    Wide r{};
    r.n = a.n;
    const int n = a.n;
    // For nonnegative bits, limbs move toward w[0] through a 64-bit window of two neighbouring
    // limbs. For negative bits they move the other way, and bits pushed past the last limb are
    // lost, which floors.
    if (bits >= 0) {
        const int limbs = bits / 32, rest = bits % 32;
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
    const int limbs = -bits / 32, rest = -bits % 32;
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

int wide_compare(const Wide &a, const Wide &b) {
    for (int i = 0; i < a.n; ++i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

bool wide_negative(const Wide &a) { return a.w[0] >> 31; }

int wide_top(const Wide &a) {
    for (int i = 0; i < a.n; ++i)
        if (a.w[i])
            return 31 - __builtin_clz(a.w[i]) - 32 * i;
    return -100000;
}

double wide_to_double(const Wide &a) {
    double r = 0;
    for (int i = (a.n < 4 ? a.n : 4) - 1; i >= 0; --i)
        r = r * 0x1p-32 + a.w[i];
    return r;
}

double wide_round(const Wide &p, int k) {
    // The result's last place, as bits after p's binary point: 52 below
    // the value's top bit where it is normal, 1074 below 2^0 otherwise.
    const int top = wide_top(p);
    // For p in [1, 2), top = 0 and kept = 52, which gives q 53 bits. kept is at most 52 - top, so
    // at most 53 for p >= 1/2.
    const int kept = top + k >= -1022 ? 52 - top : k + 1074;
    if (kept < -3) // p 2^k < 2^-1075: rounds to 0
        return 0;
    // q = floor(p 2^kept) and the rest, with whether bits below the unit
    // were lost on the way (only a right shift of at most 3 bits loses).
    std::uint64_t q;
    Wide rest;
    bool lost = false;
    if (kept >= 0) {
        const std::uint64_t fraction = std::uint64_t{p.w[1]} << 32 | p.w[2];
        // The ternary avoids a shift by 64 when kept is 0. rest gets the fraction moved up by
        // kept; the bits already in q land in its integer limb, which is cleared below.
        q = (std::uint64_t{p.w[0]} << kept) | (kept ? fraction >> (64 - kept) : 0);
        Wide f = p;
        f.w[0] = 0;
        rest = wide_shift(f, kept);
    } else {
        lost = (p.w[p.n - 1] & ((1u << -kept) - 1)) != 0;
        rest = wide_shift(p, kept);
        q = rest.w[0];
    }
    rest.w[0] = 0;
    Wide half = wide_integer(p.n, 0);
    half.w[1] = 0x80000000u;
    const int side = wide_compare(rest, half);
    // A rest above one half rounds up. An exact half also rounds up if lost bits put it above, or
    // if q is odd: q = 3 with rest 1/2 gives 4.
    if (side > 0 || (side == 0 && (lost || (q & 1))))
        ++q;
    const double value = static_cast<double>(q);
    const int scale_by = k - kept;
    // scale_by is at least -1074 because kept <= k + 1074, so the first power, scale_by + 64, is
    // at least -1010.
    return scale_by < -1022 ? value * pow2(scale_by + 64) * 0x1p-64 : scale(value, scale_by);
}

} // namespace corvalume::math
