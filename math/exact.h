// The facing power's exact cases: u^e exactly a double, or exactly halfway
// between two, which no approximation can round.
#pragma once

namespace corvalume::math {

// For u in (0, 1) and e finite and non-zero: true, with u^e rounded to
// nearest (ties to even) in *out, whenever u^e is a double or a midpoint
// between two (0 and the least subnormal, and the largest double and
// 2^1024, included), and for other powers of the same form (an odd part
// below 2^54: below the subnormals, say) too; false only when u^e is
// neither a double nor a midpoint.
bool power_exact(double u, double e, double *out);

} // namespace corvalume::math
