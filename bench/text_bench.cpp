// Cost of the module's decimal text per value, through the sandbox host:
// save (the shortest text that reads back) against printf("%.17g"),
// describe (two values, six digits each) against two printf("%g"), and
// load against strtod, on any finite doubles and on parameter-like ones
// (at most six significant digits).  Then the slowest single input of
// each, which must stay below 2 us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/load.h"
#include "bench/repetitions.h"
#include "host/shader.h"
#include "sandbox/host.h"
#include "sandbox/module.h"
#include "shader/instance.h"

namespace {

// Being a power of two, 4096 divides 2^32, so when the unsigned counters below wrap, `i %
// value_count` carries on in sequence without a jump.
constexpr int value_count = 4096; // a power of two
constexpr int text_mode = 1;

// Gives the double whose bit pattern is `b`; memcpy is the defined way in C++ to reuse the bytes
// of an integer as a double.
double value_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Any finite double (random bit patterns), or k / 10^j with k below 10^6.
std::vector<double> values(bool parameter_like) {
    // The fixed seeds (1 for any finite, 2 for parameter-like) give the same values on every call.
    // That is why texts_of, which calls values again, gets texts of exactly the values that set_of
    // holds.
    std::mt19937_64 random(parameter_like ? 2 : 1);
    std::vector<double> v;
    while (v.size() < value_count) {
        // k = random() % 1000000 lies in 0 .. 999999 and j = random() % 7 in 0 .. 6. For example,
        // k = 123456 and j = 3 give 123.456.
        const double x = parameter_like ? static_cast<double>(random() % 1000000) /
                                              std::pow(10.0, static_cast<double>(random() % 7))
                                        : value_of(random());
        // Random bit patterns with an all-ones exponent are infinities or NaNs; they are dropped,
        // and the loop runs until 4096 finite values are kept.
        if (std::isfinite(x))
            v.push_back(x);
    }
    return v;
}

// The host's side of a transfer, without allocation: writes land in one
// buffer; reads deliver one text after another.
struct Transfer {
    // The low bit of written_count picks the slot, so writes alternate between the two buffers.
    // After a reset to zero, the first write lands in written[0].
    char written[2][64];
    int written_count = 0;
    const char *items[2];
    int next = 0;

    static int write(void *data, const void *buffer, int length) {
        Transfer &t = *static_cast<Transfer *>(data);
        std::memcpy(t.written[t.written_count++ & 1], buffer, static_cast<std::size_t>(length));
        return length;
    }
    // Hands out items[0] and items[1] in turn, copying each text with its NUL, cut short at
    // `length` bytes if it is longer.
    static int read(void *data, void *buffer, int length) {
        Transfer &t = *static_cast<Transfer *>(data);
        const char *item = t.items[t.next++ & 1];
        const std::size_t size = std::strlen(item) + 1;
        std::memcpy(buffer, item,
                    size < static_cast<std::size_t>(length) ? size
                                                            : static_cast<std::size_t>(length));
        return length;
    }
};

// The module is loaded and activated in this host, then one instance is created. `self` is that
// same instance seen as a ShaderInstance, so set can write its two fields directly before save or
// describe.
struct Shader {
    Shader() {
        module = bench::load_module();
        host.activate(*module->server(CLASS_SHADER_HANDLER), 1, &ops);
        instance = ops.create();
        self = static_cast<ShaderInstance *>(instance);
    }
    ~Shader() { ops.destroy(instance); }

    void set(double a, double b) {
        self->roughness = a;
        self->sheen = b;
    }
    void save() {
        const SaveState state{text_mode, &transfer, Transfer::write};
        ops.save(instance, &state);
    }
    void load(const char *a, const char *b) {
        transfer.items[0] = a;
        transfer.items[1] = b;
        const LoadState state{text_mode, &transfer, Transfer::read};
        ops.load(instance, &state);
    }
    const char *describe() { return ops.describe(instance); }

