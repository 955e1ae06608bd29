// The module's decimal text held to the C and C++ libraries, in the default
// floating-point state: describe against printf("%g"), the text form
// against to_chars (the form earlier versions wrote) and against reading
// it back, and load against a correctly rounded reader.  Random bit
// patterns (CORVALUME_TEXT_COUNT of them; 20,000 by default) and the
// edges of every exponent.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text.h"

namespace corvalume_test {
namespace {

long count() {
    const char *text = std::getenv("CORVALUME_TEXT_COUNT");
    return text ? std::atol(text) : 20000;
}

// Bit patterns: random ones, random significands on every exponent, and
// each exponent's first, second and last values and their neighbours in
// the subnormals.
std::vector<std::uint64_t> patterns() {
    std::vector<std::uint64_t> all;
    std::mt19937_64 random(20261212);
    for (long i = 0; i < count(); ++i) {
        const std::uint64_t r = random();
        all.push_back(i % 2 ? r : (r & 0x800fffffffffffffu) | (random() % 2047) << 52);
    }
    for (std::uint64_t field = 0; field < 2047; ++field)
        for (std::uint64_t fraction : {0ull, 1ull, 2ull, 0xfffffffffffffull, 0x8000000000000ull})
            all.push_back(field << 52 | fraction);
    return all;
}

TEST_F(Text, AgreesWithTheLibraries) {
    std::mt19937_64 random(7);
    long wrong = 0;
    for (std::uint64_t b : patterns()) {
        const double v = value_of(b);
        if (std::isnan(v))
            continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", v);
        const std::string described = describe(b);
        wrong += described != expected;
        EXPECT_EQ(described, expected) << std::hex << b;

        *std::to_chars(expected, expected + sizeof expected, v).ptr = '\0';
        const std::string saved = save(b);
        wrong += saved != expected;
        EXPECT_EQ(saved, expected) << std::hex << b;
        EXPECT_EQ(load(saved, 0), b) << saved;

        // A text of random length: the nearest double, ties to even.
        std::snprintf(expected, sizeof expected, "%.*e", static_cast<int>(random() % 24), v);
        double read = 0;
        const auto [end, error] = std::from_chars(expected, expected + std::strlen(expected), read);
        if (error == std::errc{} && std::isfinite(read)) {
            EXPECT_EQ(load(expected, 0), bits(read)) << expected;
        }
        if (wrong > 20)
            FAIL() << "more than 20 texts differ";
    }
}

// Exact ties, which random values almost never are: whole numbers with a
// 5 just past the sixth digit for describe, and halfway points between
// two doubles above 2^53 for load.  Both go to even.
TEST_F(Text, BreaksTiesToEven) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        const double tie = static_cast<double>(1000000 + random() % 900000 * 10 + 5) *
                           (i % 2 ? 1 : 10); // 7 digits ending in 5, or 8 ending in 50
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", tie);
        EXPECT_EQ(describe(bits(tie)), expected);

        const int k = 1 + static_cast<int>(random() % 10);
        const std::uint64_t m = random() >> 11 | 1ull << 52;
        const std::uint64_t halfway = (2 * m + 1) << (k - 1);
        const double even = static_cast<double>(halfway); // the processor rounds to even
        EXPECT_EQ(load(std::to_string(halfway), 0), bits(even)) << halfway;
    }
}

// Texts whose meaning the libraries leave to the implementation, or that
// earlier versions read differently on different builds.
TEST_F(Text, ReadsEveryFormTheSameOnEveryBuild) {
    constexpr std::uint64_t kept = 0x1234;
    const struct {
        const char *text;
        std::uint64_t bits;
    } cases[] = {
        {"1e999", kept},                  // beyond the largest double: not read
        {"1.7976931348623159e308", kept}, // rounds to infinity
        {"1.7976931348623157e308", 0x7fefffffffffffffu},
        {"1e-400", 0}, // below half the least subnormal: zero
        {"-1e-400", 0x8000000000000000u},
        {"2.4703282292062327e-324", 0},  // just below the halfway point
        {"2.4703282292062328e-324", 1},  // just above it
        {"1e-310", 0x000012688b70e62bu}, // a subnormal
        {"inf", 0x7ff0000000000000u},
        {"-Infinity", 0xfff0000000000000u},
        {"nan", 0x7ff8000000000000u},
        {"-NaN", 0xfff8000000000000u},
        {"nan(0x12345)", 0x7ff0000000012345u}, // the fraction field: signalling
        {"+nan(0x1)", 0x7ff0000000000001u},
        {"nan(0x8000000000001)", 0x7ff8000000000001u},
        {"nan(0x10000000000000)", kept}, // wider than the fraction field
        {"nan(0x0)", kept},              // that would be infinity
        {"nan(1)", kept},
        {"+.5", 0x3fe0000000000000u},
        {"5.", 0x4014000000000000u},
        {"0x10", kept},
        {"1e+", kept},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.text, kept), c.bits) << c.text;
}

TEST_F(Text, DescribesNonFiniteValuesAsC) {
    EXPECT_EQ(describe(0x7ff0000000000000u), "inf");
    EXPECT_EQ(describe(0xfff0000000000000u), "-inf");
    EXPECT_EQ(describe(0x7ff4000000000001u), "nan");
    EXPECT_EQ(describe(0xfff8000000000000u), "-nan");
    EXPECT_EQ(describe(0x8000000000000000u), "-0");
}

} // namespace
} // namespace corvalume_test
