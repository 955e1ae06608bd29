// The quick pass of the two powers, side by side in the two lanes of an
// SSE2 register: one sample's face and rim powers share every instruction.
#pragma once

#include <emmintrin.h>

#include "math/call.h"

namespace corvalume::math {

// face = pow(u, e) in lane 0 when bit 0 of `wanted` is set, u in [0, 1];
// rim = pow(sin(asin(s) + c), e) in lane 1 when bit 1 is set, s in [0, 1]
// and u = sqrt(1 - s^2) near enough to serve as a guess; e finite and not
// zero.  Returns the two lanes, and sets bit i of `done` for each lane
// whose correctly rounded result the pass can vouch for (a lane without
// its bit holds nothing); the others need a more precise pass.  The
// results come back in a register: the caller's next step waits for them.
// Lanes are independent: each gets what it would alone.
INTERNAL_CALL __m128d quick_pass(double u, double s, double e, unsigned wanted, unsigned *done);

// The pass as built for any SSE2 processor, and for one with fused
// multiply-add; every lane either decides is the correctly rounded power,
// so they agree.
INTERNAL_CALL __m128d quick_pass_sse2(double u, double s, double e, unsigned wanted,
                                      unsigned *done);
INTERNAL_CALL __m128d quick_pass_fma(double u, double s, double e, unsigned wanted, unsigned *done);
bool fma_usable();

// Makes quick_pass use the fused build (where usable) or not: the
// handler's activation asks for it, tests choose either.
void choose_quick_pass(bool fused);

} // namespace corvalume::math
