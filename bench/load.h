// A module file, loaded as the host loads it; a benchmark without it ends
// with the loader's message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sandbox/module.h"

namespace bench {

inline std::unique_ptr<sandbox::Module> load_module(const char *path) {
    std::string error;
    std::unique_ptr<sandbox::Module> module = sandbox::Module::open(path, &error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
        std::exit(1);
    }
    return module;
}

#if defined(CORVALUME_MODULE)
// The module file the benchmark was built with.
inline std::unique_ptr<sandbox::Module> load_module() { return load_module(CORVALUME_MODULE); }
#endif

} // namespace bench
