// The proofs' scripts hold the code they describe: each script's
// straight-line program, run as arithmetic on the inputs the code saw,
// gives the code's own values bit for bit, in every build the script
// covers.  A change to the code's operations that its script does not
// share fails here, whether or not it moves a result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "math/pair.h"
#include "math/probe.h"
#include "tests/bind/gappa.h"
#include "tests/bind/quick.h"

namespace {

std::map<std::string, std::vector<double>> probes;

} // namespace

void corvalume::math::probe::record(const char *name, const double *lanes, int count) {
    probes[name].assign(lanes, lanes + count);
}

namespace corvalume_test {
namespace {

using gappa::Real;
using gappa::Script;

// The generator's Gappa definitions, as the proofs get them.
std::string definitions() {
    static const std::string text = [] {
        std::string out;
        FILE *p = popen("'" CORVALUME_GENERATOR "' gappa", "r");
        if (!p)
            return out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
        return out;
    }();
    return text;
}

Script load(const char *name) {
    return Script(gappa::script_text(definitions(), std::string(CORVALUME_PROOFS "/") + name));
}

int samples() {
    const char *n = std::getenv("CORVALUME_BIND_SAMPLES");
    return n ? std::atoi(n) : 3000;
}

// One build of the quick pass, and the names its values have in the
// scripts (the fused build's own where a script gives it one).
struct Build {
    const char *name;
    unsigned (*pass)(double, double, double, unsigned, double[2]);
    bool fused;
};

// A value of the code's and the script's name for it, in each build;
// nullptr where that build's script has none.
struct Pair {
    const char *probe;
    const char *plain;
    const char *fused;
};

struct Binding {
    const char *script;
    std::vector<std::pair<const char *, const char *>> inputs; // script name, probe
    std::vector<Pair> compared;
    const char *lane_input = nullptr; // the script's name for the lane's index, if any
};

const Binding quick_bindings[] = {
    {"quick_log.gappa",
     {{"hx", "log.h"}, {"zf", "log.zf"}, {"lopx", "log.lop"}, {"rx", "log.r"}},
     {{"log.zl", "zl", "zl"},
      {"log.h2", "h2", "h2"},
      {"log.sq", "sq", "sq"},
      {"log.p0", "p0", "fp0"},
      {"log.p1", "p1", "fp1"},
      {"log.p2", "p2", "fp2"},
      {"log.p3", "p3", "fp3"},
      {"log.tail", "tail", "ftail"},
      {"log.shift", "shift", "shift"},
      {"log.hd", "hd", "hd"},
      {"log.hdl", "hdl", "hdl"},
      {"log.llo", "llo", "fllo"}}},
    {"quick_product.gappa",
     {{"lhx", "product.lh"}, {"ll", "product.ll"}, {"ex", "product.e"}},
     {{"product.ph", "ph", "ph"}, {"product.pl", "pl", "pl"}, {"product.yl", "yl", "yl"}}},
    {"quick_exp.gappa",
     {{"hx", "exp.h"}, {"rlx", "exp.rl"}, {"tx", "exp.t"}, {"tlx", "exp.tl"}},
     {{"exp.h2", "h2", "h2"},
      {"exp.q0", "q0", "f0"},
      {"exp.q1", "q1", "f1"},
      {"exp.q2", "q2", "f2"},
      {"exp.poly", "poly", "fpoly"},
      {"exp.ah", "ah", "ah"},
      {"exp.al", "al", "al"},
      {"exp.sh", "sh", "sh"},
      {"exp.sl", "sl", "sl"},
      {"exp.x6", "x6", "x6"},
      {"exp.x2", "x2", "fx2"},
      {"exp.x4", "x4", "x4"},
      {"exp.lo", "lo", "flo"}}},
    {"quick_test.gappa",
     {{"yhx", "test.yh"}},
     {{"test.ye", "ye", "ye"}, {"test.margin", "margin", "margin"}},
     "lane"},
};

// Face and rim bases as the shader makes them: any view, and views that
// make a base just below 1 - 2^-10 or a rim base near 1; roughness from 0
// to past its range.
struct Draw {
    double u, s, e;
};

Draw draw(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    Draw d{};
    switch (rng() % 4) {
    case 0:
        d.u = unit(rng);
        break;
    case 1:
        d.u = 1 - 0x1p-10 * (1 + unit(rng) * 0x1p-6);
        break;
    case 2:
        d.u = unit(rng) * 0x1p-20;
        break;
    default:
        d.u = std::ldexp(unit(rng), -static_cast<int>(rng() % 60));
        break;
    }
    d.s = std::sqrt(std::max(0.0, 1 - d.u * d.u));
    d.e = 50 * (rng() % 8 ? unit(rng) : 4 * unit(rng));
    if (d.e == 0)
        d.e = 1;
    return d;
}

std::string hex(double x) {
    char b[40];
    std::snprintf(b, sizeof b, "%a", x);
    return b;
}

class QuickPass : public testing::TestWithParam<Binding> {};

TEST_P(QuickPass, ScriptComputesWhatTheCodeComputes) {
    const Binding &b = GetParam();
    std::vector<Build> builds{{"sse2", corvalume_test::probed_quick_sse2, false}};
    if (corvalume::math::fma_usable())
        builds.push_back({"fma", corvalume_test::probed_quick_fma, true});
    Script script = load(b.script);
    for (const Build &build : builds) {
        std::mt19937_64 rng(24);
        int compared = 0;
        for (int n = 0; n < samples(); ++n) {
            const Draw d = draw(rng);
            probes.clear();
            double out[2];
            build.pass(d.u, d.s, d.e, 3, out);
            for (int lane = 0; lane < 2; ++lane) {
                bool seen = true;
                for (const auto &[name, probe] : b.inputs)
                    seen = seen && probes.count(probe) && probes[probe].size() > std::size_t(lane);
                if (!seen)
                    continue;
                for (const auto &[name, probe] : b.inputs)
                    script.set(name, probes[probe][lane]);
                if (b.lane_input)
                    script.set(b.lane_input, lane);
                for (const Pair &p : b.compared) {
                    const char *name = build.fused ? p.fused : p.plain;
                    if (!name || !probes.count(p.probe))
                        continue;
                    const double code = probes[p.probe][lane];
                    double model = 0;
                    const Real v = script.value(name);
                    const bool exact = v.to_double(model);
                    ASSERT_TRUE(exact && std::memcmp(&model, &code, sizeof code) == 0)
                        << b.script << " (" << build.name << " build), lane " << lane << ": "
                        << name << " = " << v.text() << ", the code's " << p.probe << " = "
                        << hex(code) << "\n  for u = " << hex(d.u) << ", s = " << hex(d.s)
                        << ", e = " << hex(d.e);
                    ++compared;
                }
            }
        }
        // Most draws reach every value compared.
        EXPECT_GT(compared, samples() * static_cast<int>(b.compared.size()) / 2)
            << b.script << " (" << build.name << " build)";
    }
}

void PrintTo(const Binding &b, std::ostream *out) { *out << b.script; }

INSTANTIATE_TEST_SUITE_P(Scripts, QuickPass, testing::ValuesIn(quick_bindings),
                         [](const testing::TestParamInfo<Binding> &param) {
                             std::string name = param.param.script;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace corvalume_test
