// Runs corvalume-sandbox and collects its output and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/process.h"

namespace corvalume_test {

// A path from the project's UTF-8 text (a build folder may have letters
// beyond ASCII), which Windows would otherwise read in its code page.
inline std::filesystem::path utf8_path(const std::string &text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct Outcome {
    int status; // exit status, or -1 when it did not exit normally
    std::string out;
};

// Words of a command line: white space separates them, and single quotes
// keep a word with spaces whole.
inline std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (const char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        out.push_back(word);
    return out;
}

// corvalume-sandbox with these arguments: its standard output, then its
// standard error.  The
// sanitizers' own fault handlers would turn a module's crash into an
// ordinary exit; let it be the signal the host would see.
inline Outcome sandbox_tool(const std::string &arguments,
                            std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = words(arguments);
    argv.insert(argv.begin(), CORVALUME_SANDBOX);
    environment.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigill=0");
    const sandbox::Run r = sandbox::run_program(argv, 600, environment, false, 64 << 20);
    return {r.ending == sandbox::Run::exited ? r.code : -1, r.out.text() + r.err.text()};
}

} // namespace corvalume_test
