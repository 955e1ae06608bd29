// Powers of five to 128 bits, for the fast conversions.
//
// power(e) is 5^e scaled by a power of two into [2^127, 2^128) and cut
// toward zero: 5^e = (power(e) + f) * 2^(binary_exponent(e) - 127) with
// 0 <= f < 1, and f = 0 exactly when 0 <= e <= 55.  A power of ten is
// the power of five shifted: 10^e = 5^e * 2^e.
#pragma once

#include <cstdint>

#include "decimal/product.h"

namespace corvalume {

constexpr int least_power = -342; // 10^-342 times 19 nines is below half the least double
constexpr int most_power = 329;   // %g of the least subnormal scales by 10^329

extern const Wide powers_of_five[most_power - least_power + 1];

inline const Wide &power(int e) { return powers_of_five[e - least_power]; }

// floor(e * log2(10)), for |e| far beyond the table's range.
constexpr int log2_of_pow10(int e) {
    return static_cast<int>((static_cast<std::int64_t>(e) * 913124641741) >> 38);
}

// floor(log2(5^e)): 5^e lies in [2^b, 2^(b + 1)).
constexpr int binary_exponent(int e) { return log2_of_pow10(e) - e; }

// floor(q * log10(2)) and floor(log10(3/4 * 2^q)), for |q| up to 2^22.
constexpr int log10_of_pow2(int q) {
    return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083) >> 41);
}
constexpr int log10_of_three_quarters_pow2(int q) {
    return static_cast<int>((static_cast<std::int64_t>(q) * 661971961083 - 274743187321) >> 41);
}

} // namespace corvalume
