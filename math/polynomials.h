// The coefficients of the numerics' polynomials, in one place: the code
// evaluates these very doubles, and math/proofs/approximation.sollya
// bounds each polynomial's approximation error (truncation and the
// coefficients' own rounding together) from them, as the generator
// tools/gen/coefficients.cpp prints them.  Each is the double nearest its
// value; 1/3 and 1/6 in the precise pass are double-double (math/tables.h).
#pragma once

namespace corvalume::math::poly {

// The series' exact head terms, log(1 + z) = z + log_square z^2 + z^3/3 +
// log_fourth z^4 + ...: both passes use the first, the precise pass both.
inline constexpr double log_square = -1.0 / 2;
inline constexpr double log_fourth = -1.0 / 4;

// Quick pass, log(1 + z) = z - z^2/2 + z^3 (a[0] + z a[1] + ... + z^7 a[7]):
// 1/3, -1/4, 1/5, ... -1/10.
inline constexpr double quick_log[8] = {1.0 / 3, -1.0 / 4, 1.0 / 5, -1.0 / 6,
                                        1.0 / 7, -1.0 / 8, 1.0 / 9, -1.0 / 10};

// Quick pass, exp(r) = 1 + r + r^2 (a[0] + r a[1] + ... + r^5 a[5]): 1/2,
// 1/6, ... 1/5040.
inline constexpr double quick_exp[6] = {1.0 / 2,   1.0 / 6,   1.0 / 24,
                                        1.0 / 120, 1.0 / 720, 1.0 / 5040};

// Precise pass, log(1 + z) = z + z^2 (-1/2 + z (1/3 + z (-1/4 + z (a[0] +
// z a[1] + ... + z^8 a[8])))): 1/5, -1/6, ... 1/13.
inline constexpr double log_tail[9] = {1.0 / 5,   -1.0 / 6, 1.0 / 7,   -1.0 / 8, 1.0 / 9,
                                       -1.0 / 10, 1.0 / 11, -1.0 / 12, 1.0 / 13};

// Precise pass, exp(r) = 1 + r (1 + r (1/2 + r (1/6 + r (a[0] + r a[1] +
// ... + r^5 a[5] + r^6 / exp_divisor))))): 1/24, ... 1/362880, and the
// last term divided by 10! exactly rather than multiplied by its inverse.
inline constexpr double exp_tail[6] = {1.0 / 24,   1.0 / 120,   1.0 / 720,
                                       1.0 / 5040, 1.0 / 40320, 1.0 / 362880};
inline constexpr double exp_divisor = 3628800;

// log(1 - m) = -(m + m^2/2 + m^3 (1/3 + m (a[0] + m a[1]))) for tiny m:
// 1/4, 1/5.
inline constexpr double log1m_tail[2] = {0.25, 0.2};

} // namespace corvalume::math::poly
