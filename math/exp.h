// exp of a double-double argument, rounded once to a double.
#pragma once

#include "math/dd.h"

namespace corvalume::math {

// exp(y) rounded to nearest, for y = hi + lo known to within a relative
// error `error` (which the caller bounds, at least 2^-100).  Returns false,
// leaving `out` alone, when the exact value may lie on either side of a
// rounding boundary: the caller must then compute more precisely.
bool exp_rounded(Dd y, double error, double *out);

// Where an estimate of y alone decides exp(y), with margin enough for any
// estimate within 2^-16 of y: beyond exp_overflows the result is infinite
// (the largest double's log is 709.78), below exp_underflows it is 0 (half
// the least subnormal's log is -745.13), and within exp_rounds_to_one of 0
// it is 1.
constexpr double exp_overflows = 712;
constexpr double exp_underflows = -748;
constexpr double exp_rounds_to_one = 0x1p-60;
// The quick pass evaluates y.hi in (quick_exp_bottom, quick_exp_top), and
// the precise pass y.hi in [precise_exp_bottom, precise_exp_top] (beyond,
// the result is 0 or infinite).
constexpr double quick_exp_top = 709;
constexpr double quick_exp_bottom = -708;
constexpr double precise_exp_top = 710;
constexpr double precise_exp_bottom = -746;

} // namespace corvalume::math
