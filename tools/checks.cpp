// What corvalume-sandbox check verifies, one function per check.  Each runs
// in a fresh child process, so it may load the module and crash freely.
#include "tools/checks.h"

#include <atomic>
#include <bit>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <xmmintrin.h>

#include "host/panel.h"
#include "host/shader.h"
#include "sandbox/binary.h"
#include "sandbox/bits.h"
#include "sandbox/heap.h"
#include "sandbox/host.h"
#include "sandbox/literal.h"
#include "sandbox/locales.h"
#include "sandbox/module.h"
#include "sandbox/rounds.h"
#include "sandbox/sample.h"
#include "sandbox/skew.h"
#include "sandbox/store.h"
#include "sandbox/trace.h"
#include "shader/instance.h"
#include "tools/guard.h"
#include "tools/watch.h"

namespace checks {
namespace {

using sandbox::Host;
using sandbox::Module;

Verdict pass(std::string text) { return {true, std::move(text)}; }
Verdict fail(std::string text) { return {false, std::move(text)}; }
Verdict skip(std::string text) { return {false, std::move(text), true}; }

// The comma-decimal locale, or a verdict that the check cannot run here.
bool have_comma_locale() {
    const bool ok = std::setlocale(LC_ALL, sandbox::comma_locale) != nullptr;
    std::setlocale(LC_ALL, "C");
    return ok;
}
Verdict no_comma_locale() {
    return skip(std::string("locale ") + sandbox::comma_locale +
                " is not installed on this machine (scripts/setup generates it)");
}

std::unique_ptr<Module> open(const Context &c) {
    std::string error;
    auto m = Module::open(c.path, &error);
    if (!m)
        throw std::runtime_error("cannot load: " + error);
    return m;
}

// Any call the host did not expect, as a failure text, or "".
std::string unexpected(const Host &host) {
    const auto calls = host.unexpected();
    return calls.empty() ? "" : "unexpected call: " + calls.front();
}

const ServerRecord &need(const Module &m, const char *class_name) {
    const ServerRecord *s = m.server(class_name);
    if (!s)
        throw std::runtime_error(std::string("no ") + class_name + " server");
    return *s;
}

ShaderInstance &params(Instance i) { return *static_cast<ShaderInstance *>(i); }

using sandbox::bits;

using sandbox::trace::number;

// A host with the shader handler activated on it.  `ops` compares the
// floating-point state around every call; `real` is the module's own table.
struct Shader {
    explicit Shader(const Context &c) : module(open(c)) {
        if (guard::activate(host, need(*module, CLASS_SHADER_HANDLER), 1, &real) != ACTIVATE_OK)
            throw std::runtime_error("the shader handler does not activate");
        ops = guard::wrap(real);
    }
    std::unique_ptr<Module> module;
    Host host;
    ShaderOperations real{};
    ShaderOperations ops{};
};

Verdict load(const Context &c) {
    auto m = open(c);
    return pass("loads through the system's loader and has _mod_descrip");
}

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
    char text[160];
    if (r.magic != MODULE_MAGIC || r.record_version != MODULE_RECORD_VERSION ||
        r.machine != MODULE_MACHINE) {
        std::snprintf(text, sizeof text, "constants 0x%08x %u 0x%x, not 0x04121994 2 0x300",
                      r.magic, r.record_version, r.machine);
        return fail(text);
    }
    if (!r.startup || !r.shutdown || !r.servers)
        return fail("startup, shutdown or the server table is null");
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
    if (!m->table_terminated())
        return fail("no terminating entry within " + std::to_string(Module::table_bound) +
                    " entries");
    std::vector<std::string> found;
    for (const ServerRecord *s : m->servers()) {
        if (!s->server_name || std::strcmp(s->server_name, "Corvalume") != 0)
            return fail(std::string(s->class_name) + " is named " +
                        (s->server_name ? "\"" + std::string(s->server_name) + "\"" : "null") +
                        ", expected \"Corvalume\"");
        if (!s->activate)
            return fail(std::string(s->class_name) + " has no activation function");
        found.emplace_back(s->class_name);
    }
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
    if (m->servers().empty())
        return fail("the server table is empty: no server to hold to the version rule");
    for (const ServerRecord *s : m->servers()) {
        for (int v : {0, 2, 1 << 30}) {
            Host host;
            unsigned char local[256];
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

// Messages as text: [first / second, ...].
std::string shown(const std::vector<sandbox::Message> &messages) {
    std::string out;
    for (const sandbox::Message &m : messages)
        out += (out.empty() ? "" : ", ") + ("\"" + m.first + "\" / \"" + m.second + "\"");
    return "[" + out + "]";
}

Verdict services(const Context &c) {
    auto m = open(c);
    struct Case {
        const char *server;
        const char *withdrawn;
        int result;
        std::vector<sandbox::Message> messages;
    };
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
            instance = ops.create();
        }
        Host host;
        host.withdraw(k.withdrawn);
        host.panel.accept = false;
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

Verdict lifecycle(const Context &c) {
    Shader s(c);
    for (int round = 0; round < 20000; ++round) {
        Instance i = s.ops.create();
        if (!i)
            return fail("create returned null");
        if (params(i).roughness != 0.3 || params(i).sheen != 0.58)
            return fail("a fresh instance holds roughness " + number(params(i).roughness) +
                        " and sheen " + number(params(i).sheen) + ", expected 0.3 and 0.58");
        s.ops.destroy(i);
    }
    sandbox::heap::fail_next(1);
    Instance none = s.ops.create();
    sandbox::heap::fail_next(0);
    if (none)
        return fail("create does not return null when memory runs out");
    if (const int flags = s.ops.flags(); flags != 8)
        return fail("flags returns " + std::to_string(flags) + ", expected 8");
    return pass("20000 instances created and destroyed; null when memory runs out");
}

Verdict copy(const Context &c) {
    Shader s(c);
    Instance a = s.ops.create();
    Instance b = s.ops.create();
    params(a).roughness = 0.25;
    params(a).sheen = 1;
    s.ops.describe(a);
    if (s.ops.copy(a, b) != nullptr)
        return fail("copy returned an error text");
    params(a).roughness = 0.9;
    std::strcpy(params(a).description, "changed");
    const ShaderInstance got = params(b);
    s.ops.destroy(a);
    s.ops.destroy(b);
    const char *expected = "Corvalume:roughness:0.25 sheen: 1";
    if (got.roughness != 0.25 || got.sheen != 1 ||
        std::strncmp(got.description, expected, sizeof got.description) != 0) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the copy follows its source or misses a field: roughness %.17g, sheen "
                      "%.17g, description '%.*s'; expected 0.25, 1, '%s'",
                      got.roughness, got.sheen, static_cast<int>(sizeof got.description),
                      got.description, expected);
        return fail(text);
    }
    return pass("the copy is complete and independent of its source");
}

Verdict describe(const Context &c) {
    Shader s(c);
    Instance i = s.ops.create();
    if (!have_comma_locale())
        return no_comma_locale();
    for (const char *locale : {"C", sandbox::comma_locale}) {
        std::setlocale(LC_ALL, locale);
        const std::string text = s.ops.describe(i);
        if (text != "Corvalume:roughness:0.3 sheen: 0.58")
            return fail(std::string("describes itself as '") + text + "' in " + locale);
    }
    std::setlocale(LC_ALL, "C");
    s.ops.destroy(i);
    return pass(std::string("Corvalume:roughness:0.3 sheen: 0.58, in C and ") +
                sandbox::comma_locale);
}

// The bytes as text: "33 33 ... 3f".
std::string hex_bytes(const sandbox::Bytes &b) {
    std::string out;
    for (const std::uint8_t byte : b) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02x", out.empty() ? "" : " ", byte);
        out += two;
    }
    return out;
}

// What the host's files fix: a fresh instance's transfers in each form, and
// a load that reads roughness first.
std::string host_format(Shader &s, int mode) {
    Instance fresh = s.ops.create();
    sandbox::Store store;
    const SaveState save = store.saving(mode);
    s.ops.save(fresh, &save);
    std::string problem;
    if (mode == STATE_BINARY) {
        const sandbox::Bytes roughness = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xd3, 0x3f};
        const sandbox::Bytes sheen = {0x8f, 0xc2, 0xf5, 0x28, 0x5c, 0x8f, 0xe2, 0x3f};
        if (store.writes != std::vector<sandbox::Bytes>{roughness, sheen}) {
            std::string got;
            for (const sandbox::Bytes &w : store.writes)
                got += (got.empty() ? "" : " | ") + hex_bytes(w);
            problem = "a fresh instance saves [" + got + "], expected [" + hex_bytes(roughness) +
                      " | " + hex_bytes(sheen) + "]";
        }
    } else {
        // Two items, each one NUL-terminated text within 50 bytes that
        // reads back as its parameter, roughness first.
        const double expected[] = {0.3, 0.58};
        if (store.writes.size() != 2)
            problem = std::to_string(store.writes.size()) + " text items, expected 2";
        for (std::size_t i = 0; problem.empty() && i < 2; ++i) {
            const sandbox::Bytes &w = store.writes[i];
            const std::string text(w.begin(), w.end());
            if (w.empty() || w.size() > 50 || w.back() != 0 || text.find('\0') != w.size() - 1)
                problem = "text item " + std::to_string(i + 1) +
                          " is not one NUL-terminated text within 50 bytes";
            else if (std::strtod(text.c_str(), nullptr) != expected[i])
                problem = "text item " + std::to_string(i + 1) + " is '" + text.c_str() +
                          "', expected " + (i ? "0.58 (sheen)" : "0.3 (roughness)");
        }
    }
    if (problem.empty()) {
        // The host's own file: roughness 0.25 then sheen 0.75.
        sandbox::Store file;
        if (mode == STATE_BINARY) {
            const double values[] = {0.25, 0.75};
            for (const double v : values) {
                sandbox::Bytes b(8);
                std::memcpy(b.data(), &v, 8);
                file.items.push_back(b);
            }
        } else {
            file.items = {sandbox::Store::text("0.25"), sandbox::Store::text("0.75")};
        }
        const LoadState load = file.loading(mode);
        s.ops.load(fresh, &load);
        if (params(fresh).roughness != 0.25 || params(fresh).sheen != 0.75)
            problem = "a file of roughness 0.25 then sheen 0.75 loads as roughness " +
                      number(params(fresh).roughness) + ", sheen " + number(params(fresh).sheen);
    }
    s.ops.destroy(fresh);
    return problem;
}

