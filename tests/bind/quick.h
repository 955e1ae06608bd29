// The quick pass's kernel compiled with probes, once per build, beside the
// module's own (the same source: math/pair_kernel.h).
#pragma once

namespace corvalume_test {

unsigned probed_quick_sse2(double u, double s, double e, unsigned wanted, double out[2]);
unsigned probed_quick_fma(double u, double s, double e, unsigned wanted, double out[2]);

} // namespace corvalume_test
