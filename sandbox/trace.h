// The sandbox's log of the calls between host and module, for explaining a
// failure.  Off unless enabled: formatting a line per light call would
// slow the checks many times over.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "sandbox/heap.h"

namespace sandbox::trace {

void enable(bool on);

// Read on every host call, so kept cheap: one relaxed load, inline.
inline std::atomic<bool> on{false};
inline bool enabled() { return on.load(std::memory_order_relaxed); }

// Appends one line; the log keeps the latest `kept` lines.
void note(const std::string &line);
inline constexpr std::size_t kept = 200;

// Notes the line `make` returns, made on the host's side: its allocations
// and its lock are not counted against the module.
template <typename F> [[gnu::noinline, gnu::cold]] void note_made(const F &make) {
    heap::HostSide side;
    note(make());
}

template <typename F> inline void note_with(const F &make) {
    if (enabled()) [[unlikely]]
        note_made(make);
}

void clear();
std::vector<std::string> lines();

// A double, and three as "(x, y, z)", to the last bit.
std::string number(double v);
std::string vector(const double *v);

} // namespace sandbox::trace
