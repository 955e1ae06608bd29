// %g's six digits: v = c * 2^q times 10^(5 - E), rounded to an integer,
// ties to even, where E is v's decimal exponent.
//
// With T = power(5 - E) (decimal/powers.h), v * 10^(5-E) = P* * 2^-n for
// P* = c * T* and n fraction bits; P = c * T is exact where T is
// (0 <= 5 - E <= 55), and otherwise P < P* < P + c.  So the integer part
// X and the fraction F = P mod 2^n decide: F at or above half rounds up
// (a carry from the error only makes X + 1 a whole number, the same
// answer); F + c at or below half rounds down; between the two the value
// may be an exact tie, checked in integers, or too near one to decide.
#include <bit>

#include "decimal/fast.h"
#include "decimal/powers.h"

namespace corvalume {
namespace {

// x mod 2^n and x >> n, for 64 < n < 192 and x >> n below 2^32.
void split(const Triple &x, int n, Triple *fraction, std::uint32_t *whole) {
    *fraction = x;
    if (n >= 128) {
        const int b = n - 128;
        *whole = static_cast<std::uint32_t>(x.w[0] >> b);
        fraction->w[0] = b ? x.w[0] & ((std::uint64_t{1} << b) - 1) : 0;
    } else {
        const int b = n - 64;
        *whole = static_cast<std::uint32_t>((x.w[0] << (64 - b)) | (b ? x.w[1] >> b : 0));
        fraction->w[0] = 0;
        fraction->w[1] = b ? x.w[1] & ((std::uint64_t{1} << b) - 1) : 0;
    }
}

// 2^(n-1), three words.
Triple half(int n) {
    Triple h{{0, 0, 0}};
    const int bit = n - 1;
    h.w[2 - bit / 64] = std::uint64_t{1} << (bit % 64);
    return h;
}

int compare(const Triple &a, const Triple &b) {
    for (int i = 0; i < 3; ++i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

Triple plus(Triple a, std::uint64_t c) {
    a.w[2] += c;
    if (a.w[2] < c && ++a.w[1] == 0)
        ++a.w[0];
    return a;
}

// Whether c * 2^q * 10^-n is an odd number of halves.
bool exact_tie(std::uint64_t c, int q, int n) {
    if (n > 22) // 5^23 is above every c
        return false;
    const std::uint64_t p = small_power_of_five(n);
    if (c % p != 0)
        return false;
    c /= p; // 2x = c * 2^(q - n + 1)
    const int t = q - n + 1;
    return t >= 0 ? t == 0 && (c & 1) : std::countr_zero(c) == -t;
}

} // namespace

bool six_digits(std::uint64_t c, int q, std::uint32_t *digits, int *k) {
    constexpr std::uint32_t low = 100000, high = 1000000;
    // v lies in [2^top, 2^(top + 1)), so its exponent is E or E + 1.
    int e = log10_of_pow2(q + 63 - std::countl_zero(c));
    for (;;) {
        const int scale = 5 - e;
        if (scale < least_power || scale > most_power)
            return false;
        const Triple p = multiply(c, power(scale));
        const int n = 127 - q - scale - binary_exponent(scale);
        if (n <= 64 || n >= 192)
            return false;
        Triple fraction;
        std::uint32_t x;
        split(p, n, &fraction, &x);
        if (x >= high) { // E was one too low
            ++e;
            continue;
        }
        const bool exact = scale >= 0 && scale <= 55;
        const Triple one_half = half(n);
        const int side = compare(fraction, one_half);
        bool up;
        if (exact)
            up = side > 0 || (side == 0 && (x & 1));
        else if (side >= 0)
            up = true;
        else if (compare(plus(fraction, c), one_half) <= 0)
            up = false;
        else if (scale < 0 && exact_tie(c, q, -scale))
            up = x & 1;
        else
            return false;
        x += up;
        if (x == high) {
            x = low;
            ++e;
        }
        if (x < low)
            return false;
        *digits = x;
        *k = e - 5;
        return true;
    }
}

} // namespace corvalume
