// The exported module record, the server table, and the check every
// activation makes first.
//
// Every other file of the module is built for a processor with SSE2 and
// may use its instructions anywhere.  This one is built without them on
// the 32-bit platforms (it does no arithmetic), and nothing of the module
// runs as it loads: so on a processor without SSE2 the host can load the
// module, start it and activate its servers, and is told, rather than
// stopped by an illegal instruction.
#include "host/module.h"
#include "host/panel.h"
#include "host/services.h"
#include "host/shader.h"
#include "panel/panel.h"
#include "shader/shader.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

#if defined(_WIN32)
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

bool has_sse2() {
#if defined(__i386__)
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
#else
    return true; // every x86-64 processor has it
#endif
}

// After the version rule: a processor without SSE2 gets a message, and
// the server stays inactive.
int refuse(GlobalLookup global_lookup) {
    const auto *messages = static_cast<const MessageService *>(global_lookup(SERVICE_MESSAGES, 0));
    if (messages)
        messages->error("Corvalume needs a processor with SSE2",
                        "This processor has none; the shader is not available");
    return ACTIVATE_NO_SERVICE;
}

// Every server's activation: the version rule, then the processor, then
// the server's own steps.
template <ActivateFunc Activate>
int activate(int version, GlobalLookup global_lookup, void *local, void *data) noexcept {
    if (version != ACTIVATE_VERSION)
        return ACTIVATE_BAD_VERSION;
    if (!has_sse2())
        return refuse(global_lookup);
    return Activate(version, global_lookup, local, data);
}

// Non-null to tell the host the module started; never dereferenced.
void *startup() noexcept { return reinterpret_cast<void *>(4); }

void shutdown() noexcept {}

constexpr ServerRecord servers[] = {
    {CLASS_SHADER_HANDLER, "Corvalume", activate<corvalume::activate_handler>},
    {CLASS_SHADER_INTERFACE, "Corvalume", activate<corvalume::activate_interface>},
    {nullptr, nullptr, nullptr},
};

} // namespace

extern "C" MODULE_EXPORT const ModuleRecord _mod_descrip = {
    MODULE_MAGIC, MODULE_RECORD_VERSION, MODULE_MACHINE, startup, shutdown, servers,
};
