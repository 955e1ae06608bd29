/*
 * Runs a child program with its standard output and error (and, on request, a report pipe)
 * captured, bounded in time and memory, and then ends every process it left behind. There are two
 * builds: Win32 uses job objects and reader threads, and POSIX uses spawn, process groups and
 * poll. Each run_program fills a Run, whose Capture fields keep the head and tail of each stream
 * and whose report string is bounded by keep_report. The parent passes the report pipe's handle or
 * descriptor number in report_variable. In the child, take_report_channel reads it once into
 * report_handle or report_fd, removes the variable and stops it being inherited, and report() then
 * writes there.
 */
#include "sandbox/process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <atomic>
#include <thread>
#include <windows.h>
// After windows.h.
#include <psapi.h>
#include <tlhelp32.h>

#include "sandbox/utf8.h"
#else
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace sandbox {

namespace {

// Shared by parent and child: the parent sets it only for the spawn, and the child removes it on
// first use, so the child's own children never see the channel.
constexpr const char *report_variable = "CORVALUME_REPORT";
// 1 << 20 is 1048576 bytes; keep_report silently drops whatever would go past it.
constexpr std::size_t report_limit = 1 << 20;

void keep_report(std::string *report, const char *data, std::size_t size) {
    // Room is the limit minus what is kept, clamped at zero. With 1048000 bytes kept and 1000
    // arriving, room is 576 and only 576 are appended; later chunks add nothing.
    const std::size_t room = report_limit - std::min(report_limit, report->size());
    report->append(data, std::min(room, size));
}

} // namespace

// total_ counts every byte, kept or not. head_ fills first up to keep_, and the rest feeds tail_,
// which holds only the latest keep_ bytes. With keep 4, "abcdef" gives head "abcd" and tail "ef";
// then "ghijk" replaces the tail with "hijk", total 11.
void Capture::append(const char *data, std::size_t size) {
    total_ += size;
    const std::size_t to_head = std::min(size, keep_ - std::min(keep_, head_.size()));
    head_.append(data, to_head);
    data += to_head;
    size -= to_head;
    if (size == 0)
        return;
    // A chunk at least keep_ long alone decides the tail, so the older tail is discarded and only
    // the chunk's last keep_ bytes remain.
    if (size >= keep_) {
        tail_.assign(data + size - keep_, keep_);
    } else {
        tail_.append(data, size);
        if (tail_.size() > keep_)
            tail_.erase(0, tail_.size() - keep_);
    }
}

std::string Capture::text() const {
    // Never underflows, since every kept byte was also counted in total_. In the keep-4 example,
    // 11 - 4 - 4 leaves 3 bytes, "efg", reported as not kept.
    const std::size_t left_out = total_ - head_.size() - tail_.size();
    if (left_out == 0)
        return head_ + tail_;
    return head_ + "\n[... " + std::to_string(left_out) + " bytes not kept ...]\n" + tail_;
}

// The timeout is passed in because Run does not store it; snprintf truncates anything longer than
// the 95 characters the buffer holds.
std::string Run::describe(int timeout_seconds) const {
    char text[96];
    switch (ending) {
    case exited:
        std::snprintf(text, sizeof text, "exited with status %d", code);
        break;
    case crashed:
#if defined(_WIN32)
        // Exception codes are printed in hex, so 3221225477 reads as 0xc0000005.
        std::snprintf(text, sizeof text, "ended by exception 0x%08x", static_cast<unsigned>(code));
#else
        std::snprintf(text, sizeof text, "killed by signal %d (%s)", code, strsignal(code));
#endif
        break;
    case timed_out:
        std::snprintf(text, sizeof text, "timed out after %d s", timeout_seconds);
        break;
    case not_started:
        std::snprintf(text, sizeof text, "could not be started");
        break;
    }
    return text;
}

#if defined(_WIN32)

namespace {

// One argument quoted as the C runtime's parser reads it back.
std::string quote(const std::string &arg) {
    // A non-empty argument with no space, tab or quote passes unchanged; an empty one becomes ""
    // so it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    int slashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled and one more escapes the
        // quote, so a\"b becomes "a\\\"b"; elsewhere they are copied as they are.
        out.append(static_cast<std::size_t>(c == '"' ? 2 * slashes + 1 : slashes), '\\');
        slashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that the closing quote added next is not escaped.
    out.append(static_cast<std::size_t>(2 * slashes), '\\');
    return out + "\"";
}

// A pipe whose write end the child inherits.
bool child_pipe(HANDLE *read_end, HANDLE *write_end) {
    // Both ends are created inheritable; the read end is then made private, so only the write end
    // passes to the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(read_end, write_end, &inherit, 0))
        return false;
    SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Reads a child's pipe until its last writer closes it.  It looks before
// each read, so that it never waits inside one: once the child and its
// job have ended (`ended`), a writer still open after a short grace can
// only be one the system failed to close (seen under wine, where a check
// then waited for ever), and the reader stops.
template <class Sink> std::thread reader(HANDLE from, const std::atomic<bool> &ended, Sink sink) {
    // The thread holds `ended` by reference, so run_program must join it before its stack frame
    // goes.
    return std::thread([from, &ended, sink]() mutable {
        using clock = std::chrono::steady_clock;
        char buffer[4096];
        auto give_up = clock::time_point::max();
        for (;;) {
            DWORD available = 0;
            // This also fails at once on INVALID_HANDLE_VALUE, which is how the report reader ends
            // when there is no report pipe.
            if (!PeekNamedPipe(from, nullptr, 0, nullptr, &available, nullptr))
                return; // no pipe, or every writer has closed it
            if (available > 0) {
                DWORD n = 0;
                // Reading no more than is available keeps ReadFile from blocking.
                const DWORD want = std::min<DWORD>(available, sizeof buffer);
                if (!ReadFile(from, buffer, want, &n, nullptr) || n == 0)
                    return;
                sink(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const auto now = clock::now();
            // The grace clock starts once, at the first idle look after `ended` is set; while data
            // keeps arriving, the `continue` above skips this check.
            if (give_up == clock::time_point::max() && ended.load(std::memory_order_acquire))
                give_up = now + std::chrono::seconds(2);
            if (now >= give_up)
                return;
            Sleep(1);
        }
    });
}

// Child side: stays null until take_report_channel finds the variable.
HANDLE report_handle = nullptr;

} // namespace

Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment, bool report, std::size_t keep,
                const std::string &notice, long memory_mib) {
    // Every early return leaves ending as not_started.
    Run run(keep);
    HANDLE out_read, out_write, err_read, err_write, rep_read = nullptr, rep_write = nullptr;
    if (!child_pipe(&out_read, &out_write))
        return run;
    if (!child_pipe(&err_read, &err_write)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return run;
    }
    if (report && !child_pipe(&rep_read, &rep_write)) {
        for (HANDLE h : {out_read, out_write, err_read, err_write})
            CloseHandle(h);
        return run;
    }
    for (const std::string &entry : environment) {
        const auto equals = entry.find('=');
        // Set in this process's own environment because CreateProcessW is given no environment
        // block, so the child inherits these.
        SetEnvironmentVariableA(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
    }
    // The handle is passed as a decimal number. Without a report, passing null deletes the
    // variable, so any value this process holds is not inherited.
    SetEnvironmentVariableA(
        report_variable,
        report ? std::to_string(reinterpret_cast<std::uintptr_t>(rep_write)).c_str() : nullptr);

    // The child and whatever it starts, ended together.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // With this flag, closing the job handle ends every process still in it. The memory limit is
    // per process, in bytes: 512 MiB shifted by 20 is 536870912.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (memory_mib > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_mib) << 20;
    }
    // If creating the job fails, the run goes on without one, so neither the kill-on-close nor the
    // job memory limit applies.
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out_write;
    start.hStdError = err_write;
    std::string line;
    for (const std::string &arg : argv)
        line += (line.empty() ? "" : " ") + quote(arg);
    PROCESS_INFORMATION process{};
    std::wstring wide_line = widen(line);
    // Started suspended so that it joins the job before it can start anything outside it;
    // ResumeThread follows the assignment.
    const BOOL started = CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &start, &process);
    // Removed at once so that later spawns do not inherit the channel.
    SetEnvironmentVariableA(report_variable, nullptr);
    // The parent must drop its write ends, or the readers would never see the pipes close.
    for (HANDLE h : {out_write, err_write, rep_write})
        if (h)
            CloseHandle(h);
    if (!started) {
        for (HANDLE h : {out_read, err_read, rep_read, job})
            if (h)
                CloseHandle(h);
        return run;
    }
    if (job)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);

    std::atomic<bool> ended{false};
    std::thread readers[] = {
        reader(out_read, ended, [&](const char *d, std::size_t n) { run.out.append(d, n); }),
        reader(err_read, ended, [&](const char *d, std::size_t n) { run.err.append(d, n); }),
        reader(rep_read ? rep_read : INVALID_HANDLE_VALUE, ended,
               [&](const char *d, std::size_t n) { keep_report(&run.report, d, n); }),
    };
    // Waited on in short steps: between them, the child's memory is read,
    // and the limit held by this loop where the job's is not (wine keeps
    // no job memory limits).
    const auto start_time = std::chrono::steady_clock::now();
    // Starts true when there is no notice or the timeout is at most notice_seconds, so the notice
    // prints at most once.
    bool noticed = notice.empty() || timeout_seconds <= notice_seconds;
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start_time)
                               .count();
        // Checked before each 20 ms wait: with a 5 s timeout, the loop breaks once 5000 ms have
        // passed while the child still runs.
        if (spent >= timeout_seconds * 1000LL)
            break;
        if (!noticed && spent >= notice_seconds * 1000LL) {
            std::fprintf(stderr, "%s\n", notice.c_str());
            std::fflush(stderr);
            noticed = true;
        }
        waited = WaitForSingleObject(process.hProcess, 20);
        PROCESS_MEMORY_COUNTERS used{};
        if (waited == WAIT_TIMEOUT && GetProcessMemoryInfo(process.hProcess, &used, sizeof used)) {
            // The larger of committed (pagefile) and working-set bytes, in KiB, compared with
            // memory_mib * 1024.
            const long kib =
                static_cast<long>(std::max(used.PagefileUsage, used.WorkingSetSize) >> 10);
            run.peak_kib = std::max(run.peak_kib, kib);
            if (memory_mib > 0 && kib > memory_mib * 1024) {
                TerminateProcess(process.hProcess, 0xc0000017u); // no memory
                // Waiting here makes `waited` WAIT_OBJECT_0, so the loop ends and the exit code,
                // at or above the crash threshold, marks the run as crashed.
                waited = WaitForSingleObject(process.hProcess, INFINITE);
            }
        }
    }
    // Reached after the timeout break or a failed wait: the child is killed and reported as timed
    // out.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        run.ending = Run::timed_out;
    }
    // Whatever the child started goes with it, and with it the last
    // writers of the pipes; what still ran when the child ended is told.
    if (job) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        // Counted before TerminateJobObject; with the child gone, only what it started is still
        // active.
        if (run.ending != Run::timed_out &&
            QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                      sizeof accounting, nullptr))
            run.left_running = static_cast<int>(accounting.ActiveProcesses);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION used{};
        if (QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &used, sizeof used,
                                      nullptr))
            run.peak_kib =
                std::max(run.peak_kib, static_cast<long>(used.PeakProcessMemoryUsed >> 10));
        // Ending the rest also closes the last pipe writers, so the readers see the end.
        TerminateJobObject(job, 1);
    }
    // Set only now, so the readers' grace period starts after every writer that should exist is
    // gone.
    ended.store(true, std::memory_order_release);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // Joined before returning, since the sinks write into `run` and the threads read `ended`.
    for (std::thread &r : readers)
        r.join();
    for (HANDLE h : {out_read, err_read, rep_read, job, process.hThread, process.hProcess})
        if (h)
            CloseHandle(h);
    if (run.ending != Run::timed_out) {
        run.code = static_cast<int>(status);
        // Any status at or above 0xc0000000, such as 0xc0000005, counts as a crash.
        run.ending = status >= 0xc0000000u ? Run::crashed : Run::exited;
    }
    return run;
}

