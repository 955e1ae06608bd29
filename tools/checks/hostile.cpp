// The project's promise of the same results whatever floating-point state
// the host left set (--strict).
#include "tools/checks/common.h"

#include <cstdio>

#include "sandbox/fpstates.h"
#include "sandbox/store.h"

namespace checks {
namespace {

// Prints the value with 17 significant digits and also as its raw 64 bits, so two results that
// print alike but differ in a bit still compare unequal as text.
std::string bit_text(const double &v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", v,
                  static_cast<unsigned long long>(bits(v)));
    return text;
}

} // namespace

// This project's promise: the same description, stored text, loaded
// values and shaded bits in whatever state the host left set.
Verdict hostile_state(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
    // run gathers every observable result in one fixed order, so the default state's list and each
    // hostile state's list can be compared index by index.
    auto run = [&](const sandbox::HostState &state) {
        std::vector<std::string> out;
        // Only the module's own call runs in the state under test; the test's formatting and
        // storing run in the default state, so they do not change the results being compared.
        auto in_state = [&](auto f) {
            sandbox::enter(state);
            f();
            sandbox::enter(sandbox::default_state);
        };
        // Among the values are subnormals (5e-324, 1e-310) and one close above the smallest
        // normal, which flushing or a narrower precision would change.
        const double values[] = {0.3, 0.58, 1.0 / 3, 5e-324, 1e-310, 2.5e-308, 123456789.0, -1e300};
        for (double v : values) {
            params(instance).roughness = v;
            params(instance).sheen = -v;
            const char *text = nullptr;
            in_state([&] { text = s.ops.describe(instance); });
            out.emplace_back(text ? text : "(null)");
            sandbox::Store store;
            const SaveState saving = store.saving(1);
            in_state([&] { s.ops.save(instance, &saving); });
            for (const sandbox::Bytes &b : store.writes)
                out.emplace_back(b.begin(), b.end());
        }
        // Each text is given as both items, and only the loaded roughness is recorded.
        for (const char *item : {"0.3", "0.58", "0.1", "1e-310", "2.2250738585072011e-308"}) {
            sandbox::Store store;
            store.items = {sandbox::Store::text(item), sandbox::Store::text(item)};
            const LoadState loading = store.loading(1);
            in_state([&] { s.ops.load(instance, &loading); });
            out.push_back(bit_text(params(instance).roughness));
        }
        // The generator is seeded from c.seed in every run, so each state shades the same 500
        // samples.
        std::mt19937_64 random(c.seed);
        sandbox::Sample sample;
        for (int i = 0; i < 500; ++i) {
            fill(random, s.host, sample, instance);
            in_state([&] { sample.evaluate(s.ops, instance); });
            out.push_back(bit_text(sample.record().output_channel));
        }
        return out;
    };
    const std::vector<std::string> expected = run(sandbox::default_state);
    for (const sandbox::HostState &state : sandbox::hostile_states) {
        const std::vector<std::string> got = run(state);
        // The first differing index is reported with the state's name and both texts.
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (got[i] != expected[i])
                return fail(std::string(state.name) + ": result " + std::to_string(i) + " is '" +
                            got[i] + "', expected '" + expected[i] + "'");
    }
    s.ops.destroy(instance);
    return pass("description, stored text, loaded values and 500 samples' bits the same in 4 "
                "hostile floating-point states");
}

} // namespace checks
