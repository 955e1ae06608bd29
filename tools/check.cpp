// corvalume-sandbox check: runs every check in a process of its own, under
// a time limit, so that a crash or a hang in the module is reported as
// that check failing and the run goes on.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sandbox/process.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tools/checks.h"
#include "tools/cli.h"

namespace cli {
namespace {

constexpr const char *check_usage =
    R"(usage: corvalume-sandbox check MODULE [--only NAME] [--seed N] [--json] [--timeout S]

Loads MODULE as the host does and validates it.  Each check runs in its own
child process; a crash or a hang fails that check alone.

  --only NAME   run this check alone (repeatable)
  --skip NAME   leave this check out (repeatable)
  --seed N      seed of the randomised checks (default 1)
  --json        one JSON object on standard output instead of lines
  --timeout S   seconds each check may take (default 60)
  --list        print the checks' names

Exit status: 0 when every check passed, 1 when one failed, 3 when the module
file cannot be read or loaded.
)";

struct Outcome {
    std::string name;
    bool passed;
    std::string text;
};

std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Runs one check in a fresh process of this program ("check-one"), so that
// a crash or a hang in the module ends that process alone; the verdict
// comes back as its last line, "P text" or "F text".
Outcome run_isolated(const checks::Check &check, const checks::Context &context, int timeout) {
    const sandbox::Run run =
        sandbox::run_program({sandbox::own_path(), "check-one", check.name, context.path, "--seed",
                              std::to_string(context.seed)},
                             timeout, {"ASAN_OPTIONS=handle_segv=0:handle_sigill=0"});
    std::string verdict;
    for (std::size_t at = 0; at < run.output.size();) {
        std::size_t end = run.output.find('\n', at);
        if (end == std::string::npos)
            end = run.output.size();
        const std::string line = run.output.substr(at, end - at);
        if (line.size() >= 2 && (line[0] == 'P' || line[0] == 'F') && line[1] == ' ')
            verdict = line;
        at = end + 1;
    }
    if (run.ending == sandbox::Run::exited && !verdict.empty())
        return {check.name, verdict[0] == 'P', verdict.substr(2)};
    if (run.ending == sandbox::Run::exited)
        return {check.name, false, run.describe(timeout) + " and no verdict"};
    return {check.name, false, run.describe(timeout)};
}

} // namespace

int check(const Args &args) {
    checks::Context context{"", 1};
    std::vector<std::string> only;
    std::vector<std::string> skip;
    bool json = false;
    int timeout = 60;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--help") {
            std::fputs(check_usage, stdout);
            return exit_ok;
        } else if (args[i] == "--list") {
            for (const checks::Check &c : checks::all())
                std::printf("%s\n", c.name);
            return exit_ok;
        } else if (args[i] == "--json") {
            json = true;
        } else if (option(args, i, "--only", &value)) {
            only.push_back(value);
        } else if (option(args, i, "--skip", &value)) {
            skip.push_back(value);
        } else if (option(args, i, "--seed", &value)) {
            context.seed = std::strtoull(value.c_str(), nullptr, 10);
        } else if (option(args, i, "--timeout", &value)) {
            timeout = std::atoi(value.c_str());
        } else if (args[i].starts_with("-") || !context.path.empty()) {
            std::fprintf(stderr, "corvalume-sandbox: check: unexpected '%s'\n\n%s", args[i].c_str(),
                         check_usage);
            return exit_usage;
        } else {
            context.path = args[i];
        }
    }
    if (context.path.empty() || timeout <= 0) {
        std::fputs(check_usage, stderr);
        return exit_usage;
    }
    std::vector<std::string> named = only;
    named.insert(named.end(), skip.begin(), skip.end());
    for (const std::string &name : named) {
        bool known = false;
        for (const checks::Check &c : checks::all())
            known = known || name == c.name;
        if (!known) {
            std::fprintf(stderr, "corvalume-sandbox: check: no check named '%s' (see --list)\n",
                         name.c_str());
            return exit_usage;
        }
    }
    if (FILE *file = std::fopen(context.path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        std::fprintf(stderr, "corvalume-sandbox: cannot read %s: %s\n", context.path.c_str(),
                     std::strerror(errno));
        return exit_no_module;
    }

    std::vector<Outcome> outcomes;
    int failed = 0;
    bool unloadable = false; // the load check failed: nothing else can be trusted
    for (const checks::Check &c : checks::all()) {
        bool wanted = only.empty();
        for (const std::string &name : only)
            wanted = wanted || name == c.name;
        for (const std::string &name : skip)
            wanted = wanted && name != c.name;
        if (!wanted)
            continue;
        Outcome o = run_isolated(c, context, timeout);
        failed += !o.passed;
        unloadable = unloadable || (!o.passed && o.name == "load");
        if (!json)
            std::printf("%s  %-13s %s\n", o.passed ? "PASS" : "FAIL", o.name.c_str(),
                        o.text.c_str());
        std::fflush(stdout);
        outcomes.push_back(std::move(o));
    }

    const int passed = static_cast<int>(outcomes.size()) - failed;
    if (json) {
        std::printf(
            "{\"module\": %s, \"seed\": %llu, \"passed\": %d, \"failed\": %d, \"checks\": [",
            json_string(context.path).c_str(), static_cast<unsigned long long>(context.seed),
            passed, failed);
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            std::printf("%s\n  {\"name\": %s, \"passed\": %s, \"text\": %s}", i ? "," : "",
                        json_string(outcomes[i].name).c_str(),
                        outcomes[i].passed ? "true" : "false",
                        json_string(outcomes[i].text).c_str());
        std::printf("]}\n");
    } else {
        std::printf("check: %d passed, %d failed\n", passed, failed);
    }
    if (unloadable)
        return exit_no_module;
    return failed ? exit_failed : exit_ok;
}

#if defined(_WIN32)
LONG WINAPI end_on_exception(EXCEPTION_POINTERS *e) {
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

int check_one(const Args &args) {
    if (args.size() != 4 || args[2] != "--seed")
        return exit_usage;
#if defined(_WIN32)
    // A crash ends this process at once with the exception's code, without
    // the system's error reporting or debugger in between.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
#endif
    const checks::Context context{args[1], std::strtoull(args[3].c_str(), nullptr, 10)};
    for (const checks::Check &c : checks::all()) {
        if (args[0] != c.name)
            continue;
        checks::Verdict v{false, ""};
        try {
            v = c.run(context);
        } catch (const std::exception &e) {
            v = {false, e.what()};
        }
        std::printf("\n%c %s\n", v.passed ? 'P' : 'F', v.text.c_str());
        std::fflush(stdout);
        return exit_ok;
    }
    return exit_usage;
}

} // namespace cli
