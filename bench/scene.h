// The benchmarks' scene: lights spread around the normal, and views from
// 30 to 80 degrees off it, where the rim lobe is on.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "sandbox/host.h"
#include "sandbox/sample.h"

namespace bench {

inline constexpr int sample_count = 64;

inline std::vector<sandbox::Light> scene_lights(int count) {
    std::vector<sandbox::Light> lights;
    for (int i = 0; i < count; ++i) {
        sandbox::Light l;
        const double a = 0.4 * i;
        l.direction[0] = 0.3 * std::cos(a);
        l.direction[1] = 0.3 * std::sin(a);
        l.direction[2] = 1 + 0.1 * i;
        lights.push_back(l);
    }
    return lights;
}

// The samples, made while a host is current.
inline std::vector<std::unique_ptr<sandbox::Sample>> scene_samples() {
    std::vector<std::unique_ptr<sandbox::Sample>> samples;
    for (int i = 0; i < sample_count; ++i) {
        auto &s = samples.emplace_back(std::make_unique<sandbox::Sample>());
        const double t = (30 + 50.0 * i / sample_count) * M_PI / 180;
        s->record().ray_vector[0] = std::sin(t) * (i % 2 ? 1 : -1);
        s->record().ray_vector[1] = 0.1;
        s->record().ray_vector[2] = -std::cos(t);
        s->reset_counts();
    }
    return samples;
}

// ns per call of `each(i)` over calls i = 0 .. calls - 1.
template <class F> double ns_per_call(int calls, F each) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        each(i);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

} // namespace bench
