// The quick pass's constants in both lanes (math/lanes.h), each from the
// numerics' own named value where it has one.
#include "math/lanes.h"

#include <cstddef>

#include "math/bounds.h"
#include "math/exp.h"
#include "math/ieee.h"
#include "math/polynomials.h"
#include "math/tables.h"

namespace corvalume::math {

namespace {

// twice copies one value into both lanes, and four copies a 32-bit value into all four lanes.
constexpr Twice twice(double x) { return {{x, x}}; }
constexpr TwiceWord twice(std::int64_t x) { return {{x, x}}; }
constexpr FourInts four(std::int32_t x) { return {{x, x, x, x}}; }

// Copies each coefficient of a table into its two-lane form; N comes from the source array, so the
// destination must have the same length.
template <std::size_t N> constexpr void each(const double (&from)[N], Twice (&to)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        to[i] = twice(from[i]);
}

// Every field is set at compile time; any field not named here stays zero from the
// value-initialisation.
constexpr QuickConstants make() {
    QuickConstants c{};
    c.sign = twice(-0.0);
    c.one = twice(1.0);
    c.minus_one = twice(-1.0);
    c.splitter = twice(0x1p27 + 1);
    c.fraction = twice(static_cast<std::int64_t>(mantissa_mask));
    c.one_bits = twice(std::int64_t{0x3ff0000000000000});
    c.exponent = twice(std::int64_t{0x7ff0000000000000});
    // As a two's-complement mask, -(2^log_r_bits) clears the low log_r_bits bits of a word.
    c.cut = twice(-(std::int64_t{1} << log_r_bits));
    c.bias = four(exponent_bias);
    c.high_word = four(0xfffff);
    c.index_round = four(1 << (19 - log_index_bits));
    c.last_unfolded = four(log_fold - 1);
    c.log_square = twice(poly::log_square);
    c.minus_log_square = twice(-poly::log_square);
    each(poly::quick_log, c.log);
    c.overflows = twice(exp_overflows);
    c.underflows = twice(exp_underflows);
    c.rounds_to_one = twice(exp_rounds_to_one);
    c.exp_top = twice(quick_exp_top);
    c.exp_bottom = twice(quick_exp_bottom);
    // Adding 0x1.8p52 and subtracting it again rounds to an integer, as reduce does in
    // math/exp.cpp.
    c.shifter = twice(0x1.8p52);
    each(poly::quick_exp, c.exp);
    c.y_error = twice(bound::quick_log + bound::quick_product);
    c.exp_error = twice(bound::quick_exp);
    c.margin_factor = twice(bound::margin_factor);
    c.half_ulp = twice(0x1p-53);
    c.exp_low = twice(bound::quick_exp_low);
    return c;
}

} // namespace

// constinit requires this to be filled in at compile time, so no code can read it before it is
// set.
constinit const QuickConstants quick_constants = make();

} // namespace corvalume::math
