// Prints the numbers the proofs in math/proofs/ take from the code (the
// polynomials' coefficients, the multi-part constants, the tables, the
// last pass's fixed-point constants and the error bounds in math/bounds.h)
// as Sollya lists (`coefficients sollya`), or as Gappa constants name_i
// (`coefficients gappa`; the tables and fixed-point constants only for
// Sollya).  The proofs read the numbers the code uses, not copies of them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "math/big.h"
#include "math/bounds.h"
#include "math/exp.h"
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

// A number a proof takes as a fact, printed only if it holds.
void fact(const char *name, double v, bool holds) {
    if (!holds) {
        std::fprintf(stderr, "coefficients: %s = %a does not hold\n", name, v);
        std::exit(1);
    }
    value(name, v);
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
    std::printf("last_fixed = %a;\n", bound::last_fixed);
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

    // The double format's own numbers, and the ranges the code's dispatch
    // gives each pass.
    value("unit_roundoff", std::numeric_limits<double>::epsilon() / 2);
    value("below_one", std::nextafter(1.0, 0.0));
    const int least_exponent = std::numeric_limits<double>::min_exponent - 1 -
                               (std::numeric_limits<double>::digits - 1); // -1074
    std::printf("least_exponent = %d;\n", least_exponent);
    // k, x's exponent plus one, from -1 down to this many below 0.
    std::printf("log_k_count = %d;\n", 1 - least_exponent);
    // The quick log's last table entry takes x in [1 - near_one, 1).
    value("near_one", std::ldexp(1.0, -(log_index_bits + 2)));
    value("exp_rounds_to_one", exp_rounds_to_one);
    value("quick_exp_top", quick_exp_top);
    value("precise_exp_range", std::fmax(precise_exp_top, -precise_exp_bottom));
    // The last pass's Y = q ln 2 + R with 0 <= Y <= precise_exp_range.
    std::printf("last_q_top = %d;\n",
                static_cast<int>(std::fmax(precise_exp_top, -precise_exp_bottom) / std::log(2.0)));
    // The precise pass's y.hi: at least half the quick pass's floor (y.lo
    // may take that much), and the shift that brings -log x, at most the
    // range, into [1, 2).
    value("precise_y_lowest", exp_rounds_to_one / 2);
    value("last_shift_floor",
          std::ldexp(1.0, -std::ilogb(std::fmax(precise_exp_top, -precise_exp_bottom)) - 1));
    value("log1m_threshold", log1m_threshold);
    value("phase", phase);
    std::printf("exp_entries = %d;\nlimb_bits = %d;\n", exp_entries,
                static_cast<int>(8 * sizeof(Big{}.w[0])));
    value("big_root_floor", big_root_floor);

    // Facts the proofs take about the numbers they work with, each
    // checked here: a generator that prints a false one fails.
    fact("ln2_lower", 0.6931, static_cast<long double>(0.6931) < std::log(2.0L));
    fact("ln2_upper", 0.6932, static_cast<long double>(0.6932) > std::log(2.0L));
    // exp(r) for |r| up to the quick reduction's 2^-7, the larger of the
    // two passes' ranges.
    fact("exp_small_lower", 0.99,
         static_cast<long double>(0.99) < std::exp(-static_cast<long double>(step::quick_reduced)));
    const double exp_upper = 1.01;
    fact("exp_small_upper", exp_upper,
         exp_upper > std::exp(static_cast<long double>(step::quick_reduced)));
    // The rim's phase, from its parts.
    const long double c = static_cast<long double>(phase_cos[0]) + phase_cos[1] + phase_cos[2];
    const long double sn = static_cast<long double>(phase_sin[0]) + phase_sin[1];
    fact("phase_cos_lower", 0.86, static_cast<long double>(0.86) < c);
    fact("phase_cos_upper", 0.87, static_cast<long double>(0.87) > c);
    const double sin_lower = 0.49;
    fact("phase_sin_lower", sin_lower, sin_lower < sn);
    fact("phase_sin_upper", 0.51, static_cast<long double>(0.51) > sn);
    // A rim base is at least sin c, so its gap is at most this.
    value("rim_gap_top", 1 - sin_lower);
    // The doubles s on either side of the phase's cosine: s - c0 in
    // [2^-53, 1 - c0] above it (exact by Sterbenz), in [2^-53, c0] below.
    value("phase_cos_gap", 1 - phase_cos[0]);
    // 1 + q^2 for q = (s + c) / (t + sin c), rising with s from 0 to 1.
    {
        const long double lo = 1 + (c / (1 + sn)) * (c / (1 + sn));
        const long double hi = 1 + ((1 + c) / sn) * ((1 + c) / sn);
        fact("rim_w_lower", 1.3, static_cast<long double>(1.3) < lo);
        fact("rim_w_upper", 15, 15 > hi);
    }
    // The least gap 1 - B of any double s, at the doubles nearest the
    // cosine (rim_gap, within 2^-98 relative); the last pass's -log x and
    // the gap's high part keep half and a quarter of it.
    {
        const double least = 0x1p-113;
        bool holds = true;
        for (const double s :
             {std::nextafter(phase_cos[0], 0.0), phase_cos[0], std::nextafter(phase_cos[0], 1.0)})
            holds = holds && rim_gap(s).hi * (1 - 0x1p-90) >= least;
        fact("rim_gap_least", least, holds);
        value("last_log_least", least / 2);
        value("log1m_least", least / 4);
        value("last_shift_top", 2 / least);
    }
    // The last pass scales |e| <= range / (-log x) into [1, 2): by at least
    // this, and at most the inverse of the least double.
    value(
        "last_scale_floor",
        std::ldexp(0x1p-113 / 2, -std::ilogb(std::fmax(precise_exp_top, -precise_exp_bottom)) - 1));
    std::printf("last_scale_top = 0x1p%d;\n", -least_exponent);
    // Taylor's c in exp(e) = 1 + e + e^2/2 + c e^3, |e| <= 2^-80: exp(xi)/6.
    fact("sixth_lower", 0.1666, static_cast<long double>(0.1666) < std::exp(-0x1p-80L) / 6);
    fact("sixth_upper", 0.1667, static_cast<long double>(0.1667) > std::exp(0x1p-80L) / 6);
    fact("e_upper", 2.72, static_cast<long double>(2.72) > std::exp(1.0L));
    // The log estimate of a mantissa in [1, 2), with its error, below this.
    fact("log_mantissa_top", 0.7,
         static_cast<long double>(0.7) > std::log(2.0L) + bound::precise_log);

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
    value("quick_log_linear", step::quick_log_linear);
    // log(1 + z) = log(1 + h) + W + dW with W = z.lo / (1 + h), |dW| <= W^2:
    // |z.lo| <= 2^-53 |h| + (1 + 2^-53) lo', lo' a rim base's low part
    // scaled, so W^2 below this.
    {
        const long double u = std::numeric_limits<double>::epsilon() / 2;
        const long double h = step::log_reduced;
        const long double w = (u * h + (1 + u) * 2 * step::quick_base_low) / (1 - h);
        value("quick_log_shift_square",
              std::nextafter(static_cast<double>(w * w), std::numeric_limits<double>::infinity()));
    }
    value("quick_log_cubic", step::quick_log_cubic);
    value("quick_log_floor", step::quick_log_floor);
    value("quick_log_low_linear", step::quick_log_low_linear);
    value("quick_log_low_floor", step::quick_log_low_floor);
    value("quick_log_low", step::quick_log_low);
    value("quick_log_head", step::quick_log_head);
    value("quick_assembly_face", step::quick_assembly_face);
    value("quick_assembly_k", step::quick_assembly_k);
    value("log_table_top", step::log_table_top);
    value("quick_log_ratio", step::quick_log_ratio);
    value("quick_reduction_error", step::quick_reduction_error);
    value("quick_reduced", step::quick_reduced);
    // The code sends on every lane whose r.lo is above it.
    static_assert(step::quick_reduced_low == bound::quick_exp_low);
    value("quick_reduced_low", step::quick_reduced_low);
    // |k ln2[1]| against |log x| where k is not 0 (|k| <= 3 |log x| there,
    // |log x| >= 0.34), which quick_product.gappa takes; and the y.lo of a
    // lane the code lets on (|r.lo| <= quick_reduced_low, the head's part
    // below 2^-59), which quick_exp_reduction.gappa takes.
    fact("quick_log_k_part", 0x1p-40, 3 * std::fabs(ln2[1]) <= 0x1p-40);
    fact("quick_exp_y_low", step::quick_reduced_low * (1 + 0x1p-16),
         step::quick_reduced_low * (1 + 0x1p-16) >= step::quick_reduced_low + 0x1p-58);
    value("exp_table_error", step::exp_table_error);
    value("log_table_error", step::log_table_error);
    value("quick_exp_approx", step::quick_exp_approx);
    value("precise_exp_approx", step::precise_exp_approx);
    value("precise_exp_reduced", step::precise_exp_reduced);
    value("precise_exp_reduced_low", step::precise_exp_reduced_low);
    value("precise_exp_reduction_error", step::precise_exp_reduction_error);
    value("precise_log_range", step::precise_log_range);
    value("rim_root_error", step::rim_root_error);
    value("rim_sqrt_error", step::rim_sqrt_error);
    value("quick_base_sum", step::quick_base_sum);
    value("quick_base_low", step::quick_base_low);
    // A rim base's low part scaled to its mantissa in [1, 2): the log's lo'.
    value("rim_low_scaled", 2 * step::quick_base_low);
    value("phase_cos_error", step::phase_cos_error);
    value("phase_sin_error", step::phase_sin_error);
    value("rim_difference_error", step::rim_difference_error);
    // rim_gap.gappa takes d in [1, 2), so the exact difference, within
    // rim_difference_error of it, lies in this range.
    fact("rim_d_lower", 0.9, 0.9 < 1 / (1 + step::rim_difference_error));
    fact("rim_d_upper", 2.1, 2.1 > 2 / (1 - step::rim_difference_error));
    value("rim_quotient_error", step::rim_quotient_error);
    value("margin_rounding", step::margin_rounding);
    value("big_exp_error", step::big_exp_error);
    // exp(x) - 1 for |x| up to these, x(1 + x) at most, rounded up.
    const double up = std::numeric_limits<double>::infinity();
    value("big_constant_exp", std::nextafter(step::big_constant_error * (1 + 0x1p-50), up));
    value("precise_exp_reduction_exp",
          std::nextafter(step::precise_exp_reduction_error * (1 + 0x1p-50), up));
    // exp(h) within quick_exp_approx relative, so absolute below this; and
    // exp(r.lo + d) - 1 - r.lo below r.lo^2 + 2 |d| for the reduction's
    // error d.
    value("quick_exp_approx_absolute", std::nextafter(step::quick_exp_approx * exp_upper, up));
    value("quick_exp_low_square",
          step::quick_reduced_low * step::quick_reduced_low + 2 * step::quick_reduction_error);
    value("big_exp_remainder", step::big_exp_remainder);
    value("big_log_below", step::big_log_below);
    value("big_log_above", step::big_log_above);
    value("big_constant_error", step::big_constant_error);
    value("big_to_double_error", step::big_to_double_error);
    value("last_assembly_below", step::last_assembly_below);
    value("last_assembly_above", step::last_assembly_above);

    // The last pass's exp as a straight-line program (last_exp.gappa
    // writes only its goal and hints): each Taylor term the last times t,
    // then divided by k, both truncated to the fixed point, and their sum;
    // the same in exact arithmetic; as many terms as math/big.cpp sums.
    if (gappa) {
        std::printf("@bexp_fx = fixed<-%d, dn>;\nbexp_t = bexp_fx(bexp_tx);\n", Big::fraction_bits);
        std::printf("bexp_c0 = 1;\nbexp_C0 = 1;\n");
        for (int k = 1; k <= big_exp_terms; ++k)
            std::printf("bexp_c%d = bexp_fx(bexp_fx(bexp_c%d * bexp_t) / %d);\n"
                        "bexp_C%d = bexp_C%d * bexp_t / %d;\n",
                        k, k - 1, k, k, k - 1, k);
        for (const char *part : {"c", "C"}) {
            std::printf("bexp_%s =", part[0] == 'c' ? "sum" : "P");
            for (int k = 0; k <= big_exp_terms; ++k)
                std::printf("%s bexp_%s%d", k ? " +" : "", part, k);
            std::printf(";\n");
        }
    }
}
