// Calls into the module with the floating-point control state compared
// before and after each: whatever the call, the module must hand the host
// back the rounding mode, flushing and exception masks it found (MXCSR,
// and the x87 control word, which 32-bit code may use), and the x87 stack
// as empty as it was.
#pragma once

#include <functional>
#include <string>

#include "host/shader.h"
#include "sandbox/host.h"

namespace checks::guard {

// A table whose operations call `real`'s, each compared around the call.
ShaderOperations wrap(const ShaderOperations &real);

// host.activate(server, version, local), compared around the call.
int activate(sandbox::Host &host, const ServerRecord &server, int version, void *local);

// A step of the module's life (loading, startup, shutdown, unloading),
// compared around like a call.
void step(const char *name, const std::function<void()> &f);

// The first call that changed the state, as a failure text; "" if none.
std::string leak();

// Tells the parent, on the report channel, that `call` is under way, the
// first time each call is (so that a check that times out names the call
// it hung in); every wrapped call but evaluate does so itself, for the
// checks watch evaluate for input and output.  Where the parent said that
// `call` hung in an earlier check (hung_in), ends this check at once as
// skipped instead.
void announce(const char *call);
void hung_in(const std::string &call, const std::string &check);

} // namespace checks::guard