    std::unique_ptr<sandbox::Module> module;
    sandbox::Host host;
    ShaderOperations ops{};
    Instance instance = nullptr;
    ShaderInstance *self = nullptr;
    Transfer transfer;
};

// Built on first call and then shared by every benchmark and by slowest, so all of them use one
// module and one instance.
Shader &shader() {
    static Shader s;
    return s;
}

// The module's own texts of the values, for load and strtod.
std::vector<std::string> texts(const std::vector<double> &v) {
    std::vector<std::string> t;
    for (double x : v) {
        shader().set(x, 0);
        shader().transfer.written_count = 0;
        shader().save();
        t.emplace_back(shader().transfer.written[0]);
    }
    return t;
}

const std::vector<double> &set_of(benchmark::State &state) {
    // state.range(0) is the Arg given at registration: 0 picks the random finite doubles and 1 the
    // parameter-like ones.
    static const std::vector<double> sets[] = {values(false), values(true)};
    return sets[state.range(0)];
}
const std::vector<std::string> &texts_of(benchmark::State &state) {
    static const std::vector<std::string> sets[] = {texts(values(false)), texts(values(true))};
    return sets[state.range(0)];
}

// Each iteration converts two values, as the module's calls do.
void save(benchmark::State &state) {
    const auto &v = set_of(state);
    unsigned i = 0;
    for (auto _ : state) {
        // Consecutive values are used in pairs. For example, i = 4094 converts v[4094] and
        // v[4095], then i wraps round to v[0] and v[1].
        shader().set(v[i % value_count], v[(i + 1) % value_count]);
        shader().save();
        benchmark::DoNotOptimize(shader().transfer.written);
        i += 2;
    }
}
// Two values in `format`, as the C library writes them.
void printf_two(benchmark::State &state, const char *format) {
    const auto &v = set_of(state);
    char text[64];
    unsigned i = 0;
    for (auto _ : state) {
        std::snprintf(text, sizeof text, format, v[i % value_count]);
        std::snprintf(text, sizeof text, format, v[(i + 1) % value_count]);
        benchmark::DoNotOptimize(text);
        i += 2;
    }
}
void printf_17g(benchmark::State &state) { printf_two(state, "%.17g"); }
void printf_g(benchmark::State &state) { printf_two(state, "%g"); }
void describe(benchmark::State &state) {
    const auto &v = set_of(state);
    unsigned i = 0;
    for (auto _ : state) {
        shader().set(v[i % value_count], v[(i + 1) % value_count]);
        benchmark::DoNotOptimize(shader().describe());
        i += 2;
    }
}
void load(benchmark::State &state) {
    const auto &t = texts_of(state);
    unsigned i = 0;
    for (auto _ : state) {
        // Each text is read back into one field, as the pairs are in save.
        shader().load(t[i % value_count].c_str(), t[(i + 1) % value_count].c_str());
        benchmark::DoNotOptimize(shader().self->roughness);
        i += 2;
    }
}
void strtod_(benchmark::State &state) {
    const auto &t = texts_of(state);
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtod(t[i % value_count].c_str(), nullptr));
        benchmark::DoNotOptimize(std::strtod(t[(i + 1) % value_count].c_str(), nullptr));
        i += 2;
    }
}

// The Arg becomes the name's suffix, as in "save/0" and "save/1", which Goals::Finalize looks up.
BENCHMARK(save)->Arg(0)->Arg(1);
BENCHMARK(printf_17g)->Arg(0)->Arg(1);
BENCHMARK(describe)->Arg(0)->Arg(1);
BENCHMARK(printf_g)->Arg(0)->Arg(1);
BENCHMARK(load)->Arg(0)->Arg(1);
BENCHMARK(strtod_)->Arg(0)->Arg(1);

#if defined(__i386__)
constexpr const char *build = "i386";
#else
constexpr const char *build = "x86-64";
#endif

// The least time of many runs of f on one input, in ns per call.
template <class F> double least_ns(F f) {
    using clock = std::chrono::steady_clock;
    // Each of 9 rounds times 16 calls in a row. The least average per call is kept, so rounds
    // slowed by interruptions drop out.
    double least = 1e300;
    for (int round = 0; round < 9; ++round) {
        const auto start = clock::now();
        for (int i = 0; i < 16; ++i)
            f();
        const std::chrono::duration<double, std::nano> took = clock::now() - start;
        least = std::min(least, took.count() / 16);
    }
    return least;
}

