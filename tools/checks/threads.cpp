// The host's threads and stack: evaluate side by side on several threads,
// and every call with the stack aligned to 4 bytes only (32-bit builds).
#include "tools/checks/common.h"

#include <atomic>
#include <barrier>
#include <thread>

#include "sandbox/rounds.h"
#include "sandbox/skew.h"
#include "sandbox/store.h"

namespace checks {
// The host may shade different records on several threads at once: each
// thread shades samples of its own, all start together behind a barrier,
// round after round, and every result must be what one thread alone gets
// for the same sample.  Storage shared between calls shows up as results
// that belong to another thread's samples.
Verdict threads(const Context &c) {
    Shader s(c);
    Instance instance = s.ops.create();
    guard::announce("evaluate");
    std::mt19937_64 random(c.seed);
    std::uniform_real_distribution<double> symmetric(-1, 1);
    s.host.lights.resize(3);
    for (sandbox::Light &l : s.host.lights)
        for (double &d : l.direction)
            d = symmetric(random);
    constexpr int thread_count = 4;
    constexpr int rounds = 50;
    constexpr int per_round = 200;
    // Each thread's rays lean another way, so that mixed-up results differ.
    std::vector<std::vector<double>> rays(thread_count);
    for (int t = 0; t < thread_count; ++t)
        for (int i = 0; i < rounds * per_round; ++i)
            for (int axis = 0; axis < 3; ++axis)
                rays[t].push_back(axis == t % 3 ? 2 + symmetric(random) : symmetric(random));

    auto shade = [&](int t, int round, std::vector<std::uint64_t> &out, sandbox::Sample &sample) {
        for (int i = round * per_round; i < (round + 1) * per_round; ++i) {
            std::memcpy(sample.record().ray_vector, &rays[t][3 * i], 3 * sizeof(double));
            sample.record().output_channel = 0;
            sample.evaluate(s.ops, instance);
            out.push_back(bits(sample.record().output_channel));
        }
    };
    std::vector<std::vector<std::uint64_t>> alone(thread_count);
    {
        sandbox::Sample sample;
        for (int t = 0; t < thread_count; ++t)
            for (int round = 0; round < rounds; ++round)
                shade(t, round, alone[t], sample);
    }

    std::vector<std::vector<std::uint64_t>> together(thread_count);
    sandbox::in_rounds(thread_count, rounds, [&](int t, int round, sandbox::Sample &sample) {
        shade(t, round, together[t], sample);
    });
    for (int t = 0; t < thread_count; ++t)
        for (std::size_t i = 0; i < alone[t].size(); ++i)
            if (together[t][i] != alone[t][i]) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "thread %d, sample %zu (seed %llu): %.17g, where one thread alone "
                              "gets %.17g",
                              t, i, static_cast<unsigned long long>(c.seed),
                              std::bit_cast<double>(together[t][i]),
                              std::bit_cast<double>(alone[t][i]));
                return fail(text);
            }
    s.ops.destroy(instance);
    return pass(std::to_string(thread_count) + " threads, " + std::to_string(rounds) +
                " rounds behind a barrier, each its own samples: the single thread's results");
}

#if defined(__i386__)
// The 32-bit host may call with its stack aligned to 4 bytes only: every
// operation and both activations, the panel's included, 4, 8 and 12 bytes
// off.  The calls go to the module's own table (the comparing wrappers
// assume the aligned stack of this program's own code).
Verdict stack(const Context &c) {
    Shader s(c);
    const ServerRecord &handler = need(*s.module, CLASS_SHADER_HANDLER);
    const ServerRecord &interface = need(*s.module, CLASS_SHADER_INTERFACE);
    auto fn = [](auto f) { return reinterpret_cast<void *>(f); };
    auto word = [](std::uintptr_t v) { return reinterpret_cast<void *>(v); };
    s.host.lights.resize(3);
    for (unsigned skew : {4u, 8u, 12u}) {
        const std::string off = " with the stack " + std::to_string(skew) + " bytes off";
        // Each operation named first, as the wrapped table's calls are.
        auto call = [&](const char *name, void *f, void *x, void *y) {
            guard::announce(name);
            return sandbox::call_skewed(f, x, y, skew);
        };
        ShaderOperations table{};
        if (sandbox::call_skewed4(fn(handler.activate), word(1),
                                  reinterpret_cast<void *>(s.host.lookup()), &table, nullptr,
                                  skew) != nullptr)
            return fail("the handler's activation fails" + off);
        Instance a = call("create", fn(s.real.create), nullptr, nullptr);
        Instance b = call("create", fn(s.real.create), nullptr, nullptr);
        if (!a || !b)
            return fail("create returns null" + off);
        call("copy", fn(s.real.copy), a, b);
        for (int mode : {STATE_BINARY, 1}) {
            sandbox::Store store;
            SaveState save = store.saving(mode);
            call("save", fn(s.real.save), a, &save);
            store.rewind();
            LoadState load = store.loading(mode);
            call("load", fn(s.real.load), b, &load);
        }
        call("describe", fn(s.real.describe), b, nullptr);
        call("flags", fn(s.real.flags), nullptr, nullptr);
        call("position 6", fn(s.real.position6), nullptr, nullptr);
        call("position 7", fn(s.real.position7), nullptr, nullptr);
        call("position 8", fn(s.real.position8), nullptr, nullptr);
        sandbox::Sample sample;
        sample.record().ray_vector[0] = 0.5;
        {
            sandbox::Sample::Active active(sample);
            call("evaluate", fn(s.real.evaluate), a, &sample.record());
        }
        s.host.panel.accept = true;
        s.host.panel.typed = {{"Roughness", 45}, {"Sheen", 57}};
        if (sandbox::call_skewed4(fn(interface.activate), word(1),
                                  reinterpret_cast<void *>(s.host.lookup()), b, nullptr,
                                  skew) != nullptr)
            return fail("the interface's activation fails" + off);
        call("destroy", fn(s.real.destroy), a, nullptr);
        call("destroy", fn(s.real.destroy), b, nullptr);
    }
    return pass("every operation, both activations and the panel with the stack 4, 8 and 12 "
                "bytes off");
}
#endif

} // namespace checks
