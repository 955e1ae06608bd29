// The fields of a double's bit pattern.
#pragma once

#include <cstdint>

namespace corvalume {

constexpr std::uint64_t sign_bit = 0x8000000000000000u;
constexpr std::uint64_t exponent_bits = 0x7ff0000000000000u;
constexpr std::uint64_t fraction_bits = 0x000fffffffffffffu;
constexpr std::uint64_t quiet_bit = 0x0008000000000000u;
constexpr std::uint64_t hidden_bit = 0x0010000000000000u;

// Every finite double is m * 2^q with m below 2^53: q is -1074 for the
// subnormals, whose biased exponent field is 0.
constexpr int min_q = -1074;
constexpr int exponent_bias = 1075; // the field's value less q

} // namespace corvalume
