// Running a program in a process of its own, with a time limit, on Linux
// and on Windows alike: the checker isolates each check this way, and the
// tests run the checker.
//
// The child and every process it starts end at the limit (a process group
// on Linux, a job object on Windows), and again as soon as the child has
// ended, so that nothing it left running can hold the run open.  What they
// print is kept within a bound.  A child may also be given a report
// channel of its own, apart from its standard output and error, for what
// it has to tell the parent: the module it loads prints where it likes,
// but cannot mistake its text for the report.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sandbox {

// Text kept within a bound: the first and the last `keep` bytes, and a
// count of those between.
class Capture {
  public:
    explicit Capture(std::size_t keep) : keep_(keep) {}
    void append(const char *data, std::size_t size);
    // The kept text, with "[... N bytes not kept ...]" where bytes were left out.
    std::string text() const;
    std::size_t total() const { return total_; }

  private:
    std::size_t keep_;
    std::string head_, tail_;
    std::size_t total_ = 0;
};

struct Run {
    explicit Run(std::size_t keep) : out(keep), err(keep) {}
    enum Ending { exited, crashed, timed_out, not_started } ending = not_started;
    int code = 0;         // the exit status, or the signal (Linux) or exception code (Windows)
    Capture out, err;     // standard output and error
    std::string report;   // what the child wrote to its report channel (at most 1 MiB)
    int left_running = 0; // processes the child started still running when it ended (ended now)
    long peak_kib = 0;    // the child's largest resident (Linux) or committed (Windows) memory

    // "exited with status 1", "killed by signal 11 (Segmentation fault)",
    // "ended by exception 0xc0000005", "timed out after 5 s", ...
    std::string describe(int timeout_seconds) const;
};

// Runs argv[0] with the arguments argv[1...], with `environment` entries
// ("NAME=value") added to this process's, for at most `timeout_seconds`,
// keeping the first and last `keep` bytes of its standard output and of
// its error.  With `report`, the child has a report channel (report()).
// A child still running after `notice_seconds` makes `notice` appear on
// standard error once (nothing where it is empty), so that a long wait
// says what it waits for.  On Windows, `memory_mib` (0: none) limits the
// child's committed memory; on Linux the child limits itself
// (limit_memory).
Run run_program(const std::vector<std::string> &argv, int timeout_seconds,
                const std::vector<std::string> &environment = {}, bool report = false,
                std::size_t keep = 4096, const std::string &notice = {}, long memory_mib = 0);

// Limits this process's address space to `mib` MiB (Linux; 0: no limit).
// Not in the sanitizer builds, whose runtimes reserve far more.
void limit_memory(long mib);

constexpr int notice_seconds = 5;

// Makes this process the one that inherits every orphan of the programs
// it runs (Linux: a child subreaper), so that run_program finds and ends
// the processes a child started even where they left its process group or
// session; on Windows the job object already holds them.
void adopt_orphans();

// The threads of this process.
int thread_count();

// In a child given a report channel: writes to it (nothing elsewhere).
// The first call takes the channel out of the environment and out of
// reach of processes this one starts; call it before loading a module.
void report(const std::string &bytes);
void take_report_channel();

// Whether `path` names a file that can be read without blocking (a
// regular file, not a FIFO or a device); otherwise false with the reason.
bool readable_file(const std::string &path, std::string *reason);

// The path of this program's own executable.
std::string own_path();

// Whether this Windows program runs under wine (false elsewhere).
bool under_wine();

} // namespace sandbox
