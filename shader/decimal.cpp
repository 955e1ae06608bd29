// Writing doubles as decimal text: from the exact decimal expansion of the
// value (shader/digits.h), rounded on its digits.
//
// The shortest form tries 1, 2, ... 17 significant digits; at each length
// the only candidates are the value cut to that length toward zero and
// away from it (any other decimal of that length lies outside them).  A
// candidate reads back to the double when it lies within the double's
// rounding interval, whose ends belong to it when the significand is even
// (ties go to even).  Where both read back, the nearer is the value
// rounded to that length, ties to even.  The form is the shorter of fixed
// and exponent, fixed on a tie; where the shortest digits end before the
// units place the fixed form gives the whole number's own digits, as C++'s
// to_chars does, which earlier versions used.
#include "shader/decimal.h"

#include "shader/digits.h"
#include "shader/double.h"

namespace corvalume {
namespace {

char *put(char *p, const char *text) {
    while (*text)
        *p++ = *text++;
    return p;
}

char *put_digit(char *p, int digit) {
    *p++ = static_cast<char>('0' + digit);
    return p;
}

// "e+05", "e-308": at least two digits, as C writes exponents.
char *put_exponent(char *p, int exponent) {
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        p = put_digit(p, magnitude / 100);
    p = put_digit(p, magnitude / 10 % 10);
    return put_digit(p, magnitude % 10);
}

int exponent_width(int exponent) {
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return magnitude >= 100 ? 5 : 4;
}

char *put_scientific(char *p, const Digits &v) {
    p = put_digit(p, v.d[0]);
    if (v.count > 1) {
        *p++ = '.';
        for (int i = 1; i < v.count; ++i)
            p = put_digit(p, v.d[i]);
    }
    return put_exponent(p, v.exponent);
}

int scientific_width(const Digits &v) {
    return v.count + (v.count > 1) + exponent_width(v.exponent);
}

char *put_fixed(char *p, const Digits &v) {
    if (v.exponent < 0) {
        p = put(p, "0.");
        for (int i = -1; i > v.exponent; --i)
            *p++ = '0';
        for (int i = 0; i < v.count; ++i)
            p = put_digit(p, v.d[i]);
        return p;
    }
    for (int i = 0; i <= v.exponent; ++i)
        p = put_digit(p, i < v.count ? v.d[i] : 0);
    if (v.count > v.exponent + 1) {
        *p++ = '.';
        for (int i = v.exponent + 1; i < v.count; ++i)
            p = put_digit(p, v.d[i]);
    }
    return p;
}

int fixed_width(const Digits &v) {
    if (v.exponent < 0)
        return 1 - v.exponent + v.count;
    const int whole = v.exponent + 1;
    return v.count > whole ? v.count + 1 : whole;
}

char *put_hex(char *p, std::uint64_t value) {
    int shift = 60;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *p++ = "0123456789abcdef"[(value >> shift) & 15];
    return p;
}

// The sign, and the words for the values that are not finite and non-zero;
// returns null for the rest, with their significand and power of two.
char *put_special(char *p, std::uint64_t bits, bool payload, std::uint64_t *m, int *q) {
    if (bits & sign_bit)
        *p++ = '-';
    const std::uint64_t field = (bits & exponent_bits) >> 52;
    const std::uint64_t fraction = bits & fraction_bits;
    if (field == 0x7ff && fraction == 0)
        return put(p, "inf");
    if (field == 0x7ff) {
        p = put(p, "nan");
        if (payload && fraction != quiet_bit) {
            p = put(p, "(0x");
            p = put_hex(p, fraction);
            *p++ = ')';
        }
        return p;
    }
    if (field == 0 && fraction == 0)
        return put(p, "0");
    *m = field ? fraction | hidden_bit : fraction;
    *q = field ? static_cast<int>(field) - exponent_bias : min_q;
    return nullptr;
}

} // namespace

char *format_general(char *out, std::uint64_t bits) noexcept {
    constexpr int precision = 6;
    std::uint64_t m;
    int q;
    if (char *end = put_special(out, bits, false, &m, &q))
        return end;
    char *p = out + ((bits & sign_bit) != 0);
    Digits exact, v;
    expand(m, q, &exact);
    round_even(exact, precision, &v);
    if (v.exponent < -4 || v.exponent >= precision)
        return put_scientific(p, v);
    return put_fixed(p, v);
}

std::size_t format_exact(char *out, std::uint64_t bits) noexcept {
    std::uint64_t m;
    int q;
    char *end = put_special(out, bits, true, &m, &q);
    if (!end) {
        char *p = out + ((bits & sign_bit) != 0);
        // The rounding interval, in units of 2^(q-2): the gap below is half
        // as wide where the significand is a power of two above the
        // subnormals.
        const bool narrow = m == hidden_bit && q > min_q;
        Digits v, low, high, cand[2];
        expand(m, q, &v);
        expand(4 * m - (narrow ? 1 : 2), q - 2, &low);
        expand(4 * m + 2, q - 2, &high);
        const bool ends_read = m % 2 == 0;
        for (int precision = 1;; ++precision) {
            cut(v, precision, false, &cand[0]);
            cut(v, precision, true, &cand[1]);
            const int below = compare(cand[0], low), above = compare(cand[1], high);
            const bool down_reads = below > 0 || (below == 0 && ends_read);
            const bool up_reads = above < 0 || (above == 0 && ends_read);
            if (!down_reads && !up_reads)
                continue;
            if (down_reads && up_reads)
                round_even(v, precision, &cand[0]);
            const Digits &r = down_reads ? cand[0] : cand[1];
            if (fixed_width(r) > scientific_width(r))
                end = put_scientific(p, r);
            else // a whole number is written whole, as printf's "%.0f" would
                end = put_fixed(p, r.exponent >= r.count ? v : r);
            break;
        }
    }
    *end = '\0';
    return static_cast<std::size_t>(end - out);
}

} // namespace corvalume
