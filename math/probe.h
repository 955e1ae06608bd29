// Named intermediate values, for the tests that hold the numerics to the
// scripts in math/proofs/: PROBE(name, value) hands a value to the test
// under the name its script gives it.  Only a test build defines
// CORVALUME_PROBES; everywhere else a probe is nothing at all.
#pragma once

#if defined(CORVALUME_PROBES)
#include <emmintrin.h>

namespace corvalume::math::probe {

// Defined by the test that reads them: the value of each lane.
void record(const char *name, const double *lanes, int count);
// Defined by the test too: whether it forces the path named.
bool forced(const char *what);

inline void see(const char *name, double value) { record(name, &value, 1); }
inline void see(const char *name, __m128d value) {
    double lanes[2];
    _mm_storeu_pd(lanes, value);
    record(name, lanes, 2);
}
// A fixed-point number: its limbs, each exactly a double.
template <class Fixed>
requires requires(const Fixed &f) { f.w[Fixed::limbs - 1]; }
inline void see(const char *name, const Fixed &value) {
    double limbs[Fixed::limbs];
    for (int i = 0; i < Fixed::limbs; ++i)
        limbs[i] = value.w[i];
    record(name, limbs, Fixed::limbs);
}

} // namespace corvalume::math::probe

#define PROBE(name, value) ::corvalume::math::probe::see(name, value)
// A test's request to take a path the inputs alone would not (the
// escalation that no known input needs).
#define PROBE_FORCED(what) ::corvalume::math::probe::forced(what)
// A precondition the proofs take: a test build records each breach under
// the name "breach: " what.
#define PROBE_REQUIRE(what, holds)                                                                 \
    ((holds) ? static_cast<void>(0) : ::corvalume::math::probe::see("breach: " what, 0.0))
#else
#define PROBE(name, value) static_cast<void>(0)
#define PROBE_FORCED(what) false
#define PROBE_REQUIRE(what, holds) static_cast<void>(0)
#endif
