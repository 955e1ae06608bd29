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

// The host's light walk, each call made in the host's floating-point
// state.
class Walk {
  public:
    Walk(FloatState &state, const ItemInfoService *items, LightFunction query,
         const double *position)
        : state_(state), items_(items), query_(query), position_(position) {}

    ItemId first() const {
        return state_.host([&] { return items_->first(ITEM_LIGHT, nullptr); });
    }
    ItemId next(ItemId light) const {
        return state_.host([&] { return items_->next(light); });
    }

    // The unit direction to a light that reaches the sample, or false:
    // a light without a direction adds nothing.
    bool direction(ItemId light, double *d) const {
        double raw[3], second[3];
        return state_.host([&] { return query_(light, position_, raw, second); }) &&
               normalise(raw, d);
    }

  private:
    FloatState &state_;
    const ItemInfoService *items_;
    LightFunction query_;
    const double *position_;
};

// The cosine against n of a light that reaches the sample, or false.
// Inlined, so that the light's direction never leaves the registers.
template <class W>
[[gnu::always_inline]] inline bool cosine(const W &walk, ItemId light, const double *n, double *c) {
    double d[3];
    if (!walk.direction(light, d))
        return false;
    *c = dot(n, d);
    return true;
}

// The sum over the lights from `light` on, whose cosine is c, in the
// walk's order; Rim says whether the rim lobe applies.
template <bool Rim, class W>
double fold(const W &walk, ItemId light, double c, const Terms &terms, const double *n, double k) {
    const double rim = terms.rim, face = terms.face;
    double acc = 0;
    for (;;) {
        if constexpr (Rim)
            acc = acc + rim * c * k;
        acc = acc - face * c * k;
        do {
            light = walk.next(light);
            if (!light)
                return acc;
        } while (!cosine(walk, light, n, &c));
    }
}

// The sheen term of the lights the walk finds, or false if none reaches
// the sample.  The terms are computed at the first that does.
template <class W>
bool sheen(const W &walk, const double *n, const double *e, double exponent, double k,
           double *acc) {
    double c;
    ItemId light = walk.first();
    for (; light; light = walk.next(light))
        if (cosine(walk, light, n, &c))
            break;
    if (!light)
        return false;
    const Terms terms = sample_terms(n, e, exponent);
    *acc = terms.rim_on ? fold<true>(walk, light, c, terms, n, k)
                        : fold<false>(walk, light, c, terms, n, k);
    return true;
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
    if (!sheen(Walk(state, lights, query, position), n, e, exponent, k, &acc))
        return;

    // Stored parameters are not validated, and the host's vectors may be
    // extreme: never let the channel become infinite or NaN.
    const double sum = record->output_channel + acc;
    if (__builtin_isfinite(acc) && __builtin_isfinite(sum))
        record->output_channel = sum;
}

} // namespace corvalume
