// corvalume-sandbox: loads a module file as the host does, to describe it,
// check it, or render what its shader does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include "sandbox/utf8.h"
#endif

#include "sandbox/process.h"
#include "tools/cli.h"
#include "tools/report.h"

namespace cli {

std::unique_ptr<sandbox::Module> load(const std::string &path) {
    std::string error;
    if (!sandbox::readable_file(path, &error)) {
        std::fprintf(stderr, "corvalume-sandbox: cannot read %s: %s\n", path.c_str(),
                     error.c_str());
        return nullptr;
    }
    auto module = sandbox::Module::open(path, &error);
    if (!module)
        std::fprintf(stderr, "corvalume-sandbox: cannot load %s: %s\n", path.c_str(),
                     error.c_str());
    return module;
}

bool whole_number(const std::string &text, std::uint64_t low, std::uint64_t high,
                  std::uint64_t *out) {
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool option(const Args &args, std::size_t &i, const char *name, std::string *value) {
    if (args[i] != name)
        return false;
    if (i + 1 >= args.size()) {
        std::fprintf(stderr, "corvalume-sandbox: %s needs a value\n", name);
        *value = "";
        throw std::invalid_argument(name);
    }
    *value = args[++i];
    return true;
}

} // namespace cli

namespace {

// Set in the environment of the process that does the work of info or render.
constexpr const char *child_marker = "CORVALUME_SANDBOX_CHILD";

#if defined(_WIN32)
LONG WINAPI end_on_exception(EXCEPTION_POINTERS *e) {
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

// In a process that calls into the module for its parent: a crash ends it
// at once with the exception's code, without Windows' error reporting or
// debugger in between (on Linux the signal does that already).
void end_crashes_at_once() {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
#endif
}

constexpr const char *usage = R"(usage: corvalume-sandbox COMMAND [OPTIONS] MODULE

Loads a module file with the system's loader, exactly as the host does.

commands:
  info MODULE               the module record, its servers, and a fresh instance
  check MODULE [OPTIONS]    validates the module; exit status 0 when all passes
  render MODULE -o FILE.png [OPTIONS]
                            renders the shader's output on spheres

Run 'corvalume-sandbox COMMAND --help' for a command's options.
)";

// The subcommand, in this process.
int dispatch(const std::string &command, const cli::Args &args) {
    try {
        if (command == "info")
            return cli::info(args);
        if (command == "check")
            return cli::check(args);
        if (command == "render")
            return cli::render(args);
        if (command == "check-one")
            return cli::check_one(args);
        std::fprintf(stderr, "corvalume-sandbox: unknown command '%s'\n\n%s", command.c_str(),
                     usage);
        return cli::exit_usage;
    } catch (const std::invalid_argument &) {
        return cli::exit_usage;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "corvalume-sandbox: %s\n", e.what());
        return cli::exit_failed;
    }
}

// info and render call into the module: they do so in a fresh process of
// this tool, so that a crash, a hang or an early exit in the module ends
// with a message and an exit status rather than a bare signal or a
// success that did nothing.
int isolated(const std::string &command, const cli::Args &args) {
    std::vector<std::string> again = {sandbox::own_path(), command};
    again.insert(again.end(), args.begin(), args.end());
    const int limit = command == "info" ? 60 : 3600;
    const sandbox::Run run =
        sandbox::run_program(again, limit, {std::string(child_marker) + "=1"}, true, 1 << 20);
    std::fputs(run.out.text().c_str(), stdout);
    std::fputs(run.err.text().c_str(), stderr);
    // The child reports its status, once, last, when it has finished, and
    // exits with it: anything else on the channel was written by someone
    // else, and the status is the one this process read itself.
    const auto list = cli::records(run.report);
    std::size_t size = 0, done = 0;
    for (const auto &[tag, payload] : list) {
        size += cli::record(tag, payload).size();
        done += tag == 'D';
    }
    const bool whole = size == run.report.size() && done == 1 && list.back().first == 'D';
    if (run.ending == sandbox::Run::exited && whole &&
        std::atoi(list.back().second.c_str()) == run.code)
        return run.code;
    if (run.ending == sandbox::Run::exited && done > 0) {
        std::fprintf(stderr, "corvalume-sandbox: %s: report channel corrupted\n", command.c_str());
        return cli::exit_failed;
    }
    const std::string what =
        run.ending == sandbox::Run::timed_out ? "did not return: " + run.describe(limit)
        : run.ending == sandbox::Run::exited
            ? "ended the process (" + run.describe(limit) + ") before " + command + " finished"
            : "crashed: " + run.describe(limit);
    std::fprintf(stderr, "corvalume-sandbox: %s: the module %s\n", command.c_str(), what.c_str());
    return cli::exit_failed;
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The arguments as UTF-8 whatever the code page, as every path here is.
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    const bool parsed = wide != nullptr;
    std::vector<std::string> utf8;
    for (int i = 0; parsed && i < count; ++i)
        utf8.push_back(sandbox::narrow(wide[i]));
    LocalFree(wide);
    std::vector<char *> pointers;
    for (std::string &a : utf8)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (parsed) {
        argc = count;
        argv = pointers.data();
    }
#endif
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? cli::exit_usage : cli::exit_ok;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("corvalume-sandbox %s\n", CORVALUME_VERSION);
        return cli::exit_ok;
    }
    const std::string command = argv[1];
    cli::Args args(argv + 2, argv + argc);
    if (command == "check-one" || std::getenv(child_marker))
        end_crashes_at_once();
    else // the parent: whatever the module starts comes back to it to end
        sandbox::adopt_orphans();
    for (std::string &a : args)
        if (a == "-h")
            a = "--help";
    if (command == "info" || command == "render") {
        if (!std::getenv(child_marker))
            return isolated(command, args);
        // The report channel out of the module's reach before it loads.
        sandbox::take_report_channel();
        const int status = dispatch(command, args);
        std::fflush(stdout);
        std::fflush(stderr);
        sandbox::report(cli::record('D', std::to_string(status)));
        return status;
    }
    return dispatch(command, args);
}