// The host's format, then save, load into another instance, save again:
// the same bytes and values, across the locales.
Verdict state(const Context &c, int mode) {
    Shader s(c);
    std::setlocale(LC_ALL, "C");
    if (const std::string problem = host_format(s, mode); !problem.empty())
        return fail(problem);
    Instance a = s.ops.create();
    Instance b = s.ops.create();
    const double values[][2] = {{0.3, 0.58},
                                {-2, 150},
                                {0.1 + 0.2, 1e-310},
                                {std::numeric_limits<double>::infinity(), -0.0},
                                {std::numeric_limits<double>::quiet_NaN(), 1.0 / 3}};
    if (!have_comma_locale())
        return no_comma_locale();
    for (const char *writer : {"C", sandbox::comma_locale}) {
        for (const char *reader : {"C", sandbox::comma_locale}) {
            for (const auto &v : values) {
                params(a).roughness = v[0];
                params(a).sheen = v[1];
                sandbox::Store first;
                std::setlocale(LC_ALL, writer);
                const SaveState save = first.saving(mode);
                s.ops.save(a, &save);
                first.rewind();
                std::setlocale(LC_ALL, reader);
                const LoadState load = first.loading(mode);
                s.ops.load(b, &load);
                sandbox::Store second;
                const SaveState again = second.saving(mode);
                s.ops.save(b, &again);
                std::setlocale(LC_ALL, "C");
                if (first.writes != second.writes || bits(params(b).roughness) != bits(v[0]) ||
                    bits(params(b).sheen) != bits(v[1]))
                    return fail(
                        "roughness " + number(v[0]) + " and sheen " + number(v[1]) + " saved in " +
                        writer + " load in " + reader + " as " + number(params(b).roughness) +
                        " and " + number(params(b).sheen) +
                        (first.writes != second.writes ? ", and save again differently" : ""));
                if (first.writes.size() != 2 || first.read_limits.size() != 2)
                    return fail(std::to_string(first.writes.size()) + " writes and " +
                                std::to_string(first.read_limits.size()) +
                                " reads, expected two transfers each way");
            }
        }
    }
    s.ops.destroy(a);
    s.ops.destroy(b);
    return pass(
        std::string(mode == STATE_BINARY ? "the host's 16 bytes; " : "the host's two items; ") +
        "save, load, save byte-identical, across C and " + sandbox::comma_locale);
}

