// corvalume-sandbox check on the module file and on broken module files,
// each of which the right check must catch.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "command.h"
#include "sandbox/binary.h"

namespace corvalume_test {
namespace {

Outcome sandbox_check(const std::string &arguments) { return sandbox_tool("check " + arguments); }

TEST(Check, PassesTheModule) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // This build's module carries the sanitizer runtimes among its needs.
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "' --skip exports");
#else
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "'");
#endif
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

// A file given by its bare name is the one in the current folder, as the
// user means it, not one the loader would look for on its search path.
TEST(Check, TakesABareFileName) {
    namespace fs = std::filesystem;
    // One folder per test process: CTest runs tests side by side.
    const fs::path folder =
        fs::path(testing::TempDir()) / ("corvalume-bare-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(utf8_path(CORVALUME_MODULE), folder / "corvalume.p",
                  fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const Outcome r = sandbox_check("corvalume.p --skip exports --skip threads");
#else
    const Outcome r = sandbox_check("corvalume.p --skip threads");
#endif
    fs::current_path(before);
    fs::remove_all(folder);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("PASS    load"), std::string::npos) << r.out;
}

TEST(Check, JsonAndSeedReproduceOneCheck) {
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "' --only evaluate --seed 99 --json");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"seed\": 99"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"evaluate\", \"passed\": true"), std::string::npos) << r.out;
}

TEST(Check, RejectsBadArguments) {
    const std::string module = "'" CORVALUME_MODULE "' ";
    for (const std::string &args :
         {std::string(""), module + "--only nosuchcheck", module + "--seed abc",
          module + "--seed -1", module + "--seed 18446744073709551616", module + "--timeout 0",
          module + "--timeout 2.5", module + "--only load --skip load", module + "--bogus",
          module + "--sample 20000", module + "--sample x"})
        EXPECT_EQ(sandbox_check(args).status, 2) << args;
    EXPECT_EQ(sandbox_check("/nonexistent/module.p").status, 3);
}

// A failing sample replays alone, and --verbose shows the calls between
// host and module that led to it: here the light the module skipped.
TEST(Check, ReplaysOneSampleWithTheHostCalls) {
    const std::string file = CORVALUME_FIXTURES "/faulty-light_walk.p";
    const Outcome r =
        sandbox_check("'" + file + "' --only evaluate --seed 1 --sample 16 --verbose --json");
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char *evidence :
         {"\"sample\": 16", "\"sample 16: roughness 0.63002782299708637",
          "\"light_function(light 1) -> 0, direction", "\"light_function(light 2) -> 1",
          "\"evaluate returned: channel -0.14144968594077373\""})
        EXPECT_NE(r.out.find(evidence), std::string::npos) << evidence << "\n" << r.out;
    // The log belongs to that sample alone.
    EXPECT_EQ(r.out.find("sample 15"), std::string::npos) << r.out;
    EXPECT_EQ(sandbox_check("'" + file + "' --only evaluate --seed 1 --sample 15").status, 0);
}

#if !defined(_WIN32)
// Without the comma-decimal locale the checks that need it say so, by
// name, rather than blame the module.
TEST(Check, SkipsWhatTheMachineLacks) {
    const Outcome r = sandbox_tool("check '" CORVALUME_MODULE "' --only describe --only state-text",
                                   {"LOCPATH=/nonexistent"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("SKIP    describe      locale de_DE.UTF-8 is not installed"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SKIP    state-text    locale de_DE.UTF-8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("check: 0 passed, 0 failed, 2 skipped"), std::string::npos) << r.out;
    // A skip can be replayed too, with the limit given.
    const Outcome again = sandbox_tool("check '" CORVALUME_MODULE "' --only describe --timeout 7",
                                       {"LOCPATH=/nonexistent"});
    EXPECT_NE(again.out.find(" --only describe --seed 1 --timeout 7\n"), std::string::npos)
        << again.out;
}
#endif

// A module that does not load: the load check fails, the others are
// skipped, and the status says the file could not be loaded.
TEST(Check, SkipsEverythingAfterAFailedLoad) {
    const Outcome r = sandbox_check("'" CORVALUME_FIXTURES "/broken-no_record.p' --json");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"load\", \"passed\": false, \"status\": \"FAIL\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"status\": \"SKIP\", \"text\": \"the module does not load\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\"status\": \"PASS\""), std::string::npos) << r.out;
}

