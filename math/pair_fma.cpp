// The quick pass for a processor with fused multiply-add, and the test of
// whether this one has it.
//
// Method and error bounds are those of math/pair_kernel.h and
// math/bounds.h, proved for this build, where each polynomial step rounds
// once, as for the other.
#include "math/pair.h"

#include <cpuid.h>

#define QUICK_FUSED
#define QUICK_TARGET __attribute__((target("fma")))
#include "math/pair_kernel.h"

namespace corvalume::math {

INTERNAL_CALL QUICK_TARGET __m128d quick_pass_fma(double u, double s, double e, unsigned wanted,
                                                  unsigned *done) {
    return kernel(u, s, e, wanted, done);
}

// The instructions are encoded with VEX, which needs the system to save
// the AVX register state as well as the processor to have FMA.
bool fma_usable() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    if (!(c & bit_FMA) || !(c & bit_AVX) || !(c & bit_OSXSAVE))
        return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6; // SSE and AVX state
}

} // namespace corvalume::math
