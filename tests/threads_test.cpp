// evaluate on several threads at once, as a host's render threads call it:
// each thread shades samples of its own, all start together behind a
// barrier, round after round, and each gets what one thread alone gets.
// The tsan build runs this under the thread sanitizer.
#include "fixture.h"
#include "sandbox/rounds.h"
#include "sandbox/sample.h"
#include "scenes.h"

namespace corvalume_test {
namespace {

constexpr int thread_count = 4;
constexpr int rounds = 20;
constexpr int per_round = 100;

class Threads : public ShaderTest {};

TEST_F(Threads, ShadeSideBySideAsAlone) {
    const Instance instance = make();
    Random random(7);
    host.lights = make_scene(random).lights;
    host.lights.resize(3);
    std::vector<std::vector<Scene>> scenes(thread_count);
    for (auto &mine : scenes)
        for (int i = 0; i < rounds * per_round; ++i)
            mine.push_back(make_scene(random));

    auto shade = [&](const Scene &s, sandbox::Sample &sample) {
        std::memcpy(sample.record().ray_vector, s.ray, sizeof s.ray);
        std::memcpy(sample.record().normal, s.normal, sizeof s.normal);
        sample.record().output_channel = s.start;
        sample.evaluate(ops, instance);
        return bits(sample.record().output_channel);
    };
    std::vector<std::vector<std::uint64_t>> alone(thread_count), together(thread_count);
    sandbox::Sample one;
    for (int t = 0; t < thread_count; ++t)
        for (const Scene &s : scenes[t])
            alone[t].push_back(shade(s, one));

    sandbox::in_rounds(thread_count, rounds, [&](int t, int round, sandbox::Sample &sample) {
        for (int i = round * per_round; i < (round + 1) * per_round; ++i)
            together[t].push_back(shade(scenes[t][static_cast<std::size_t>(i)], sample));
    });
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
}

} // namespace
} // namespace corvalume_test
