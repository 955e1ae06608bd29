// The error bounds the rounding tests rely on, in one place: the Gappa and
// Sollya proofs in math/proofs/ prove them from the code's operations,
// reading these very values as tools/gen/coefficients.cpp prints them.
// Each is relative to the quantity named.
#pragma once

namespace corvalume::math::bound {

inline constexpr double quick_log = 0x1p-67;       // log x
inline constexpr double quick_product = 0x1.3p-70; // y = e log x, e times log's low part rounded
inline constexpr double quick_exp = 0x1.8p-65;     // exp(y) from y.hi + y.lo, before scaling
inline constexpr double quick_base = 0x1.8p-70;    // the rim base's own error, in its log
// The quick exp's r.lo above which a lane goes on to the precise pass: its
// square stays below the exp's error.
inline constexpr double quick_exp_low = 0x1p-36;

inline constexpr double precise_log = 0x1p-84;      // log x, or log B with the rim base's own error
inline constexpr double precise_product = 0x1p-104; // y = e log x, rounded in double-double
inline constexpr double precise_exp = 0x1p-87;      // exp(y) from y.hi + y.lo, before scaling

// The last pass's own error beyond |e| times its log's: the assembly's
// (last_pass.gappa) and its exp's (last_exp.gappa), relative to the power.
inline constexpr double last_fixed = 0x1.7p-276;

// The rounding tests' margin is their error bound on v (in [0.99, 2.02])
// times this factor, which quick_test.gappa and precise_test.gappa prove
// enough, as rounded.
inline constexpr double margin_factor = 2.02;

} // namespace corvalume::math::bound
