// Two module files timed against each other in one process: both
// activated in one sandbox host, short batches of `evaluate` through each
// in turn (2048 / lights calls, some tens of microseconds), at 1, 4 and 16
// lights, and the least time per call of each over the rounds.  Where a
// file lands in memory can move its time by a few percent, and the load
// order decides that: scripts/compare runs this twice, the files in either
// order.
//
// corvalume_compare FIRST SECOND [ROUNDS] prints one line per light
// count: the lights, then FIRST's and SECOND's least ns per call.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/load.h"
#include "bench/scene.h"
#include "host/shader.h"
#include "sandbox/host.h"
#include "sandbox/module.h"
#include "sandbox/sample.h"

namespace {

struct Loaded {
    Loaded(sandbox::Host &host, const char *path) : module(bench::load_module(path)) {
        host.activate(*module->server(CLASS_SHADER_HANDLER), 1, &ops);
        instance = ops.create();
    }
    ~Loaded() { ops.destroy(instance); }

    std::unique_ptr<sandbox::Module> module;
    ShaderOperations ops{};
    Instance instance = nullptr;
};

using Samples = std::vector<std::unique_ptr<sandbox::Sample>>;

// ns per call over one batch.
double batch(const Loaded &m, Samples &samples, int calls) {
    return bench::ns_per_call(calls, [&](int i) {
        samples[static_cast<std::size_t>(i % bench::sample_count)]->evaluate(m.ops, m.instance);
    });
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: corvalume_compare FIRST SECOND [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 2000;
    sandbox::Host host;
    const Loaded first(host, argv[1]);
    const Loaded second(host, argv[2]);
    Samples samples = bench::scene_samples();
    for (const int lights : {1, 4, 16}) {
        host.lights = bench::scene_lights(lights);
        const int calls = 2048 / lights;
        double least[2] = {1e300, 1e300};
        for (int r = 0; r < rounds; ++r) {
            // Each first in turn.
            const int lead = r % 2;
            for (int k = 0; k < 2; ++k) {
                const int which = (lead + k) % 2;
                least[which] =
                    std::min(least[which], batch(which ? second : first, samples, calls));
            }
        }
        std::printf("%d %.2f %.2f\n", lights, least[0], least[1]);
    }
    return 0;
}
