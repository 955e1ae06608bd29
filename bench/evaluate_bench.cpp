// Cost of one evaluate call through the sandbox host at 1, 4 and 16
// lights, against the literal per-light reading of the formula (every
// step afresh for every light, with the C library's pow, asin and sin)
// and the floor (the same with each power one product), built the same
// way.  The goals are ratios timed side by side: each repetition runs
// rounds of short batches of all nine (three readings at three light
// counts), so that a slow spell of a shared machine falls on all of them
// alike, and each ratio is taken within a repetition; the verdicts give
// the spread of those ratios across the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/load.h"
#include "bench/repetitions.h"
#include "bench/scene.h"
#include "host/shader.h"
#include "sandbox/host.h"
#include "sandbox/literal.h"
#include "sandbox/module.h"
#include "sandbox/sample.h"
#include "shader/instance.h"

namespace {

using bench::sample_count;

struct Scene {
    explicit Scene(int lights) : all(bench::scene_lights(lights)) {
        host.lights = all;
        module = bench::load_module();
        host.activate(*module->server(CLASS_SHADER_HANDLER), 1, &ops);
        items = static_cast<const ItemInfoService *>(host.lookup()(SERVICE_ITEM_INFO, 0));
        instance = ops.create();
        samples = bench::scene_samples();
    }
    ~Scene() { ops.destroy(instance); }

    // The first `lights` of the scene's lights, for the next calls.
    void use(int lights) { host.lights.assign(all.begin(), all.begin() + lights); }

    std::unique_ptr<sandbox::Module> module;
    sandbox::Host host;
    ShaderOperations ops{};
    const ItemInfoService *items = nullptr;
    Instance instance = nullptr;
    std::vector<sandbox::Light> all;
    std::vector<std::unique_ptr<sandbox::Sample>> samples;
};

enum Reading { evaluate, literal, floor };

// One call of a reading on a sample.
template <Reading R> void call(Scene &scene, sandbox::Sample &s) {
    if constexpr (R == evaluate) {
        s.evaluate(scene.ops, scene.instance);
    } else {
        const ShaderInstance &p = *static_cast<ShaderInstance *>(scene.instance);
        sandbox::Sample::Active active(s);
        s.record().output_channel =
            sandbox::literal_output(p.roughness, p.sheen, s.record(), *scene.items, R == floor);
    }
    benchmark::DoNotOptimize(s.record().output_channel);
}

// Each reading alone: `lights` lights, one sample after another.
template <Reading R> void alone(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state)
        call<R>(scene, *scene.samples[i++ % sample_count]);
}

void module_evaluate(benchmark::State &state) { alone<evaluate>(state); }
void literal_reading(benchmark::State &state) { alone<literal>(state); }
void floor_reading(benchmark::State &state) { alone<floor>(state); }

BENCHMARK(module_evaluate)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(literal_reading)->Name("literal")->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(floor_reading)->Name("floor")->Arg(1)->Arg(4)->Arg(16);

constexpr std::array<int, 3> light_counts = {1, 4, 16};

// The counter that holds a reading's time at a light count.
std::string counter_name(Reading r, int lights) {
    constexpr const char *names[3] = {"evaluate", "literal", "floor"};
    return std::string(names[r]) + "/" + std::to_string(lights);
}

// ns per call of one reading over a batch: 2048 / lights calls, every
// sample alike, some tens of microseconds.
template <Reading R> double batch(Scene &scene, int lights) {
    scene.use(lights);
    return bench::ns_per_call(2048 / lights, [&](int i) {
        call<R>(scene, *scene.samples[static_cast<std::size_t>(i % sample_count)]);
    });
}

// All nine side by side: each iteration is a round of one batch of each,
// the order turning by one every round; the repetition's counters are
// the mean ns per call of each.
void side_by_side(benchmark::State &state) {
    constexpr double (*batches[3])(Scene &, int) = {batch<evaluate>, batch<literal>, batch<floor>};
    Scene scene(light_counts.back());
    std::array<double, 9> total{};
    long rounds = 0;
    for (auto _ : state) {
        for (long i = 0; i < 9; ++i) {
            const auto k = static_cast<std::size_t>((i + rounds) % 9);
            total[k] += batches[k / 3](scene, light_counts[k % 3]);
        }
        ++rounds;
    }
    for (std::size_t k = 0; k < 9; ++k)
        state.counters[counter_name(static_cast<Reading>(k / 3), light_counts[k % 3])] =
            total[k] / static_cast<double>(rounds);
}

BENCHMARK(side_by_side);

#if defined(__i386__)
constexpr const char *build = "i386";
constexpr double one_light_goal = 0.45;
#else
constexpr const char *build = "x86-64";
constexpr double one_light_goal = 0.75;
#endif
constexpr double sixteen_lights_goal = 1.1; // evaluate / floor
constexpr double per_light_goal = 1.1;      // each further light, evaluate / floor

// The medians of the side-by-side times, the ratios taken repetition by
// repetition, then each goal.
class Goals : public bench::Repetitions {
  public:
    void Finalize() override {
        Repetitions::Finalize();
        const auto ns = [&](Reading reading, int lights) {
            return counter("side_by_side", counter_name(reading, lights));
        };
        const auto ratio = [](const std::vector<double> &top, const std::vector<double> &bottom) {
            std::vector<double> r;
            for (std::size_t i = 0; i < top.size() && i < bottom.size(); ++i)
                r.push_back(top[i] / bottom[i]);
            return bench::quartiles(r);
        };
        const std::size_t n = ns(evaluate, 1).size();
        if (n == 0)
            return;
        std::printf("\n%s, side by side, medians (quartiles) of %zu repetitions:\n", build, n);
        for (const int lights : light_counts) {
            const bench::Spread e = bench::quartiles(ns(evaluate, lights)),
                                l = bench::quartiles(ns(literal, lights)),
                                f = bench::quartiles(ns(floor, lights)),
                                el = ratio(ns(evaluate, lights), ns(literal, lights)),
                                ef = ratio(ns(evaluate, lights), ns(floor, lights));
            std::printf("  %2d lights: evaluate %.1f ns (%.1f to %.1f), literal %.1f ns (%.1f to "
                        "%.1f), floor %.1f ns (%.1f to %.1f); evaluate / literal %.2f (%.2f to "
                        "%.2f), evaluate / floor %.2f (%.2f to %.2f)\n",
                        lights, e.median, e.low, e.high, l.median, l.low, l.high, f.median, f.low,
                        f.high, el.median, el.low, el.high, ef.median, ef.low, ef.high);
        }
        bench::verdict("evaluate / literal at 1 light", ratio(ns(evaluate, 1), ns(literal, 1)),
                       true, one_light_goal);
        bench::verdict("evaluate / floor at 16 lights", ratio(ns(evaluate, 16), ns(floor, 16)),
                       true, sixteen_lights_goal);
        // A further light's cost: the difference between 16 lights and 1.
        const auto further = [&](Reading reading) {
            std::vector<double> d;
            const std::vector<double> a = ns(reading, 16), b = ns(reading, 1);
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
                d.push_back((a[i] - b[i]) / 15);
            return d;
        };
        bench::verdict("evaluate / floor per further light",
                       ratio(further(evaluate), further(floor)), true, per_light_goal);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Goals reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
