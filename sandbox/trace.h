// The sandbox's log of the calls between host and module, for explaining a
// failure.  Off unless enabled: formatting a line per light call would
// slow the checks many times over.
#pragma once

#include <string>
#include <vector>

#include "sandbox/heap.h"

namespace sandbox::trace {

void enable(bool on);
bool enabled();

// Appends one line; the log keeps the latest `kept` lines.
void note(const std::string &line);
inline constexpr std::size_t kept = 200;

// Notes the line `make` returns, made on the host's side: its allocations
// and its lock are not counted against the module.
template <typename F> void note_with(F make) {
    if (!enabled())
        return;
    heap::HostSide side;
    note(make());
}

void clear();
std::vector<std::string> lines();

// Three doubles as "(x, y, z)", to the last bit.
std::string vector(const double *v);

} // namespace sandbox::trace
