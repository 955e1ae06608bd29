// The module file under test, loaded as the host loads it; a benchmark
// without it ends with the loader's message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sandbox/module.h"

namespace bench {

inline std::unique_ptr<sandbox::Module> load_module() {
    std::string error;
    std::unique_ptr<sandbox::Module> module = sandbox::Module::open(CORVALUME_MODULE, &error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", CORVALUME_MODULE, error.c_str());
        std::exit(1);
    }
    return module;
}

} // namespace bench
