// exp of a double-double argument, rounded once to a double.
#pragma once

#include "math/dd.h"

namespace corvalume::math {

// exp(y) rounded to nearest, for y = hi + lo known to within a relative
// error `error` (which the caller bounds, at least 2^-100).  Returns false,
// leaving `out` alone, when the exact value may lie on either side of a
// rounding boundary: the caller must then compute more precisely.
bool exp_rounded(Dd y, double error, double *out);

} // namespace corvalume::math