// Nothing to do here: the job object already holds every descendant.
void adopt_orphans() {}

void limit_memory(long) {} // the parent's job object holds the limit

int thread_count() {
    // The snapshot lists the threads of every process; only those owned by this process are
    // counted, and 0 is returned if it fails.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return n;
}

void take_report_channel() {
    // Repeat calls do nothing once the handle is taken.
    if (report_handle)
        return;
    char value[32];
    const DWORD n = GetEnvironmentVariableA(report_variable, value, sizeof value);
    // A result at or above the buffer size means the value did not fit, so it is ignored.
    if (n == 0 || n >= sizeof value)
        return;
    report_handle = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10));
    // Made non-inheritable so that processes this one starts do not get the channel.
    SetHandleInformation(report_handle, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableA(report_variable, nullptr);
}

void report(const std::string &bytes) {
    take_report_channel();
    if (!report_handle)
        return;
    DWORD written;
    // A single write, and nothing at all when there is no channel.
    WriteFile(report_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool readable_file(const std::string &path, std::string *reason) {
    // Attributes first, to name the two common failures; then an open and GetFileType, where
    // FILE_TYPE_DISK rules out pipes and character devices.
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *reason = "no such file";
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *reason = "a folder, not a file";
        return false;
    }
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = "cannot be opened for reading";
        return false;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type != FILE_TYPE_DISK) {
        *reason = "not a regular file";
        return false;
    }
    return true;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Looks for the export wine_get_version in ntdll.dll, which is the sign under_wine relies on.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string own_path() {
    wchar_t path[32768];
    // The buffer holds 32768 wide characters, and n is the count written, truncated at the buffer
    // size.
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof *path);
    return narrow(std::wstring(path, n));
}

