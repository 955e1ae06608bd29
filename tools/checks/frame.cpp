// The module frame: loading, exports and imports, the record, the server
// table, the version rule, and the host services each server needs.
#include "tools/checks/common.h"

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "sandbox/binary.h"
#include "sandbox/process.h"
#include "tools/report.h"

namespace checks {
// Loading, startup, shutdown and unloading, each compared like a call (each
// activation is, in the checks that activate): what a module's start-up code sets (flushing
// denormals, as fast-maths start-up files do, a narrower x87 precision) stays set for the whole
// host.
Verdict load(const Context &c) {
    // The thread count before loading is the baseline: any threads above it after unloading are
    // counted as ones the module started and left behind.
    const int threads = sandbox::thread_count();
    std::unique_ptr<Module> m;
    // m is filled inside the lambda, so the module stays loaded past this step and is released
    // only in the unloading step below.
    guard::step("loading", [&] { m = open(c); });
    // Loaded, with its record: whatever fails from here on, the other
    // checks can load it too.
    sandbox::report(cli::record('M', ""));
    // r refers into the loaded module and is used only while m holds it. Startup and shutdown are
    // called only when they are non-null; a null pointer here is left for the record check to
    // report.
    const ModuleRecord &r = m->record();
    if (r.startup)
        guard::step("startup", [&] { r.startup(); });
    if (r.shutdown)
        guard::step("shutdown", [&] { r.shutdown(); });
    // After the reset the module is unloaded, so r must not be used from here on.
    guard::step("unloading", [&] { m.reset(); });
    // A thread the module started and left runs on in the host, its code
    // gone: allowed a moment to end.
    int left = sandbox::thread_count() - threads;
    // Up to 50 polls 10 ms apart, about half a second in all, ending early once the count is back
    // at the baseline. Example: two extra threads, one ends after 30 ms: the loop runs all 50
    // rounds, left stays 1, and the failure reads "1 thread".
    for (int i = 0; i < 50 && left > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = sandbox::thread_count() - threads;
    }
    if (left > 0)
        return fail(std::to_string(left) + (left == 1 ? " thread" : " threads") +
                    " the module started still running after unloading");
    // A change is reported as the check's failure by the caller.
    return pass("loads through the system's loader and has _mod_descrip; loading, startup, "
                "shutdown and unloading keep the floating-point state");
}

// Any exported name other than _mod_descrip fails first, in the set's sorted order. Only a module
// exporting nothing extra reaches the presence check, so an empty export list fails there.
Verdict exports(const Context &c) {
    const sandbox::Linkage linkage = sandbox::read_linkage(c.path);
    const std::set<std::string> &names = linkage.exports;
    for (const std::string &n : names)
        if (n != "_mod_descrip")
            return fail("exports " + n + " besides _mod_descrip");
    if (!names.count("_mod_descrip"))
        return fail("does not export _mod_descrip");
    return pass("exports _mod_descrip alone");
}

// This project's promise: nothing beyond the C runtime, and its own powers.
Verdict imports(const Context &c) {
    // Maths functions are checked before libraries, so a module with both faults reports the maths
    // import; within each list the first offending name found is the one reported.
    const sandbox::Linkage linkage = sandbox::read_linkage(c.path);
    for (const std::string &i : linkage.imports)
        if (sandbox::is_maths_function(i))
            return fail("imports the maths function " + i);
    for (const std::string &l : linkage.libraries)
        if (!sandbox::is_c_runtime(l))
            return fail("needs " + l);
    return pass("needs only the C runtime; imports no maths function");
}

Verdict record(const Context &c) {
    auto m = open(c);
    const ModuleRecord &r = m->record();
    // 160 bytes is enough for either message here; snprintf cuts anything longer rather than
    // overrunning.
    char text[160];
    // All three constants are compared together and printed in one message, so one failure shows
    // every wrong value at once.
    if (r.magic != MODULE_MAGIC || r.record_version != MODULE_RECORD_VERSION ||
        r.machine != MODULE_MACHINE) {
        std::snprintf(text, sizeof text, "constants 0x%08x %u 0x%x, not 0x04121994 2 0x300",
                      r.magic, r.record_version, r.machine);
        return fail(text);
    }
    // The null checks come before any call, so the startup calls below never go through a null
    // pointer.
    if (!r.startup || !r.shutdown || !r.servers)
        return fail("startup, shutdown or the server table is null");
    // startup is called three times in a row and must return the pointer value 4 each time; the
    // message names which call differed. shutdown is called once, after the third.
    for (int i = 0; i < 3; ++i)
        if (void *got = r.startup(); got != reinterpret_cast<void *>(4)) {
            std::snprintf(text, sizeof text, "startup returns %p, expected 4 (call %d)", got,
                          i + 1);
            return fail(text);
        }
    r.shutdown();
    return pass("constants 0x04121994 2 0x300; startup returns 4");
}

Verdict servers(const Context &c) {
    auto m = open(c);
    // The terminator is checked first, because servers() is walked right after it.
    if (!m->table_terminated())
        return fail("no terminating entry within " + std::to_string(Module::table_bound) +
                    " entries");
    std::vector<std::string> found;
    for (const ServerRecord *s : m->servers()) {
        // A null name and a different name are both refused; the message prints null in place of a
        // quoted name.
        if (!s->server_name || std::strcmp(s->server_name, "Corvalume") != 0)
            return fail(std::string(s->class_name) + " is named " +
                        (s->server_name ? "\"" + std::string(s->server_name) + "\"" : "null") +
                        ", expected \"Corvalume\"");
        if (!s->activate)
            return fail(std::string(s->class_name) + " has no activation function");
        found.emplace_back(s->class_name);
    }
    // The whole vector is compared, so order and count both matter: [ShaderInterface,
    // ShaderHandler], a missing entry or an extra one all fail.
    if (found != std::vector<std::string>{CLASS_SHADER_HANDLER, CLASS_SHADER_INTERFACE}) {
        std::string got;
        for (const std::string &f : found)
            got += (got.empty() ? "" : ", ") + f;
        return fail("servers [" + got + "], expected [ShaderHandler, ShaderInterface]");
    }
    return pass("ShaderHandler and ShaderInterface, both Corvalume, then the end");
}

Verdict version(const Context &c) {
    auto m = open(c);
    // Without this check an empty table would loop zero times and pass.
    if (m->servers().empty())
        return fail("the server table is empty: no server to hold to the version rule");
    for (const ServerRecord *s : m->servers()) {
        // Version 1, which the other checks activate with, is not among these; each of 0, 2 and
        // 2^30 must be refused.
        for (int v : {0, 2, 1 << 30}) {
            // A fresh Host for each version, so any lookups and messages it records come from this
            // one call alone.
            Host host;
            unsigned char local[256];
            // The buffer gets a known fill and a copy of it, so a write of any byte by the
            // activation shows up in the memcmp below.
            std::memset(local, 0x5A, sizeof local);
            unsigned char before[sizeof local];
            std::memcpy(before, local, sizeof local);
            const int result = guard::activate(host, *s, v, local);
            const std::string where = std::string(s->class_name) + " version " + std::to_string(v);
            if (result != ACTIVATE_BAD_VERSION)
                return fail(where + " returns " + std::to_string(result) + ", expected " +
                            std::to_string(ACTIVATE_BAD_VERSION));
            if (std::memcmp(local, before, sizeof local) != 0)
                return fail(where + " changed local");
            if (!host.lookups().empty() || !host.messages().empty())
                return fail(where + " looked up a service or showed a message");
        }
    }
    return pass("versions 0, 2 and 2^30 refused untouched on every server");
}

// Each case first makes an instance through the handler with every service present. It then
// activates the named server again with one service withdrawn and the panel refusing. The result,
// the exact messages and any other host events are compared with the row.
Verdict services(const Context &c) {
    auto m = open(c);
    struct Case {
        const char *server;
        const char *withdrawn;
        int result;
        std::vector<sandbox::Message> messages;
    };
    // Each row gives the server, the service withdrawn, the expected result and the messages in
    // order; an empty list means no message at all.
    const Case cases[] = {
        {CLASS_SHADER_HANDLER, SERVICE_MESSAGES, 2, {}},
        {CLASS_SHADER_HANDLER, SERVICE_ITEM_INFO, 2, {{"Error", "Unable to get Item Infomation"}}},
        {CLASS_SHADER_HANDLER, SERVICE_PANELS, 0, {}},
        {CLASS_SHADER_INTERFACE, SERVICE_MESSAGES, 2, {}},
        {CLASS_SHADER_INTERFACE,
         SERVICE_PANELS,
         2,
         {{"Unable to activate global LWPanelServices", "please add plugin lwpanels.p"}}},
    };
    for (const Case &k : cases) {
        ShaderOperations ops{};
        Instance instance = nullptr;
        {
            Host setup;
            if (guard::activate(setup, need(*m, CLASS_SHADER_HANDLER), 1, &ops) != 0 || !ops.create)
                return fail("the shader handler does not activate");
            // From here create and destroy go through the table guard::wrap returns, not the
            // module's raw one.
            ops = guard::wrap(ops);
            instance = ops.create();
        }
        Host host;
        host.withdraw(k.withdrawn);
        host.panel.accept = false;
        // The handler's activation fills an operations table, so it gets &ops again; the
        // interface's activation gets the instance it works on.
        void *local =
            std::string(k.server) == CLASS_SHADER_HANDLER ? static_cast<void *>(&ops) : instance;
        const int result = guard::activate(host, need(*m, k.server), 1, local);
        const std::string where = std::string(k.server) + " without " + k.withdrawn;
        if (result != k.result)
            return fail(where + " returns " + std::to_string(result) + ", expected " +
                        std::to_string(k.result));
        if (host.messages() != k.messages)
            return fail(where + " shows " + shown(host.messages()) + ", expected " +
                        shown(k.messages));
        if (!unexpected(host).empty())
            return fail(where + ": " + unexpected(host));
        ops.destroy(instance);
    }
    return pass("each service withdrawn: the right result and message");
}

} // namespace checks
