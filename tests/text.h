// A shader instance whose roughness is described, saved and loaded as
// text through the module, for the tests of its decimal text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "fixture.h"
#include "sandbox/store.h"

namespace corvalume_test {

inline double value_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

class Text : public ShaderTest {
  protected:
    static constexpr int text_mode = 1;

    void SetUp() override {
        ShaderTest::SetUp();
        instance = make();
    }

    std::string describe(std::uint64_t r) {
        std::memcpy(&params(instance).roughness, &r, 8);
        params(instance).sheen = 1;
        const std::string text = ops.describe(instance);
        return text.substr(std::strlen("Corvalume:roughness:"),
                           text.size() - std::strlen("Corvalume:roughness:") -
                               std::strlen(" sheen: 1"));
    }

    std::string save(std::uint64_t r) {
        std::memcpy(&params(instance).roughness, &r, 8);
        sandbox::Store store;
        const SaveState state = store.saving(text_mode);
        ops.save(instance, &state);
        return reinterpret_cast<const char *>(store.writes.at(0).data());
    }

    // The roughness a text item loads as; `start` where it does not read.
    std::uint64_t load(const std::string &item, std::uint64_t start) {
        std::memcpy(&params(instance).roughness, &start, 8);
        sandbox::Store store;
        store.items = {sandbox::Store::text(item), sandbox::Store::text("1")};
        const LoadState state = store.loading(text_mode);
        ops.load(instance, &state);
        return bits(params(instance).roughness);
    }

    Instance instance = nullptr;
};

} // namespace corvalume_test
