// The checks' shared pieces.
#include "tools/checks/common.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "sandbox/locales.h"

namespace checks {

// The comma-decimal locale, or a verdict that the check cannot run here.
bool have_comma_locale() {
    const bool ok = std::setlocale(LC_ALL, sandbox::comma_locale) != nullptr;
    // The probe leaves the process in the C locale whether or not the comma locale could be set,
    // so later checks start from the same state.
    std::setlocale(LC_ALL, "C");
    return ok;
}
// A skip verdict has passed false but skipped true, so the missing locale is reported as a gap in
// this machine rather than a module failure.
Verdict no_comma_locale() {
    return skip(std::string("locale ") + sandbox::comma_locale +
                " is not installed on this machine (scripts/setup generates it)");
}

// A null module becomes an exception carrying the loader's error text, so callers such as need and
// Shader can assume a loaded module.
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
    // Only the first unexpected call is reported, even when several were recorded.
    return calls.empty() ? "" : "unexpected call: " + calls.front();
}

const ServerRecord &need(const Module &m, const char *class_name) {
    const ServerRecord *s = m.server(class_name);
    if (!s)
        throw std::runtime_error(std::string("no ") + class_name + " server");
    return *s;
}

// Messages as text: [first / second, ...].
std::string shown(const std::vector<sandbox::Message> &messages) {
    std::string out;
    for (const sandbox::Message &m : messages)
        out += (out.empty() ? "" : ", ") + ("\"" + m.first + "\" / \"" + m.second + "\"");
    return "[" + out + "]";
}

Shader::Shader(const Context &c) : module(open(c)) {
    if (guard::activate(host, need(*module, CLASS_SHADER_HANDLER), 1, &real) != ACTIVATE_OK)
        throw std::runtime_error("the shader handler does not activate");
    // The wrapper is built only after activation has filled real, since it calls through that
    // table.
    ops = guard::wrap(real);
}

namespace {

// A value for the sweep: ordinary, extreme or invalid.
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
    // One value in eight comes from the table; the rest are uniform in [-1, 1), scaled by 1000 one
    // time in four.
    if (random() % 8 == 0)
        return special[random() % std::size(special)];
    return unit(random) * (random() % 4 == 0 ? 1000 : 1);
}

} // namespace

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
    // Two times in three roughness is at least 0.5, unless pick gave NaN; otherwise it is any
    // picked value, negative or invalid included.
    params(instance).roughness = random() % 3 ? 0.5 + 0.5 * std::fabs(pick(random)) : pick(random);
    params(instance).sheen = pick(random);
    std::uniform_real_distribution<double> unit(-1, 1);
    r.output_channel = random() % 10 ? unit(random) : pick(random);
    // The counts are reset only after setup, so they cover just the evaluation that follows.
    sample.reset_counts();
}

} // namespace checks
