// corvalume-sandbox check: runs every check in a process of its own, under
// a time limit, so that a crash or a hang in the module is reported as
// that check failing and the run goes on.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "sandbox/process.h"
#include "sandbox/trace.h"

#include "tools/checks.h"
#include "tools/cli.h"
#include "tools/guard.h"
#include "tools/report.h"

namespace cli {
namespace {

constexpr const char *check_usage =
    R"(usage: corvalume-sandbox check [OPTIONS] [--] MODULE

options: [--strict] [--only NAME] [--skip NAME] [--seed N] [--sample N]
         [--verbose] [--json] [--timeout S] [--deadline S] [--memory MiB]
         [--list]

Loads MODULE as the host does and validates it.  Each check runs in a fresh
process of this tool; a crash or a hang fails that check alone.  Each check
ends PASS, FAIL, CRASH (with the signal or exception, or the process ending
before the check finished), TIMEOUT, or SKIP when the module does not load
at all or the machine lacks what the check needs (the comma-decimal locale,
named).  By default the checks hold the module to what the host and the
shader's contract require; --strict adds this project's own promises.

  --strict      also the project's own promises: no maths import and nothing
                beyond the C runtime (imports), the same results in hostile
                floating-point states (hostile-state)
  --only NAME   run this check (repeatable; the others are left out)
  --skip NAME   leave this check out (repeatable)
  --seed N      seed of the randomised checks, 0 to 18446744073709551615 (default 1)
  --sample N    run only sample N of the evaluate check's random samples,
                0 to 19999, as a failure names it
  --verbose     under each check that does not pass, the sandbox's log of
                the calls between host and module up to the failure
  --json        one JSON object on standard output instead of lines
  --timeout S   seconds each check may take, 1 to 3600 (default 60)
  --deadline S  seconds for the whole run, 1 to 86400 (default none): each
                check's limit ends there, and the checks after it are skipped
  --memory MiB  address space each check's process may take, 64 to 1048576,
                or 0 for no limit (default 2048; none in sanitizer builds);
                a check that fails near it went past the memory limit
  --list        print the checks' names

A check that times out in a call (create, say) ends the checks after it
that make the same call at once, as skipped, naming that check.

Exit status: 0 when every check passed, 1 when one did not, 2 for a bad
command line, 3 when the module file cannot be read or loaded.
)";

struct Outcome {
    std::string name;
    bool passed;
    std::string status; // PASS, FAIL, CRASH, TIMEOUT or SKIP
    std::string text;
    std::int64_t sample = -1;       // the failing sample, where the check numbers them
    std::vector<std::string> log{}; // host calls, with --verbose
    std::string printed{};          // what the check's process printed, escaped
    std::string last_call{};        // the last call into the module it announced
    bool loaded = false;            // the module loaded and had its record
};

// What the run has learnt of the module so far: a call that hung, and
// the check it hung in; the run's end, where it has a deadline.
struct Progress {
    std::string hung_call, hung_check;
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();
};

// The length of the UTF-8 sequence starting at s[at], or 0 if none is.
std::size_t utf8_length(const std::string &s, std::size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || at + n > s.size() || (n == 2 && c < 0xc2))
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[at + i]) >> 6) != 2)
            return 0;
    return n;
}

// A JSON string, valid UTF-8 whatever the bytes: a byte that begins no
// UTF-8 sequence stands as the character of the same number.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (std::size_t at = 0; at < s.size();) {
        const auto c = static_cast<unsigned char>(s[at]);
        const std::size_t n = utf8_length(s, at);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += s[at];
        } else if (c < 0x20 || n == 0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(s, at, n);
            at += n;
            continue;
        }
        ++at;
    }
    return out + "\"";
}

constexpr int default_timeout = 60;
constexpr long default_memory = 2048; // MiB

// One word for the shell the replay line is pasted into: a POSIX shell's
// single quotes, or on Windows the C runtime's double quotes.
std::string quote(const std::string &word) {
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::strchr("/._-+=:,@", c) != nullptr);
    if (plain)
        return word;