#else

namespace {

// True only after adopt_orphans succeeds; otherwise left_by counts only the group, and orphans
// finds nothing.
bool adopting = false;

// The fields of /proc/PID/stat after the command's closing parenthesis:
// state, parent, process group.
bool stat_of(pid_t pid, pid_t *parent, pid_t *group) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command name can contain spaces and parentheses, so parsing starts after the last ')'.
    const char *close = read ? std::strrchr(line, ')') : nullptr;
    char state;
    int p, g;
    if (!close || std::sscanf(close + 1, " %c %d %d", &state, &p, &g) != 3 || state == 'Z')
        return false; // gone, or a zombie: nothing runs
    *parent = p;
    *group = g;
    return true;
}

template <class F> void each_process(F f) {
    DIR *d = opendir("/proc");
    if (!d)
        return;
    while (const dirent *e = readdir(d)) {
        // Entries of /proc that are not numbers give 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        pid_t parent, group;
        if (pid > 0 && stat_of(pid, &parent, &group))
            f(pid, parent, group);
    }
    closedir(d);
}

// The running processes a child left: those in its process group, and
// those this process adopted (out of the group, in a session of their own).
int left_by(pid_t child) {
    int n = 0;
    each_process([&](pid_t, pid_t parent, pid_t group) {
        // The child's group id is its own pid (spawned with pgroup 0). The child itself is already
        // reaped when this runs, so it is not counted.
        n += group == child || (adopting && parent == getpid());
    });
    return n;
}

