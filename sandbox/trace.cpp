// The call log: a bounded queue behind a lock, since the module may call
// the host from several threads at once.
#include "sandbox/trace.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace sandbox::trace {
namespace {

std::mutex mutex;
std::deque<std::string> log;

} // namespace

void enable(bool value) { on.store(value); }

void note(const std::string &line) {
    if (!enabled())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(line);
    if (log.size() > kept)
        log.pop_front();
}

void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
}

std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return {log.begin(), log.end()};
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string vector(const double *v) {
    return "(" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + ")";
}

} // namespace sandbox::trace