// Every value of both sets and the edges (the least subnormals, the
// largest double, powers of ten, ties for six digits): the slowest save,
// describe and load of one value, where the exact code would answer.
void slowest() {
    // 4096 random and 4096 parameter-like values, the 64 least subnormals (bit patterns 1 to 64),
    // and 6 chosen values: 8262 in all.
    std::vector<double> all = values(false);
    const std::vector<double> p = values(true);
    all.insert(all.end(), p.begin(), p.end());
    for (std::uint64_t c = 1; c <= 64; ++c)
        all.push_back(value_of(c));
    for (double x : {1.7976931348623157e308, 2.2250738585072014e-308, 1e23, 1e22, 1234565.0, 0.5})
        all.push_back(x);
    struct Worst {
        double ns = 0, value = 0;
    } save_worst, describe_worst, load_worst;
    auto keep = [](Worst &w, double ns, double x) {
        if (ns > w.ns)
            w = {ns, x};
    };
    Shader &s = shader();
    for (double x : all) {
        // Both fields get x, so each call converts x twice; the timings are halved to give ns per
        // value.
        s.set(x, x);
        keep(save_worst, least_ns([&] { s.save(); }) / 2, x);
        // The text from the last save, which load then reads back into both fields.
        const std::string text = s.transfer.written[0];
        keep(describe_worst, least_ns([&] { benchmark::DoNotOptimize(s.describe()); }) / 2, x);
        keep(load_worst, least_ns([&] { s.load(text.c_str(), text.c_str()); }) / 2, x);
    }
    std::printf("  slowest of %zu values: save %.0f ns (%.17g), describe %.0f ns (%.17g), load "
                "%.0f ns (%.17g)\n",
                all.size(), save_worst.ns, save_worst.value, describe_worst.ns,
                describe_worst.value, load_worst.ns, load_worst.value);
    // The goal applies to the slowest of the three operations on any single value.
    const double worst = std::max({save_worst.ns, describe_worst.ns, load_worst.ns});
    std::printf("goal: slowest value <= 2000 ns: %.0f ns, %s\n", worst,
                worst <= 2000 ? "met" : "not met");
}

class Goals : public bench::Repetitions {
  public:
    void Finalize() override {
        Repetitions::Finalize();
        // count() is the number of repetitions of whichever benchmark name sorts first in the map.
        std::printf("\n%s text, ns per value, medians (quartiles) of %zu repetitions:\n", build,
                    count());
        const char *const sets[] = {"any finite double", "parameter-like"};
        for (int set = 0; set < 2; ++set) {
            const std::string a = "/" + std::to_string(set);
            // Each benchmark iteration handles two values, so every quartile is halved to give ns
            // per value.
            auto half = [](bench::Spread s) {
                return bench::Spread{s.low / 2, s.median / 2, s.high / 2};
            };
            const bench::Spread sv = half(at("save" + a)), pf = half(at("printf_17g" + a)),
                                de = half(at("describe" + a)), pg = half(at("printf_g" + a)),
                                lo = half(at("load" + a)), st = half(at("strtod_" + a));
            std::printf(
                "  %s: save %.0f (%.0f to %.0f), printf %%.17g %.0f; describe %.0f (%.0f to "
                "%.0f), printf %%g %.0f; load %.0f (%.0f to %.0f), strtod %.0f\n",
                sets[set], sv.median, sv.low, sv.high, pf.median, de.median, de.low, de.high,
                pg.median, lo.median, lo.low, lo.high, st.median);
            const std::string on = std::string(" (") + sets[set] + ")";
            // Each goal asks for a ratio of at most 1. For example, a save median of 60 ns against
            // 80 ns for printf gives 0.75, and the spread runs from save's low over printf's high
            // to save's high over printf's low.
            bench::goal(("save / printf %.17g" + on).c_str(), sv, pf, true, 1);
            bench::goal(("describe / two printf %g" + on).c_str(), de, pg, true, 1);
            bench::goal(("load / strtod" + on).c_str(), lo, st, true, 1);
        }
        // Runs after all repetitions have been reported, on the same shared Shader.
        slowest();
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Using Goals as the reporter keeps every repetition's time, so Finalize can print the
    // quartiles and the goals after the runs.
    Goals reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