// The running processes this one adopted: a child's children that it left.
std::vector<pid_t> orphans() {
    std::vector<pid_t> found;
    if (adopting)
        each_process([&](pid_t pid, pid_t parent, pid_t) {
            if (parent == getpid())
                found.push_back(pid);
        });
    return found;
}

// Ends the adopted processes, and those they leave in turn.
void end_orphans() {
    // Killed orphans may leave children of their own, which are reparented here and appear in the
    // next scan; the loop gives up after 100 rounds.
    for (int round = 0; round < 100; ++round) {
        const std::vector<pid_t> left = orphans();
        if (left.empty())
            return;
        for (pid_t pid : left) {
            kill(pid, SIGKILL);
            // Reaped right away so that it does not linger; a zombie is not counted by stat_of
            // anyway.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

int report_fd = -1;
// The child's fixed descriptor for the channel, the first one after standard input, output and
// error.
constexpr int child_report_fd = 3;

// Reads until the nonblocking pipe is empty (returns false) or closed (returns true, so the caller
// closes it). A null capture marks the report pipe.
bool drain(int fd, Capture *capture, std::string *report) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (capture)
                capture->append(buffer, static_cast<std::size_t>(n));
            else
                keep_report(report, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0; // end of file; otherwise nothing more for now
    }
}

} // namespace

Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment, bool report, std::size_t keep,
                const std::string &notice, long /*memory_mib: the child limits itself*/) {
    Run run(keep);
    int out[2], err[2], rep[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of other children; the dup2 actions give the child copies
    // that stay open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    // rep stays {-1, -1} without a report, so the cleanup loops skip it.
    if (pipe2(err, O_CLOEXEC) != 0 || (report && pipe2(rep, O_CLOEXEC) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1], rep[0], rep[1]})
            if (fd >= 0)
                close(fd);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (report)
        posix_spawn_file_actions_adddup2(&actions, rep[1], child_report_fd);
    // A process group of its own: the child and all it starts end together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group id 0 makes the child lead a group numbered by its own pid, which kill(-child) and
    // left_by rely on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> owned = environment;
    if (report)
        owned.push_back(std::string(report_variable) + "=" + std::to_string(child_report_fd));
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, report_variable, std::strlen(report_variable)) != 0)
            env.push_back(*e);
    for (const std::string &e : owned)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    pid_t child;
    // args[0] is taken as a path; plain posix_spawn does no PATH search.
    const int error = posix_spawn(&child, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closing the parent's write ends lets the pipes reach end-of-file once the child's side
    // closes.
    for (int fd : {out[1], err[1], rep[1]})
        if (fd >= 0)
            close(fd);
    if (error != 0) {
        for (int fd : {out[0], err[0], rep[0]})
            if (fd >= 0)
                close(fd);
        return run;
    }

    struct Source {
        int fd;
        Capture *capture;
    } sources[] = {{out[0], &run.out}, {err[0], &run.err}, {rep[0], nullptr}};
    for (const Source &s : sources)
        if (s.fd >= 0)
            fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) | O_NONBLOCK);

    // Reads what comes until `until`, or until every pipe has ended.
    auto gather = [&](std::chrono::steady_clock::time_point until, bool until_child_ends) {
        // Returns the child's wait status once it is reaped, -1 at the deadline, or 0 once every
        // pipe is closed when not waiting for the child. A wait status is never negative, so -1 is
        // unambiguous.
        int status = 0;
        for (;;) {
            rusage usage{};
            if (until_child_ends && wait4(child, &status, WNOHANG, &usage) == child) {
                // ru_maxrss is in KiB on Linux.
                run.peak_kib = usage.ru_maxrss;
                return status;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return -1;
            pollfd p[3];
            nfds_t n = 0;
            for (const Source &s : sources)
                if (s.fd >= 0)
                    p[n++] = {s.fd, POLLIN, 0};
            // With every pipe closed but the child still awaited, poll on zero descriptors just
            // sleeps.
            if (n == 0 && !until_child_ends)
                return 0;
            // Short waits: the child's end is seen by waitpid, not by a pipe.
            poll(p, n, static_cast<int>(std::min<long long>(left.count(), 20)));
            // Every open source is drained after each poll, whether or not it was flagged.
            for (Source &s : sources)
                if (s.fd >= 0 && drain(s.fd, s.capture, &run.report)) {
                    close(s.fd);
                    s.fd = -1;
                }
        }
    };

    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    if (!notice.empty() && timeout_seconds > notice_seconds) {
        // First phase, up to notice_seconds; -1 means the child still runs, so the notice is
        // printed and the second phase continues from the same start.
        status = gather(start + std::chrono::seconds(notice_seconds), true);
        if (status < 0)
            std::fprintf(stderr, "%s\n", notice.c_str());
    }
    if (status < 0)
        status = gather(start + std::chrono::seconds(timeout_seconds), true);
    // Whatever the child started ends now too, and with it the last
    // writers of the pipes: what they hold is read for a moment more.  What
    // still ran when the child ended is told.
    if (status >= 0)
        run.left_running = left_by(child);
    // A negative pid signals the whole group, including the child itself after a timeout.
    kill(-child, SIGKILL);
    end_orphans();
    if (status < 0) {
        // On a timeout the child was killed by the group kill and is reaped here.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        run.ending = Run::timed_out;
    } else if (WIFSIGNALED(status)) {
        run.ending = Run::crashed;
        run.code = WTERMSIG(status);
    } else {
        run.ending = Run::exited;
        run.code = WEXITSTATUS(status);
    }
    // Not waiting for the child: ends as soon as every pipe closes, or after one second.
    gather(std::chrono::steady_clock::now() + std::chrono::seconds(1), false);
    for (const Source &s : sources)
        if (s.fd >= 0)
            close(s.fd);
    return run;
}

