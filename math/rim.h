// The rim lobe's base, sin(asin(s) + c) for the phase c, from s alone.
#pragma once

#include "math/big.h"
#include "math/dd.h"

namespace corvalume::math {

// The quick pass's rim base (math/pair_kernel.h): its root t = sqrt(1 -
// s^2) is one Newton step from the guess where the guess is at least
// rim_guess_floor and the step at most rim_step_limit, and the pass takes
// bases below rim_quick_top (above it, log B is too small for its bound
// relative to it; the precise pass takes those).
inline constexpr double rim_guess_floor = 0.25;
inline constexpr double rim_step_limit = 0x1p-51;
inline constexpr double rim_quick_top = 1 - 0x1p-30;

// rim_log takes log(1 - gap) itself below log1m_threshold; rim_base scales
// 1 - s^2 into [big_root_floor, 1] before its root.
inline constexpr double log1m_threshold = 0x1p-20;
inline constexpr double big_root_floor = 0.25;

// 1 - sin(asin(s) + c) for s in [0, 1], relative error below 2^-98.
Dd rim_gap(double s);

// sin(asin(s) + c) for s in [0, 1], absolute error below 2^-285.
Big rim_base(double s);

// log B from the gap 1 - B that rim_gap returns: log(1 - gap) itself where
// the gap is below 2^-20, so that nothing cancels, else the log of the pair
// 1 - gap.  Within math/log.h's bounds.
Dd rim_log(Dd gap);

// The base as the last pass takes it, B = m 2^k with m in [1, 2) in fixed
// point, and the estimate of log m that log B's (rim_log) gives.
struct RimMantissa {
    Big m;    // B 2^-k, within 2^(-285 - k)
    int k;    // -1, or -2 where B is below 1/2
    Dd log_m; // log B - k ln 2
};
RimMantissa rim_mantissa(double s, Dd log_base);

} // namespace corvalume::math
