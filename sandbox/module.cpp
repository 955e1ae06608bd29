// Loading a module file through the operating system's loader.
#include "sandbox/module.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sandbox {

std::vector<void (*)(void *)> &load_hooks() {
    static std::vector<void (*)(void *)> hooks;
    return hooks;
}

#if defined(_WIN32)

namespace {

std::string last_error() {
    char text[512];
    const DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        --n;
    return n ? std::string(text, n) : "error " + std::to_string(code);
}

} // namespace

std::unique_ptr<Module> Module::open(const std::string &path, std::string *error) {
    // A name without a directory is looked up on the system's search path;
    // a file named on the command line is meant as it stands.
    const std::string where = path.find_first_of("/\\") == std::string::npos ? ".\\" + path : path;
    HMODULE handle = LoadLibraryExA(where.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) {
        *error = path + ": " + last_error();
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
        *error = dlerror();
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
