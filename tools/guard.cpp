/*
 * Runs each module operation, activation and lifecycle step through around(), which first ends the
 * check as skipped if an earlier check hung in that call, announces the call to the parent,
 * snapshots the floating-point control state and locale, and compares them after the call.
 * compare() turns any difference, or a host record the sandbox reports as changed, into a failure
 * text, and note() keeps only the first one, under a mutex, for leak(). wrap() must run before any
 * wrapper is called, because every wrapper forwards through the copied table `real`.
 */
#include "tools/guard.h"

#include "sandbox/process.h"
#include "tools/report.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include <xmmintrin.h>

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace checks::guard {
namespace {

struct Control {
    // The low six MXCSR bits are the sticky exception flags, masked off so that a call that merely
    // raised an exception does not count as a change; only the remaining bits are compared.
    unsigned mxcsr;       // without the sticky exception flags
    unsigned short x87;   // the control word
    unsigned short depth; // values on the x87 stack: a call must leave none behind

    static Control now() {
        Control c{_mm_getcsr() & ~0x3fu, 0, 0};
        unsigned short status = 0;
        __asm__ volatile("fnstcw %0" : "=m"(c.x87));
        __asm__ volatile("fnstsw %0" : "=m"(status));
        // Bits 11 to 13 of the status word hold TOP, which counts down from 8 as values are
        // pushed, so 8 - TOP, taken mod 8, gives the depth: an empty stack (TOP 0) gives 0, and
        // one value (TOP 7) gives 1.
        c.depth = static_cast<unsigned short>((8 - (status >> 11 & 7)) & 7);
        return c;
    }
    // The defaulted comparison checks all three fields, so a change to any of them makes around()
    // report the call.
    bool operator==(const Control &) const = default;
};

// The locale the host's own number formatting runs in: the process's (as
// setlocale reports it; a query takes no lock and allocates nothing) and,
// where there is one, the calling thread's own.
struct Locale {
    // A copy, truncated by snprintf to fit, so that the snapshot does not depend on setlocale's
    // returned buffer, which a later setlocale call may overwrite.
    char name[240];
    const void *thread;

    static Locale now() {
        Locale l{};
        if (const char *n = std::setlocale(LC_ALL, nullptr))
            std::snprintf(l.name, sizeof l.name, "%s", n);
#if !defined(_WIN32)
        // Called with a null locale_t, uselocale only queries the thread's locale and changes
        // nothing; on Windows this stays null, so only the name is compared.
        l.thread = uselocale(locale_t{});
#endif
        return l;
    }
    bool operator==(const Locale &o) const {
        return thread == o.thread && std::strcmp(name, o.name) == 0;
    }
};

struct State {
    Control control;
    Locale locale;
    static State now() { return {Control::now(), Locale::now()}; }
};

std::mutex first_mutex;
std::string first;

// Later texts are dropped, so leak() names the earliest change even when several calls, on several
// threads, change the state.
void note(const char *text) {
    std::lock_guard<std::mutex> lock(first_mutex);
    if (first.empty())
        first = text;
}

// Because note() keeps only the first text, the order matters: when one call changes several
// things, the host record is reported before the locale, and the locale before the floating-point
// state.
void compare(const char *call, const State &was) {
    if (sandbox::Host::active())
        if (const char *record = sandbox::Host::changed_record()) {
            char text[200];
            std::snprintf(text, sizeof text, "%s changed the host's %s", call, record);
            note(text);
        }
    const Locale locale = Locale::now();
    if (!(locale == was.locale)) {
        char text[600];
        // If the names match, only the thread's locale pointer differed.
        if (std::strcmp(locale.name, was.locale.name) != 0)
            std::snprintf(text, sizeof text, "%s changed the locale: \"%s\" before; \"%s\" after",
                          call, was.locale.name, locale.name);
        else
            std::snprintf(text, sizeof text, "%s changed the thread's locale (uselocale)", call);
        note(text);
    }
    const Control after = Control::now();
    const Control &before = was.control;
    if (after == before)
        return;
    char text[240];
    std::snprintf(text, sizeof text,
                  "%s changed the floating-point state: MXCSR 0x%04x, x87 control 0x%04x, "
                  "%u on the x87 stack before; 0x%04x, 0x%04x, %u after",
                  call, before.mxcsr, before.x87, before.depth, after.mxcsr, after.x87,
                  after.depth);
    note(text);
}

// The call an earlier check timed out in, and that check.
std::string hung_call, hung_check;

// The calls announced so far, by their place in this list; others (the
// activations) are announced each time.
constexpr const char *known[] = {"loading",    "startup",    "shutdown", "unloading", "create",
                                 "destroy",    "copy",       "load",     "save",      "position 6",
                                 "position 7", "position 8", "evaluate", "flags",     "describe"};
// Bit i stands for known[i]; fetch_or sets it atomically, so each known call is reported once even
// when threads race. Names not in the list map to no bit.
std::atomic<unsigned> announced{0};

void skip_if_hung(const char *call) {
    if (!hung_call.empty() && hung_call == call) {
        sandbox::report(
            cli::record('S', "not run: " + hung_call + " hung in the " + hung_check + " check"));
        // _Exit ends the process after the 'S' record without running atexit handlers or static
        // destructors, so no module code runs past the skip.
        std::_Exit(0);
    }
}

// The module's table; every wrapper forwards to it.
ShaderOperations real;

template <class F> auto around(const char *call, F f) {
    skip_if_hung(call);
    if (std::strcmp(call, "evaluate") != 0)
        announce(call);
    // The snapshot comes after skip_if_hung and announce, so only f's own effects fall between
    // before and after.
    const State before = State::now();
    // A void result cannot be stored in `result`, so void calls take this separate branch.
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        compare(call, before);
    } else {
        const auto result = f();
        compare(call, before);
        return result;
    }
}

// Each name here matches an entry of `known` exactly; a name that did not would be announced on
// every call.
Instance create() {
    return around("create", [] { return real.create(); });
}
void destroy(Instance i) {
    around("destroy", [&] { real.destroy(i); });
}
ErrorText copy(Instance from, Instance to) {
    return around("copy", [&] { return real.copy(from, to); });
}
ErrorText load(Instance i, const LoadState *s) {
    return around("load", [&] { return real.load(i, s); });
}
ErrorText save(Instance i, const SaveState *s) {
    return around("save", [&] { return real.save(i, s); });
}
ErrorText position6() {
    return around("position 6", [] { return real.position6(); });
}
void position7() {
    around("position 7", [] { real.position7(); });
}
ErrorText position8() {
    return around("position 8", [] { return real.position8(); });
}
void evaluate(Instance i, ShadingRecord *r) {
    around("evaluate", [&] { real.evaluate(i, r); });
}
int flags() {
    return around("flags", [] { return real.flags(); });
}
const char *describe(Instance i) {
    return around("describe", [&] { return real.describe(i); });
}

} // namespace