#if defined(_WIN32)
constexpr const char *crash_evidence = "ended by exception 0xc000001d";
[[maybe_unused]] constexpr const char *crash_on_misaligned_stack = "ended by exception 0xc0000005";
#else
constexpr const char *crash_evidence = "killed by signal 4";
[[maybe_unused]] constexpr const char *crash_on_misaligned_stack = "killed by signal 11";
#endif

struct Broken {
    const char *fixture;  // file name in the fixtures folder, without ".p"
    const char *check;    // the check that must catch it
    const char *evidence; // in that check's line
    int status = 1;       // 3: the file cannot be loaded at all
    bool alone = false;   // no other check fails: the real servers with one fault
    bool strict = false;  // caught with --strict only: one of the project's own promises
};

// Its file, where a test's name shows its parameter.
void PrintTo(const Broken &b, std::ostream *out) { *out << b.fixture; }

// One word for a POSIX shell, as the replay line quotes a path that is not
// a plain word (a space, a letter beyond ASCII).
std::string shell_word(const std::string &word) {
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::strchr("/._-+=:,@", c) != nullptr);
    if (plain)
        return word;
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CheckCatches : public testing::TestWithParam<Broken> {};

TEST_P(CheckCatches, TheFault) {
    const Broken &b = GetParam();
    const std::string file = std::string(CORVALUME_FIXTURES "/") + b.fixture + ".p";
    std::string options;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // This build's module files carry the sanitizer runtimes among their needs.
    if (std::string(b.check) != "exports")
        options = " --skip exports";
#endif
    if (b.strict)
        options += " --strict";
    const Outcome r = sandbox_check("'" + file + "'" + options);
    EXPECT_EQ(r.status, b.status) << r.out;
    // The check's own line: a status other than PASS, then its name.
    std::string verdict;
    int not_passed = 0;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        const auto name_at = line.find_first_not_of(' ', line.find(' '));
        not_passed +=
            line.starts_with("FAIL") || line.starts_with("CRASH") || line.starts_with("TIMEOUT");
        if (!line.starts_with("PASS") && name_at != std::string::npos &&
            line.compare(name_at, std::strlen(b.check) + 1, std::string(b.check) + " ") == 0)
            verdict = line;
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    ASSERT_FALSE(verdict.empty()) << r.out;
    EXPECT_NE(verdict.find(b.evidence), std::string::npos) << verdict;
    // The failure comes with the command that replays it alone: this
    // tool's own path (under wine, after "wine"), the file, the check.
    const std::size_t replay = r.out.find("replay: ", r.out.find(verdict));
    ASSERT_NE(replay, std::string::npos) << r.out;
    const std::string line = r.out.substr(replay, r.out.find('\n', replay) - replay);
    EXPECT_NE(line.find(" check " + shell_word(file) + " --only " + b.check + " --seed 1"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("corvalume-sandbox"), std::string::npos) << line;
    if (b.alone) {
        EXPECT_EQ(not_passed, 1) << "another check rejects it too:\n" << r.out;
    }
    // The run goes on past a failing or crashing check.
    EXPECT_NE(r.out.find("  panel "), std::string::npos) << r.out;
}

const Broken fixtures[] = {
    Broken{"broken-no_record", "load", "no exported symbol _mod_descrip", 3},
    Broken{"broken-no_terminator", "servers", "no terminating entry"},
    Broken{"broken-crashing_activation", "services", crash_evidence},
    Broken{"broken-nan_evaluate", "evaluate", "adds nan, expected -0.57999999999999996"},
    Broken{"broken-extra_symbol", "exports", "exports corvalume_debug"},
    Broken{"broken-library_pow", "imports", "imports the maths function pow", 1, false, true},
#if defined(_WIN32)
    Broken{"faulty-load", "load", "(needs libcorvalume_unshipped.dll, which it cannot find)", 3,
           true},
#else
    Broken{"faulty-load", "load", "libcorvalume_unshipped.so: cannot open shared object file", 3,
           true},
#endif
    Broken{"faulty-servers", "servers", "ShaderHandler is named \"CorvaLume\", expected", 1, true},
    Broken{"faulty-services", "services",
           "shows [\"Error\" / \"Unable to get Item Information\"], expected [\"Error\" / "
           "\"Unable to get Item Infomation\"]",
           1, true},
    Broken{"faulty-evaluate", "evaluate",
           "known sample 'head-on, light not contributing': adds -0.57999999999999996, expected 0",
           1, true},
    Broken{"faulty-light_walk", "evaluate",
           "sample 16 (seed 1): channel -0.12994672264476681 became -0.14144968594077373, "
           "expected -0.16358932157219713",
           1, true},
    Broken{"faulty-record", "record", "0x200, not 0x04121994 2 0x300", 1, true},
    Broken{"faulty-version", "version", "ShaderHandler version 2 returns 0", 1, true},
    Broken{"faulty-lifecycle", "lifecycle", "does not return null when memory runs out", 1, true},
    Broken{"faulty-copy", "copy", "misses a field", 1, true},
    Broken{"faulty-describe", "describe", "describes itself as 'Corvalume:roughness:0,3", 1, true},
    Broken{"faulty-export", "exports", "exports corvalume_trace besides _mod_descrip", 1, true},
#if defined(__i386__)
    Broken{"faulty-stack", "stack", crash_on_misaligned_stack, 1, true},
#endif
    Broken{"faulty-binary_order", "state-binary",
           "saves [8f c2 f5 28 5c 8f e2 3f | 33 33 33 33 33 33 d3 3f]", 1, true},
    Broken{"faulty-text_order", "state-text", "text item 1 is '0.58', expected 0.3", 1, true},
    Broken{"faulty-shared_scratch", "threads", "where one thread alone gets", 1, true},
    Broken{"faulty-panel_divides", "panel", "sheen 0.56999999999999995 afterwards", 1, true},
    // Module text that would read as a verdict if printed as it is.
    Broken{"faulty-spoof_describe", "describe", "as 'broken\\nP spoofed verdict'"},
    Broken{"faulty-spoof_servers", "servers", "named \"Corv\\nP spoofed verdict\"", 1, true},
    Broken{"faulty-spoof_flags", "lifecycle", "flags returns 9, expected 8", 1, true},
    // The floating-point state left changed, caught at the call.
    Broken{"faulty-leaks_rounding", "evaluate", "evaluate changed the floating-point state"},
    Broken{"faulty-leaks_x87", "evaluate", "evaluate changed the floating-point state"},
    Broken{"faulty-leaks_x87_stack", "evaluate",
           "0 on the x87 stack before; 0x1f80, 0x037f, 1 after"},
    Broken{"faulty-sets_locale", "describe", "describe changed the locale: \"C\" before; \""},
    Broken{"faulty-fast_math", "load", "loading changed the floating-point state: MXCSR 0x1f80", 1,
           true},
    Broken{"faulty-item_record", "describe",
           "describe changed the host's item-info service record"},
    Broken{"faulty-keeps_instances", "lifecycle",
           "destroy does not give back what create took: 20000 blocks kept after 20000 instances",
           1, true},
    Broken{"faulty-leaves_thread", "load",
           "1 thread the module started still running after unloading", 1, true},
    Broken{"faulty-early_lookup", "panel",
           "the lookup was stored in the panel services before create_panel"},
    Broken{"faulty-libm", "imports", "imports the maths function", 1, true, true},
    Broken{"faulty-panel_record", "panel",
           "the panel services record was changed beyond its lookup"},
#if defined(_WIN32)
    Broken{"faulty-blocks_virtualalloc", "evaluate", "allocated memory", 1, true},
    Broken{"faulty-blocks_srwlock", "evaluate", "took a lock or slept", 1, true},
    Broken{"faulty-blocks_writefile", "evaluate", "read or wrote", 1, true},
    Broken{"faulty-blocks_tryenter", "evaluate", "took a lock or slept", 1, true},
    // Built against the Universal C runtime and the API sets, as Windows'
    // own tools build modules today.
    Broken{"faulty-ucrt_heap", "evaluate", "allocated memory", 1, true},
    Broken{"faulty-ucrt_lock", "evaluate", "took a lock or slept", 1, true},
#else
    Broken{"faulty-blocks_rwlock", "evaluate", "took a lock or slept", 1, true},
    Broken{"faulty-blocks_fprintf", "evaluate", "read or wrote", 1, true},
    Broken{"faulty-blocks_read", "evaluate", "read or wrote", 1, true},
    Broken{"faulty-blocks_trylock", "evaluate", "took a lock or slept", 1, true},
    // A verdict forged on the report channel as the module loads.
    Broken{"faulty-forges_report", "load", "report channel corrupted", 3},
    Broken{"faulty-blocks_semaphore", "evaluate", "took a lock or slept"},
    Broken{"faulty-blocks_select", "evaluate", "took a lock or slept", 1, true},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Not watched in the sanitizer builds, whose runtimes keep their own.
    Broken{"faulty-blocks_valloc", "evaluate", "allocated memory", 1, true},
    Broken{"faulty-blocks_mmap", "evaluate", "allocated memory", 1, true},
    Broken{"faulty-blocks_sbrk", "evaluate", "allocated memory"},
#endif
    Broken{"faulty-strtod", "hostile-state", "rounding upward: result", 1, false, true},
#endif
#if defined(__i386__)
    Broken{"faulty-stack_copy", "stack", crash_on_misaligned_stack, 1, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckCatches, testing::ValuesIn(fixtures),
                         [](const testing::TestParamInfo<Broken> &param) {
                             std::string name = param.param.fixture;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A module whose create never returns: the first check that creates an
// instance times out, and the later ones that would create one end at once,
// naming it; a deadline for the whole run cuts the rest short.
TEST(Check, WaitsOnceForAHang) {
    const std::string module = "'" CORVALUME_FIXTURES "/faulty-hangs_create.p'";
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = sandbox_check(module + " --timeout 4");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("TIMEOUT services"), std::string::npos) << r.out;
    for (const char *check : {"lifecycle", "copy", "describe", "evaluate", "threads"}) {
        EXPECT_NE(r.out.find("SKIP    " + std::string(check) +
                             std::string(14 - std::strlen(check), ' ') +
                             "not run: create hung in the services check"),
                  std::string::npos)
            << check << "\n"
            << r.out;
    }
    EXPECT_LT(seconds.count(), 8) << r.out; // twice the limit

    // Load first, then straight to the hang: each check's process takes a
    // while to start under wine.
    const Outcome cut =
        sandbox_check(module + " --only services --only lifecycle --timeout 60 --deadline 3");
    EXPECT_NE(cut.out.find("TIMEOUT services      timed out after"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("SKIP    lifecycle     the run's deadline of 3 s has passed "
                           "(--deadline)"),
              std::string::npos)
        << cut.out;
}

// A module that closes the checker's channels and never returns from its
// constructor: the limit holds, and the wait says what it waits for.
TEST(Check, HoldsItsLimitOnAModuleThatHangsSilently) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome r =
        sandbox_check("'" CORVALUME_FIXTURES "/faulty-silent_hang.p' --only load --timeout 7");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("TIMEOUT load"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("check load: still running after 5 s; waiting for its process to "
                         "finish, for at most 7 s (--timeout)"),
              std::string::npos)
        << r.out;
    EXPECT_LT(seconds.count(), 15);
}

// A module that ends the process, successfully, as it loads: no check,
// info or render may take that for success.
TEST(Check, TakesNoExitForAVerdict) {
    const std::string file = CORVALUME_FIXTURES "/faulty-exits.p";
    const Outcome r = sandbox_check("'" + file + "' --only load --only record");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("CRASH   load          exited with status 0 before the check finished"),
              std::string::npos)
        << r.out;
    const Outcome info = sandbox_tool("info '" + file + "'");
    EXPECT_EQ(info.status, 1) << info.out;
    EXPECT_NE(info.out.find("ended the process (exited with status 0) before info finished"),
              std::string::npos)
        << info.out;
#if !defined(__i386__) // the 32-bit builds write no PNG files, and say so first
    const Outcome render = sandbox_tool("render '" + file + "' -o unwritten.png");
    EXPECT_EQ(render.status, 1) << render.out;
#endif
}

#if !defined(_WIN32)
// A module that writes info's success to the report channel as it loads:
// info takes its status from what it read itself, and says the channel
// was not the child's word alone.
TEST(Check, InfoTakesNoForgedStatus) {
    const Outcome info = sandbox_tool("info '" CORVALUME_FIXTURES "/faulty-forges_report.p'");
    EXPECT_EQ(info.status, 1) << info.out;
    EXPECT_NE(info.out.find("corvalume-sandbox: info: report channel corrupted"), std::string::npos)
        << info.out;
}
#endif

#if defined(_WIN32)
// A module that hands its output's writing end to the checker as it loads,
// so that the pipe never reports its end: each check still ends, a moment
// after its process (before, the checker waited on the pipe for ever).
TEST(Check, EndsThoughAModuleHoldsItsOutputOpen) {
    const Outcome r = sandbox_check("'" CORVALUME_FIXTURES "/faulty-holds_output.p' --only load");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("PASS    load "), std::string::npos) << r.out;
}

// A module whose DllMain starts a process that would run for minutes: each
// check that loaded it fails, saying so, and the job ends the process.
TEST(Check, LeavesNoProcessBehind) {
    const Outcome r =
        sandbox_check("'" CORVALUME_FIXTURES "/faulty-forks.p' --only load --only record");
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char *check : {"FAIL    load ", "FAIL    record "}) {
        EXPECT_NE(r.out.find(check), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("but the module left 1 process running when the check ended (ended now)"),
              std::string::npos)
        << r.out;
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A module that takes memory as it loads until an allocation fails, and
// then writes through the null it got: the limit stops it, and the check
// says so.  (Under wine, which keeps no job memory limits, the checker's
// own watch ends it.)
TEST(Check, HoldsItsMemoryLimit) {
    const Outcome r = sandbox_check(
        "'" CORVALUME_FIXTURES "/faulty-hogs_memory.p' --only load --only record --memory 256");
    EXPECT_EQ(r.status, 3) << r.out;
#if defined(_WIN32)
    const char *ended = "ended by exception 0xc0000";
#else
    const char *ended = "killed by signal 11";
#endif
    EXPECT_NE(
        r.out.find(std::string("CRASH   load          went past the memory limit of 256 MiB (") +
                   ended),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("--memory 256"), std::string::npos) << r.out; // in the replay line
}
#endif

#if !defined(_WIN32)
// A module that writes a gibibyte as it loads: the checker keeps a bounded
// part of it, and passes the module.
TEST(Check, BoundsWhatAModulePrints) {
    const Outcome r =
        sandbox_check("'" CORVALUME_FIXTURES "/faulty-floods.p' --only load --verbose");
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("bytes not kept"), std::string::npos);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 512 * 1024) << "kilobytes at the peak";
}

