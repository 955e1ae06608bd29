// The sheen's two powers, each the exact value of its expression rounded
// once to the nearest double.
#pragma once

#include "math/call.h"

namespace corvalume::math {

// Both powers of one sample at once: face = pow(u, e), and rim =
// pow(sin(asin(s) + c), e) when rim_on (0 otherwise), for u and s in
// [0, 1], c the double nearest 0.523598775, and any e, with C's special
// cases.  Quicker than the two alone.  (Two doubles: on x86-64 they come
// back in registers.)
struct Powers {
    double face; // pow(u, e)
    double rim;  // the rim's power, or 0
};
INTERNAL_CALL Powers sheen_powers(double u, double s, bool rim_on, double e);

// pow(u, e) for u in [0, 1] and any e, with C's special cases.
double face_power(double u, double e);

// pow(sin(asin(s) + c), e) for s in [0, 1], c the double nearest
// 0.523598775, and any e.
double rim_power(double s, double e);

} // namespace corvalume::math
