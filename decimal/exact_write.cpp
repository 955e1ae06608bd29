// Writing doubles as decimal text exactly: from the exact decimal
// expansion of the value (decimal/digits.h), rounded on its digits.
//
// The shortest form tries 1, 2, ... 17 significant digits; at each length
// the only candidates are the value cut to that length toward zero and
// away from it (any other decimal of that length lies outside them).  A
// candidate reads back to the double when it lies within the double's
// rounding interval, whose ends belong to it when the significand is even
// (ties go to even).  Where both read back, the nearer is the value
// rounded to that length, ties to even.
#include "decimal/digits.h"
#include "decimal/double.h"
#include "decimal/exact.h"
#include "decimal/layout.h"

namespace corvalume::exact {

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
    return put_general(p, v);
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
            end = put_shortest(p, down_reads ? cand[0] : cand[1], m, q);
            break;
        }
    }
    *end = '\0';
    return static_cast<std::size_t>(end - out);
}

} // namespace corvalume::exact
