// Natural numbers of up to 2688 bits, for exact decimal conversion.
//
// Integer arithmetic only: the text form of a double must not depend on
// the floating-point state the host left set, nor on any library's
// conversion.  The largest number needed is a double's significand times
// 5^1076 (about 2560 bits), which exact decimal expansion of the smallest
// subnormal's rounding boundary takes.
#pragma once

#include <cstdint>

namespace corvalume {

class Natural {
  public:
    static constexpr int capacity = 84; // 32-bit limbs

    explicit Natural(std::uint64_t value = 0);

    bool zero() const { return size_ == 0; }
    int bits() const; // the position of the highest set bit, plus 1

    // this = this * factor + addend
    void multiply_add(std::uint32_t factor, std::uint32_t addend = 0);
    void multiply_pow5(int n);
    void multiply_pow10(int n);
    void shift_left(int n);

    // this = this / divisor; returns the remainder.
    std::uint32_t divide(std::uint32_t divisor);

    // this = this mod d, returning floor(this / d), which must be below
    // 2^63.
    std::uint64_t reduce(const Natural &d);

    friend int compare(const Natural &a, const Natural &b);

  private:
    void subtract(const Natural &b); // this >= b
    void trim();

    std::uint32_t limb_[capacity];
    int size_; // limbs in use; the highest is not zero
};

} // namespace corvalume