#if defined(_WIN32)
    if (!sandbox::under_wine()) {
        std::string out = "\"";
        for (const char c : word)
            out += c == '"' ? std::string("\\\"") : std::string(1, c);
        return out + "\"";
    }
#endif
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// This tool as a command to paste: its own path, and under wine, wine.
std::string replay_command() {
#if defined(_WIN32)
    if (sandbox::under_wine())
        return "wine " + quote(sandbox::own_path());
#endif
    return quote(sandbox::own_path());
}

// The outcome of a child's run: its verdict, or how it ended without one.
// A child that ends without its verdict, whatever its status, did not
// finish the check: the module ended it.
Outcome outcome(const checks::Check &check, const sandbox::Run &run, const std::string &verdict,
                int timeout) {
    // A sanitizer that reports after the check still fails it.
    if (run.ending == sandbox::Run::exited && run.code != 0 && verdict.starts_with("P"))
        return {check.name, false, "FAIL",
                verdict.substr(1) + ", but " + run.describe(timeout) + ": " +
                    escaped(run.err.text().substr(0, run.err.text().find('\n')))};
    if (run.ending == sandbox::Run::exited && !verdict.empty())
        return {check.name, verdict[0] == 'P',
                verdict[0] == 'P'   ? "PASS"
                : verdict[0] == 'S' ? "SKIP"
                                    : "FAIL",
                verdict.substr(1)};
    if (run.ending == sandbox::Run::exited)
        return {check.name, false, "CRASH", run.describe(timeout) + " before the check finished"};
    return {check.name, false, run.ending == sandbox::Run::timed_out ? "TIMEOUT" : "CRASH",
            run.describe(timeout)};
}

// Runs one check in a fresh process of this program ("check-one"), so that
// a crash or a hang in the module ends that process alone.  The child
// reports on a channel of its own (tools/report.h): "L" a line of the call
// log, "N" the failing sample, "M" that the module loaded (the load check),
// and last the verdict, "P", "F" or "S" with
// its text.  What it prints (the module's text, say) is kept apart.
Outcome run_isolated(const checks::Check &check, const checks::Context &context, int timeout,
                     long memory, bool verbose, const Progress &so_far = {}) {
    std::vector<std::string> arguments = {
        sandbox::own_path(), "check-one", check.name,
        context.path,        "--seed",    std::to_string(context.seed)};
    if (context.sample >= 0) {
        arguments.push_back("--sample");
        arguments.push_back(std::to_string(context.sample));
    }
    if (verbose)
        arguments.push_back("--verbose");
    if (memory > 0) {
        arguments.push_back("--memory");
        arguments.push_back(std::to_string(memory));
    }
    if (!so_far.hung_call.empty())
        arguments.insert(arguments.end(),
                         {"--hung", so_far.hung_call, "--hung-in", so_far.hung_check});
    const std::string notice = std::string("check ") + check.name + ": still running after " +
                               std::to_string(sandbox::notice_seconds) +
                               " s; waiting for its process to finish, for at most " +
                               std::to_string(timeout) + " s (--timeout)";
    const sandbox::Run run =
        sandbox::run_program(arguments, timeout, {"ASAN_OPTIONS=handle_segv=0:handle_sigill=0"},
                             true, 4096, notice, memory);
    std::string verdict, last_call;
    std::int64_t sample = -1;
    std::vector<std::string> log;
    bool loaded = false;
    for (const auto &[tag, payload] : records(run.report)) {
        if (tag == 'P' || tag == 'F' || tag == 'S')
            verdict = tag + payload;
        else if (tag == 'L')
            log.push_back(escaped(payload));
        else if (tag == 'N')
            sample = std::strtoll(payload.c_str(), nullptr, 10);
        else if (tag == 'C')
            last_call = payload;
        else if (tag == 'M')
            loaded = true;
    }
    const bool trusted = run.ending != sandbox::Run::exited || !corrupted_report(run.report);
    // A child that exited sent at most one verdict, last, in whole
    // records; anything else on the channel was written by someone else.
    Outcome o = !trusted ? Outcome{check.name, false, "CRASH", "report channel corrupted"}
                         : outcome(check, run, escaped(verdict), timeout);
    // A check that did not pass with its process near the limit: the
    // module's allocations failed there, or the process was stopped.
    if (!o.passed && memory > 0 && run.peak_kib >= memory * 1024 / 4 * 3)
        o = {check.name, false, "CRASH",
             "went past the memory limit of " + std::to_string(memory) + " MiB (" + o.text + ")"};
    // Work the module left running when the check's process ended: ended
    // now, and a failure of the check that loaded it.
    if (run.left_running > 0) {
        const std::string left = "the module left " + std::to_string(run.left_running) +
                                 (run.left_running == 1 ? " process" : " processes") +
                                 " running when the check ended (ended now)";
        if (o.passed)
            o = {check.name, false, "FAIL", o.text + ", but " + left};
        else
            o.text += "; " + left;
    }
    o.sample = sample;
    o.last_call = last_call;
    o.loaded = trusted && loaded;
    o.log = std::move(log);
    for (const sandbox::Capture *c : {&run.out, &run.err})
        if (c->total() > 0)
            o.printed += escaped(c->text());
    return o;
}

} // namespace

