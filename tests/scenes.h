// Seeded shading samples, made from integer arithmetic and basic
// floating-point operations only, so that every build, on every machine,
// makes the same ones.
#pragma once

#include <cstdint>
#include <vector>

#include "sandbox/host.h"
#include "sandbox/sample.h"
#include "shader/instance.h"

namespace corvalume_test {

// splitmix64.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; } // [0, 1)
    double symmetric() { return 2 * unit() - 1; }                         // [-1, 1)
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t state_;
};

struct Scene {
    double ray[3];
    double normal[3];
    std::vector<sandbox::Light> lights;
    double roughness;
    double sheen;
    double start; // the output channel before evaluate
};

// The i-th scene of a seeded run: several lights, some not contributing;
// normals of and off unit length; parameters in and out of range; views
// from head-on to grazing.
Scene make_scene(Random &random);

// Sets the host's lights, the record and the instance's parameters to the
// scene's, for one evaluate.
void stage(const Scene &scene, sandbox::Host &host, sandbox::Sample &sample,
           ShaderInstance &instance);

} // namespace corvalume_test