Verdict state_binary(const Context &c) { return state(c, STATE_BINARY); }
Verdict state_text(const Context &c) { return state(c, 1); }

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

// A random record for the sweep: ordinary, extreme and invalid values.
double pick(std::mt19937_64 &random) {
    static const double special[] = {0.0,
                                     -0.0,
                                     1e300,
                                     -1e300,
                                     1e-300,
                                     5e-324,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    std::uniform_real_distribution<double> unit(-1, 1);
    if (random() % 8 == 0)
        return special[random() % std::size(special)];
    return unit(random) * (random() % 4 == 0 ? 1000 : 1);
}

void fill(std::mt19937_64 &random, Host &host, sandbox::Sample &sample, Instance instance) {
    ShadingRecord &r = sample.record();
    for (int i = 0; i < 3; ++i) {
        r.ray_vector[i] = pick(random);
        r.normal[i] = pick(random);
    }
    host.lights.resize(static_cast<std::size_t>(random() % 6));
    for (sandbox::Light &l : host.lights) {
        for (double &d : l.direction)
            d = pick(random);
        for (double &d : l.second)
            d = pick(random);
        l.result = random() % 5 ? 1 : 0;
    }
    params(instance).roughness = random() % 3 ? 0.5 + 0.5 * std::fabs(pick(random)) : pick(random);
    params(instance).sheen = pick(random);
    std::uniform_real_distribution<double> unit(-1, 1);
    r.output_channel = random() % 10 ? unit(random) : pick(random);
    sample.reset_counts();
}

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

Verdict evaluate(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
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
        const bool untouched = sample.evaluate_checked(s.ops, instance);
        const long allocated = sandbox::heap::allocations() - allocations;
        const bool quiet = watch::locks() == locks && watch::sleeps() == sleeps;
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
        if (std::isfinite(expected)) {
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
                    "finite, in place, no allocation, lock or sleep");
    return pass("known samples exact; " + std::to_string(samples) + " random samples (seed " +
                std::to_string(c.seed) + "): " + std::to_string(compared) +
                " everyday ones as the formula gives; all finite, in place, no allocation, "
                "lock or sleep");
}

// The host may shade different records on several threads at once: each
// thread shades samples of its own, all start together behind a barrier,
// round after round, and every result must be what one thread alone gets
// for the same sample.  Storage shared between calls shows up as results
// that belong to another thread's samples.
Verdict threads(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
    std::mt19937_64 random(c.seed);
    std::uniform_real_distribution<double> symmetric(-1, 1);
    s.host.lights.resize(3);
    for (sandbox::Light &l : s.host.lights)
        for (double &d : l.direction)
            d = symmetric(random);
    constexpr int thread_count = 4;
    constexpr int rounds = 50;
    constexpr int per_round = 200;
    // Each thread's rays lean another way, so that mixed-up results differ.
    std::vector<std::vector<double>> rays(thread_count);
    for (int t = 0; t < thread_count; ++t)
        for (int i = 0; i < rounds * per_round; ++i)
            for (int axis = 0; axis < 3; ++axis)
                rays[t].push_back(axis == t % 3 ? 2 + symmetric(random) : symmetric(random));

    auto shade = [&](int t, int round, std::vector<std::uint64_t> &out, sandbox::Sample &sample) {
        for (int i = round * per_round; i < (round + 1) * per_round; ++i) {
            std::memcpy(sample.record().ray_vector, &rays[t][3 * i], 3 * sizeof(double));
            sample.record().output_channel = 0;
            sample.evaluate(s.ops, instance);
            out.push_back(bits(sample.record().output_channel));
        }
    };
    std::vector<std::vector<std::uint64_t>> alone(thread_count);
    {
        sandbox::Sample sample;
        for (int t = 0; t < thread_count; ++t)
            for (int round = 0; round < rounds; ++round)
                shade(t, round, alone[t], sample);
    }

    std::vector<std::vector<std::uint64_t>> together(thread_count);
    sandbox::in_rounds(thread_count, rounds, [&](int t, int round, sandbox::Sample &sample) {
        shade(t, round, together[t], sample);
    });
    for (int t = 0; t < thread_count; ++t)
        for (std::size_t i = 0; i < alone[t].size(); ++i)
            if (together[t][i] != alone[t][i]) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "thread %d, sample %zu (seed %llu): %.17g, where one thread alone "
                              "gets %.17g",
                              t, i, static_cast<unsigned long long>(c.seed),
                              std::bit_cast<double>(together[t][i]),
                              std::bit_cast<double>(alone[t][i]));
                return fail(text);
            }
    s.ops.destroy(instance);
    return pass(std::to_string(thread_count) + " threads, " + std::to_string(rounds) +
                " rounds behind a barrier, each its own samples: the single thread's results");
}

