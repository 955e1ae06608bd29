// Cost of one evaluate call through the sandbox host at 1, 4 and 16
// lights, against the literal per-light reading of the formula (every
// step afresh for every light, with the C library's pow, asin and sin)
// built the same way, and the goals as ratios of the two, with the spread
// of the repetitions (run in random order, interleaved) behind each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/load.h"
#include "bench/repetitions.h"
#include "host/shader.h"
#include "sandbox/host.h"
#include "sandbox/literal.h"
#include "sandbox/module.h"
#include "sandbox/sample.h"
#include "shader/instance.h"

namespace {

constexpr int sample_count = 64;

struct Scene {
    explicit Scene(int lights) {
        module = bench::load_module();
        host.activate(*module->server(CLASS_SHADER_HANDLER), 1, &ops);
        items = static_cast<const ItemInfoService *>(host.lookup()(SERVICE_ITEM_INFO, 0));
        instance = ops.create();
        for (int i = 0; i < lights; ++i) {
            sandbox::Light l;
            const double a = 0.4 * i;
            l.direction[0] = 0.3 * std::cos(a);
            l.direction[1] = 0.3 * std::sin(a);
            l.direction[2] = 1 + 0.1 * i;
            host.lights.push_back(l);
        }
        // Views from 30 to 80 degrees off the normal: the rim lobe is on.
        for (int i = 0; i < sample_count; ++i) {
            auto &s = samples.emplace_back(std::make_unique<sandbox::Sample>());
            const double t = (30 + 50.0 * i / sample_count) * M_PI / 180;
            s->record().ray_vector[0] = std::sin(t) * (i % 2 ? 1 : -1);
            s->record().ray_vector[1] = 0.1;
            s->record().ray_vector[2] = -std::cos(t);
            s->reset_counts();
        }
    }
    ~Scene() { ops.destroy(instance); }

    std::unique_ptr<sandbox::Module> module;
    sandbox::Host host;
    ShaderOperations ops{};
    const ItemInfoService *items = nullptr;
    Instance instance = nullptr;
    std::vector<std::unique_ptr<sandbox::Sample>> samples;
};

void module_evaluate(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        sandbox::Sample &s = *scene.samples[i++ % sample_count];
        s.evaluate(scene.ops, scene.instance);
        benchmark::DoNotOptimize(s.record().output_channel);
    }
}

template <bool Floor> void literal_reading(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)));
    const ShaderInstance &p = *static_cast<ShaderInstance *>(scene.instance);
    int i = 0;
    for (auto _ : state) {
        sandbox::Sample &s = *scene.samples[i++ % sample_count];
        sandbox::Sample::Active active(s);
        s.record().output_channel =
            sandbox::literal_output(p.roughness, p.sheen, s.record(), *scene.items, Floor);
        benchmark::DoNotOptimize(s.record().output_channel);
    }
}

// The literal reading, and the floor: the same with each power one product.
void literal(benchmark::State &state) { literal_reading<false>(state); }
void floor(benchmark::State &state) { literal_reading<true>(state); }

BENCHMARK(module_evaluate)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(literal)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(floor)->Arg(1)->Arg(4)->Arg(16);

#if defined(__i386__)
constexpr const char *build = "i386";
constexpr double one_light_goal = 0.45;
#else
constexpr const char *build = "x86-64";
constexpr double one_light_goal = 0.75;
#endif
constexpr double sixteen_lights_goal = 1.1; // evaluate / floor
constexpr double per_light_goal = 1.1;      // each further light, evaluate / floor

// The medians of every benchmark, then each goal.
class Goals : public bench::Repetitions {
  public:
    void Finalize() override {
        Repetitions::Finalize();
        std::printf("\n%s, medians (quartiles) of %zu repetitions:\n", build, count());
        for (const std::string lights : {"1", "4", "16"}) {
            const bench::Spread e = at("module_evaluate/" + lights), l = at("literal/" + lights),
                                f = at("floor/" + lights);
            std::printf("  %2s lights: evaluate %.1f ns (%.1f to %.1f), literal %.1f ns (%.1f to "
                        "%.1f), floor %.1f ns (%.1f to %.1f); evaluate / literal %.2f, "
                        "evaluate / floor %.2f\n",
                        lights.c_str(), e.median, e.low, e.high, l.median, l.low, l.high, f.median,
                        f.low, f.high, e.median / l.median, e.median / f.median);
        }
        bench::goal("evaluate / literal at 1 light", at("module_evaluate/1"), at("literal/1"), true,
                    one_light_goal);
        bench::goal("evaluate / floor at 16 lights", at("module_evaluate/16"), at("floor/16"), true,
                    sixteen_lights_goal);
        // A further light's cost: the difference between 16 and 1 light.
        const auto per_light = [&](const std::string &name) {
            const bench::Spread a = at(name + "/16"), b = at(name + "/1");
            return bench::Spread{(a.low - b.high) / 15, (a.median - b.median) / 15,
                                 (a.high - b.low) / 15};
        };
        bench::goal("evaluate / floor per further light", per_light("module_evaluate"),
                    per_light("floor"), true, per_light_goal);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Goals reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
