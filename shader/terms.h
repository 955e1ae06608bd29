// The sample's part of the sheen: what depends on the view and the normal
// but not on the light.
#pragma once

#include "math/call.h"

namespace corvalume {

struct Terms {
    bool rim_on; // s > 0.3: the rim lobe applies
    double rim;  // pow(sin(asin(s) + 0.523598775), e)
    double face; // pow(u, e)
};

// For the oriented normal n, the direction e back along the ray, and the
// exponent: u = dot(n, e) floored at 0 (and capped at 1, which a normal
// longer than 1 can exceed), s = sqrt(1 - u u).
INTERNAL_CALL Terms sample_terms(const double *n, const double *e, double exponent);

} // namespace corvalume
