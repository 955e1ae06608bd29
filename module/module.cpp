// The exported module record and the server table.
#include "host/module.h"
#include "host/panel.h"
#include "host/shader.h"
#include "panel/panel.h"
#include "shader/shader.h"

#if defined(_WIN32)
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Non-null to tell the host the module started; never dereferenced.
void *startup() noexcept { return reinterpret_cast<void *>(4); }

void shutdown() noexcept {}

constexpr ServerRecord servers[] = {
    {CLASS_SHADER_HANDLER, "Corvalume", corvalume::activate_handler},
    {CLASS_SHADER_INTERFACE, "Corvalume", corvalume::activate_interface},
    {nullptr, nullptr, nullptr},
};

} // namespace

extern "C" MODULE_EXPORT const ModuleRecord _mod_descrip = {
    MODULE_MAGIC, MODULE_RECORD_VERSION, MODULE_MACHINE, startup, shutdown, servers,
};
