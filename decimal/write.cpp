// Writing doubles as decimal text, by the fast methods (decimal/fast.h),
// and exactly (decimal/exact.h) where %g's rounding cannot be decided.
#include "decimal/decimal.h"
#include "decimal/double.h"
#include "decimal/exact.h"
#include "decimal/fast.h"
#include "decimal/layout.h"

namespace corvalume {

char *format_general(char *out, std::uint64_t bits) noexcept {
    std::uint64_t c;
    int q;
    if (char *end = put_special(out, bits, false, &c, &q))
        return end;
    std::uint32_t six;
    int k;
    if (!six_digits(c, q, &six, &k))
        return exact::format_general(out, bits);
    Digits v;
    to_digits(six, k, &v);
    return put_general(out + ((bits & sign_bit) != 0), v);
}

std::size_t format_exact(char *out, std::uint64_t bits) noexcept {
    std::uint64_t c;
    int q;
    char *end = put_special(out, bits, true, &c, &q);
    if (!end) {
        std::uint64_t f;
        int k;
        shortest(c, q, &f, &k);
        Digits r;
        to_digits(f, k, &r);
        end = put_shortest(out + ((bits & sign_bit) != 0), r, c, q);
    }
    *end = '\0';
    return static_cast<std::size_t>(end - out);
}

} // namespace corvalume
