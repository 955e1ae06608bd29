// The quick pass for any SSE2 processor: exact products by splitting.
#include "math/pair.h"

#define QUICK_TARGET
#include "math/pair_kernel.h"

namespace corvalume::math {

INTERNAL_CALL unsigned quick_pass_sse2(double u, double s, double e, unsigned wanted,
                                       double out[2]) {
    return kernel(u, s, e, wanted, out);
}

} // namespace corvalume::math
