// The last pass's escalation: x^e correctly rounded where the 288-bit
// pass cannot tell which way it rounds (see math/enclose.cpp).
#pragma once

namespace corvalume::math {

// u^e for u = m 2^k < 1, m in [1, 2) a double, e finite and not zero, u^e
// neither overflowing nor underflowing to 0 nor exactly a double or a
// midpoint; `fallback` is what the caller would return where no width
// decides.
double face_power_wide(double m, int k, double e, double fallback);

// sin(asin(s) + c)^e, c the rim's phase, for 0.3 < s <= 1 and e as above.
double rim_power_wide(double s, double e, double fallback);

} // namespace corvalume::math
