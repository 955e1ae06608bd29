// Text layout: C's exponent form ("e+05", at least two digits), fixed
// form, and the specials.
#include "decimal/layout.h"

#include "decimal/double.h"
#include "decimal/product.h"

namespace corvalume {
namespace {

// Copies the text without its terminating null and returns the position after it, so calls chain.
char *put(char *p, const char *text) {
    while (*text)
        *p++ = *text++;
    return p;
}

char *put_digit(char *p, int digit) {
    *p++ = static_cast<char>('0' + digit);
    return p;
}

// Writes at least two exponent digits and a third only from 100 up, as C does: -5 gives "e-05" and
// 308 gives "e+308".
char *put_exponent(char *p, int exponent) {
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        p = put_digit(p, magnitude / 100);
    p = put_digit(p, magnitude / 10 % 10);
    return put_digit(p, magnitude % 10);
}

// The letter, the sign and two or three digits, matching what put_exponent writes.
int exponent_width(int exponent) {
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return magnitude >= 100 ? 5 : 4;
}

// The point is written only when digits follow it, so a lone digit gives "1e+05".
char *put_scientific(char *p, const Digits &v) {
    p = put_digit(p, v.d[0]);
    if (v.count > 1) {
        *p++ = '.';
        for (int i = 1; i < v.count; ++i)
            p = put_digit(p, v.d[i]);
    }
    return put_exponent(p, v.exponent);
}

// For digits 1,2,5 with exponent -7 this is 3 + 1 + 4 = 8, the length of "1.25e-07".
int scientific_width(const Digits &v) {
    return v.count + (v.count > 1) + exponent_width(v.exponent);
}

// For exponent -3 and digits 1,2 the first loop adds two zeros after "0.", giving "0.0012"; from
// exponent 0 up, places past the last digit are filled with zeros, and the point appears only when
// digits fall below the units place.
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

// Must count exactly what put_fixed writes: exponent -3 with two digits gives 1 + 3 + 2 = 6, the
// length of "0.0012".
int fixed_width(const Digits &v) {
    if (v.exponent < 0)
        return 1 - v.exponent + v.count;
    const int whole = v.exponent + 1;
    return v.count > whole ? v.count + 1 : whole;
}

char *put_hex(char *p, std::uint64_t value) {
    // The loop stops at shift 0, so a value of zero still writes one digit.
    int shift = 60;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *p++ = "0123456789abcdef"[(value >> shift) & 15];
    return p;
}

// Eight digits of n < 10^8, leading zeros included.
void put_eight(std::uint32_t n, std::uint8_t *d) {
    // Fills from the last place back, so the leading places take the zeros.
    for (int i = 7; i >= 0; --i) {
        d[i] = static_cast<std::uint8_t>(n % 10);
        n /= 10;
    }
}

} // namespace

// The sign goes out first for every value, zeros and NaNs included; a NaN whose fraction is only
// the quiet bit is written as plain "nan" even with payload.
char *put_special(char *p, std::uint64_t bits, bool payload, std::uint64_t *c, int *q) {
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
    // Returns null only here; c then lacks the hidden bit when the field is 0, and those
    // subnormals all take q = min_q.
    if (field == 0 && fraction == 0)
        return put(p, "0");
    *c = field ? fraction | hidden_bit : fraction;
    *q = field ? static_cast<int>(field) - exponent_bias : min_q;
    return nullptr;
}

char *put_general(char *p, const Digits &v) {
    constexpr int precision = 6;
    // printf's "%g" rule: 0.0001 (exponent -4) stays fixed, while 0.00001 and 1000000 take
    // exponent form.
    if (v.exponent < -4 || v.exponent >= precision)
        return put_scientific(p, v);
    return put_fixed(p, v);
}

char *put_shortest(char *p, const Digits &r, std::uint64_t c, int q) {
    // Exponent form only when strictly shorter, so a tie stays fixed.
    if (fixed_width(r) > scientific_width(r))
        return put_scientific(p, r);
    // The last digit's place is 10^(exponent - count + 1), so this holds exactly when the digits
    // reach the units place or below it.
    if (r.exponent < r.count)
        return put_fixed(p, r);
    // A whole number (any double whose shortest digits stop short of the
    // units place is one), written whole as printf's "%.0f" would.
    Digits whole;
    // c is below 2^53, so a shift of up to 10 stays below 2^63, the bound hundred_millionth needs.
    if (q >= 0 && q <= 10) // below 2^64
        to_digits(c << q, 0, &whole);
    else if (q < 0)
        to_digits(c >> -q, 0, &whole);
    else
        expand(c, q, &whole);
    return put_fixed(p, whole);
}

// The units place is index 23 of the 24 digits, hence exponent k + 23 - first; with f = 1200 and k
// = 0 the digits 1,2 sit at 20 and 21, giving count 2 and exponent 3, which is 1.2e3.
void to_digits(std::uint64_t f, int k, Digits *out) {
    // f = (top * 10^8 + middle) * 10^8 + low, top below 10^4.
    const std::uint64_t high = hundred_millionth(f);
    const auto low = static_cast<std::uint32_t>(f - high * 100000000);
    const std::uint64_t top = hundred_millionth(high);
    const auto middle = static_cast<std::uint32_t>(high - top * 100000000);
    std::uint8_t d[24];
    put_eight(static_cast<std::uint32_t>(top), d);
    put_eight(middle, d + 8);
    put_eight(low, d + 16);
    int first = 0, last = 23;
    // f > 0, so both scans stop on a nonzero digit.
    while (d[first] == 0)
        ++first;
    while (d[last] == 0)
        --last;
    out->count = last - first + 1;
    out->exponent = k + 23 - first;
    for (int i = 0; i < out->count; ++i)
        out->d[i] = d[first + i];
}

} // namespace corvalume
