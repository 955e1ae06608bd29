// evaluate: samples whose result the formula fixes exactly, then a seeded
// sweep of random samples, the everyday ones held to the formula read
// literally, all of them to the hygiene a per-sample path needs.
#include "tools/checks/common.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <xmmintrin.h>

#include "sandbox/heap.h"
#include "sandbox/literal.h"
#include "tools/watch.h"

namespace checks {
namespace {

// Control state of the floating-point units: rounding, masks, flush-to-zero.
struct FloatControl {
    unsigned mxcsr;
    unsigned short x87;
    int round;
    static FloatControl now() {
        FloatControl f{};
        f.mxcsr = _mm_getcsr() & ~0x3Fu; // without the sticky exception flags
        __asm__ volatile("fnstcw %0" : "=m"(f.x87));
        f.round = std::fegetround();
        return f;
    }
    bool operator==(const FloatControl &) const = default;
};

// Finite and not zero.
bool usable(const double *v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) &&
           (v[0] != 0 || v[1] != 0 || v[2] != 0);
}

// Samples whose result the formula fixes exactly: the defaults, a normal
// along +z and one light, as a renderer's user would try them by hand.
Verdict known_samples(Shader &s, Instance instance) {
    struct Known {
        const char *name;
        double ray[3];
        double normal[3];
        double direction[3];
        int result; // what the light function returns
        double roughness;
        double added; // to the channel
    };
    const Known known[] = {
        {"head-on", {0, 0, -1}, {0, 0, 1}, {0, 0, 1}, 1, 0.3, -0.58},
        {"head-on, normal facing away", {0, 0, -1}, {0, 0, -1}, {0, 0, 1}, 1, 0.3, -0.58},
        {"head-on, light behind", {0, 0, -1}, {0, 0, 1}, {0, 0, -1}, 1, 0.3, 0.58},
        {"head-on, long light direction", {0, 0, -1}, {0, 0, 1}, {0, 0, 2}, 1, 0.3, -0.58},
        {"head-on, light not contributing", {0, 0, -1}, {0, 0, 1}, {0, 0, 1}, 0, 0.3, 0},
        {"60 degrees, roughness 0", {0.8660254037844386, 0, -0.5}, {0, 0, 1}, {0, 0, 1}, 1, 0, 0},
    };
    for (const Known &k : known) {
        s.host.lights.assign(1, {});
        std::memcpy(s.host.lights[0].direction, k.direction, sizeof k.direction);
        s.host.lights[0].result = k.result;
        params(instance).roughness = k.roughness;
        params(instance).sheen = 0.58;
        sandbox::trace::clear();
        sandbox::Sample sample;
        std::memcpy(sample.record().ray_vector, k.ray, sizeof k.ray);
        std::memcpy(sample.record().normal, k.normal, sizeof k.normal);
        sample.record().output_channel = 0;
        sample.evaluate(s.ops, instance);
        const double got = sample.record().output_channel;
        if (got != k.added)
            return fail(std::string("known sample '") + k.name + "': adds " + number(got) +
                        ", expected " + number(k.added));
    }
    return pass("");
}

// An everyday sample: unit normal, a ray and lights of any length,
// parameters in their ranges, some lights not contributing.
void fill_ordinary(std::mt19937_64 &random, Host &host, sandbox::Sample &sample,
                   Instance instance) {
    std::uniform_real_distribution<double> unit(-1, 1);
    ShadingRecord &r = sample.record();
    double length = 0;
    while (!(length > 0.1)) {
        for (double &d : r.normal)
            d = unit(random);
        length = std::sqrt(r.normal[0] * r.normal[0] + r.normal[1] * r.normal[1] +
                           r.normal[2] * r.normal[2]);
    }
    for (double &d : r.normal)
        d = d / length;
    const double scale = std::ldexp(1.0, static_cast<int>(random() % 20) - 10);
    for (double &d : r.ray_vector)
        d = scale * unit(random);
    host.lights.resize(static_cast<std::size_t>(random() % 6));
    for (sandbox::Light &l : host.lights) {
        for (double &d : l.direction)
            d = unit(random) * 3;
        l.result = random() % 5 ? 1 : 0;
    }
    params(instance).roughness = (unit(random) + 1) / 2;
    params(instance).sheen = (unit(random) + 1) / 2;
    r.output_channel = unit(random);
    sample.reset_counts();
}

// How far the formula read literally, with the C library's functions, may
// stray from the exact terms the module rounds once: each term at most 1
// in absolute value, within far less than 1e-12 of it in the everyday
// ranges, then scaled by |c k|.
double allowance(const Host &host, sandbox::Sample &sample, double sheen) {
    double sum = std::fabs(sample.record().output_channel);
    for (const sandbox::Light &l : host.lights)
        if (l.result)
            sum += std::fabs(sheen);
    return 1e-12 * sum;
}

} // namespace