int check(const Args &args) {
    checks::Context context{"", 1};
    std::vector<std::string> only;
    std::vector<std::string> skip;
    bool json = false;
    bool verbose = false;
    bool strict = false;
    int timeout = default_timeout;
    long memory = default_memory;
    long deadline = 0;        // seconds for the whole run; 0: none
    bool options_end = false; // after "--", every word is the module's path
    // A value an option does not take: says what it wants.
    auto refuse = [](const char *name, const char *wants, const std::string &value) {
        std::fprintf(stderr, "corvalume-sandbox: check: %s wants %s, not '%s'\n", name, wants,
                     value.c_str());
        return exit_usage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (options_end) {
            if (!context.path.empty()) {
                std::fprintf(stderr, "corvalume-sandbox: check: unexpected '%s'\n\n%s",
                             args[i].c_str(), check_usage);
                return exit_usage;
            }
            context.path = args[i];
        } else if (args[i] == "--") {
            options_end = true;
        } else if (args[i] == "--help") {
            std::fputs(check_usage, stdout);
            return exit_ok;
        } else if (args[i] == "--list") {
            for (const checks::Check &c : checks::all())
                std::printf("%s%s\n", c.name, c.strict ? " (--strict)" : "");
            return exit_ok;
        } else if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--strict") {
            strict = true;
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else if (option(args, i, "--sample", &value)) {
            std::uint64_t n;
            if (!whole_number(value, 0, checks::evaluate_samples - 1, &n)) {
                std::fprintf(stderr,
                             "corvalume-sandbox: check: --sample wants a whole number from 0 to "
                             "%d, not '%s'\n",
                             checks::evaluate_samples - 1, value.c_str());
                return exit_usage;
            }
            context.sample = static_cast<std::int64_t>(n);
        } else if (option(args, i, "--only", &value)) {
            only.push_back(value);
        } else if (option(args, i, "--skip", &value)) {
            skip.push_back(value);
        } else if (option(args, i, "--seed", &value)) {
            if (!whole_number(value, 0, UINT64_MAX, &context.seed))
                return refuse("--seed", "a whole number from 0 to 18446744073709551615", value);
        } else if (option(args, i, "--deadline", &value)) {
            std::uint64_t seconds;
            if (!whole_number(value, 1, 86400, &seconds))
                return refuse("--deadline", "whole seconds from 1 to 86400", value);
            deadline = static_cast<long>(seconds);
        } else if (option(args, i, "--memory", &value)) {
            std::uint64_t mib;
            if (!whole_number(value, 0, 1048576, &mib) || (mib > 0 && mib < 64))
                return refuse("--memory", "MiB from 64 to 1048576, or 0", value);
            memory = static_cast<long>(mib);
        } else if (option(args, i, "--timeout", &value)) {
            std::uint64_t seconds;
            if (!whole_number(value, 1, 3600, &seconds))
                return refuse("--timeout", "whole seconds from 1 to 3600", value);
            timeout = static_cast<int>(seconds);
        } else if (args[i].starts_with("-") || !context.path.empty()) {
            std::fprintf(stderr, "corvalume-sandbox: check: unexpected '%s'\n\n%s", args[i].c_str(),
                         check_usage);
            return exit_usage;
        } else {
            context.path = args[i];
        }
    }
    if (context.path.empty()) {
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
    // Opened without blocking: a FIFO or a device would hold the run.
    if (std::string why; !sandbox::readable_file(context.path, &why)) {
        std::fprintf(stderr, "corvalume-sandbox: cannot read %s: %s\n", context.path.c_str(),
                     why.c_str());
        return exit_no_module;
    }

    std::vector<const checks::Check *> selected;
    for (const checks::Check &c : checks::all()) {
        bool wanted = only.empty() && (strict || !c.strict);
        for (const std::string &name : only)
            wanted = wanted || name == c.name;
        for (const std::string &name : skip)
            wanted = wanted && name != c.name;
        if (wanted)
            selected.push_back(&c);
    }
    if (selected.empty()) {
        std::fputs("corvalume-sandbox: check: no check is selected (see --list)\n", stderr);
        return exit_usage;
    }

    // Loading comes first: if the module does not load, nothing else can be
    // checked, and each other check is skipped.
    const checks::Check &load_check = checks::all().front();
    Progress so_far;
    if (deadline > 0)
        so_far.end = std::chrono::steady_clock::now() + std::chrono::seconds(deadline);
    const Outcome load = run_isolated(load_check, context, timeout, memory, verbose);
    // A module that loads but fails what follows (changes the
    // floating-point state as it does, leaves a thread or a process running,
    // crashes as it unloads) fails load, and is checked on: it loads.
    const bool unloadable = !load.passed && !load.loaded;

    // A load failure is reported, selected or not: it explains the skips.
    if (unloadable && selected.front() != &load_check)
        selected.insert(selected.begin(), &load_check);

    std::vector<Outcome> outcomes;
    int passed = 0, failed = 0, skipped = 0;
    for (const checks::Check *c : selected) {
        // The run's deadline cuts each check's limit short, and skips
        // what it leaves no time for.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                              so_far.end - std::chrono::steady_clock::now())
                              .count();
        const int limit = static_cast<int>(std::min<long long>(timeout, left));
        Outcome o = c == &load_check ? load
                    : unloadable     ? Outcome{c->name, false, "SKIP", "the module does not load"}
                    : limit < 1      ? Outcome{c->name, false, "SKIP",
                                          "the run's deadline of " + std::to_string(deadline) +
                                              " s has passed (--deadline)"}
                                     : run_isolated(*c, context, limit, memory, verbose, so_far);
        // A call that hung once hangs again: later checks that make it end
        // at once.
        if (o.status == "TIMEOUT" && so_far.hung_call.empty() && !o.last_call.empty()) {
            so_far.hung_call = o.last_call;
            so_far.hung_check = o.name;
        }
        passed += o.passed;
        skipped += o.status == "SKIP";
        failed += !o.passed && o.status != "SKIP";
        if (!json)
            std::printf("%-7s %-13s %s\n", o.status.c_str(), o.name.c_str(), o.text.c_str());
        // How to run this check again, and nothing else (a check skipped
        // because the module does not load did not run).
        const bool ran = c == &load_check || !unloadable;
        if (!json && !o.passed && ran) {
            std::string line = replay_command() + " check " + quote(context.path) + " --only " +
                               o.name + " --seed " + std::to_string(context.seed);
            if (o.sample >= 0)
                line += " --sample " + std::to_string(o.sample);
            if (timeout != default_timeout)
                line += " --timeout " + std::to_string(timeout);
            if (memory != default_memory)
                line += " --memory " + std::to_string(memory);
            if (verbose)
                line += " --verbose";
            std::printf("        replay: %s\n", line.c_str());
        }
        if (!json && !o.passed && !o.log.empty()) {
            std::printf("        host calls, the latest last:\n");
            for (const std::string &line : o.log)
                std::printf("          %s\n", line.c_str());
        }
        if (!json && verbose && !o.printed.empty())
            std::printf("        printed by the module or the check (escaped): %s\n",
                        o.printed.c_str());
        std::fflush(stdout);
        outcomes.push_back(std::move(o));
    }

    if (json) {
        std::printf("{\"module\": %s, \"seed\": %llu, \"passed\": %d, \"failed\": %d, "
                    "\"skipped\": %d, \"checks\": [",
                    json_string(context.path).c_str(),
                    static_cast<unsigned long long>(context.seed), passed, failed, skipped);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome &o = outcomes[i];
            std::printf("%s\n  {\"name\": %s, \"passed\": %s, \"status\": \"%s\", \"text\": %s",
                        i ? "," : "", json_string(o.name).c_str(), o.passed ? "true" : "false",
                        o.status.c_str(), json_string(o.text).c_str());
            if (o.sample >= 0)
                std::printf(", \"sample\": %lld", static_cast<long long>(o.sample));
            if (!o.passed && !o.log.empty()) {
                std::printf(", \"log\": [");
                for (std::size_t n = 0; n < o.log.size(); ++n)
                    std::printf("%s%s", n ? ", " : "", json_string(o.log[n]).c_str());
                std::printf("]");
            }
            std::printf("}");
        }
        std::printf("]}\n");
    } else if (skipped) {
        std::printf("check: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
    } else {
        std::printf("check: %d passed, %d failed\n", passed, failed);
    }
    if (unloadable)
        return exit_no_module;
    return failed || skipped ? exit_failed : exit_ok;
}

int check_one(const Args &args) {
    if (args.size() < 4 || args[2] != "--seed")
        return exit_usage;
    checks::Context context{args[1], std::strtoull(args[3].c_str(), nullptr, 10)};
    bool verbose = false;
    for (std::size_t i = 4; i < args.size(); ++i) {
        if (args[i] == "--verbose")
            verbose = true;
        else if (args[i] == "--sample" && i + 1 < args.size())
            context.sample = std::strtoll(args[++i].c_str(), nullptr, 10);
        else if (args[i] == "--memory" && i + 1 < args.size())
            sandbox::limit_memory(std::strtol(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--hung" && i + 3 < args.size() && args[i + 2] == "--hung-in") {
            checks::guard::hung_in(args[i + 1], args[i + 3]);
            i += 3;
        } else
            return exit_usage;
    }
    sandbox::trace::enable(verbose);
    // The report channel out of the module's reach before it loads.
    sandbox::take_report_channel();
    for (const checks::Check &c : checks::all()) {
        if (args[0] != c.name)
            continue;
        checks::Verdict v{false, ""};
        try {
            v = c.run(context);
        } catch (const std::exception &e) {
            v = {false, e.what()};
        }
        // A call that left the host's floating-point state changed fails
        // the check that made it.
        if (const std::string leak = checks::guard::leak(); !leak.empty())
            v = {false, v.passed || v.skipped ? leak : leak + "; and: " + v.text};
        std::string out;
        if (!v.passed)
            for (const std::string &line : sandbox::trace::lines())
                out += record('L', line);
        if (v.sample >= 0)
            out += record('N', std::to_string(v.sample));
        out += record(v.passed ? 'P' : v.skipped ? 'S' : 'F', v.text);
        sandbox::report(out);
        return exit_ok;
    }
    return exit_usage;
}

} // namespace cli
