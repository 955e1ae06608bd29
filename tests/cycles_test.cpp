// A host may load and unload the module many times in one session: each
// cycle must give back everything the module took (thread-local slots,
// handles, mappings, memory).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "command.h"
#include "fixture.h"
#include "sandbox/store.h"

#if defined(_WIN32)
#include <windows.h>

#include <psapi.h> // after windows.h, which it needs
#else
#include <malloc.h>
#include <unistd.h>
#endif

namespace corvalume_test {
namespace {

struct Resources {
    long slot;    // the next free thread-local slot (Windows)
    long handles; // open handles, or descriptors
    long maps;    // mappings (Linux)
    long memory;  // bytes: private commit (Windows) or heap in use (Linux)
};

Resources now() {
    Resources r{};
#if defined(_WIN32)
    const DWORD slot = TlsAlloc();
    TlsFree(slot);
    r.slot = static_cast<long>(slot);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    r.handles = static_cast<long>(handles);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    GetProcessMemoryInfo(GetCurrentProcess(),
                         reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters);
    r.memory = static_cast<long>(counters.PrivateUsage);
#else
    namespace fs = std::filesystem;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd"))
        ++r.handles;
    FILE *maps = std::fopen("/proc/self/maps", "r");
    for (int c; maps && (c = std::fgetc(maps)) != EOF;)
        r.maps += c == '\n';
    if (maps)
        std::fclose(maps);
    r.memory = static_cast<long>(mallinfo2().uordblks);
#endif
    return r;
}

// Loads the copy, uses both servers' everyday paths, and unloads it.
void cycle(const std::string &path) {
    std::string error;
    std::unique_ptr<sandbox::Module> m = sandbox::Module::open(path, &error);
    ASSERT_TRUE(m) << error;
    m->record().startup();
    sandbox::Host host;
    ShaderOperations ops{};
    ASSERT_EQ(host.activate(*m->server(CLASS_SHADER_HANDLER), 1, &ops), ACTIVATE_OK);
    Instance i = ops.create();
    ops.describe(i);
    sandbox::Store store;
    const SaveState state = store.saving(1);
    ops.save(i, &state);
    host.panel.accept = false;
    host.activate(*m->server(CLASS_SHADER_INTERFACE), 1, i);
    ops.destroy(i);
    m->record().shutdown();
}

TEST(ModuleFile, LoadUnloadCyclesLeaveNothingBehind) {
    namespace fs = std::filesystem;
    // A copy of its own, so that unloading it really unmaps it: the tests'
    // own copy stays loaded throughout.
    const fs::path copy =
        fs::path(testing::TempDir()) / ("corvalume-cycles-" + std::to_string(getpid()) + ".p");
    fs::copy_file(utf8_path(CORVALUME_MODULE), copy, fs::copy_options::overwrite_existing);
    for (int i = 0; i < 3; ++i) // the loader's own first-time allocations
        cycle(copy.string());
    const Resources before = now();
    for (int i = 0; i < 100; ++i)
        cycle(copy.string());
    const Resources after = now();
    fs::remove(copy);
    EXPECT_EQ(after.slot, before.slot);
    EXPECT_EQ(after.handles, before.handles);
    // The allocator maps and unmaps regions of its own as it goes (the
    // sanitizers' more so); a module that kept one mapping a cycle would
    // show 100.
    EXPECT_LT(std::abs(after.maps - before.maps), 10);
    // The sandbox host's own bookkeeping comes and goes with each cycle;
    // a module that kept even 200 bytes a cycle would show 20,000.
    EXPECT_LT(after.memory - before.memory, 16384);
}

} // namespace
} // namespace corvalume_test
