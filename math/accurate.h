// The slow, precise path of the powers, for the inputs whose result the
// double-double path cannot round.
#pragma once

#include "math/big.h"
#include "math/dd.h"

namespace corvalume::math {

// x^e rounded to nearest, for x = m 2^k in (0, 1) with m in [1, 2) in
// fixed point, log(m) roughly (to 2^-40 or better), e finite and non-zero,
// and x^e known to lie between 2^-1076 and 2^1025.
double power_accurate(const Big &m, int k, Dd log_m, double e);

} // namespace corvalume::math
