// The sheen's powers against MPFR: each must be its exact value rounded
// once.  First the numerics on their own, over random and edge inputs;
// then the module file, whose output on seeded samples must be what the
// formula's double steps give with those exact powers.
//
// CORVALUME_ORACLE_COUNT sets how many random inputs each part draws (CI
// runs the default; the README gives the command for a longer run).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "fixture.h"
#include "math/accurate.h"
#include "math/big.h"
#include "math/bounds.h"
#include "math/exact.h"
#include "math/log.h"
#include "math/pair.h"
#include "math/pow.h"
#include "math/rim.h"
#include "math/tables.h"
#include "oracle/reference.h"
#include "sandbox/sample.h"
#include "scenes.h"

namespace corvalume_test {
namespace {

long count(long fallback) {
    const char *text = std::getenv("CORVALUME_ORACLE_COUNT");
    return text ? std::atol(text) : fallback;
}

double from(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The double nearest cos(0.523598775): where the rim base comes closest to 1.
constexpr double peak = 0x1.bb67ae8816a0dp-1;

struct Misrounded {
    long checked = 0;
    long wrong = 0;
    std::string first;

    void check(const char *what, double x, double e, double got, double want) {
        ++checked;
        if (bits(got) == bits(want) || (got != got && want != want))
            return;
        if (wrong++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%a, %a) = %a, exact value rounds to %a", what, x,
                          e, got, want);
            first = text;
        }
    }
    // Each power alone, and both at once as a sample takes them.
    void both(double u, double s, double e) {
        const double face = oracle::face(u, e);
        const double rim = oracle::rim(s, e);
        check("face", u, e, corvalume::math::face_power(u, e), face);
        check("rim", s, e, corvalume::math::rim_power(s, e), rim);
        const corvalume::math::Powers pair = corvalume::math::sheen_powers(u, s, true, e);
        check("face of the pair", u, e, pair.face, face);
        check("rim of the pair", s, e, pair.rim, rim);
    }
};

void edges() {
    Misrounded m;
    const double exponents[] = {0,  -0.0, 1e-300, 1e-20,  0.5,  1.5,  2,    3,
                                15, 50,   1e4,    1e6,    1e15, 1e30, 1e80, 1e300,
                                -1, -15,  -1e4,   -1e300, inf,  -inf, nan,  4.9e-324};
    const double bases[] = {0,   4.9e-324, 1e-310,      0x1p-1022, 1e-100,      0.25, 0.3,
                            0.5, 0.9,      1 - 0x1p-27, peak,      1 - 0x1p-53, 1};
    for (double e : exponents)
        for (double x : bases)
            m.both(x, std::fmax(x, 0.3), e);
    // The rim base's peak, where it comes within 2^-110 of 1, and s = 1.
    for (int step = -64; step <= 64; ++step) {
        const double s = from(bits(peak) + static_cast<std::uint64_t>(step));
        for (double e : {15.0, 1e20, 1e33, 1e36, -1e33})
            m.both(s, s, e);
    }
    // Exact midpoints, whose rounding no precision decides: (1 - 2^-27)^2,
    // 3^34 2^-68 as (9/16)^17, (81/256)^8.5 and (6561/65536)^4.25, the
    // subnormal 3^25 2^-1075 and 2^-1075 itself; and cubes and 3/2 powers
    // of short mantissas.
    const double midpoints[][2] = {{1 - 0x1p-27, 2},    {0x9p-4, 17},    {0x51p-8, 8.5},
                                   {0x1.9a1p-4, 4.25},  {0x3p-43, 25},   {0x9p-86, 12.5},
                                   {0x1p-1, 1075},      {0x1p-2, 537.5}, {0x1p-5, 215},
                                   {0x1.fffffffp-1, 2}, {0x9p-4, 17.5}};
    for (const auto &c : midpoints)
        m.check("face", c[0], c[1], corvalume::math::face_power(c[0], c[1]),
                oracle::face(c[0], c[1]));
    for (double x : {0x1.f7578p-1, 0x1.fffffp-1, 0x1.8cf3p-2}) {
        for (double e : {3.0, 1.5, 2.0})
            m.check("face", x * x, e, corvalume::math::face_power(x * x, e),
                    oracle::face(x * x, e));
    }
    // Rim bases within 2^-8 of 1, whose low part the quick log must carry
    // to second order, with exponents that make e log B large.
    Random random(3);
    for (int i = 0; i < 4000; ++i) {
        const double s = peak - std::ldexp(1 + random.unit(), -5 - random.below(3));
        const double e = std::ldexp(1 + random.unit(), 10 + random.below(8));
        m.check("rim", s, e, corvalume::math::rim_power(s, e), oracle::rim(s, e));
    }
    // Results in the subnormal range and around the underflow threshold.
    for (double y = -700; y >= -746; y -= 0.37) {
        const double u = 0.8;
        const double e = y / std::log(u);
        m.check("face", u, e, corvalume::math::face_power(u, e), oracle::face(u, e));
        m.check("rim", 0.95, e, corvalume::math::rim_power(0.95, e), oracle::rim(0.95, e));
    }
    EXPECT_EQ(m.wrong, 0) << m.first << " (" << m.checked << " checked)";
}

void random_inputs() {
    Random random(7);
    Misrounded m;
    const long n = count(50000);
    for (long i = 0; i < n; ++i) {
        double u = random.unit();
        double s = 0.3 + 0.7 * random.unit();
        double e = 50 * random.unit();
        switch (i % 8) {
        case 0: // exponents from 2^-100 to 2^100
            e = std::ldexp(random.unit(), random.below(200) - 100);
            break;
        case 1:
            e = -e;
            break;
        case 2: // bases just below 1
            u = from(0x3ff0000000000000u - 1 - static_cast<std::uint64_t>(random.below(100000)));
            break;
        case 3: // the rim's peak, with large exponents
            s = from(bits(peak) + static_cast<std::uint64_t>(random.below(2001)) - 1000);
            e = std::ldexp(random.unit(), random.below(140));
            break;
        case 4: // any base, subnormals included
            u = from(random.next() % 0x3ff0000000000000u);
            break;
        case 5: // whole exponents
            e = std::floor(e);
            break;
        case 6: // s just above the rim's threshold
            s = from(bits(0.3) + 1 + static_cast<std::uint64_t>(random.below(1000)));
            break;
        }
        m.both(u, s, e);
    }
    EXPECT_EQ(m.wrong, 0) << m.first << " (" << m.checked << " checked)";
}

// The precise pass's log against MPFR, within the bound its rounding test
// takes, where that bound is tightest: bases just below 1 - 2^-10, where
// |log x| is close to |z| and the double factor of z^4 carries its
// rounding (a bound of 2^-86 fails here); rim bases with a low part near
// 1 - 2^-20; and any base.
TEST(Oracle, PreciseLogIsWithinItsBound) {
    Random random(5);
    double worst = 0, at = 0;
    const long n = count(50000);
    for (long i = 0; i < n; ++i) {
        double hi = random.unit(), lo = 0;
        switch (i % 3) {
        case 0:
            hi = 1 - std::ldexp(0.5 + random.unit(), -10);
            break;
        case 1:
            hi = 1 - std::ldexp(1 + random.unit(), -20);
            lo = std::ldexp(random.symmetric(), -54);
            break;
        }
        if (!(hi > 0))
            continue;
        const corvalume::math::Dd l = corvalume::math::log(hi, lo);
        const double error = oracle::log_error(hi, lo, l.hi, l.lo);
        if (error > worst) {
            worst = error;
            at = hi;
        }
    }
    EXPECT_LE(worst, corvalume::math::bound::precise_log) << "at " << at << " (" << n << " bases)";
}

// The last pass's exp against MPFR: never above exp(t), and below it by
// no more than its proof allows, for t from 0 to 1 with every limb set.
TEST(Oracle, LastPassExpIsWithinItsBound) {
    using corvalume::math::Big;
    Random random(9);
    double low = 0, high = -1;
    for (int i = 0; i < 2000; ++i) {
        Big t{};
        for (int j = 1; j < Big::limbs; ++j)
            t.w[j] = static_cast<std::uint32_t>(random.next());
        if (i % 4 == 0) // small arguments, and 1 itself
            t = corvalume::math::big_shift_right(t, random.below(200));
        if (i == 1)
            t = Big{{1}};
        const Big v = corvalume::math::big_exp(t);
        const double error = oracle::exp_error(t.w, v.w, Big::limbs);
        low = std::min(low, error);
        high = std::max(high, error);
    }
    EXPECT_LE(high, 0);
    EXPECT_GE(low, -0x1.1cp-282);
}

// What the proofs take as given about the values the code hands from one
// step to the next, on the code's own values: the precise log and the rim's
// gap are normalised pairs, the gap lies in the range its proofs cover,
// and the last pass's estimate of log m lies within 2^-84 of it and at
// least 2^-104 below ln 2 (for a double base, and for rim bases next to
// the peak, where log m comes within 2^-110 of ln 2).
TEST(Oracle, ProofHypothesesHold) {
    using namespace corvalume::math;
    Random random(17);
    const auto normalised = [](Dd v) { return std::fabs(v.lo) <= 0x1p-53 * std::fabs(v.hi); };
    long bad = 0;
    std::string first;
    const auto fail = [&](const char *what, double x) {
        if (bad++ == 0)
            first = std::string(what) + " at " + std::to_string(x);
    };
    for (int i = 0; i < 2000; ++i) {
        const double u =
            i % 2 ? random.unit() : 1 - std::ldexp(1 + random.unit(), -random.below(53));
        if (!(u > 0))
            continue;
        if (!normalised(log(u, 0)))
            fail("log not normalised", u);
        const double mantissa = std::ldexp(u, -std::ilogb(u));
        const Dd estimate = log(mantissa, 0);
        bool below = false;
        const double error = oracle::mantissa_log_error(mantissa, estimate.hi, estimate.lo, &below);
        if (!(error <= 0x1p-84) || !below)
            fail("face estimate", u);
    }
    for (int i = 0; i < 400; ++i) {
        const double s = i < 200 ? from(bits(peak) + static_cast<std::uint64_t>(i - 100))
                                 : 0.3 + 0.7 * random.unit();
        const Dd gap = rim_gap(s);
        if (!normalised(gap) || !(gap.hi >= 0x1p-115 && gap.hi <= 0.51))
            fail("gap", s);
        const Dd log_base = rim_log(gap);
        if (!normalised(log_base))
            fail("log of the base not normalised", s);
        const RimMantissa b = rim_mantissa(s, log_base);
        bool below = false;
        const double error = oracle::rim_log_error(s, b.k, b.log_m.hi, b.log_m.lo, &below);
        if (!(error <= 0x1p-84) || !below)
            fail("rim estimate", s);
    }
    EXPECT_EQ(bad, 0) << first;
}

// The last pass on its own against MPFR, which otherwise sees only the
// rare powers the precise pass leaves open: facing powers of any base,
// and rim powers next to the peak, where log B is as small as 2^-110 and
// e as large as 2^122.
TEST(Oracle, LastPassRoundsCorrectly) {
    using namespace corvalume::math;
    Random random(13);
    Misrounded m;
    for (int i = 0; i < 600; ++i) {
        const double u =
            i % 2 ? random.unit() : 1 - std::ldexp(1 + random.unit(), -random.below(53));
        const double e = std::ldexp(1 + random.unit(), random.below(40) - 20) * (i % 3 ? 1 : -1);
        if (!(u > 0) || !(std::fabs(e * std::log(u)) < 700))
            continue;
        const int k = std::ilogb(u);
        const double mantissa = std::ldexp(u, -k);
        double out;
        power_accurate(big_from(mantissa), k, log(mantissa, 0), e, face_log_error(k), &out);
        m.check("face", u, e, out, oracle::face(u, e));
    }
    for (int step = -30; step <= 30; ++step) {
        const double s = from(bits(peak) + static_cast<std::uint64_t>(step));
        const Dd log_base = rim_log(rim_gap(s));
        const RimMantissa b = rim_mantissa(s, log_base);
        for (double e : {1e10, 1e25, 3e31, 1e33, 2e34}) {
            if (!(-e * log_base.hi < 700))
                continue;
            double out;
            power_accurate(b.m, b.k, b.log_m, e, rim_log_error(b.k), &out);
            m.check("rim", s, e, out, oracle::rim(s, e));
        }
    }
    EXPECT_EQ(m.wrong, 0) << m.first << " (" << m.checked << " checked)";
}

// The facing power's exact cases against MPFR: whatever is exactly a double
// or a midpoint must be found and rounded to even, and whatever is found
// must be rounded right.  The inputs are built as the cases are
// characterised, r^(2^G) 2^K to the power a/2^G, and then knocked off by a
// unit in the last place of either, a sign, or a base not a perfect power.
TEST(Oracle, ExactPowersAreFoundAndRounded) {
    Random random(11);
    long found = 0;
    std::string first;
    const long n = count(20000);
    for (long i = 0; i < n && first.empty(); ++i) {
        double u, e;
        if (i % 4 == 0) { // 2^(-d k) to the power a/d, d = 2^G up to 2^10
            const int d = 1 << random.below(11);
            const int k = 1 + random.below(1074 / d);
            int a = 1 + random.below(k < 1080 ? 1080 / k : 1);
            if (d > 1)
                a |= 1;
            u = std::ldexp(1.0, -d * k);
            e = static_cast<double>(a) / d;
        } else { // (r^d 2^(d k)) to the power a/d, d = 2^G up to 32
            const int g = random.below(6);
            std::uint64_t m;
            do { // an odd r whose 2^G-th power has at most 53 bits
                m = 3 + 2 * (random.next() >> (12 + random.below(52)));
                for (int j = 0; j < g && m < (std::uint64_t{1} << 53); ++j)
                    m = m < (std::uint64_t{1} << 27) ? m * m : std::uint64_t{1} << 53;
            } while (m >= (std::uint64_t{1} << 53));
            int k = -(64 - __builtin_clzll(m)) - random.below(40);
            k -= (k % (1 << g) + (1 << g)) % (1 << g); // a multiple of 2^G, and lower
            u = std::ldexp(static_cast<double>(m), k);
            // r^a below 2^54 most of the time, then any a up to 34.
            const double r = std::pow(static_cast<double>(m), std::ldexp(1.0, -g));
            int most = static_cast<int>(54 / std::log2(r));
            most = random.below(4) ? std::max(most, 1) : 34;
            int a = 1 + random.below(most);
            if (g)
                a |= 1;
            e = std::ldexp(static_cast<double>(a), -g);
        }
        switch (random.below(8)) {
        case 0:
            e = std::nextafter(e, 0.0);
            break;
        case 1:
            e = -e;
            break;
        case 2:
            u = std::nextafter(u, 0.0);
            break;
        }
        if (!(u > 0 && u < 1))
            continue;
        double got = nan;
        const bool said = corvalume::math::power_exact(u, e, &got);
        const bool exact = oracle::face_exact(u, e);
        const double want = oracle::face(u, e);
        found += exact;
        // Every double and midpoint must be found; whatever is found (a
        // power of the same form beyond the doubles' grid, too) must be
        // rounded right.
        const bool right = said ? bits(got) == bits(want) : !exact;
        if (!right) {
            char text[200];
            std::snprintf(text, sizeof text, "power_exact(%a, %a): %s %a; MPFR: %s, %a", u, e,
                          said ? "found" : "not found", got, exact ? "exact" : "not exact", want);
            first = text;
        }
    }
    EXPECT_EQ(first, "");
    EXPECT_GT(found, n / 10) << "the inputs hardly reach the exact cases";
}

// The builds of the quick pass this processor can run: the one for any
// SSE2 processor, and the fused multiply-add one where usable.  Each test
// runs for each, through the powers' public functions.
struct Kernel {
    const char *name;
    bool fused;
};

std::vector<Kernel> kernels() {
    std::vector<Kernel> k = {{"the SSE2 quick pass", false}};
    if (corvalume::math::fma_usable())
        k.push_back({"the fused quick pass", true});
    return k;
}

// Makes the powers use one kernel while it lives.
struct Using {
    explicit Using(const Kernel &k) { corvalume::math::choose_quick_pass(k.fused); }
    ~Using() { corvalume::math::choose_quick_pass(true); }
};

TEST(Oracle, EdgesAreCorrectlyRounded) {
    for (const Kernel &kernel : kernels()) {
        SCOPED_TRACE(kernel.name);
        const Using in_use(kernel);
        edges();
    }
}

TEST(Oracle, RandomInputsAreCorrectlyRounded) {
    for (const Kernel &kernel : kernels()) {
        SCOPED_TRACE(kernel.name);
        const Using in_use(kernel);
        random_inputs();
    }
}

// The two builds of the quick pass agree on every lane both decide, and
// leave about as many open: the fused one differs only in rounding its
// polynomials' steps once.
TEST(Oracle, QuickPassBuildsAgree) {
    if (!corvalume::math::fma_usable())
        GTEST_SKIP() << "this processor has no usable fused multiply-add";
    Random random(11);
    const long n = count(50000) * 20;
    long differ = 0, open[2] = {0, 0};
    for (long i = 0; i < n; ++i) {
        const double u = i % 4 ? random.unit() : from(random.next() % 0x3ff0000000000000u);
        const double s = 0.3 + 0.7 * random.unit();
        const double e =
            i % 3 ? 50 * random.unit() : std::ldexp(random.unit(), random.below(120) - 60);
        unsigned a, b;
        const __m128d plain_lanes = corvalume::math::quick_pass_sse2(u, s, e, 3, &a);
        const __m128d fused_lanes = corvalume::math::quick_pass_fma(u, s, e, 3, &b);
        double plain[2], fused[2];
        _mm_storeu_pd(plain, plain_lanes);
        _mm_storeu_pd(fused, fused_lanes);
        open[0] += 2 - __builtin_popcount(a);
        open[1] += 2 - __builtin_popcount(b);
        for (int lane = 0; lane < 2; ++lane)
            if (a & b & (1u << lane) && bits(plain[lane]) != bits(fused[lane]) && differ++ == 0)
                ADD_FAILURE() << "u " << u << ", s " << s << ", e " << e << ", lane " << lane
                              << ": " << plain[lane] << " and " << fused[lane];
    }
    EXPECT_EQ(differ, 0) << n << " inputs";
    EXPECT_LT(std::abs(open[0] - open[1]), n / 1000 + 10) << open[0] << " and " << open[1];
}

// The formula's double steps with the exact powers, for a seeded scene.
double formula(const Scene &s) {
    const double *r = s.ray;
    const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double w[3] = {r[0] / length, r[1] / length, r[2] / length};
    double n[3] = {s.normal[0], s.normal[1], s.normal[2]};
    if (n[0] * w[0] + n[1] * w[1] + n[2] * w[2] > 0)
        for (double &c : n)
            c = -c;
    const double e = 50.0 * s.roughness;
    double acc = 0;
    bool contributed = false;
    for (const sandbox::Light &l : s.lights) {
        if (!l.result)
            continue;
        const double *d = l.direction;
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double unit[3] = {d[0] / dl, d[1] / dl, d[2] / dl};
        double u = n[0] * -w[0] + n[1] * -w[1] + n[2] * -w[2];
        if (!(u > 0))
            u = 0;
        else if (u > 1)
            u = 1;
        const double sine = std::sqrt(1.0 - u * u);
        const double c = n[0] * unit[0] + n[1] * unit[1] + n[2] * unit[2];
        if (sine > 0.3)
            acc = acc + oracle::rim(sine, e) * c * s.sheen;
        acc = acc - oracle::face(u, e) * c * s.sheen;
        contributed = true;
    }
    const double sum = s.start + acc;
    return contributed && std::isfinite(acc) && std::isfinite(sum) ? sum : s.start;
}

// The identity test's scenes, from the start: the module file's output is
// the formula's, bit for bit.
TEST_F(ShaderTest, ModuleMatchesTheFormulaWithExactPowers) {
    const Instance instance = make();
    Random random(20261212);
    sandbox::Sample sample;
    const long n = count(20000);
    long wrong = 0;
    for (long i = 0; i < n; ++i) {
        const Scene s = make_scene(random);
        stage(s, host, sample, params(instance));
        sample.evaluate(ops, instance);
        const double want = formula(s);
        if (bits(sample.record().output_channel) != bits(want) && wrong++ == 0)
            ADD_FAILURE() << "sample " << i << ": " << sample.record().output_channel
                          << ", formula " << want;
    }
    EXPECT_EQ(wrong, 0) << "of " << n;
}

} // namespace
} // namespace corvalume_test