// Whether a process still runs: gone, or a zombie waiting for its parent,
// within a second.
bool still_runs(int pid) {
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.compare(close + 2, 1, "Z") == 0)
            return false;
        usleep(10000);
    }
    return true;
}

// Modules whose constructor starts a process that keeps the output open:
// in the checker's process group, or (a grandchild that calls setsid) out
// of it.  Each check that loaded it fails, saying so, and ends with its own
// process, taking the module's with it.
TEST(Check, LeavesNoProcessBehind) {
    const std::string pids = testing::TempDir() + "corvalume-pids-" + std::to_string(getpid());
    for (const char *fixture : {"faulty-forks", "faulty-escapes"}) {
        std::remove(pids.c_str());
        const Outcome r = sandbox_tool("check '" CORVALUME_FIXTURES "/" + std::string(fixture) +
                                           ".p' --only load --only record --timeout 20",
                                       {"CORVALUME_FIXTURE_PIDS=" + pids});
        EXPECT_EQ(r.status, 1) << r.out;
        for (const char *check : {"FAIL    load ", "FAIL    record "}) {
            EXPECT_NE(r.out.find(check), std::string::npos) << r.out;
        }
        EXPECT_NE(r.out.find("but the module left 1 process running when the check ended (ended "
                             "now)"),
                  std::string::npos)
            << r.out;
        std::ifstream in(pids);
        int pid, count = 0;
        while (in >> pid) {
            ++count;
            EXPECT_FALSE(still_runs(pid))
                << fixture << ": process " << pid << " outlived the check";
        }
        EXPECT_EQ(count, 2) << fixture; // the load and record checks each loaded the module
    }
    std::remove(pids.c_str());
}

