// The quick pass for any SSE2 processor: exact products by splitting.
//
// Method and error bounds are those of math/pair_kernel.h and
// math/bounds.h, proved for this build as for the other; a lane is decided
// only where those bounds leave the exact power on one side of a rounding
// boundary.
#include "math/pair.h"

#define QUICK_TARGET
#include "math/pair_kernel.h"

namespace corvalume::math {

INTERNAL_CALL __m128d quick_pass_sse2(double u, double s, double e, unsigned wanted,
                                      unsigned *done) {
    return kernel(u, s, e, wanted, done);
}

} // namespace corvalume::math
