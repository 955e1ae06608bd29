// Constants and tables of the numerics, generated with MPFR by
// tools/gen/tables.cpp into math/tables.cpp.  Multi-part constants are
// unevaluated sums of doubles, largest first.
#pragma once

#include "math/big.h"

namespace corvalume::math {

// log: entries for the rounded index j = round(256 (m - 1)) of a mantissa
// m in [1, 2); from log_fold on, m is taken as m / 2 with the exponent one
// higher, so that values just below 1 reduce to themselves.
constexpr int log_index_bits = 8;
constexpr int log_entries = (1 << log_index_bits) + 1;
constexpr int log_fold = 108; // 1 + 108/256 is just above sqrt 2
constexpr int log_r_bits = 10;

struct LogEntry {
    double r;            // 1 / (1 + j/256) to 10 bits: m r is within 2^-8.4 of 1
    double minus_log[2]; // -log(r), or -log(2r) from log_fold on, as hi + lo
};

extern const LogEntry log_table[log_entries];

// exp: 2^(j/64) for j = 0 to 63, as hi + lo.
constexpr int exp_entries = 64;
extern const double exp_table[exp_entries][2];

extern const double ln2[3];     // ln 2 in parts of 42 bits: k * part is exact for |k| < 2^11
extern const double ln2_64[3];  // ln 2 / 64 in parts of 36 bits: exact times |N| < 2^17
extern const double inv_ln2_64; // 64 / ln 2, rounded
extern const Big ln2_big;       // ln 2 to 2^-288

// The rim's phase, the double the shader adds to asin(s), and its cos and
// sin.
inline constexpr double phase = 0.523598775;
extern const double phase_cos[3];
extern const double phase_sin[2];
extern const Big phase_cos_big;
extern const Big phase_sin_big;

extern const double third[2]; // 1/3
extern const double sixth[2]; // 1/6

} // namespace corvalume::math
