// The module's fast decimal text held to the exact code it replaced, which
// stays in the module for what the fast code cannot decide: every save,
// describe and load through the module against the exact conversion here
// on the same input, byte for byte and bit for bit.  Inputs: random bit
// patterns and texts (CORVALUME_FAST_TEXT_COUNT of each; 20,000 by
// default, a million by hand), and the places a product with a power of
// five is closest to a wrong answer: the least subnormals, exact ties,
// whole numbers, short fractions, and the edges of every decimal exponent.
// And the table of powers itself, entry by entry, against big numbers.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "decimal/exact.h"
#include "decimal/natural.h"
#include "decimal/powers.h"
#include "text.h"

namespace corvalume_test {
namespace {

long count() {
    const char *text = std::getenv("CORVALUME_FAST_TEXT_COUNT");
    return text ? std::atol(text) : 20000;
}

std::string exact_shortest(std::uint64_t b) {
    char text[corvalume::exact_text_size];
    corvalume::exact::format_exact(text, b);
    return text;
}

std::string exact_general(std::uint64_t b) {
    char text[corvalume::exact_text_size];
    *corvalume::exact::format_general(text, b) = '\0';
    return text;
}

std::vector<std::uint64_t> values() {
    std::vector<std::uint64_t> all;
    std::mt19937_64 random(20261213);
    for (long i = 0; i < count(); ++i) {
        const std::uint64_t r = random();
        all.push_back(i % 2 ? r : (r & 0x800fffffffffffffu) | (random() % 2047) << 52);
    }
    for (std::uint64_t c = 1; c < 300; ++c) // the least subnormals, and the greatest
        all.insert(all.end(), {c, 0x000fffffffffffffu - c});
    for (int i = 0; i < 4000; ++i) {
        // Whole numbers, halves and quarters; 7-digit whole numbers ending
        // in 5 (a tie for six digits), scaled by ten.
        const double whole = static_cast<double>(random() % 100000000) / (1 << (i % 5));
        const double tie =
            static_cast<double>(1000000 + random() % 900000 * 10 + 5) * (i % 2 ? 1 : 10);
        all.insert(all.end(), {bits(whole), bits(tie)});
    }
    return all;
}

std::vector<std::string> texts() {
    std::vector<std::string> all;
    std::mt19937_64 random(20261214);
    for (long i = 0; i < count(); ++i) {
        // Up to 22 digits (the fast way takes 19), a point anywhere,
        // exponents from beyond the least to beyond the largest double.
        std::string t;
        for (auto n = 1 + random() % 22; n > 0; --n)
            t += static_cast<char>('0' + random() % 10);
        if (random() % 2)
            t.insert(static_cast<std::size_t>(random() % t.size()), ".");
        all.push_back(t + "e" + std::to_string(static_cast<int>(random() % 700) - 360));
        // Halfway between two doubles above 2^53, and its neighbours: ties.
        const int k = 1 + static_cast<int>(random() % 11);
        const std::uint64_t halfway = ((random() >> 11 | 1ull << 52) * 2 + 1) << (k - 1);
        for (std::uint64_t h : {halfway - 1, halfway, halfway + 1})
            all.push_back(std::to_string(h));
    }
    for (int e = -345; e <= 310; ++e) // the edges of each decimal exponent
        for (const char *digits : {"1", "5", "9.999999999999999999", "4.940656458412465442",
                                   "2.470328229206232720", "1.797693134862315708"})
            all.push_back(std::string(digits) + "e" + std::to_string(e));
    for (const char *t : {"0.5", "0.25", "0.125", "1.5", "0.75", "0.1", "0.3", "1e23",
                          "1.000000000000000000000000000001", "9007199254740993"})
        all.push_back(t);
    return all;
}

TEST_F(Text, FastWritingAgreesWithTheExactCode) {
    long wrong = 0;
    for (std::uint64_t b : values()) {
        const std::string saved = save(b), expected = exact_shortest(b);
        wrong += saved != expected;
        EXPECT_EQ(saved, expected) << std::hex << b;
        const std::string described = describe(b), general = exact_general(b);
        wrong += described != general;
        EXPECT_EQ(described, general) << std::hex << b;
        if (wrong > 20)
            FAIL() << "more than 20 texts differ";
    }
}

TEST_F(Text, FastReadingAgreesWithTheExactCode) {
    constexpr std::uint64_t kept = 0x1234;
    long wrong = 0;
    for (const std::string &t : texts()) {
        std::uint64_t expected = kept;
        corvalume::exact::parse(t.data(), t.size(), &expected);
        const std::uint64_t read = load(t, kept);
        wrong += read != expected;
        EXPECT_EQ(read, expected) << t;
        if (wrong > 20)
            FAIL() << "more than 20 texts differ";
    }
}

// power(e) * 2^(b - 127) <= 5^e < (power(e) + 1) * 2^(b - 127), with
// equality where 5^e has no more than 128 significant bits.
TEST(Powers, EveryEntryIsFiveToItsPowerCutTo128Bits) {
    using corvalume::Natural;
    for (int e = corvalume::least_power; e <= corvalume::most_power; ++e) {
        const corvalume::Wide &t = corvalume::power(e);
        Natural low(t.high);
        low.shift_left(32);
        low.multiply_add(1, static_cast<std::uint32_t>(t.low >> 32));
        low.shift_left(32);
        low.multiply_add(1, static_cast<std::uint32_t>(t.low));
        Natural high = low;
        high.multiply_add(1, 1);
        // Both sides whole: scale the side with the negative power of two.
        const int shift = corvalume::binary_exponent(e) - 127;
        Natural power(1);
        if (e >= 0) {
            power.multiply_pow5(e);
        } else {
            low.multiply_pow5(-e);
            high.multiply_pow5(-e);
        }
        if (shift >= 0) {
            low.shift_left(shift);
            high.shift_left(shift);
        } else {
            power.shift_left(-shift);
        }
        EXPECT_LE(compare(low, power), 0) << "5^" << e;
        EXPECT_LT(compare(power, high), 0) << "5^" << e;
        if (e >= 0 && e <= 55) {
            EXPECT_EQ(compare(low, power), 0) << "5^" << e;
        }
    }
}

} // namespace
} // namespace corvalume_test
