// The per-sample sheen term.
//
// For each light that reaches the sample, with c the light's cosine
// against the oriented normal, k = sheen and e = 50 * roughness:
//     rim:    acc = acc + pow(sin(t + 0.523598775), e) * c * k   where sin(t) > 0.3
//     facing: acc = acc - pow(cos(t), e) * c * k
// t being the angle between the oriented normal and the view.  The powers
// depend on the sample alone: they are computed once, when the first light
// contributes (shader/terms.h).  The sums keep the formula's order.
#include "shader/fpstate.h"
#include "shader/shader.h"
#include "shader/terms.h"
#include "shader/vector.h"

namespace corvalume {

namespace {

constexpr double exponent_scale = 50.0;

// Lights gathered between two looks at the control register.
constexpr int batch = 32;

// The sheen term of the lights the walk finds, or false if none reaches
// the sample.  The walk calls into the host in batches: between two calls
// the module only copies what the host returned (no arithmetic), so the
// whole batch runs in the host's state as it last left it, and the
// register is looked at once afterwards.  Then the batch's arithmetic, in
// the module's own state and in the walk's order: each light's unit
// direction and cosine, the terms at the first light that reaches the
// sample (shader/terms.h), and the sums.
bool sheen(FloatState &state, const ItemInfoService *items, LightFunction query,
           const double *position, const double *n, const double *e, double exponent, double k,
           double *acc) {
    double raw[batch][3], second[3];
    Terms terms{};
    bool reached = false;
    double sum = 0;
    // The view's angle before the walk, in our state: the powers, which
    // wait for it, can then start as soon as the walk ends.
    const View view = view_of(n, e);
    state.to_host();
    ItemId light = items->first(ITEM_LIGHT, nullptr);
    for (;;) {
        int count = 0;
        while (light && count < batch) {
            if (query(light, position, raw[count], second))
                ++count;
            light = items->next(light);
        }
        state.from_host();
        for (int i = 0; i < count; ++i) {
            double d[3];
            if (!normalise(raw[i], d)) // a light without a direction adds nothing
                continue;
            const double c = dot(n, d);
            if (!reached) {
                terms = sample_terms(view, exponent);
                reached = true;
            }
            if (terms.rim_on)
                sum = sum + terms.rim * c * k;
            sum = sum - terms.face * c * k;
        }
        if (!light)
            break;
        state.to_host();
    }
    *acc = sum;
    return reached;
}

} // namespace

void evaluate(Instance instance, ShadingRecord *record) noexcept {
    const ItemInfoService *const lights = item_info.load(std::memory_order_relaxed);
    const LightFunction query = record->light_function;
    if (!lights || !query)
        return;
    FloatState state;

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
    const double *const position = record->sample_position;
    double acc;
    if (!sheen(state, lights, query, position, n, e, exponent, k, &acc))
        return;

    // Stored parameters are not validated, and the host's vectors may be
    // extreme: never let the channel become infinite or NaN.
    const double sum = record->output_channel + acc;
    if (__builtin_isfinite(acc) && __builtin_isfinite(sum))
        record->output_channel = sum;
}

} // namespace corvalume
