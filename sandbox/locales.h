// A process locale whose decimal separator is a comma, by its name on this
// platform: what the module's text must be immune to.
#pragma once

namespace sandbox {

#if defined(_WIN32)
inline constexpr const char *comma_locale = "German_Germany.1252";
#else
inline constexpr const char *comma_locale = "de_DE.UTF-8";
#endif

} // namespace sandbox
