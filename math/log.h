// Natural logarithms in double-double precision.
#pragma once

#include "math/dd.h"

namespace corvalume::math {

// log(x) for x = hi + lo, hi positive and finite, |lo| <= ulp(hi) / 2:
// relative error below 2^-84.29 for a double (bound::precise_log, 2^-84),
// and a further absolute error of at most 1.5 2^-106 from the low part.
Dd log(double hi, double lo);

// log(1 - m) for 2^-115 <= m < 2^-20, relative error below 2^-91
// (math/proofs/precise_log1m.gappa): the approximation 2^-95.6 (certified:
// 1/3 as a double), the double tail's roundings of at most m^3/3, and the
// double-double sums.
Dd log1m(Dd m);

} // namespace corvalume::math