// As subreaper, this process inherits orphaned descendants, so orphans and end_orphans can find
// them.
void adopt_orphans() { adopting = prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) == 0; }

void limit_memory(long mib) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (mib > 0) {
        // MiB to bytes, clamped to RLIM_INFINITY: 2048 gives 2147483648. Setting the hard limit
        // too means an unprivileged process cannot raise it again.
        const rlim_t bytes = static_cast<unsigned long long>(mib) << 20 < RLIM_INFINITY
                                 ? static_cast<rlim_t>(static_cast<unsigned long long>(mib) << 20)
                                 : RLIM_INFINITY;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)mib;
#endif
}

int thread_count() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        // Each entry of /proc/self/task is one thread; "." and ".." are skipped, and the count is
        // 0 if the directory cannot be opened.
        while (const dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

void take_report_channel() {
    if (report_fd >= 0)
        return;
    const char *value = std::getenv(report_variable);
    if (!value)
        return;
    report_fd = std::atoi(value);
    // Close-on-exec keeps the channel from programs this process runs, and the variable is then
    // removed.
    fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    unsetenv(report_variable);
}

void report(const std::string &bytes) {
    take_report_channel();
    if (report_fd < 0)
        return;
    // Retries after interrupts and partial writes; stops quietly on an error or a zero-byte write.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(report_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool readable_file(const std::string &path, std::string *reason) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the type is then checked on
    // the open descriptor.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat s;
    const bool stated = fstat(fd, &s) == 0;
    close(fd);
    if (!stated || !S_ISREG(s.st_mode)) {
        *reason = !stated               ? std::string(std::strerror(errno))
                  : S_ISDIR(s.st_mode)  ? "a folder, not a file"
                  : S_ISFIFO(s.st_mode) ? "a FIFO, not a regular file"
                                        : "not a regular file";
        return false;
    }
    return true;
}

bool under_wine() { return false; }

std::string own_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink does not add a terminator, so n gives the length; the result is empty on failure.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

#endif

} // namespace sandbox
