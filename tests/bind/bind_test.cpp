// The proofs' scripts hold the code they describe: each script's
// straight-line program, run as arithmetic on the inputs the code saw,
// gives the code's own values bit for bit, in every build the script
// covers.  A change to the code's operations that its script does not
// share fails here, whether or not it moves a result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "math/accurate.h"
#include "math/big.h"
#include "math/bounds.h"
#include "math/enclose.h"
#include "math/exp.h"
#include "math/log.h"
#include "math/pair.h"
#include "math/pow.h"
#include "math/probe.h"
#include "math/rim.h"
#include "tests/bind/gappa.h"
#include "tests/oracle/reference.h"

namespace {

std::map<std::string, std::vector<double>> probes;
std::set<std::string> forcing; // the paths the test forces

} // namespace

void corvalume::math::probe::record(const char *name, const double *lanes, int count) {
    probes[name].assign(lanes, lanes + count);
}

bool corvalume::math::probe::forced(const char *what) { return forcing.count(what) != 0; }

namespace corvalume_test {
namespace {

using gappa::Real;
using gappa::Script;

// The generator's Gappa definitions, as the proofs get them.
std::string definitions() {
    static const std::string text = gappa::definitions(CORVALUME_GENERATOR);
    return text;
}

Script load(const char *name) {
    return Script(gappa::script_text(definitions(), std::string(CORVALUME_PROOFS "/") + name));
}

int samples() {
    const char *n = std::getenv("CORVALUME_BIND_SAMPLES");
    return n ? std::atoi(n) : 3000;
}

// What a binding runs: the quick pass (in each build the processor has),
// the precise log, log(1 - m) for a rim's small gap, the precise product e
// log x, the precise exp, the rim's gap, the rim's base in fixed point, or
// the last pass (fixed point: limbs), on inputs drawn as the shader makes
// them.
enum class Driver { quick, log, log1m, product, exp, rim, rim_base, last };

// The drivers whose values are fixed point, compared limb by limb.
bool fixed(Driver d) { return d == Driver::last || d == Driver::rim_base; }

// A value of the code's and the script's name for it, in each build of
// the quick pass (the fused build's own where its script gives it one).
struct Pair {
    const char *probe;
    const char *plain;
    const char *fused;
};

struct Binding {
    const char *script;
    Driver driver;
    std::vector<std::pair<const char *, const char *>> inputs; // script name, probe
    std::vector<Pair> compared;
    const char *lane_input = nullptr; // the script's name for the lane's index, if any
    int reach = 2;                    // at least one draw in this many reaches the values compared
    const char *when_zero = nullptr;  // only the lanes where this probe is 0 fit the script
};

// A double-double step's two parts have the same names in the code and in
// the script, as do the precise pass's plain doubles.
std::vector<Pair> same(const char *prefix, std::initializer_list<const char *> names) {
    std::vector<Pair> out;
    static std::deque<std::string> keep; // never moves what it holds
    for (const char *n : names) {
        keep.push_back(std::string(prefix) + n);
        out.push_back({nullptr, n, n});
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].probe = keep[keep.size() - out.size() + i].c_str();
    return out;
}

const Binding bindings[] = {
    {"quick_log.gappa",
     Driver::quick,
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
     Driver::quick,
     {{"lhx", "product.lh"},
      {"ll", "product.ll"},
      {"klx", "log.kl1"},
      {"tlx", "log.tail"},
      {"ex", "product.e"}},
     {{"product.lt", "lt", "lt"},
      {"product.ph", "ph", "ph"},
      {"product.pl", "pl", "pl"},
      {"product.yh", "yh", "yh"},
      {"product.d", "d", "d"},
      {"product.yl", "yl", "yl"}}},
    // The lanes where z.lo is 0 (x just below 1 with no low part, and most
    // others): there the quick log's operations are the script's.
    {"quick_log_near_one.gappa",
     Driver::quick,
     {{"hx", "log.h"}},
     {{"log.h2", "h2", "h2"},
      {"log.sq", "sq", "sq"},
      {"log.p0", "p0", "fp0"},
      {"log.p1", "p1", "fp1"},
      {"log.p2", "p2", "fp2"},
      {"log.p3", "p3", "fp3"},
      {"log.tail", "tail", "ftail"},
      {"log.hd", "hd", "hd"},
      {"log.hdl", "hdl", "hdl"},
      {"log.llo", "llo", "fllo"}},
     nullptr,
     2,
     "log.zl"},
    {"quick_log_reduction.gappa",
     Driver::quick,
     {{"mx", "log.m"}, {"rx", "log.r"}},
     {{"log.mc", "mc", "mc"},
      {"log.mr", "p1", "p1"},
      {"log.mr1", "d1", "d1"},
      {"log.dm", "dm", "dm"},
      {"log.dmr", "p2", "p2"}}},
    {"quick_log_assembly.gappa",
     Driver::quick,
     {{"kx", "log.k"}, {"m0x", "log.m0"}, {"m1", "log.m1"}, {"hdx", "log.hd"}, {"llox", "log.llo"}},
     {{"log.gah", "gah", "gah"},
      {"log.gal", "gal", "gal"},
      {"log.gbh", "gbh", "gbh"},
      {"log.gbl", "gbl", "gbl"},
      {"log.rest", "rest", "rest"},
      {"log.glo", "glo", "glo"}}},
    {"quick_exp_reduction.gappa",
     Driver::quick,
     {{"yhx", "exp.yh"}, {"ylx", "exp.yl"}},
     {{"exp.n", "n", "n"}, {"exp.hh", "rh", "rh"}, {"exp.hl", "hl", "hl"}, {"exp.rl", "rl", "rl"}},
     nullptr,
     2,
     "exp.outside"},
    {"quick_base_newton.gappa",
     Driver::quick,
     {{"sx", "root.s"}, {"gx", "root.g"}},
     same("root.", {"oh", "al", "g2h", "g2l", "d1", "d2", "ds", "inv", "step"}),
     nullptr,
     4},
    {"quick_base_sqrt.gappa",
     Driver::quick,
     {{"sx", "sqrt.s"}, {"Q", "sqrt.r"}},
     same("sqrt.", {"nh", "nl", "sqh", "sql", "e1", "e2", "e3", "c"}),
     nullptr,
     20},
    {"quick_base.gappa",
     Driver::quick,
     {{"sx", "base.s"}, {"thx", "base.th"}, {"tlx", "base.tl"}},
     same("base.", {"ph", "pl", "qh", "ql", "sh", "sl", "x3", "x4", "x5", "early", "x6", "lo"})},
    {"quick_exp.gappa",
     Driver::quick,
     {{"hx", "exp.h"}, {"rlx", "exp.rl"}, {"tx", "exp.t"}, {"tlx", "exp.tl"}},
     {{"exp.h2", "h2", "h2"},
      {"exp.q0", "q0", "f0"},
      {"exp.q1", "q1", "f1"},
      {"exp.q2", "q2", "f2"},
      {"exp.poly", "poly", "fpoly"},
      {"exp.hp", "hp", "fhp"},
      {"exp.i1", "i1", "fi1"},
      {"exp.x1", "x1", "fx1"},
      {"exp.ah", "ah", "ah"},
      {"exp.al", "al", "al"},
      {"exp.sh", "sh", "sh"},
      {"exp.sl", "sl", "sl"},
      {"exp.x6", "x6", "x6"},
      {"exp.x2", "x2", "fx2"},
      {"exp.x4", "x4", "x4"},
      {"exp.lo", "lo", "flo"}}},
    {"quick_test.gappa",
     Driver::quick,
     {{"yhx", "test.yh"}},
     {{"test.ye", "ye", "ye"}, {"test.margin", "margin", "margin"}},
     "lane"},
    {"precise_log.gappa",
     Driver::log,
     {{"hx", "plog.h"}, {"zl", "plog.zl"}},
     same("plog.",
          {"a", "m1h", "bh", "bl", "ch", "cl", "m3h", "m3l", "m4h", "m4l", "resh", "resl"})},
    {"precise_log_reduction.gappa",
     Driver::log,
     {{"mx", "plr.m"}, {"rx", "plr.r"}, {"mlox", "plr.mlo"}},
     same("plr.", {"ph", "pl", "d", "q", "zs", "zh", "zl"})},
    {"precise_log_assembly.gappa",
     Driver::log,
     {{"kx", "pla.k"}, {"t0x", "pla.t0"}, {"t1", "pla.t1"}, {"lhx", "pla.lh"}, {"ll", "pla.ll"}},
     same("pla.", {"kh", "kl", "ah", "al", "oh", "ol"})},
    {"precise_log1m.gappa",
     Driver::log1m,
     {{"mhx", "l1m.mh"}, {"ml", "l1m.ml"}},
     same("l1m.", {"qh", "ql", "c1", "c0", "cube", "rest", "ah", "al", "bh", "bl"})},
    {"precise_product.gappa",
     Driver::product,
     {{"lhx", "mul.ah"}, {"llx", "mul.al"}, {"ex", "mul.b"}},
     same("mul.", {"ph", "pl", "pa", "px", "yh", "yl"})},
    // The base through the copy for a gap in [2^-20, 2^-10]: its
    // operations are the code's for any gap.
    {"rim_gap.gappa",
     Driver::rim,
     {{"dhx", "rg.dh"},
      {"dl", "rg.dl"},
      {"whx", "rg.wh"},
      {"wl", "rg.wl"},
      {"nhx", "rg.nh"},
      {"nl", "rg.nl"}},
     same("rg.", {"ah", "al", "gh", "gl", "bh", "bl"})},
    // Every s through the copy for s above the cosine's high part: its
    // operations are the code's for any s.
    {"rim_gap_difference.gappa",
     Driver::rim,
     {{"usx", "gap.s"}},
     {{"gap.xh", "uxh", "uxh"},
      {"gap.xl", "uxl", "uxl"},
      {"gap.yh", "uyh", "uyh"},
      {"gap.yl", "uyl", "uyl"},
      {"gap.dh", "udh", "udh"},
      {"gap.dl", "udl", "udl"}}},
    {"rim_gap_quotient.gappa",
     Driver::rim,
     {{"sx", "gap.s"}, {"R", "sqrt.r"}},
     same("gap.", {"ah", "al", "th", "tl", "nh", "nl", "eh", "el", "qh", "ql", "wh", "wl"})},
    {"precise_exp_reduction.gappa",
     Driver::exp,
     {{"yhx", "per.yh"}, {"ylx", "per.yl"}},
     same("per.", {"n", "hh", "hl", "s", "u", "rh", "rl"})},
    {"precise_test.gappa",
     Driver::exp,
     {{"yhx", "ptest.yh"}},
     same("ptest.", {"a", "b", "c", "margin"})},
    {"last_exp.gappa",
     Driver::last,
     {{"bexp_tx", "bexp.t"}},
     {{"bexp.sum", "bexp_sum", "bexp_sum"}}},
    {"last_base.gappa",
     Driver::rim_base,
     {{"ax", "lb.a"},
      {"z0x", "lb.z0"},
      {"q", "lb.q"},
      {"sx", "lb.s"},
      {"Cb", "lb.Cb"},
      {"Sb", "lb.Sb"}},
     same("lb.", {"z1", "z2", "z3", "z4", "az", "t", "B"})},
    {"last_pass.gappa",
     Driver::last,
     {{"kkx", "lp.kk"},
      {"lx", "lp.l"},
      {"ln2bx", "lp.ln2b"},
      {"sa", "lp.sa"},
      {"mag", "lp.mag"},
      {"sb", "lp.sb"},
      {"qx", "lp.q"}},
     same("lp.", {"nl", "nn", "f", "prod", "y", "r"})},
    {"last_log.gappa",
     Driver::last,
     {{"mx", "blog.m"}, {"l0x", "blog.l0"}, {"x0", "blog.x0"}, {"x1", "blog.x1"}},
     [] {
         // What log_mantissa returns is the script's last step.
         auto pairs = same("blog.", {"p0", "l1", "p1", "l2"});
         pairs.push_back({"blog.l", "l2", "l2"});
         return pairs;
     }()},
    {"precise_exp.gappa",
     Driver::exp,
     {{"rhx", "pexp.rh"}, {"rlx", "pexp.rl"}, {"g0x", "pexp.g0"}, {"g1x", "pexp.g1"}},
     same("pexp.", {"tail", "m1h", "bh", "bl", "ch", "cl", "dh", "dl", "eh", "el", "vh", "vl"})},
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

// The builds a driver runs in: the quick pass's two where the processor
// has fused multiply-add, the precise pass's one.
struct Build {
    const char *name;
    bool fused;
};

std::vector<Build> builds(Driver driver) {
    if (fixed(driver))
        return {{"fixed point", false}};
    if (driver != Driver::quick)
        return {{"double-double", false}};
    std::vector<Build> out{{"sse2", false}};
    if (corvalume::math::fma_usable())
        out.push_back({"fma", true});
    return out;
}

// Runs the code once; the probes hold what it computed.
std::string run(Driver driver, const Build &build, std::mt19937_64 &rng) {
    namespace m = corvalume::math;
    std::uniform_real_distribution<double> unit(0, 1);
    const Draw d = draw(rng);
    char what[160];
    switch (driver) {
    case Driver::quick: {
        unsigned done;
        (build.fused ? m::quick_pass_fma : m::quick_pass_sse2)(d.u, d.s, d.e, 3, &done);
        std::snprintf(what, sizeof what, "u = %a, s = %a, e = %a", d.u, d.s, d.e);
        break;
    }
    case Driver::log: {
        // A base with a low part half the time, as a rim base has.
        const double hi = d.u > 0 ? d.u : 0.5;
        const double lo = rng() % 2 ? 0 : (unit(rng) - 0.5) * std::ldexp(hi, -53);
        m::log(hi, lo);
        std::snprintf(what, sizeof what, "log of %a + %a", hi, lo);
        break;
    }
    case Driver::exp: {
        const double hi = rng() % 4 ? -745 * unit(rng) : 1454 * unit(rng) - 745;
        const m::Dd y{hi, (unit(rng) - 0.5) * std::ldexp(std::fabs(hi), -53)};
        double out;
        // The error the precise passes hand over: log's and the product's.
        m::exp_rounded(y, m::bound::precise_log + m::bound::precise_product, &out);
        std::snprintf(what, sizeof what, "exp of %a + %a", y.hi, y.lo);
        break;
    }
    case Driver::log1m: {
        // A gap from 2^-115 to 2^-20, with a low part.
        const double hi = std::ldexp(1 + unit(rng), -20 - static_cast<int>(rng() % 95));
        const m::Dd gap{hi, (unit(rng) - 0.5) * std::ldexp(hi, -53)};
        m::log1m(gap);
        std::snprintf(what, sizeof what, "log1m of %a + %a", gap.hi, gap.lo);
        break;
    }
    case Driver::product: {
        const m::Dd l = m::log(d.u > 0 ? d.u : 0.5, 0);
        m::mul(l, d.e);
        std::snprintf(what, sizeof what, "e log u for u = %a, e = %a", d.u, d.e);
        break;
    }
    case Driver::rim: {
        m::rim_log(m::rim_gap(d.s));
        std::snprintf(what, sizeof what, "the rim's gap for s = %a", d.s);
        break;
    }
    case Driver::rim_base: {
        m::rim_base(d.s);
        std::snprintf(what, sizeof what, "the rim's base for s = %a", d.s);
        break;
    }
    case Driver::last: {
        // m in [1, 2), x = m 2^k below 1, any exponent the shader makes.
        const double mantissa = 1 + unit(rng) * (1 - 0x1p-52);
        const int k = -1 - static_cast<int>(rng() % 4);
        const double e = d.e * (rng() % 8 ? 1 : -1);
        double out;
        m::power_accurate(m::big_from(mantissa), k, m::log(mantissa, 0), e, m::face_log_error(k),
                          &out);
        std::snprintf(what, sizeof what, "the last pass for %a 2^%d, e = %a", mantissa, k, e);
        break;
    }
    }
    return what;
}

// A probe's value: a lane, or for the last pass the number its limbs make
// (w[0] the integer part, then fractions of 2^-32 each).
Real value_of(Driver driver, const std::vector<double> &values, std::size_t lane) {
    if (!fixed(driver))
        return Real(values[lane]);
    Real out;
    for (std::size_t i = values.size(); i-- > 0;) {
        mpfr_add_d(out.get(), out.get(), values[i], MPFR_RNDN);
        if (i)
            mpfr_mul_2si(out.get(), out.get(), -32, MPFR_RNDN);
    }
    return out;
}

class Proof : public testing::TestWithParam<Binding> {};

TEST_P(Proof, ScriptComputesWhatTheCodeComputes) {
    const Binding &b = GetParam();
    Script script = load(b.script);
    for (const Build &build : builds(b.driver)) {
        std::mt19937_64 rng(24);
        int compared = 0;
        // Every value the binding names comes from the code at least once.
        std::set<std::string> never;
        for (const auto &[name, probe] : b.inputs)
            never.insert(probe);
        for (const Pair &p : b.compared)
            never.insert(p.probe);
        for (int n = 0; n < samples(); ++n) {
            probes.clear();
            const std::string inputs = run(b.driver, build, rng);
            for (const auto &[probe, values] : probes) {
                never.erase(probe);
                ASSERT_NE(probe.rfind("breach: ", 0), 0u)
                    << probe << " (" << build.name << " build)\n  for " << inputs;
            }
            const std::size_t lanes = fixed(b.driver) ? 1 : 2;
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                bool seen = true;
                for (const auto &[name, probe] : b.inputs)
                    seen = seen && probes.count(probe) && probes[probe].size() > lane;
                if (!seen)
                    continue;
                if (b.when_zero &&
                    (!probes.count(b.when_zero) || probes[b.when_zero].size() <= lane ||
                     probes[b.when_zero][lane] != 0))
                    continue;
                for (const auto &[name, probe] : b.inputs)
                    script.set(name, value_of(b.driver, probes[probe], lane));
                if (b.lane_input)
                    script.set(b.lane_input, static_cast<double>(lane));
                for (const Pair &p : b.compared) {
                    const char *name = build.fused ? p.fused : p.plain;
                    if (!name || !probes.count(p.probe))
                        continue;
                    const Real code = value_of(b.driver, probes[p.probe], lane);
                    const Real v = script.value(name);
                    // Bit for bit: a zero's sign too.
                    double model = 0, found = 0;
                    const bool same_double =
                        fixed(b.driver) || (v.to_double(model) && code.to_double(found) &&
                                            std::memcmp(&model, &found, sizeof found) == 0);
                    ASSERT_TRUE(mpfr_equal_p(v.get(), code.get()) && same_double)
                        << b.script << " (" << build.name << " build), lane " << lane << ": "
                        << name << " = " << v.text() << ", the code's " << p.probe << " = "
                        << code.text() << "\n  for " << inputs;
                    ++compared;
                }
            }
        }
        std::string missing;
        for (const std::string &probe : never)
            missing += " " + probe;
        EXPECT_TRUE(never.empty())
            << b.script << " (" << build.name << " build): the code never computed" << missing;
        // Most draws reach every value compared (a path taken in fewer
        // says so).
        EXPECT_GT(compared, samples() * static_cast<int>(b.compared.size()) / b.reach)
            << b.script << " (" << build.name << " build)";
    }
}

// The preconditions the proofs take (fast_two_sum's ordering) hold on
// every pass: the powers as the shader asks for them, and each precise and
// last-pass step on its own, face and rim, which random powers reach too
// rarely.
TEST(Preconditions, HoldOnEveryPass) {
    namespace m = corvalume::math;
    std::mt19937_64 rng(25);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto breaches = [] {
        std::string out;
        for (const auto &[probe, values] : probes)
            if (probe.rfind("breach: ", 0) == 0)
                out += " " + probe;
        return out;
    };
    for (int n = 0; n < 20 * samples(); ++n) {
        const Draw d = draw(rng);
        probes.clear();
        m::sheen_powers(d.u, d.s, d.s > 0.3, d.e);
        ASSERT_EQ(breaches(), "") << "sheen_powers(" << d.u << ", " << d.s << ", " << d.e << ")";
        if (n % 10)
            continue;
        probes.clear();
        double out;
        const m::Dd log_u = m::log(d.u > 0 ? d.u : 0.5, 0);
        m::exp_rounded(m::mul(log_u, d.e), 0x1p-80, &out);
        if (d.s > 0.3) {
            const m::Dd log_base = m::rim_log(m::rim_gap(d.s));
            m::exp_rounded(m::mul(log_base, d.e), 0x1p-80, &out);
            const m::RimMantissa b = m::rim_mantissa(d.s, log_base);
            m::power_accurate(b.m, b.k, b.log_m, d.e, m::rim_log_error(b.k), &out);
        }
        const double mantissa = 1 + unit(rng) * (1 - 0x1p-52);
        m::power_accurate(m::big_from(mantissa), -1, m::log(mantissa, 0), d.e,
                          m::face_log_error(-1), &out);
        ASSERT_EQ(breaches(), "") << "the precise and last passes for u = " << d.u
                                  << ", s = " << d.s << ", e = " << d.e;
    }
}

// Where the 288-bit pass cannot decide, the wider ones give the correctly
// rounded power: forced on random face and rim powers, at the first width
// and past it, against MPFR.
TEST(Escalation, RoundsCorrectlyWhereTheLastPassCannotDecide) {
    namespace m = corvalume::math;
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0, 1);
    int face = 0, rim = 0, wider = 0;
    // The last enclosure the pass formed holds the power (computed by
    // MPFR in 4096 bits, far past what 40 limbs can tell apart).
    const auto expect_enclosed = [](const Real &exact, const char *what) {
        const double scale = probes["wide.scale"][0];
        Real lo = value_of(Driver::last, probes["wide.lo"], 0);
        Real hi = value_of(Driver::last, probes["wide.hi"], 0);
        mpfr_mul_2si(lo.get(), lo.get(), static_cast<long>(scale), MPFR_RNDN);
        mpfr_mul_2si(hi.get(), hi.get(), static_cast<long>(scale), MPFR_RNDN);
        EXPECT_TRUE(mpfr_lessequal_p(lo.get(), exact.get()) &&
                    mpfr_lessequal_p(exact.get(), hi.get()))
            << what << ": " << exact.text() << " outside [" << lo.text() << ", " << hi.text()
            << "]";
    };
    for (int i = 0; i < 400; ++i) {
        forcing = {"last pass undecided"};
        if (i % 4 == 0)
            forcing.insert("wider than 20 limbs");
        const double e = (rng() % 8 ? 60 * unit(rng) : -60 * unit(rng)) + 0x1p-20;
        probes.clear();
        if (i % 2) {
            const double u = rng() % 3 ? unit(rng) : 1 - 0x1p-10 * unit(rng);
            if (!(u > 0) || !(std::fabs(e * std::log(u)) < 700))
                continue;
            const int k = std::ilogb(u);
            const double mantissa = std::ldexp(u, -k);
            double fallback;
            ASSERT_FALSE(m::power_accurate(m::big_from(mantissa), k, m::log(mantissa, 0), e,
                                           m::face_log_error(k), &fallback));
            const double got = m::face_power_wide(mantissa, k, e, std::nan(""));
            const double want = oracle::face(u, e);
            Real exact(u);
            mpfr_pow(exact.get(), exact.get(), Real(e).get(), MPFR_RNDN);
            expect_enclosed(exact, "face");
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << "u = " << u << ", e = " << e << ": " << got << ", MPFR " << want;
            ++face;
        } else {
            const double s = 0.3 + 0.7 * unit(rng);
            const double got = m::rim_power_wide(s, e, std::nan(""));
            const double want = oracle::rim(s, e);
            Real exact(s);
            mpfr_asin(exact.get(), exact.get(), MPFR_RNDN);
            mpfr_add_d(exact.get(), exact.get(), 0.523598775, MPFR_RNDN);
            mpfr_sin(exact.get(), exact.get(), MPFR_RNDN);
            mpfr_pow(exact.get(), exact.get(), Real(e).get(), MPFR_RNDN);
            expect_enclosed(exact, "rim");
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << "s = " << s << ", e = " << e << ": " << got << ", MPFR " << want;
            ++rim;
        }
        wider += probes.count("wide.limbs") && probes["wide.limbs"][0] > 20;
    }
    forcing.clear();
    EXPECT_GT(face, 100);
    EXPECT_GT(rim, 100);
    EXPECT_GT(wider, 50) << "powers that went past 20 limbs";
}

void PrintTo(const Binding &b, std::ostream *out) { *out << b.script; }

INSTANTIATE_TEST_SUITE_P(Scripts, Proof, testing::ValuesIn(bindings),
                         [](const testing::TestParamInfo<Binding> &param) {
                             std::string name = param.param.script;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace corvalume_test