Verdict evaluate(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
    guard::announce("evaluate"); // here: the sweep watches evaluate for output
    if (Verdict v = known_samples(s, instance); !v.passed)
        return v;
    const auto *items = static_cast<const ItemInfoService *>(s.host.lookup()(SERVICE_ITEM_INFO, 0));
    std::mt19937_64 random(c.seed);
    constexpr int samples = evaluate_samples;
    int compared = 0;
    for (int n = 0; n < samples; ++n) {
        // Half the samples everyday ones, compared with the formula; the
        // others anything a host might hand over, which must stay finite.
        sandbox::Sample sample;
        const bool ordinary = random() % 2 == 0;
        if (ordinary)
            fill_ordinary(random, s.host, sample, instance);
        else
            fill(random, s.host, sample, instance);
        if (c.sample >= 0 && n != c.sample)
            continue;
        const double start = sample.record().output_channel;
        double expected = std::numeric_limits<double>::quiet_NaN();
        if (ordinary) {
            sandbox::Sample::Active active(sample);
            expected = sandbox::literal_output(params(instance).roughness, params(instance).sheen,
                                               sample.record(), *items);
            sample.reset_counts();
        }
        sandbox::trace::clear();
        sandbox::trace::note_with([&] {
            return "sample " + std::to_string(n) + ": roughness " +
                   number(params(instance).roughness) + ", sheen " +
                   number(params(instance).sheen) + ", " + std::to_string(s.host.lights.size()) +
                   " lights";
        });
        const FloatControl control = FloatControl::now();
        const long allocations = sandbox::heap::allocations();
        const long locks = watch::locks();
        const long sleeps = watch::sleeps();
        const long io = watch::io();
        const bool untouched = sample.evaluate_checked(s.ops, instance);
        const long allocated = sandbox::heap::allocations() - allocations;
        const bool quiet = watch::locks() == locks && watch::sleeps() == sleeps;
        const bool silent = watch::io() == io;
        const double got = sample.record().output_channel;
        auto failed = [&](const std::string &what) {
            Verdict v = fail("sample " + std::to_string(n) + " (seed " + std::to_string(c.seed) +
                             "): " + what);
            v.sample = n;
            return v;
        };
        if (std::isfinite(start) && !std::isfinite(got))
            return failed("the output channel became " + number(got));
        if (!untouched)
            return failed("wrote outside the output channel");
        if (!(FloatControl::now() == control))
            return failed("changed the floating-point control state");
        if (allocated != 0)
            return failed("allocated memory");
        if (!quiet)
            return failed("took a lock or slept");
        if (!silent)
            return failed("read or wrote (a file, a stream, the console)");
        // Every light is asked once; a record that cannot be shaded (no
        // direction to view from, no normal) may be left without asking.
        const bool shadeable = usable(sample.record().ray_vector) && usable(sample.record().normal);
        for (int calls : sample.light_calls)
            if (calls > 1 || (shadeable && calls != 1))
                return failed("a light was asked " + std::to_string(calls) + " times");
        if (sample.wrong_position)
            return failed("the light function got another position");
        if (!unexpected(s.host).empty())
            return failed(unexpected(s.host));
        // Every everyday sample is compared: one the formula cannot be
        // read for (a state left behind by an earlier call, such as a full
        // x87 stack, makes the reading itself fail) fails rather than
        // being passed over.
        if (ordinary) {
            if (!std::isfinite(expected))
                return failed("channel " + number(start) + " became " + number(got) +
                              ", and the formula read literally gives " + number(expected) +
                              " here: the sample cannot be compared");
            ++compared;
            if (!(std::fabs(got - expected) <= allowance(s.host, sample, params(instance).sheen)))
                return failed("channel " + number(start) + " became " + number(got) +
                              ", expected " + number(expected));
        }
    }
    s.ops.destroy(instance);
    if (c.sample >= 0)
        return pass("known samples exact; sample " + std::to_string(c.sample) + " (seed " +
                    std::to_string(c.seed) + ") " + (compared ? "as the formula gives, " : "") +
                    "finite, in place, no allocation, lock, sleep or input-output");
    return pass(
        "known samples exact; " + std::to_string(samples) + " random samples (seed " +
        std::to_string(c.seed) + "): " + std::to_string(compared) +
        " everyday ones, every one, as the formula gives; all finite, in place, no allocation, "
        "lock or sleep");
}

} // namespace checks
