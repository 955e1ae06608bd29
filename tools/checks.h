// The checks of corvalume-sandbox check, each run in a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace checks {

struct Verdict {
    bool passed;
    std::string text;         // one line
    bool skipped = false;     // something the check needs is missing here, not in the module
    std::int64_t sample = -1; // the failing sample, for checks that number theirs
};

struct Context {
    std::string path;         // the module file
    std::uint64_t seed;       // for the randomised checks
    std::int64_t sample = -1; // run this numbered sample alone, when not -1
};

struct Check {
    const char *name;
    Verdict (*run)(const Context &);
    // One of this project's own promises rather than what the host and the
    // shader's contract require: run with --strict only.
    bool strict = false;
};

const std::vector<Check> &all();

// Random samples of the evaluate check, numbered from 0.
inline constexpr int evaluate_samples = 20000;

} // namespace checks
