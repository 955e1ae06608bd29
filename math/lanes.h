// Constants of the quick pass in both lanes of aligned 16-byte pairs,
// defined in math/lanes.cpp.
//
// Where the compiler sees a vector constant's value it may build the
// vector in a register (on x86-64 a broadcast load, two instructions
// without SSE3, or for an integer a move, a transfer and a shuffle).
// Pairs defined in another file it takes as the memory operand of the
// instruction that uses them, which costs no instruction of its own.
#pragma once

#include <cstdint>

namespace corvalume::math {

struct alignas(16) Twice {
    double lane[2]; // a double in both lanes
};

struct alignas(16) TwiceWord {
    std::int64_t lane[2]; // a 64-bit word in both lanes
};

struct alignas(16) FourInts {
    std::int32_t lane[4]; // a 32-bit integer in each quarter
};

struct QuickConstants {
    Twice sign;             // -0: the sign bit alone
    Twice one;              // 1
    Twice minus_one;        // -1
    Twice splitter;         // 2^27 + 1: splits a double into halves of 26 bits
    TwiceWord fraction;     // a double's fraction bits
    TwiceWord one_bits;     // 1's bits
    TwiceWord exponent;     // a double's exponent bits
    TwiceWord cut;          // a mantissa without its last log_r_bits bits
    FourInts bias;          // exponent_bias
    FourInts high_word;     // the fraction's bits in a double's high word
    FourInts index_round;   // half a unit of the log table's index, in the high word
    FourInts last_unfolded; // log_fold - 1
    Twice log_square;       // poly::log_square, -1/2
    Twice minus_log_square; // 1/2
    Twice log[8];           // poly::quick_log
    Twice overflows;        // exp_overflows
    Twice underflows;       // exp_underflows
    Twice rounds_to_one;    // exp_rounds_to_one
    Twice exp_top;          // quick_exp_top
    Twice exp_bottom;       // quick_exp_bottom
    Twice shifter;          // 1.5 2^52: adding it rounds to an integer
    Twice exp[6];           // poly::quick_exp
    Twice y_error;          // bound::quick_log + bound::quick_product
    Twice exp_error;        // bound::quick_exp
    Twice margin_factor;    // bound::margin_factor
    Twice half_ulp;         // 2^-53: half an ulp of a binade's least value, relative
    Twice exp_low;          // bound::quick_exp_low
};

extern const QuickConstants quick_constants;

} // namespace corvalume::math
