// corvalume-sandbox info: what the host finds in a module file.
#include <cstdio>
#include <string>

#include "host/shader.h"
#include "sandbox/host.h"
#include "tools/cli.h"
#include "tools/report.h"

namespace cli {

int info(const Args &args) {
    // "--help" alone prints the usage to stdout and succeeds; any other argument count prints it
    // to stderr, e.g. `info a b` gives exit_usage.
    if (args.size() != 1 || args[0] == "--help") {
        std::fputs("usage: corvalume-sandbox info MODULE\n\n"
                   "Prints the module record, the server table, each server's activation\n"
                   "result on a host that offers every service, and the description of a\n"
                   "fresh shader instance.\n",
                   args.size() == 1 ? stdout : stderr);
        return args.size() == 1 ? exit_ok : exit_usage;
    }
    auto module = load(args[0]);
    if (!module)
        return exit_no_module;

    const ModuleRecord &r = module->record();
    std::printf("module      %s\n", args[0].c_str());
    std::printf("magic       0x%08x\nversion     %u\nmachine     0x%x\n", r.magic, r.record_version,
                r.machine);
    // This calls the module's startup to print the pointer it returns; shutdown is paired with it
    // on both return paths below.
    std::printf("startup     %p\n", r.startup ? r.startup() : nullptr);
    const auto servers = module->servers();
    std::printf("servers     %zu%s\n", servers.size(),
                module->table_terminated() ? "" : " (table not terminated)");

    sandbox::Host host;
    ShaderOperations ops{};
    int activated = -1; // the handler's result; -1 when there is no handler
    for (const ServerRecord *s : servers) {
        const bool handler = std::string(s->class_name) == CLASS_SHADER_HANDLER;
        // Only the first ShaderHandler server is activated (version 1, filling `ops`); a later one
        // prints that same result.
        if (handler && activated == -1)
            activated = host.activate(*s, 1, &ops);
        std::printf("  %-16s %-12s", escaped(s->class_name).c_str(),
                    s->server_name ? escaped(s->server_name).c_str() : "(none)");
        if (handler)
            std::printf(" activation %d", activated);
        std::printf("\n");
    }
    // Startup already ran above, so the module is shut down on this failure path too.
    if (activated != ACTIVATE_OK) {
        if (r.shutdown)
            r.shutdown();
        std::fprintf(stderr, "corvalume-sandbox: info: the shader did not activate (%s)\n",
                     activated == -1 ? "no ShaderHandler server"
                                     : ("result " + std::to_string(activated)).c_str());
        return exit_failed;
    }
    // An instance is created only when it can also be described and destroyed, so none is left
    // behind; flags prints -1 when the module has none.
    if (ops.create && ops.describe && ops.destroy) {
        Instance i = ops.create();
        if (i) {
            std::printf("instance    %s\n", escaped(ops.describe(i)).c_str());
            std::printf("flags       %d\n", ops.flags ? ops.flags() : -1);
            ops.destroy(i);
        }
    }
    if (r.shutdown)
        r.shutdown();
    return exit_ok;
}

} // namespace cli
