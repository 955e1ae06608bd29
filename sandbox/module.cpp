// Loading a module file through the operating system's loader.
#include "sandbox/module.h"

#include <cstring>
#include <stdexcept>

#include "sandbox/binary.h"

#if defined(_WIN32)
#include <windows.h>

#include "sandbox/utf8.h"
#else
#include <dlfcn.h>
#endif

namespace sandbox {

namespace {

// Why a file the loader refused may be the wrong kind for this build, and
// which build of the tool to use instead; "" when it is not that.
std::string other_kind(const std::string &path) {
#if defined(_WIN32)
    const char *mine = "PE32";
#elif defined(__i386__)
    const char *mine = "ELF32";
#else
    const char *mine = "ELF64";
#endif
    try {
        const std::string format = read_linkage(path).format;
        if (format == mine)
            return "";
        const char *tool =
            format == "PE32"
                ? "the Windows build, build/win32/tools/corvalume-sandbox.exe (under wine)"
            : format == "ELF32" ? "the 32-bit build, build/i386/tools/corvalume-sandbox"
                                : "the 64-bit build, build/native/tools/corvalume-sandbox";
        return "; it is " + std::string(format[0] == 'E' ? "an " : "a ") + format +
               " module, and this tool is " + mine + ": use " + tool;
    } catch (const std::exception &) {
        return "";
    }
}

} // namespace

std::vector<void (*)(void *)> &load_hooks() {
    static std::vector<void (*)(void *)> hooks;
    return hooks;
}

#if defined(_WIN32)

namespace {

// The system's text for an error, its placeholders ("%1 is not a valid
// Win32 application") filled with `subject`.
std::string system_message(DWORD code, const std::string &subject) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        --n;
    std::string message = n ? std::string(text, n) : "error " + std::to_string(code);
    for (std::size_t at; (at = message.find("%1")) != std::string::npos;)
        message.replace(at, 2, subject);
    return message;
}

// The libraries a file imports that the loader cannot find, as text, for
// the loader's own message names none of them.
std::string missing_libraries(const std::string &path, const std::string &where) {
    std::string folder = where.substr(0, where.find_last_of("/\\") + 1);
    std::string missing;
    try {
        for (const std::string &library : read_linkage(path).libraries) {
            HMODULE found = GetModuleHandleA(library.c_str());
            if (!found)
                found = LoadLibraryExW(widen(folder + library).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE);
            if (!found)
                found = LoadLibraryExW(widen(library).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (!found)
                missing += (missing.empty() ? "" : ", ") + library;
            else if (!GetModuleHandleA(library.c_str()))
                FreeLibrary(found);
        }
    } catch (const std::exception &) {
        return "";
    }
    return missing.empty() ? "" : " (needs " + missing + ", which it cannot find)";
}

} // namespace

std::unique_ptr<Module> Module::open(const std::string &path, std::string *error) {
    // A name without a directory is looked up on the system's search path;
    // a file named on the command line is meant as it stands.
    const std::string where = path.find_first_of("/\\") == std::string::npos ? ".\\" + path : path;
    HMODULE handle = LoadLibraryExW(widen(where).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        // Taken first: building the message may change the thread's last error.
        const DWORD code = GetLastError();
        *error = path + ": " + system_message(code, "the file") +
                 (code == ERROR_MOD_NOT_FOUND ? missing_libraries(path, where) : "") +
                 other_kind(path);
        return nullptr;
    }
    for (auto hook : load_hooks())
        hook(handle);
    const auto *record = reinterpret_cast<const ModuleRecord *>(
        reinterpret_cast<void *>(GetProcAddress(handle, MODULE_SYMBOL)));
    if (!record) {
        *error = path + ": no exported symbol " MODULE_SYMBOL;
        FreeLibrary(handle);
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle, record));
}

Module::~Module() { FreeLibrary(static_cast<HMODULE>(handle_)); }

#else

std::unique_ptr<Module> Module::open(const std::string &path, std::string *error) {
    // A name without a slash would be searched on the library path; a file
    // named on the command line is meant as it stands.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    void *handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = dlerror() + other_kind(path);
        return nullptr;
    }
    for (auto hook : load_hooks())
        hook(handle);
    dlerror();
    const auto *record = static_cast<const ModuleRecord *>(dlsym(handle, MODULE_SYMBOL));
    if (!record) {
        const char *message = dlerror();
        *error = path + ": no exported symbol " MODULE_SYMBOL " (" +
                 (message ? message : "it is null") + ")";
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(handle, record));
}

Module::~Module() { dlclose(handle_); }

#endif

std::vector<const ServerRecord *> Module::servers() const {
    std::vector<const ServerRecord *> found;
    const ServerRecord *entry = record_->servers;
    for (int i = 0; entry && i < table_bound && entry[i].class_name; ++i)
        found.push_back(&entry[i]);
    return found;
}

bool Module::table_terminated() const {
    const ServerRecord *entry = record_->servers;
    for (int i = 0; entry && i < table_bound; ++i)
        if (!entry[i].class_name)
            return true;
    return false;
}

const ServerRecord *Module::server(const char *class_name) const {
    for (const ServerRecord *entry : servers())
        if (std::strcmp(entry->class_name, class_name) == 0)
            return entry;
    return nullptr;
}

} // namespace sandbox
