// Prints the numbers the proofs in math/proofs/ take from the code (the
// polynomials' coefficients, the multi-part constants, the tables, the
// last pass's fixed-point constants and the error bounds in math/bounds.h)
// as Sollya lists (`coefficients sollya`), or as Gappa constants name_i
// (`coefficients gappa`; the tables and fixed-point constants only for
// Sollya).  The proofs read the numbers the code uses, not copies of them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "math/big.h"
#include "math/bounds.h"
#include "math/polynomials.h"
#include "math/rim.h"
#include "math/steps.h"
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

void value(const char *name, double v) { std::printf("%s = %a;\n", name, v); }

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

    // The code's cut points and exact coefficients.
    value("log_square", poly::log_square);
    value("log_fourth", poly::log_fourth);
    value("rim_guess_floor", rim_guess_floor);
    value("rim_step_limit", rim_step_limit);
    value("rim_quick_top", rim_quick_top);
    // The Newton step's proof splits at the double above the limit (a step
    // not taken) and at the limit widened by 2^-20 (a guess close enough).
    value("rim_step_above", std::nextafter(rim_step_limit, 1.0));
    value("rim_step_wide", rim_step_limit * (1 + 0x1p-20));
    // Precisions: the quick log's reciprocals and the part of m cut to
    // multiply them exactly, and the last pass's fraction bits.
    std::printf("log_r_bits = %d;\nlog_cut_bits = %d;\nfraction_bits = %d;\n"
                "big_exp_terms = %d;\n",
                log_r_bits, 53 - log_r_bits, Big::fraction_bits, big_exp_terms);

    // What one proof hands to another (math/steps.h).
    value("quick_log_approx", step::quick_log_approx);
    value("precise_log_approx", step::precise_log_approx);
    value("log1m_approx", step::log1m_approx);
    value("log_reduced", step::log_reduced);
    value("precise_reduction_error", step::precise_reduction_error);
    value("precise_reduced", step::precise_reduced);
    value("precise_log_linear", step::precise_log_linear);
    value("precise_log_fifth", step::precise_log_fifth);
    value("precise_log_fourth", step::precise_log_fourth);
    value("precise_log_floor", step::precise_log_floor);
    value("precise_assembly_k", step::precise_assembly_k);
    value("precise_assembly_face", step::precise_assembly_face);
    value("rim_gap_error", step::rim_gap_error);
    value("rim_base_sum", step::rim_base_sum);
    value("rim_base_sum_top", step::rim_base_sum_top);
    value("product_low", step::product_low);
}