#if defined(__i386__)
// The 32-bit host may call with its stack aligned to 4 bytes only: every
// operation and both activations, the panel's included, 4, 8 and 12 bytes
// off.  The calls go to the module's own table (the comparing wrappers
// assume the aligned stack of this program's own code).
Verdict stack(const Context &c) {
    Shader s(c);
    const ServerRecord &handler = need(*s.module, CLASS_SHADER_HANDLER);
    const ServerRecord &interface = need(*s.module, CLASS_SHADER_INTERFACE);
    auto fn = [](auto f) { return reinterpret_cast<void *>(f); };
    auto word = [](std::uintptr_t v) { return reinterpret_cast<void *>(v); };
    s.host.lights.resize(3);
    for (unsigned skew : {4u, 8u, 12u}) {
        const std::string off = " with the stack " + std::to_string(skew) + " bytes off";
        ShaderOperations table{};
        if (sandbox::call_skewed4(fn(handler.activate), word(1),
                                  reinterpret_cast<void *>(s.host.lookup()), &table, nullptr,
                                  skew) != nullptr)
            return fail("the handler's activation fails" + off);
        Instance a = sandbox::call_skewed(fn(s.real.create), nullptr, nullptr, skew);
        Instance b = sandbox::call_skewed(fn(s.real.create), nullptr, nullptr, skew);
        if (!a || !b)
            return fail("create returns null" + off);
        sandbox::call_skewed(fn(s.real.copy), a, b, skew);
        for (int mode : {STATE_BINARY, 1}) {
            sandbox::Store store;
            SaveState save = store.saving(mode);
            sandbox::call_skewed(fn(s.real.save), a, &save, skew);
            store.rewind();
            LoadState load = store.loading(mode);
            sandbox::call_skewed(fn(s.real.load), b, &load, skew);
        }
        sandbox::call_skewed(fn(s.real.describe), b, nullptr, skew);
        sandbox::call_skewed(fn(s.real.flags), nullptr, nullptr, skew);
        sandbox::call_skewed(fn(s.real.position6), nullptr, nullptr, skew);
        sandbox::call_skewed(fn(s.real.position7), nullptr, nullptr, skew);
        sandbox::call_skewed(fn(s.real.position8), nullptr, nullptr, skew);
        sandbox::Sample sample;
        sample.record().ray_vector[0] = 0.5;
        {
            sandbox::Sample::Active active(sample);
            sandbox::call_skewed(fn(s.real.evaluate), a, &sample.record(), skew);
        }
        s.host.panel.accept = true;
        s.host.panel.typed = {{"Roughness", 45}, {"Sheen", 57}};
        if (sandbox::call_skewed4(fn(interface.activate), word(1),
                                  reinterpret_cast<void *>(s.host.lookup()), b, nullptr,
                                  skew) != nullptr)
            return fail("the interface's activation fails" + off);
        sandbox::call_skewed(fn(s.real.destroy), a, nullptr, skew);
        sandbox::call_skewed(fn(s.real.destroy), b, nullptr, skew);
    }
    return pass("every operation, both activations and the panel with the stack 4, 8 and 12 "
                "bytes off");
}
#endif

