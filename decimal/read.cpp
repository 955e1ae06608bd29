// Reading decimal text as the nearest double, in integer arithmetic: by
// one product with a power of five where that decides (decimal/fast.h),
// and otherwise exactly, as follows.
//
// The text's value is D * 10^E with D a whole number of at most 63 digits.
// With k chosen so that Q = floor(D * 10^E * 2^k) has 54 bits (fewer in
// the subnormal range, where k stops at 1075), Q's top 53 bits are the
// significand, its last bit says whether the rest is at least half a
// unit, and the remainder of the division whether it is more than half:
// enough to round to nearest, ties to even, exactly.  Both sides are
// whole numbers (10^E or 2^k on the side where the power is positive), so
// the quotient and remainder are exact.
#include "decimal/decimal.h"

#include "decimal/double.h"
#include "decimal/exact.h"
#include "decimal/fast.h"
#include "decimal/natural.h"

namespace corvalume {
namespace {

constexpr std::size_t longest = 63;
constexpr int fast_digits = 19; // 10^19 - 1 is below 2^64

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, end) is `word`, letters in either case.
bool is_word(const char *p, const char *end, const char *word) {
    for (; *word; ++p, ++word)
        if (p == end || lower(*p) != *word)
            return false;
    return p == end;
}

int hex_digit(char c) {
    if (is_digit(c))
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "nan", or "nan(0x<fraction field>)" whose field is a NaN's.
bool read_nan(const char *p, const char *end, std::uint64_t *fraction) {
    if (is_word(p, end, "nan")) {
        *fraction = quiet_bit;
        return true;
    }
    if (end - p < 8 || !is_word(p, p + 6, "nan(0x") || end[-1] != ')')
        return false;
    std::uint64_t value = 0;
    for (p += 6; p != end - 1; ++p) {
        const int digit = hex_digit(*p);
        if (digit < 0 || value > fraction_bits)
            return false;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    if (value == 0 || value > fraction_bits)
        return false;
    *fraction = value;
    return true;
}

// The bits of the nearest double to d * 10^e, d > 0, or false when that
// is beyond the largest double.
bool nearest(const Natural &d, int digits, int e, std::uint64_t *bits) {
    // The value lies in [10^lead, 10^(lead + 1)).
    const int lead = e + digits - 1;
    if (lead > 308)
        return false;
    if (lead < -325) { // below 10^-325, less than half the least subnormal
        *bits = 0;
        return true;
    }
    Natural num = d, den(1);
    if (e >= 0)
        num.multiply_pow10(e);
    else
        den.multiply_pow10(-e);

    // The quotient has num.bits() - den.bits() bits, or one more.
    int k = 54 - (num.bits() - den.bits());
    std::uint64_t q;
    Natural rest(0);
    for (;;) {
        if (k > 1075)
            k = 1075;
        rest = num;
        Natural under = den;
        if (k >= 0)
            rest.shift_left(k);
        else
            under.shift_left(-k);
        q = rest.reduce(under);
        if (q >> 54)
            --k;
        else if (!(q >> 53) && k < 1075)
            ++k;
        else
            break;
    }

    // d * 10^e = (q + rest/under) * 2^-k, with q below 2^54.
    std::uint64_t m = q >> 1;
    if ((q & 1) && (!rest.zero() || (m & 1)))
        ++m;
    // The value is m * 2^(1 - k).  With m of 53 bits its exponent field is
    // 1076 - k, and the field's lowest bit comes from m's hidden bit in
    // the sum below; a carry of m to 2^53 raises the field by one.  In the
    // subnormal range (k = 1075, m below 2^52) the sum is m alone, and a
    // carry to 2^52 makes the least normal double.
    const std::uint64_t result = (static_cast<std::uint64_t>(1075 - k) << 52) + m;
    if (result >= exponent_bits)
        return false;
    *bits = result;
    return true;
}

// An optional point among the digits, then an optional exponent.  The
// first 19 significant digits are gathered in w, trailing zeros counted
// apart, so that 1.000000000000000000000 still takes the fast way; past
// them the value lies strictly between w and w + 1 units, and where both
// read as the same double, so does it.
// Up to 19 digits, gathered nine at a time in 32 bits (64-bit products
// are library calls on the 32-bit builds).
struct Gathered {
    std::uint64_t high = 0; // the digits before the last `count`
    std::uint32_t low = 0;
    int count = 0, digits = 0;

    void push(std::uint32_t digit) {
        low = low * 10 + digit;
        ++digits;
        if (++count == 9) {
            high = high * 1000000000 + low;
            low = 0;
            count = 0;
        }
    }
    std::uint64_t value() const {
        constexpr std::uint32_t tens[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
        return high ? high * tens[count] + low : low;
    }
};

bool read_decimal(const char *p, const char *end, bool fast, std::uint64_t *bits) {
    const char *const first = p;
    Gathered w;
    int digits = 0, zeros = 0, tail = 0, shift = 0;
    bool seen = false, point = false, full = false;
    for (; p != end; ++p) {
        if (*p == '.' && !point) {
            point = true;
        } else if (is_digit(*p)) {
            seen = true;
            if (digits > 0 || *p != '0') {
                ++digits;
                if (full) {
                    ++tail;
                } else if (*p == '0') {
                    ++zeros;
                } else {
                    for (; zeros > 0 && w.digits < fast_digits; --zeros)
                        w.push(0);
                    if (w.digits < fast_digits) {
                        w.push(static_cast<std::uint32_t>(*p - '0'));
                    } else { // this digit and the zeros before it are past w
                        full = true;
                        tail = zeros + 1;
                    }
                }
            }
            shift -= point;
        } else {
            break;
        }
    }
    if (!seen)
        return false;
    const char *const stop = p;
    int exponent = 0;
    if (p != end) {
        if (lower(*p) != 'e' || ++p == end)
            return false;
        const bool negative = *p == '-';
        if ((*p == '-' || *p == '+') && ++p == end)
            return false;
        for (; p != end; ++p) {
            if (!is_digit(*p))
                return false;
            if (exponent < 100000) // far beyond any double either way
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    if (digits == 0) {
        *bits = 0;
        return true;
    }
    if (fast && !full) {
        const Fast answer = nearest_fast(w.value(), exponent + shift + zeros, bits);
        if (answer != Fast::undecided)
            return answer == Fast::done;
    } else if (fast) {
        std::uint64_t below, above;
        const Fast low = nearest_fast(w.value(), exponent + shift + tail, &below);
        const Fast high = nearest_fast(w.value() + 1, exponent + shift + tail, &above);
        if (low == Fast::beyond && high == Fast::beyond)
            return false;
        if (low == Fast::done && high == Fast::done && below == above) {
            *bits = below;
            return true;
        }
    }
    Natural d(0);
    for (p = first; p != stop; ++p)
        if (is_digit(*p) && (!d.zero() || *p != '0'))
            d.multiply_add(10, static_cast<std::uint32_t>(*p - '0'));
    return nearest(d, digits, exponent + shift, bits);
}

bool parse(const char *text, std::size_t length, bool fast, std::uint64_t *bits) {
    const char *p = text;
    const char *end = text + length;
    while (p != end && is_space(*p))
        ++p;
    while (end != p && is_space(end[-1]))
        --end;
    if (p == end || static_cast<std::size_t>(end - p) > longest)
        return false;

    const std::uint64_t sign = *p == '-' ? sign_bit : 0;
    if (*p == '-' || *p == '+')
        ++p;
    std::uint64_t magnitude;
    const bool word = p != end && !is_digit(*p) && *p != '.'; // numbers first
    if (word && (is_word(p, end, "inf") || is_word(p, end, "infinity")))
        magnitude = exponent_bits;
    else if (word && read_nan(p, end, &magnitude))
        magnitude |= exponent_bits;
    else if (!read_decimal(p, end, fast, &magnitude))
        return false;
    *bits = sign | magnitude;
    return true;
}

} // namespace

bool parse_exact(const char *text, std::size_t length, std::uint64_t *bits) noexcept {
    return parse(text, length, true, bits);
}

namespace exact {

bool parse(const char *text, std::size_t length, std::uint64_t *bits) noexcept {
    return corvalume::parse(text, length, false, bits);
}

} // namespace exact
} // namespace corvalume
