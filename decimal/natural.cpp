// Natural numbers in 32-bit limbs, least significant first.  Products and
// sums go through 64-bit integers; nothing here touches a floating-point
// register.
#include "decimal/natural.h"

namespace corvalume {

// Zero has no limbs at all, size 0.
Natural::Natural(std::uint64_t value) : limb_{}, size_(0) {
    while (value) {
        limb_[size_++] = static_cast<std::uint32_t>(value);
        value >>= 32;
    }
}

void Natural::trim() {
    while (size_ > 0 && limb_[size_ - 1] == 0)
        --size_;
}

int Natural::bits() const {
    if (size_ == 0)
        return 0;
    // The trimmed top limb is nonzero, which __builtin_clz requires.
    return 32 * (size_ - 1) + 32 - __builtin_clz(limb_[size_ - 1]);
}

void Natural::multiply_add(std::uint32_t factor, std::uint32_t addend) {
    // limb * factor + carry is at most (2^32 - 1)^2 + 2^32 - 1, below 2^64; on zero the loop is
    // skipped and the addend alone becomes the only limb, which is how digits are first pushed.
    std::uint64_t carry = addend;
    for (int i = 0; i < size_; ++i) {
        carry += static_cast<std::uint64_t>(limb_[i]) * factor;
        limb_[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    if (carry)
        limb_[size_++] = static_cast<std::uint32_t>(carry);
    trim();
}

void Natural::multiply_pow5(int n) {
    // For n = 30 this multiplies by 5^13 twice, then by 5^4 = 625.
    constexpr std::uint32_t pow5_13 = 1220703125; // the largest power of 5 in 32 bits
    for (; n >= 13; n -= 13)
        multiply_add(pow5_13);
    std::uint32_t rest = 1;
    while (n-- > 0)
        rest *= 5;
    multiply_add(rest);
}

void Natural::multiply_pow10(int n) {
    // 10^n = 5^n * 2^n.
    multiply_pow5(n);
    shift_left(n);
}

void Natural::shift_left(int n) {
    if (size_ == 0 || n == 0)
        return;
    const int words = n / 32, rest = n % 32;
    // The top target limb is cleared because the loop ORs into it; each lower one is written by
    // the previous step before being ORed.
    limb_[size_ + words] = 0;
    for (int i = size_ - 1; i >= 0; --i) {
        const std::uint64_t wide = static_cast<std::uint64_t>(limb_[i]) << rest;
        limb_[i + words + 1] |= static_cast<std::uint32_t>(wide >> 32);
        limb_[i + words] = static_cast<std::uint32_t>(wide);
    }
    for (int i = 0; i < words; ++i)
        limb_[i] = 0;
    // One limb is added for the spilled bits and removed by trim when they are zero.
    size_ += words + 1;
    trim();
}

std::uint32_t Natural::divide(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (int i = size_ - 1; i >= 0; --i) {
        // rest stays below divisor, so rest << 32 | limb fits in 64 bits.
        rest = rest << 32 | limb_[i];
        limb_[i] = static_cast<std::uint32_t>(rest / divisor);
        rest %= divisor;
    }
    trim();
    return static_cast<std::uint32_t>(rest);
}

void Natural::subtract(const Natural &b) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
        borrow += static_cast<std::int64_t>(limb_[i]) - (i < b.size_ ? b.limb_[i] : 0);
        limb_[i] = static_cast<std::uint32_t>(borrow);
        // The borrow carried on is only 0 or -1.
        borrow = borrow < 0 ? -1 : 0;
    }
    trim();
}

// Long division one quotient bit at a time: the quotients asked for are
// a double's significand and a rounding bit, so at most 56 steps.
std::uint64_t Natural::reduce(const Natural &d) {
    // Where this is below d the shift is negative, nothing is done and the quotient is 0.
    const int shift = bits() - d.bits();
    std::uint64_t quotient = 0;
    for (int i = shift; i >= 0; --i) {
        Natural step = d;
        step.shift_left(i);
        if (compare(*this, step) >= 0) {
            subtract(step);
            quotient |= std::uint64_t{1} << i;
        }
    }
    return quotient;
}

int compare(const Natural &a, const Natural &b) {
    // Trimmed sizes make the number with more limbs the larger one.
    if (a.size_ != b.size_)
        return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
        if (a.limb_[i] != b.limb_[i])
            return a.limb_[i] < b.limb_[i] ? -1 : 1;
    return 0;
}

} // namespace corvalume
