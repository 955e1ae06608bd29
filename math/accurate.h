// The slow, precise path of the powers, for the inputs whose result the
// double-double path cannot round.
#pragma once

#include "math/big.h"
#include "math/dd.h"

namespace corvalume::math {

// x^e rounded to nearest, for x = m 2^k in (0, 1) with m in [1, 2) in
// fixed point, log(m) roughly (to 2^-40 or better), e finite and non-zero,
// and x^e known to lie between 2^-1076 and 2^1025: in *out, and whether
// that is the correctly rounded power for certain.  `log_error` bounds
// the error of -log x as this pass forms it (math/accurate.cpp: it
// depends on k, and on m's own error for the rim's base).
bool power_accurate(const Big &m, int k, Dd log_m, double e, double log_error, double *out);

// log_error for a double x = m 2^k, and for the rim's base.
inline double face_log_error(int k) { return 0x1.31p-282 + -k * 0x1p-289; }
inline double rim_log_error(int k) { return face_log_error(k) + 0x1p-284; }

} // namespace corvalume::math
