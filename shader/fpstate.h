// The floating-point state evaluate computes in.
//
// The host may leave any rounding mode, flush-to-zero, denormals-are-zero
// or unmasked exception in force; the module's arithmetic is defined for
// round to nearest with gradual underflow and every exception masked.
// evaluate switches to that state on entry, runs each call into the host
// in the host's own state, and restores the host's state on return.  The
// control register is touched only when the host's state differs.
#pragma once

#include <xmmintrin.h>

namespace corvalume {

class FloatState {
  public:
    FloatState() : host_(_mm_getcsr()), differs_((host_ & control) != ours) {
        if (differs_)
            _mm_setcsr(ours | (host_ & flags));
    }
    ~FloatState() {
        if (differs_)
            _mm_setcsr(host_);
    }
    FloatState(const FloatState &) = delete;
    FloatState &operator=(const FloatState &) = delete;

    // Whether the host's state is not ours.
    bool differs() const { return differs_; }

    // f() in the host's state.
    template <class F> auto host(F f) const {
        if (!differs_)
            return f();
        _mm_setcsr(host_);
        const auto result = f();
        _mm_setcsr(ours | (host_ & flags));
        return result;
    }

    // a * b rounded in our state, whatever state is in force: for the
    // module's few operations outside evaluate.
    static double product(double a, double b) {
        const FloatState ours;
        // The empty statements tie the operands and the product to this
        // point, so that the multiplication cannot move past the switches.
        __asm__ volatile("" : "+x"(a), "+x"(b));
        double p = a * b;
        __asm__ volatile("" : "+x"(p));
        return p;
    }

  private:
    static constexpr unsigned flags = 0x003f;   // sticky exception flags
    static constexpr unsigned control = 0xffc0; // modes and masks
    static constexpr unsigned ours = 0x1f80;    // all masked, to nearest, no flushing

    unsigned host_;
    bool differs_;
};

} // namespace corvalume