// A FIFO for a module file: refused at once, not waited on.
TEST(Check, RefusesAFifo) {
    const std::string fifo = testing::TempDir() + "corvalume-fifo-" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome r = sandbox_check("'" + fifo + "' --timeout 2");
    std::remove(fifo.c_str());
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("a FIFO, not a regular file"), std::string::npos) << r.out;
}
#endif

// Sound modules built as authors build them pass the default level: C++
// with static objects and iostreams, the module built by clang, and on
// Windows the real servers linked against the Universal C runtime, whose
// allocations are counted and failed on request as msvcrt's are
// (lifecycle's null when memory runs out).
TEST(Check, PassesSoundModulesBuiltAsAuthorsBuildThem) {
    std::vector<std::string> sound = {"sound-iostream"};
#if defined(_WIN32)
    sound.push_back("sound-ucrt");
#endif
#if defined(CORVALUME_SOUND_CLANG)
    sound.push_back("sound-clang");
#endif
    for (const std::string &name : sound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        const Outcome r = sandbox_check("'" CORVALUME_FIXTURES "/" + name + ".p' --skip exports");
#else
        const Outcome r = sandbox_check("'" CORVALUME_FIXTURES "/" + name + ".p'");
#endif
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    }
}

// A sound module that uses the C library's maths: what the host and the
// shader's contract require holds; only the project's promise does not.
TEST(Check, PassesASoundModuleThatUsesTheLibrarysMaths) {
    const std::string file = CORVALUME_FIXTURES "/faulty-libm.p";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const Outcome r = sandbox_check("'" + file + "' --skip exports");
#else
    const Outcome r = sandbox_check("'" + file + "'");
#endif
    EXPECT_EQ(r.status, 0) << r.out;
    const Outcome strict = sandbox_check("'" + file + "' --strict --only imports");
    EXPECT_EQ(strict.status, 1) << strict.out;
}