// `w` starts as a copy of the module's table, so its other fields carry over. Each operation is
// replaced by its wrapper only where the module supplies one: null stays null, and the host sees
// the same set of operations.
ShaderOperations wrap(const ShaderOperations &table) {
    real = table;
    ShaderOperations w = table;
    auto take = [](auto mine, auto theirs) { return theirs ? mine : nullptr; };
    w.create = take(create, table.create);
    w.destroy = take(destroy, table.destroy);
    w.copy = take(copy, table.copy);
    w.load = take(load, table.load);
    w.save = take(save, table.save);
    w.position6 = take(position6, table.position6);
    w.position7 = take(position7, table.position7);
    w.position8 = take(position8, table.position8);
    w.evaluate = take(evaluate, table.evaluate);
    w.flags = take(flags, table.flags);
    w.describe = take(describe, table.describe);
    return w;
}

int activate(sandbox::Host &host, const ServerRecord &server, int version, void *local) {
    // `call` outlives around(), so the c_str() pointer it passes stays valid throughout.
    const std::string call = std::string(server.class_name) + " activation";
    return around(call.c_str(), [&] { return host.activate(server, version, local); });
}

void step(const char *name, const std::function<void()> &f) { around(name, f); }

// Unknown names keep bit 0, so they are reported every time. Example: the first "create" (index 4)
// sets bit 1u << 4 and is reported; a later "create" finds that bit already set and returns early.
void announce(const char *call) {
    skip_if_hung(call);
    unsigned bit = 0;
    for (unsigned i = 0; i < std::size(known); ++i)
        if (std::strcmp(known[i], call) == 0)
            bit = 1u << i;
    if (bit && (announced.fetch_or(bit) & bit))
        return;
    sandbox::report(cli::record('C', call));
}

// skip_if_hung reads these strings without a lock, so they must be set before any wrapped call
// runs.
void hung_in(const std::string &call, const std::string &check) {
    hung_call = call;
    hung_check = check;
}

// Returns a copy taken under the mutex, so a note() racing with it cannot tear it.
std::string leak() {
    std::lock_guard<std::mutex> lock(first_mutex);
    return first;
}

} // namespace checks::guard
