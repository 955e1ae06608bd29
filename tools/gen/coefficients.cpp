// Prints the numbers the proofs in math/proofs/ take from the code (the
// polynomials' coefficients, the multi-part constants, the tables, the
// last pass's fixed-point constants and the error bounds in math/bounds.h)
// as Sollya lists (`coefficients sollya`), or as Gappa constants name_i
// (`coefficients gappa`; the tables and fixed-point constants only for
// Sollya).  The proofs read the numbers the code uses, not copies of them.
#include <cstdio>
#include <cstring>

#include "math/bounds.h"
#include "math/polynomials.h"
#include "math/tables.h"

namespace {

bool gappa = false;

template <std::size_t N> void list(const char *name, const double (&values)[N]) {
    if (gappa) {
        for (std::size_t i = 0; i < N; ++i)
            std::printf("%s_%zu = %a;\n", name, i, values[i]);
        return;
    }
    std::printf("%s = [|", name);
    for (std::size_t i = 0; i < N; ++i)
        std::printf("%s%a", i ? ", " : " ", values[i]);
    std::printf(" |];\n");
}

void limbs(const char *name, const corvalume::math::Big &value) {
    std::printf("%s = [|", name);
    for (int i = 0; i < corvalume::math::Big::limbs; ++i)
        std::printf("%s%u", i ? ", " : " ", static_cast<unsigned>(value.w[i]));
    std::printf(" |];\n");
}

} // namespace

int main(int argc, char **argv) {
    using namespace corvalume::math;
    gappa = argc > 1 && std::strcmp(argv[1], "gappa") == 0;
    list("quick_log", poly::quick_log);
    list("quick_exp", poly::quick_exp);
    list("log_tail", poly::log_tail);
    list("exp_tail", poly::exp_tail);
    std::printf("exp_divisor = %a;\n", poly::exp_divisor);
    list("log1m_tail", poly::log1m_tail);
    list("third", third);
    list("sixth", sixth);
    list("phase_cos", phase_cos);
    list("phase_sin", phase_sin);
    list("ln2", ln2);
    list("ln2_64", ln2_64);
    std::printf("inv_ln2_64 = %a;\n", inv_ln2_64);
    // The tables, for the checks over every entry (Sollya only): exp's
    // 2^(j/64) in two parts, and log's reciprocals with their -log in two.
    if (!gappa) {
        double r[log_entries], high[log_entries], low[log_entries];
        for (int j = 0; j < log_entries; ++j) {
            r[j] = log_table[j].r;
            high[j] = log_table[j].minus_log[0];
            low[j] = log_table[j].minus_log[1];
        }
        double exp_high[exp_entries], exp_low[exp_entries];
        for (int j = 0; j < exp_entries; ++j) {
            exp_high[j] = exp_table[j][0];
            exp_low[j] = exp_table[j][1];
        }
        list("exp_high", exp_high);
        list("exp_low", exp_low);
        list("log_r", r);
        list("log_high", high);
        list("log_low", low);
        std::printf("log_fold = %d;\nlog_index_bits = %d;\n", log_fold, log_index_bits);
        // The last pass's fixed-point constants, limb by limb from the
        // integer limb down.
        limbs("ln2_big", ln2_big);
        limbs("phase_cos_big", phase_cos_big);
        limbs("phase_sin_big", phase_sin_big);
    }
    std::printf("quick_log_error = %a;\nquick_product_error = %a;\nquick_exp_error = %a;\n"
                "quick_base_error = %a;\n",
                bound::quick_log, bound::quick_product, bound::quick_exp, bound::quick_base);
    std::printf("margin_factor = %a;\n", bound::margin_factor);
    std::printf("precise_log_error = %a;\nprecise_product_error = %a;\nprecise_exp_error = %a;\n",
                bound::precise_log, bound::precise_product, bound::precise_exp);
}
