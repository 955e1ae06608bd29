// The sample's terms.  The powers are the exact values of their
// expressions rounded once (math/pow.h), so they are the same bits on
// every build and machine.
#include "shader/terms.h"

#include "math/pow.h"
#include "shader/vector.h"

namespace corvalume {

namespace {
constexpr double rim_threshold = 0.3;
}

INTERNAL_CALL Terms sample_terms(const double *n, const double *e, double exponent) {
    double u = dot(n, e);
    if (!(u > 0))
        u = 0;
    else if (u > 1) // a normal longer than 1, or rounding on a unit one
        u = 1;
    const double s = __builtin_sqrt(1.0 - u * u);
    Terms t;
    t.rim_on = s > rim_threshold;
    math::sheen_powers(u, s, t.rim_on, exponent, &t.face, &t.rim);
    return t;
}

} // namespace corvalume
