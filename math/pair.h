// The quick pass of the two powers, side by side in the two lanes of an
// SSE2 register: one sample's face and rim powers share every instruction.
#pragma once

namespace corvalume::math {

// For each lane i, exp(e log x_i) with x_i = hi[i] + lo[i] normal and in
// (0, 1), |lo| <= ulp(hi) / 2, and e finite and non-zero; `error[i]` is the
// relative error of x_i's representation's log beyond the pass's own
// (0 for an exact x).  Sets bit i of the result, and out[i], for each lane
// whose rounded result the pass can vouch for; the others need a more
// precise pass.  Lanes are independent: each gets what it would alone.
unsigned quick_powers(const double hi[2], const double lo[2], double e, const double error[2],
                      double out[2]);

} // namespace corvalume::math
