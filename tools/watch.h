// Counts calls that must not happen in the per-sample path: locks, sleeps
// and input or output, by anyone in the process (Linux) or by the module
// (Windows, through its imports).  Linking watch.cpp into a program
// replaces those entry points with counting ones.
#pragma once

namespace watch {

long locks() noexcept;
long sleeps() noexcept;
long io() noexcept;

} // namespace watch
