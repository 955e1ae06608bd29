// The per-sample sheen term.
//
// For each light that reaches the sample, with c the light's cosine
// against the oriented normal, k = sheen and e = 50 * roughness:
//     rim:    acc = acc + pow(sin(t + 0.523598775), e) * c * k   where sin(t) > 0.3
//     facing: acc = acc - pow(cos(t), e) * c * k
// t being the angle between the oriented normal and the view.  The powers
// depend on the sample alone: they are computed once, when the first light
// contributes (shader/terms.cpp).  The sums keep the formula's order.
#include "shader/fpstate.h"
#include "shader/shader.h"
#include "shader/terms.h"
#include "shader/vector.h"

namespace corvalume {

namespace {
constexpr double exponent_scale = 50.0;
}

void evaluate(Instance instance, ShadingRecord *record) noexcept {
    const ItemInfoService *const lights = item_info.load(std::memory_order_relaxed);
    const LightFunction query = record->light_function;
    if (!lights || !query)
        return;
    const FloatState state;

    // The view: W the ray's direction, N' the normal turned against it,
    // E = -W.  A ray or normal without a direction shades nothing.
    double w[3];
    if (!normalise(record->ray_vector, w))
        return;
    double n[3] = {record->normal[0], record->normal[1], record->normal[2]};
    if (!finite(n) || (n[0] == 0 && n[1] == 0 && n[2] == 0))
        return;
    if (dot(n, w) > 0) {
        n[0] = -n[0];
        n[1] = -n[1];
        n[2] = -n[2];
    }
    const double e[3] = {-w[0], -w[1], -w[2]};

    const ShaderInstance *self = as_instance(instance);
    const double k = self->sheen;
    const double exponent = exponent_scale * self->roughness;

    // The walk of the lights, folding in each one's cosine.
    Terms terms{};
    bool contributed = false;
    double acc = 0;
    ItemId light = state.host([&] { return lights->first(ITEM_LIGHT, nullptr); });
    for (; light; light = state.host([&] { return lights->next(light); })) {
        double raw[3], second[3], d[3];
        if (!state.host([&] { return query(light, record->sample_position, raw, second); }))
            continue;
        if (!normalise(raw, d)) // a light without a direction adds nothing
            continue;
        if (!contributed)
            terms = sample_terms(n, e, exponent);
        contributed = true;
        const double c = dot(n, d);
        if (terms.rim_on)
            acc = acc + terms.rim * c * k;
        acc = acc - terms.face * c * k;
    }
    if (!contributed)
        return;

    // Stored parameters are not validated, and the host's vectors may be
    // extreme: never let the channel become infinite or NaN.
    const double sum = record->output_channel + acc;
    if (__builtin_isfinite(acc) && __builtin_isfinite(sum))
        record->output_channel = sum;
}

} // namespace corvalume