// Floating-point control states hosts leave set: rounding upward;
// downward with flush-to-zero and denormals-are-zero; invalid, zero-divide
// and overflow unmasked, as some compilers' runtimes start; the x87 unit at
// single precision rounding upward, as some graphics runtimes leave it.
struct HostState {
    const char *name;
    unsigned mxcsr;
    unsigned short x87;
};
constexpr HostState ordinary_state = {"default", 0x1f80, 0x037f};
constexpr HostState hostile_states[] = {
    {"rounding upward", 0x5f80, 0x0b7f},
    {"rounding downward, flush-to-zero, denormals-are-zero", 0xbfc0, 0x077f},
    {"invalid, zero-divide and overflow unmasked", 0x1900, 0x1332},
    {"x87 at single precision rounding upward", 0x1f80, 0x087f},
};

std::string bit_text(const double &v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", v,
                  static_cast<unsigned long long>(bits(v)));
    return text;
}

void enter(const HostState &s) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(s.x87));
    _mm_setcsr(s.mxcsr);
}

// This project's promise: the same description, stored text, loaded
// values and shaded bits in whatever state the host left set.
Verdict hostile_state(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
    auto run = [&](const HostState &state) {
        std::vector<std::string> out;
        auto in_state = [&](auto f) {
            enter(state);
            f();
            enter(ordinary_state);
        };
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
        for (const char *item : {"0.3", "0.58", "0.1", "1e-310", "2.2250738585072011e-308"}) {
            sandbox::Store store;
            store.items = {sandbox::Store::text(item), sandbox::Store::text(item)};
            const LoadState loading = store.loading(1);
            in_state([&] { s.ops.load(instance, &loading); });
            out.push_back(bit_text(params(instance).roughness));
        }
        std::mt19937_64 random(c.seed);
        sandbox::Sample sample;
        for (int i = 0; i < 500; ++i) {
            fill(random, s.host, sample, instance);
            in_state([&] { sample.evaluate(s.ops, instance); });
            out.push_back(bit_text(sample.record().output_channel));
        }
        return out;
    };
    const std::vector<std::string> expected = run(ordinary_state);
    for (const HostState &state : hostile_states) {
        const std::vector<std::string> got = run(state);
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (got[i] != expected[i])
                return fail(std::string(state.name) + ": result " + std::to_string(i) + " is '" +
                            got[i] + "', expected '" + expected[i] + "'");
    }
    s.ops.destroy(instance);
    return pass("description, stored text, loaded values and 500 samples' bits the same in 4 "
                "hostile floating-point states");
}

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
        Instance i = ops.create();
        host.panel.accept = k.accept;
        host.panel.fail_create = k.fail_create;
        host.panel.fail_control = k.fail_control;
        // 57 becomes 0.5700000000000001 only by multiplying with 0.01.
        host.panel.typed = {{"Roughness", 45}, {"Sheen", 57}};
        const int result = guard::activate(host, need(*m, CLASS_SHADER_INTERFACE), 1, i);
        const sandbox::PanelLog &log = host.panel_log();
        if (result != k.result)
            return fail(std::string(k.name) + ": result " + std::to_string(result));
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
        if (log.created != log.destroyed)
            return fail(std::string(k.name) + ": the panel was not destroyed");
        if (!unexpected(host).empty())
            return fail(std::string(k.name) + ": " + unexpected(host));
        ops.destroy(i);
    }
    return pass("shows 30 and 57.99999999999999; accepting 45 and 57 sets 0.45 and "
                "0.5700000000000001; cancel and each failure behave");
}

} // namespace

const std::vector<Check> &all() {
    static const std::vector<Check> list = {
        {"load", load},
        {"exports", exports},
        {"imports", imports, true},
        {"record", record},
        {"servers", servers},
        {"version", version},
        {"services", services},
        {"lifecycle", lifecycle},
        {"copy", copy},
        {"describe", describe},
        {"state-binary", state_binary},
        {"state-text", state_text},
        {"evaluate", evaluate},
        {"threads", threads},
#if defined(__i386__)
        {"stack", stack},
#endif
        {"panel", panel},
        {"hostile-state", hostile_state, true},
    };
    return list;
}

} // namespace checks
