// Natural logarithms in double-double precision.
#pragma once

#include "math/dd.h"

namespace corvalume::math {

// log(x) for x = hi + lo, hi positive and finite, |lo| <= ulp(hi) / 2:
// relative error below 2^-86, and a further absolute error of at most
// 2^-105 |lo| / hi from the low part.
Dd log(double hi, double lo);

// log(1 - m) for 0 <= m < 2^-20, relative error below 2^-91: the
// approximation 2^-95.6 (certified: 1/3 as a double), the double tail's
// seven roundings of at most m^3/3 <= 2^-41.6 m, 2^-91.8, and the
// double-double sums 2^-104.
Dd log1m(Dd m);

} // namespace corvalume::math
