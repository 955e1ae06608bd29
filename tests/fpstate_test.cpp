// Every operation but evaluate under the floating-point states hosts leave
// set: the same items, bits and description as in the default state, no
// trap, and the state handed back as it was.  (evaluate is held to the
// same by the identity digest.)
#include <xmmintrin.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "sandbox/fpstates.h"
#include "sandbox/store.h"

namespace corvalume_test {
namespace {

using sandbox::Bytes;
using sandbox::Store;

using State = sandbox::HostState;
using sandbox::default_state;
using sandbox::hostile_states;
using sandbox::x87_control;

// Every change of state in this test goes through this one call, so each step and the return to
// the default set the state the same way.
void set_state(const State &s) { sandbox::enter(s); }

// What the host sees of every operation.
struct Outcome {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> values;
    std::vector<Bytes> items;
    std::vector<std::string> leaks; // calls that changed the state
    // Leaks are left out of the comparison, so two runs count as equal on what the host sees even
    // if one of them changed the state; the test checks leaks on their own.
    bool operator==(const Outcome &o) const {
        return texts == o.texts && values == o.values && items == o.items;
    }
};

// Each run rebuilds the host and walks one fixed script of calls, so two runs under different
// states can be compared entry by entry, in order.
class FloatStateTest : public HostTest {
  protected:
    // f() in state s, the state after it compared and the default restored.
    template <class F> void under(const State &s, const char *call, F f) {
        set_state(s);
        // As read back: some processors set the x87 word's reserved bit 6.
        const unsigned short x87_set = x87_control();
        f();
        // The mask 0xffc0 drops MXCSR's six sticky exception flags, which arithmetic may raise
        // without changing the mode; it keeps denormals-are-zero, the exception masks, the
        // rounding field and flush-to-zero.
        const unsigned mxcsr = _mm_getcsr() & 0xffc0;
        const unsigned short x87 = x87_control();
        // The default goes back before anything is compared, so neither the test's own code nor
        // the next step runs under the hostile state.
        set_state(default_state);
        // A call that changed either word is recorded once per call, so the same name can appear
        // several times in leaks.
        if (mxcsr != (s.mxcsr & 0xffc0) || x87 != x87_set)
            outcome.leaks.push_back(call);
    }

    // Values are kept as bits so that -0.0 against 0.0, and NaNs, compare exactly rather than by
    // ==.
    void value(double v) { outcome.values.push_back(bits(v)); }

    Outcome run(const State &s) {
        outcome = {};
        // Destroying and rebuilding the host in place gives every run, the default one included, a
        // host with nothing left from the run before.
        host.~Host();
        new (&host) sandbox::Host;
        ShaderOperations ops{};
        // Starts at -1 so that an activation which never stored a result cannot pass as
        // ACTIVATE_OK.
        int result = -1;
        under(s, "handler activation",
              [&] { result = host.activate(server(CLASS_SHADER_HANDLER), 1, &ops); });
        EXPECT_EQ(result, ACTIVATE_OK);
        Instance a = nullptr, b = nullptr;
        under(s, "create", [&] { a = ops.create(); });
        under(s, "create", [&] { b = ops.create(); });
        value(params(a).roughness);
        value(params(a).sheen);

        // Values whose text or rounding a changed state could alter: 0.3 and 1/3 have no short
        // binary form, and 5e-324, 1e-310 and -2.5e-308 are subnormal, which flush-to-zero or
        // denormals-are-zero would turn to zero; sheen takes each one negated.
        const double awkward[] = {0.3, 5e-324, 1e-310, -2.5e-308, 1.0 / 3, 123456789.0, 1e300};
        for (double r : awkward) {
            params(a).roughness = r;
            params(a).sheen = -r;
            const char *text = nullptr;
            under(s, "describe", [&] { text = ops.describe(a); });
            outcome.texts.emplace_back(text);
            under(s, "copy", [&] { ops.copy(a, b); });
            value(params(b).roughness);
            for (int mode : {STATE_BINARY, 1}) {
                Store store;
                const SaveState saving = store.saving(mode);
                under(s, "save", [&] { ops.save(b, &saving); });
                outcome.items.insert(outcome.items.end(), store.writes.begin(), store.writes.end());
                // Rewound so that the load reads back exactly the items the save just wrote into
                // this store.
                store.rewind();
                const LoadState loading = store.loading(mode);
                under(s, "load", [&] { ops.load(a, &loading); });
                value(params(a).roughness);
                value(params(a).sheen);
            }
        }
        // Texts loaded straight in: the two defaults, 0.1, a subnormal, and a value lying between
        // the greatest subnormal and the least normal double.
        for (const char *item : {"0.3", "0.58", "0.1", "1e-310", "2.2250738585072011e-308"}) {
            Store store;
            store.items = {Store::text(item), Store::text(item)};
            const LoadState loading = store.loading(1);
            under(s, "load", [&] { ops.load(a, &loading); });
            value(params(a).roughness);
        }

        // b is given known values and the panel typed entries before the interface opens, so both
        // what the panel showed and b's values afterwards are recorded.
        params(b).roughness = 0.58;
        params(b).sheen = 0.3;
        host.panel.typed = {{"Roughness", 57}, {"Sheen", 29}};
        under(s, "interface activation",
              [&] { result = host.activate(server(CLASS_SHADER_INTERFACE), 1, b); });
        EXPECT_EQ(result, ACTIVATE_OK);
        for (const sandbox::PanelControl &c : host.panel_log().controls)
            for (double shown : c.shown)
                value(shown);
        value(params(b).roughness);
        value(params(b).sheen);
        under(s, "destroy", [&] { ops.destroy(a); });
        under(s, "destroy", [&] { ops.destroy(b); });
        return outcome;
    }

    Outcome outcome;
};

TEST_F(FloatStateTest, EveryOperationIgnoresAndKeepsTheHostsState) {
    // The default-state run is the reference, and it must itself leak nothing.
    const Outcome expected = run(default_state);
    EXPECT_TRUE(expected.leaks.empty());
    for (const State &s : hostile_states) {
        const Outcome got = run(s);
        // Each part is compared on its own, so a failure names the part and the state that differ.
        EXPECT_EQ(got.texts, expected.texts) << s.name;
        EXPECT_EQ(got.values, expected.values) << s.name;
        EXPECT_EQ(got.items, expected.items) << s.name;
        EXPECT_EQ(got.leaks, std::vector<std::string>{}) << s.name;
    }
}

} // namespace
} // namespace corvalume_test
