// The floating-point state the module computes in.
//
// The host may leave any rounding mode, flush-to-zero, denormals-are-zero
// or unmasked exception in force; the module's arithmetic is defined for
// round to nearest with gradual underflow and every exception masked.
// evaluate switches to that state on entry, runs its calls into the host
// in the host's own state, and hands the host's state back on return.  The
// control register is written only when the host's state differs.
//
// A call into the host may change the host's state and leave it changed
// (a light function that sets its own rounding mode, say): the look at
// the register after each run of calls sees it, and from then on that is
// the host's state, used for its later calls and handed back at the end.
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

    // Calls into the host between to_host() and from_host() run in the
    // host's state as it last left them; the caller does no arithmetic of
    // its own between the two.  from_host() looks at the register once:
    // a state a call left changed is the host's from then on.
    void to_host() {
        if (differs_)
            _mm_setcsr(host_);
    }
    void from_host() {
        const unsigned now = _mm_getcsr();
        if (__builtin_expect(differs_ || (now & control) != ours, 0)) {
            host_ = now;
            differs_ = (now & control) != ours;
            if (differs_)
                _mm_setcsr(ours | (now & flags));
        }
    }

    // a * b rounded in our state, whatever state is in force: for the
    // module's few operations outside evaluate.
    static double product(double a, double b) {
        const FloatState state;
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
