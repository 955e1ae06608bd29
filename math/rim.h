// The rim lobe's base, sin(asin(s) + c) for the phase c, from s alone.
#pragma once

#include "math/big.h"
#include "math/dd.h"

namespace corvalume::math {

// 1 - sin(asin(s) + c) for s in [0, 1], relative error below 2^-98.
Dd rim_gap(double s);

// sin(asin(s) + c) for s in [0, 1], absolute error below 2^-100; quicker
// when `guess` is close to sqrt(1 - s^2), as the u that s came from is.
Dd rim_base_quick(double s, double guess);

// sin(asin(s) + c) for s in [0, 1], absolute error below 2^-284.
Big rim_base(double s);

} // namespace corvalume::math
