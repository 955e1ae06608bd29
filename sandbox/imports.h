// Pointing a loaded Windows module's imported functions elsewhere, by
// rewriting its import address table: how the sandbox counts the calls a
// module makes to msvcrt and KERNEL32 without changing it.
#pragma once

#if defined(_WIN32)
#include <string>

namespace sandbox {

// Replaces the module's import of `function` from `dll` (case-insensitive)
// by `replacement`; returns the original, or null when it is not imported.
void *replace_import(void *module, const std::string &dll, const char *function, void *replacement);

} // namespace sandbox
#endif
