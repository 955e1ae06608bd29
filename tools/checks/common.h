// Pieces the checks of corvalume-sandbox check share: verdicts, the module
// loaded and its shader handler activated on a host, and the names of the
// checks, one file per area beside this one.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/shader.h"
#include "sandbox/bits.h"
#include "sandbox/host.h"
#include "sandbox/module.h"
#include "sandbox/sample.h"
#include "sandbox/trace.h"
#include "shader/instance.h"
#include "tools/checks.h"
#include "tools/guard.h"

namespace checks {

using sandbox::bits;
using sandbox::Host;
using sandbox::Module;
using sandbox::trace::number;

inline Verdict pass(std::string text) { return {true, std::move(text)}; }
inline Verdict fail(std::string text) { return {false, std::move(text)}; }
inline Verdict skip(std::string text) { return {false, std::move(text), true}; }

// The comma-decimal locale, or a verdict that the check cannot run here.
bool have_comma_locale();
Verdict no_comma_locale();

// The module, loaded; throws when it does not load.
std::unique_ptr<Module> open(const Context &c);

// Any call the host did not expect, as a failure text, or "".
std::string unexpected(const Host &host);

// The module's first server of this class; throws when there is none.
const ServerRecord &need(const Module &m, const char *class_name);

// Messages as text: [first / second, ...].
std::string shown(const std::vector<sandbox::Message> &messages);

inline ShaderInstance &params(Instance i) { return *static_cast<ShaderInstance *>(i); }

// A host with the shader handler activated on it.  `ops` compares the
// floating-point state around every call; `real` is the module's own table.
struct Shader {
    explicit Shader(const Context &c);
    std::unique_ptr<Module> module;
    Host host;
    ShaderOperations real{};
    ShaderOperations ops{};
};

// A random record for the sweeps: ordinary, extreme and invalid values in
// the ray, the normal, the lights and the parameters.
void fill(std::mt19937_64 &random, Host &host, sandbox::Sample &sample, Instance instance);

// The checks, by area.
Verdict load(const Context &c); // frame.cpp
Verdict exports(const Context &c);
Verdict imports(const Context &c);
Verdict record(const Context &c);
Verdict servers(const Context &c);
Verdict version(const Context &c);
Verdict services(const Context &c);
Verdict lifecycle(const Context &c); // operations.cpp
Verdict copy(const Context &c);
Verdict describe(const Context &c);
Verdict state_binary(const Context &c); // stored.cpp
Verdict state_text(const Context &c);
Verdict evaluate(const Context &c); // evaluation.cpp
Verdict threads(const Context &c);  // threads.cpp
Verdict stack(const Context &c);
Verdict hostile_state(const Context &c); // hostile.cpp
Verdict panel(const Context &c);         // panel.cpp

} // namespace checks
