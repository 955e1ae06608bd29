// Prints the numerics' polynomial coefficients as Sollya definitions, for
// math/proofs/approximation.sollya: the proof reads the doubles the code
// evaluates, not copies of them.
#include <cstdio>

#include "math/polynomials.h"
#include "math/tables.h"

namespace {

template <std::size_t N> void list(const char *name, const double (&values)[N]) {
    std::printf("%s = [|", name);
    for (std::size_t i = 0; i < N; ++i)
        std::printf("%s%a", i ? ", " : " ", values[i]);
    std::printf(" |];\n");
}

} // namespace

int main() {
    using namespace corvalume::math;
    list("quick_log", poly::quick_log);
    list("quick_exp", poly::quick_exp);
    list("log_tail", poly::log_tail);
    list("exp_tail", poly::exp_tail);
    std::printf("exp_divisor = %a;\n", poly::exp_divisor);
    list("log1m_tail", poly::log1m_tail);
    list("third", third);
    list("sixth", sixth);
}
