#include "sandbox/process.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <thread>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace sandbox {

std::string Run::describe(int timeout_seconds) const {
    char text[96];
    switch (ending) {
    case exited:
        std::snprintf(text, sizeof text, "exited with status %d", code);
        break;
    case crashed:
#if defined(_WIN32)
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
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    int slashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(static_cast<std::size_t>(c == '"' ? 2 * slashes + 1 : slashes), '\\');
        slashes = 0;
        out += c;
    }
    out.append(static_cast<std::size_t>(2 * slashes), '\\');
    return out + "\"";
}

} // namespace

Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment) {
    Run run;
    for (const std::string &entry : environment) {
        const auto equals = entry.find('=');
        SetEnvironmentVariableA(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    std::string line;
    for (const std::string &arg : argv)
        line += (line.empty() ? "" : " ") + quote(arg);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &start, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return run;
    }
    std::thread reader([&] {
        char buffer[4096];
        DWORD n;
        while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0)
            run.output.append(buffer, n);
    });
    const DWORD waited =
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_seconds) * 1000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        run.ending = Run::timed_out;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    reader.join();
    CloseHandle(read_end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (run.ending != Run::timed_out) {
        run.code = static_cast<int>(status);
        run.ending = status >= 0xc0000000u ? Run::crashed : Run::exited;
    }
    return run;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string own_path() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

#else

Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment) {
    Run run;
    int channel[2];
    if (pipe(channel) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 2);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string &e : environment)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    pid_t child;
    const int error = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (error != 0) {
        close(channel[0]);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    bool timed_out = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{channel[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timed_out = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    if (timed_out)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        run.ending = Run::timed_out;
    } else if (WIFSIGNALED(status)) {
        run.ending = Run::crashed;
        run.code = WTERMSIG(status);
    } else {
        run.ending = Run::exited;
        run.code = WEXITSTATUS(status);
    }
    return run;
}

bool under_wine() { return false; }

std::string own_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

#endif

} // namespace sandbox
