// The arithmetic the numerics' proofs assume of every build: each product
// and each sum rounded to double on its own.  A build that contracted a
// multiply and an add into one fused operation (-ffp-contract=fast, on a
// processor or target with FMA) or kept sums in extended precision (x87)
// would compute other bits than the scripts in math/proofs/ describe.
// This file is compiled with the module's own flags.
#include <gtest/gtest.h>

namespace {

[[gnu::noinline]] double multiply_add(double a, double b, double c) { return a * b + c; }

// As the fused build of the quick pass is compiled: with the FMA target,
// where contraction would use it.
[[gnu::noinline, gnu::target("fma")]] double multiply_add_fma(double a, double b, double c) {
    return a * b + c;
}

[[gnu::noinline]] double sum(double a, double b, double c) { return a + b + c; }

TEST(Arithmetic, EachOperationRoundsToDouble) {
    // (1 + 2^-30)(1 - 2^-30) - 1 is -2^-60 exactly, and 0 when the product
    // is rounded first.
    volatile double a = 1 + 0x1p-30, b = 1 - 0x1p-30, c = -1;
    EXPECT_EQ(multiply_add(a, b, c), 0.0);
    if (__builtin_cpu_supports("fma")) {
        EXPECT_EQ(multiply_add_fma(a, b, c), 0.0);
    }
    // 1 + 2^-53 + 2^-53: each sum a tie that rounds to 1, but 1 + 2^-52 in
    // extended precision.
    volatile double one = 1, tiny = 0x1p-53;
    EXPECT_EQ(sum(one, tiny, tiny), 1.0);
}

} // namespace
