// Text for the system on Windows: the project's strings (paths, command
// lines) are UTF-8, and the system takes them as UTF-16 through its wide
// calls, so that a path with letters beyond ASCII means the same file in
// every code page.  Bytes that are not UTF-8 (an argument in the ANSI code
// page from an older caller) are read in that code page.
#pragma once

#if defined(_WIN32)
#include <string>
#include <windows.h>

namespace sandbox {

inline std::wstring widen(const std::string &text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
    if (n == 0) {
        page = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(page, flags, text.data(), size, out.data(), n);
    return out;
}

inline std::string narrow(const std::wstring &text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace sandbox
#endif
