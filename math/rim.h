// The rim lobe's base, sin(asin(s) + c) for the phase c, from s alone.
#pragma once

#include "math/big.h"
#include "math/dd.h"

namespace corvalume::math {

// 1 - sin(asin(s) + c) for s in [0, 1], relative error below 2^-98.
Dd rim_gap(double s);

// sin(asin(s) + c) for s in [0, 1], absolute error below 2^-285.
Big rim_base(double s);

} // namespace corvalume::math
