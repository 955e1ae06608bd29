// The same bits on every build: a seeded set of a million samples run
// through the module file, its output digested and compared with one value,
// the digest of the native build's run that was checked against the MPFR
// reference.  Also under a host that left flush-to-zero, denormals-are-zero
// and rounding upward in force, which the module must neither use nor
// disturb.
#include <xmmintrin.h>

#include "fixture.h"
#include "sandbox/heap.h"
#include "sandbox/sample.h"
#include "scenes.h"

namespace corvalume_test {
namespace {

constexpr int samples = 1000000;
constexpr std::uint64_t seed = 20261212;
constexpr std::uint64_t expected_digest = 0xbd48350f54d73b2fu;

constexpr unsigned default_state = 0x1f80;
// Flush-to-zero, denormals-are-zero and rounding upward, all masked.
constexpr unsigned hostile_state = 0x1f80 | 0x8000 | 0x0040 | 0x4000;

class Identity : public ShaderTest {
  protected:
    // FNV-1a over every output's bits.
    std::uint64_t run(unsigned host_state) {
        const Instance instance = make();
        Random random(seed);
        sandbox::Sample sample;
        std::uint64_t digest = 0xcbf29ce484222325u;
        long allocations = 0;
        int disturbed = 0;
        for (int i = 0; i < samples; ++i) {
            const Scene s = make_scene(random);
            stage(s, host, sample, params(instance));
            sample.reset_counts(); // the sandbox's own bookkeeping, sized outside the count

            const long before = sandbox::heap::allocations();
            _mm_setcsr(host_state);
            sample.evaluate(ops, instance);
            const unsigned after = _mm_getcsr();
            _mm_setcsr(default_state);
            allocations += sandbox::heap::allocations() - before;
            disturbed += (after & 0xffc0) != host_state;

            std::uint64_t b = bits(sample.record().output_channel);
            for (int byte = 0; byte < 8; ++byte, b >>= 8)
                digest = (digest ^ (b & 0xff)) * 0x100000001b3u;
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(disturbed, 0) << "the host's floating-point state was not handed back";
        return digest;
    }
};

TEST_F(Identity, DigestOfAMillionSamples) {
    EXPECT_EQ(run(default_state), expected_digest) << std::hex << "digest 0x" << run(default_state);
}

TEST_F(Identity, DigestUnderAHostileFloatingPointState) {
    EXPECT_EQ(run(hostile_state), expected_digest);
}

} // namespace
} // namespace corvalume_test
