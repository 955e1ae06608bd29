// Exact decimal expansion: x * 2^q is x << q when q >= 0, and otherwise
// (x * 5^-q) / 10^-q, an integer whose digits are read off by division by
// 10^9.  Both are exact, so every digit is the true one; rounding then
// works on the digits alone.
#include "decimal/digits.h"

#include "decimal/natural.h"

namespace corvalume {
namespace {

constexpr std::uint32_t billion = 1000000000;

void strip(Digits *v) {
    while (v->count > 1 && v->d[v->count - 1] == 0)
        --v->count;
}

// Adds one unit in the last place of v.
void increment(Digits *v) {
    for (int i = v->count - 1; i >= 0; --i) {
        if (v->d[i] != 9) {
            ++v->d[i];
            strip(v);
            return;
        }
        v->d[i] = 0;
    }
    v->d[0] = 1;
    v->count = 1;
    ++v->exponent;
}

void head(const Digits &v, int precision, Digits *out) {
    out->count = v.count < precision ? v.count : precision;
    out->exponent = v.exponent;
    for (int i = 0; i < out->count; ++i)
        out->d[i] = v.d[i];
}

} // namespace

void expand(std::uint64_t x, int q, Digits *out) {
    Natural n(x);
    int scale = 0;
    if (q >= 0) {
        n.shift_left(q);
    } else {
        n.multiply_pow5(-q);
        scale = q;
    }
    std::uint32_t chunk[Digits::capacity / 9 + 1];
    int chunks = 0;
    while (!n.zero())
        chunk[chunks++] = n.divide(billion);

    int count = 0;
    char top[10];
    int width = 0;
    for (std::uint32_t c = chunk[chunks - 1]; c; c /= 10)
        top[width++] = static_cast<char>(c % 10);
    while (width > 0)
        out->d[count++] = static_cast<std::uint8_t>(top[--width]);
    for (int i = chunks - 2; i >= 0; --i)
        for (std::uint32_t c = chunk[i], place = billion / 10; place; place /= 10) {
            out->d[count++] = static_cast<std::uint8_t>(c / place);
            c %= place;
        }
    out->count = count;
    out->exponent = count - 1 + scale;
    strip(out);
}

void round_even(const Digits &v, int precision, Digits *out) {
    head(v, precision, out);
    if (v.count <= precision)
        return;
    const int next = v.d[precision];
    const bool beyond = v.count > precision + 1; // digits after `next`, not all zero
    if (next > 5 || (next == 5 && (beyond || out->d[precision - 1] % 2 == 1)))
        increment(out);
    else
        strip(out);
}

void cut(const Digits &v, int precision, bool up, Digits *out) {
    head(v, precision, out);
    if (up && v.count > precision)
        increment(out);
    else
        strip(out);
}

int compare(const Digits &a, const Digits &b) {
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    const int count = a.count > b.count ? a.count : b.count;
    for (int i = 0; i < count; ++i) {
        const int x = i < a.count ? a.d[i] : 0;
        const int y = i < b.count ? b.d[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace corvalume
