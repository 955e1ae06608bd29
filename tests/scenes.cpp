/*
 * Builds random shading scenes from a Random and copies one into the sandbox host, sample record
 * and shader instance. make_scene draws its numbers in a fixed order (normal, view, ray length,
 * normal scale, lights, parameters, start value), so the same Random state yields the same scene.
 * stage then applies one scene before a single evaluate.
 */
#include "scenes.h"

#include <cstring>

namespace corvalume_test {

namespace {

// Rejection sampling: a point in the cube is kept only inside the unit ball, which makes the
// direction uniform after dividing by its length. The 1e-4 floor on the squared length avoids
// dividing by almost zero. Example: (0.5, 0.5, 0.5) has squared length 0.75 and becomes each
// component 0.5 / 0.866.
void unit_vector(Random &random, double *v) {
    double length;
    do {
        v[0] = random.symmetric();
        v[1] = random.symmetric();
        v[2] = random.symmetric();
        length = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    } while (length > 1 || length < 1e-4);
    length = __builtin_sqrt(length);
    for (int i = 0; i < 3; ++i)
        v[i] = v[i] / length;
}

} // namespace

Scene make_scene(Random &random) {
    Scene s{};
    unit_vector(random, s.normal);
    // The view: mostly anywhere, sometimes within a hair of grazing.
    double view[3];
    unit_vector(random, view);
    // The normal is still of unit length here, so removing its component leaves the view's dot
    // product with it equal to tilt: along - (along - tilt) * 1.
    if (random.below(8) == 0) {
        const double along = view[0] * s.normal[0] + view[1] * s.normal[1] + view[2] * s.normal[2];
        const double tilt = random.symmetric() * 1e-6;
        for (int i = 0; i < 3; ++i)
            view[i] = view[i] - (along - tilt) * s.normal[i];
    }
    // The ray runs against the view, with a length from 0.01 to just under 100.01.
    const double ray_length = 0.01 + 100 * random.unit();
    for (int i = 0; i < 3; ++i)
        s.ray[i] = -view[i] * ray_length;
    // Normals off unit length now and then.
    if (random.below(4) == 0) {
        const double scale = 0.25 + 2 * random.unit();
        for (double &c : s.normal)
            c = c * scale;
    }

    // From 0 to 8 lights, so some scenes have none.
    const int lights = random.below(9);
    for (int j = 0; j < lights; ++j) {
        sandbox::Light l;
        unit_vector(random, l.direction);
        const double length = 0.001 + 1000 * random.unit();
        for (double &c : l.direction)
            c = c * length;
        l.result = random.below(5) == 0 ? 0 : 1;
        s.lights.push_back(l);
    }

    // Cases 0 and 1 come one time in ten each; case 0 gives parameters in [-4, 4), negatives
    // included.
    switch (random.below(10)) {
    case 0: // out of range
        s.roughness = 4 * random.symmetric();
        s.sheen = 4 * random.symmetric();
        break;
    case 1: // far out: exponents in the thousands
        s.roughness = 1000 * random.unit();
        s.sheen = random.unit();
        break;
    default:
        s.roughness = random.unit();
        s.sheen = random.unit();
    }
    s.start = random.symmetric();
    return s;
}

void stage(const Scene &scene, sandbox::Host &host, sandbox::Sample &sample,
           ShaderInstance &instance) {
    // Replaces the host's whole light list, not adding to it.
    host.lights = scene.lights;
    std::memcpy(sample.record().ray_vector, scene.ray, sizeof scene.ray);
    std::memcpy(sample.record().normal, scene.normal, sizeof scene.normal);
    sample.record().output_channel = scene.start;
    instance.roughness = scene.roughness;
    instance.sheen = scene.sheen;
}

} // namespace corvalume_test
