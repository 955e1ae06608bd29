// Cost of one evaluate call through the sandbox host at 1, 4 and 16
// lights, against the literal per-light reading of the formula (every
// step afresh for every light, with the C library's pow, asin and sin)
// built the same way, and the goals as ratios of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
        std::string error;
        module = sandbox::Module::open(CORVALUME_MODULE, &error);
        if (!module) {
            std::fprintf(stderr, "cannot load %s: %s\n", CORVALUME_MODULE, error.c_str());
            std::exit(1);
        }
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

void literal(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)));
    const ShaderInstance &p = *static_cast<ShaderInstance *>(scene.instance);
    int i = 0;
    for (auto _ : state) {
        sandbox::Sample &s = *scene.samples[i++ % sample_count];
        sandbox::Sample::Active active(s);
        s.record().output_channel =
            sandbox::literal_output(p.roughness, p.sheen, s.record(), *scene.items);
        benchmark::DoNotOptimize(s.record().output_channel);
    }
}

BENCHMARK(module_evaluate)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(literal)->Arg(1)->Arg(4)->Arg(16);

#if defined(__i386__)
constexpr const char *build = "i386";
constexpr double one_light_goal = 0.6;
#else
constexpr const char *build = "x86-64";
constexpr double one_light_goal = 1.0;
#endif
constexpr double sixteen_lights_goal = 5.0;

// Prints the runs as usual, then each goal with its measured ratio.
class Goals : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                ns[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && !ns.count(run.run_name.str()))
                ns[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        auto at = [&](const char *name) {
            const auto found = ns.find(name);
            return found == ns.end() ? NAN : found->second;
        };
        std::printf("\n%s, medians:\n", build);
        for (const char *lights : {"1", "4", "16"})
            std::printf(
                "  %2s lights: evaluate %7.1f ns, literal %7.1f ns, literal / evaluate %.2f\n",
                lights, at(("module_evaluate/" + std::string(lights)).c_str()),
                at(("literal/" + std::string(lights)).c_str()),
                at(("literal/" + std::string(lights)).c_str()) /
                    at(("module_evaluate/" + std::string(lights)).c_str()));
        const double one = at("module_evaluate/1") / at("literal/1");
        const double sixteen = at("literal/16") / at("module_evaluate/16");
        std::printf("goal: evaluate / literal at 1 light <= %.1f: %.2f, %s\n", one_light_goal, one,
                    one <= one_light_goal ? "met" : "not met");
        std::printf("goal: literal / evaluate at 16 lights >= %.1f: %.2f, %s\n",
                    sixteen_lights_goal, sixteen,
                    sixteen >= sixteen_lights_goal ? "met" : "not met");
    }

  private:
    std::map<std::string, double> ns;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Goals reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