// The list of what evaluate watches, as the checker's notes give it, is
// the list the tool watches: each function named for this platform is
// one the tool replaces (on Linux, it defines it for the process; on
// Windows, it names it in its import hooks).
TEST(Check, WatchesWhatItsNotesSay) {
    std::ifstream in(utf8_path(CORVALUME_SOURCE "/docs/checker.md"), std::ios::binary);
    const std::string notes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = notes.find("What `evaluate` watches for");
    ASSERT_NE(from, std::string::npos);
    const auto windows = notes.find("on Windows,", from);
    const auto end = notes.find("sanitizer builds leave", windows);
    ASSERT_NE(end, std::string::npos);
#if defined(_WIN32)
    const std::string part = notes.substr(windows, end - windows);
#else
    const std::string part = notes.substr(from, windows - from);
#endif
    std::vector<std::string> names;
    for (auto at = part.find('`'); at != std::string::npos; at = part.find('`', at + 1)) {
        const auto close = part.find('`', at + 1);
        std::string name = part.substr(at + 1, close - at - 1);
        at = close;
        if (name.find_first_of(".*- ") != std::string::npos || name == "evaluate")
            continue; // a library, or the operation
        if (const auto paren = name.find("(Ex)"); paren != std::string::npos) {
            names.push_back(name.substr(0, paren) + "Ex");
            name.erase(paren);
        }
        names.push_back(name);
    }
    EXPECT_GT(names.size(), 10u);
#if defined(_WIN32)
    // The hooks name each function in the tool's own file.
    std::ifstream tool(utf8_path(CORVALUME_SANDBOX), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(tool)),
                            std::istreambuf_iterator<char>());
    for (const std::string &name : names)
        EXPECT_NE(bytes.find(std::string(1, '\0') + name), std::string::npos) << name;
#else
    const std::set<std::string> defined = sandbox::read_linkage(CORVALUME_SANDBOX).exports;
    for (const std::string &name : names) {
#if !defined(__i386__)
        if (name == "mmap64")
            continue; // one name with mmap on x86-64
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (name == "valloc" || name == "pvalloc" || name == "mmap" || name == "sbrk" ||
            name == "mmap64")
            continue; // left to the sanitizer's runtime
#endif
        EXPECT_TRUE(defined.count(name)) << name << " is named in the notes but not watched";
    }
#endif
}

// After "--", a path that begins with '-' is the module's.
TEST(Check, TakesAPathAfterTheOptionsEnd) {
    const Outcome r = sandbox_check("--only load -- -no-such-module.p");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("cannot read -no-such-module.p"), std::string::npos) << r.out;
}

} // namespace
} // namespace corvalume_test
