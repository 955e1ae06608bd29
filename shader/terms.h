// The sample's part of the sheen: what depends on the view and the normal
// but not on the light.  The powers are the exact values of their
// expressions rounded once (math/pow.h), so they are the same bits on
// every build and machine.  Inline, so that the view's vectors and the
// powers stay in registers between evaluate and the powers.
#pragma once

#include "math/pow.h"
#include "shader/vector.h"

namespace corvalume {

struct Terms {
    bool rim_on; // s > 0.3: the rim lobe applies
    double rim;  // pow(sin(asin(s) + 0.523598775), e)
    double face; // pow(u, e)
};

inline constexpr double rim_threshold = 0.3;

// The angle t between the oriented normal n and the direction e back
// along the ray: u = dot(n, e), floored at 0 (and capped at 1, which a
// normal longer than 1 can exceed), and s = sqrt(1 - u u).
struct View {
    double u; // cos t
    double s; // sin t
};

inline View view_of(const double *n, const double *e) {
    double u = dot(n, e);
    if (!(u > 0))
        u = 0;
    else if (u > 1) // a normal longer than 1, or rounding on a unit one
        u = 1;
    return {u, __builtin_sqrt(1.0 - u * u)};
}

inline Terms sample_terms(View v, double exponent) {
    const bool rim_on = v.s > rim_threshold;
    const math::Powers p = math::sheen_powers(v.u, v.s, rim_on, exponent);
    return {rim_on, p.rim, p.face};
}

} // namespace corvalume
