// The quick pass for a processor with fused multiply-add, with probes.
#include "tests/bind/quick.h"

#define QUICK_FUSED
#define QUICK_TARGET __attribute__((target("fma")))
#include "math/pair_kernel.h"

QUICK_TARGET unsigned corvalume_test::probed_quick_fma(double u, double s, double e,
                                                       unsigned wanted, double out[2]) {
    return corvalume::math::kernel(u, s, e, wanted, out);
}
