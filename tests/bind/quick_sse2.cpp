// The quick pass for any SSE2 processor, with probes.
#include "tests/bind/quick.h"

#define QUICK_TARGET
#include "math/pair_kernel.h"

unsigned corvalume_test::probed_quick_sse2(double u, double s, double e, unsigned wanted,
                                           double out[2]) {
    return corvalume::math::kernel(u, s, e, wanted, out);
}
