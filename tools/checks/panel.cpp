// The options panel: the values shown and taken, cancel, and each failure.
#include "tools/checks/common.h"

#include <cstdio>

namespace checks {
// Each case builds a fresh Host and activates the handler, then creates an instance and sets how
// the panel behaves. It then activates the interface on that instance and checks the result and
// the values afterwards. It also checks what the controls showed, how many messages appeared, that
// every panel created was destroyed, and that nothing unexpected happened.
Verdict panel(const Context &c) {
    auto m = open(c);
    struct Case {
        const char *name;
        bool accept;
        bool fail_create;
        int fail_control;
        int result;
        double roughness, sheen; // afterwards
        std::size_t messages;
    };
    // Only accept changes the values: 45 and 57 become 45*0.01 and 57*0.01. Cancel and each
    // failure leave the defaults 0.3 and 0.58. A missing panel returns 2, while a failing control
    // (1 or 2; 0 for none) returns 0; each of the three shows one message.
    const Case cases[] = {
        {"accept", true, false, 0, 0, 45 * 0.01, 57 * 0.01, 0},
        {"cancel", false, false, 0, 0, 0.3, 0.58, 0},
        {"no panel", true, true, 0, 2, 0.3, 0.58, 1},
        {"first control", true, false, 1, 0, 0.3, 0.58, 1},
        {"second control", true, false, 2, 0, 0.3, 0.58, 1},
    };
    for (const Case &k : cases) {
        Host host;
        ShaderOperations ops{};
        if (guard::activate(host, need(*m, CLASS_SHADER_HANDLER), 1, &ops) != 0)
            return fail("the shader handler does not activate");
        ops = guard::wrap(ops);
        Instance i = ops.create();
        host.panel.accept = k.accept;
        host.panel.fail_create = k.fail_create;
        host.panel.fail_control = k.fail_control;
        // 57 becomes 0.5700000000000001 only by multiplying with 0.01.
        host.panel.typed = {{"Roughness", 45}, {"Sheen", 57}};
        // The interface's activation gets the instance itself as its local argument.
        const int result = guard::activate(host, need(*m, CLASS_SHADER_INTERFACE), 1, i);
        const sandbox::PanelLog &log = host.panel_log();
        if (result != k.result)
            return fail(std::string(k.name) + ": result " + std::to_string(result));
        // Exact equality holds because the expected values come from the same multiplications, as
        // the comment above explains.
        if (params(i).roughness != k.roughness || params(i).sheen != k.sheen) {
            char text[200];
            std::snprintf(
                text, sizeof text,
                "%s: roughness %.17g and sheen %.17g afterwards, expected %.17g and %.17g", k.name,
                params(i).roughness, params(i).sheen, k.roughness, k.sheen);
            return fail(text);
        }
        // A fresh instance is shown as 30 and 57.99999999999999 percent.
        if (k.result == 0 && k.fail_control == 0) {
            const double shown[] = {0.3 * 100, 0.58 * 100};
            for (std::size_t n = 0; n < 2; ++n) {
                // A control that was never logged reads as an empty list and fails, printing -1.
                const auto &values =
                    log.controls.size() > n ? log.controls[n].shown : std::vector<double>{};
                if (values.size() != 1 || values[0] != shown[n]) {
                    char text[160];
                    std::snprintf(text, sizeof text, "%s: control %zu shown %.17g, expected %.17g",
                                  k.name, n + 1, values.empty() ? -1.0 : values[0], shown[n]);
                    return fail(text);
                }
            }
        }
        if (host.messages().size() != k.messages)
            return fail(std::string(k.name) + ": shows " + shown(host.messages()) + ", expected " +
                        std::to_string(k.messages) + " message" + (k.messages == 1 ? "" : "s"));
        // created and destroyed are compared as counts, so this also holds when no panel was made
        // at all (0 and 0).
        if (log.created != log.destroyed)
            return fail(std::string(k.name) + ": the panel was not destroyed");
        if (!unexpected(host).empty())
            return fail(std::string(k.name) + ": " + unexpected(host));
        ops.destroy(i);
    }
    return pass("shows 30 and 57.99999999999999; accepting 45 and 57 sets 0.45 and "
                "0.5700000000000001; cancel and each failure behave");
}

} // namespace checks
