// The sheen's two powers, each the exact value of its expression rounded
// once to the nearest double.
#pragma once

namespace corvalume::math {

// pow(u, e) for u in [0, 1] and any e, with C's special cases.
double face_power(double u, double e);

// pow(sin(asin(s) + c), e) for s in [0, 1], c the double nearest
// 0.523598775, and any e.
double rim_power(double s, double e);

} // namespace corvalume::math
