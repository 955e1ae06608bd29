// Running a program in a process of its own, with a time limit, on Linux
// and on Windows alike: the checker isolates each check this way, and the
// tests run the checker.
#pragma once

#include <string>
#include <vector>

namespace sandbox {

struct Run {
    enum Ending { exited, crashed, timed_out, not_started } ending = not_started;
    int code = 0;       // the exit status, or the signal (Linux) or exception code (Windows)
    std::string output; // standard output and error, interleaved

    // "exited with status 1", "killed by signal 11 (Segmentation fault)",
    // "ended by exception 0xc0000005", "timed out after 5 s", ...
    std::string describe(int timeout_seconds) const;
};

// Runs argv[0] with the arguments argv[1...], with `environment` entries
// ("NAME=value") added to this process's, for at most `timeout_seconds`.
Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment = {});

// The path of this program's own executable.
std::string own_path();

// Whether this Windows program runs under wine (false elsewhere).
bool under_wine();

} // namespace sandbox
