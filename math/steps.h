// What one proof in math/proofs/ proves and another takes as given, each in
// one place: tools/gen/coefficients.cpp prints them under these names, the
// proving script proves the bound by its name and the script that needs
// it assumes it by the same name, so neither can be changed alone.  The
// code reads none of them; the bounds it relies on are in math/bounds.h.
#pragma once

namespace corvalume::math::step {

// approximation.sollya: each polynomial within this of its function,
// relative, over its range (quick_log.gappa, quick_log_near_one.gappa,
// precise_log.gappa and precise_log1m.gappa take it).
inline constexpr double quick_log_approx = 0x1p-72;
inline constexpr double precise_log_approx = 0x1.6p-90;
inline constexpr double log1m_approx = 0x1.6p-96;

// The table checks: |m r - 1| for every mantissa m that reaches entry r
// (quick_log_table.sollya, precise_log_table.sollya); the reductions and
// the quick log take it as their range.
inline constexpr double log_reduced = 0x1.85p-9;

// precise_log_reduction.gappa: z within this of m r - 1 (absolute), and
// the range of its high part, which precise_log.gappa takes.
inline constexpr double precise_reduction_error = 0x1.8p-106;
inline constexpr double precise_reduced = 0x1.86p-9;

// precise_log.gappa: log(1 + z) within linear |h| + fifth |h|^5 + floor,
// and the quartic term's factor fourth; precise_log_table.sollya takes all
// four.
inline constexpr double precise_log_linear = 0x1p-88;
inline constexpr double precise_log_fifth = 0x1.6p-54;
inline constexpr double precise_log_fourth = 0x1.01p-55;
inline constexpr double precise_log_floor = 0x1p-150;

// precise_log_assembly.gappa: the assembly's error, per unit of |k|, and
// where k = 0 (precise_log_table.sollya).
inline constexpr double precise_assembly_k = 0x1p-97;
inline constexpr double precise_assembly_face = 0x1.8p-107;

// rim_gap.gappa: the gap's relative error, and the base's sum's absolute
// error, and the latter for a gap below 2^-10 (precise_log_table.sollya).
inline constexpr double rim_gap_error = 0x1p-98;
inline constexpr double rim_base_sum = 0x1p-106;
inline constexpr double rim_base_sum_top = 0x1p-107;

// quick_product.gappa: |y.lo| <= product_low |y.hi|, which
// quick_exp_reduction.gappa assumes.
inline constexpr double product_low = 0x1.45p-18;

// The quick log.  quick_log.gappa: log(1 + z) within (linear + cubic h^2)
// |h| + floor, its low part within |h|^3 + low_linear |h| + low_floor and
// below low, its head below head (quick_log_table.sollya and
// quick_log_assembly.gappa take them); the assembly adds face where k = 0,
// k_term otherwise (quick_log_table.sollya); the table's -log r below
// log_table_top (checked by the table scripts, assumed by the
// assemblies); the low part below ratio times the high part
// (quick_log_table.sollya, quick_log_near_one.gappa; quick_product.gappa
// assumes it).
inline constexpr double quick_log_linear = 0x1p-71;
inline constexpr double quick_log_cubic = 0x1p-50;
inline constexpr double quick_log_floor = 0x1p-99;
inline constexpr double quick_log_low_linear = 0x1p-52;
inline constexpr double quick_log_low_floor = 0x1.2p-50;
inline constexpr double quick_log_low = 0x1.3p-27;
inline constexpr double quick_log_head = 0x1.9p-9;
inline constexpr double quick_assembly_face = 0x1p-79;
inline constexpr double quick_assembly_k = 0x1p-78;
inline constexpr double log_table_top = 0.35;
inline constexpr double quick_log_ratio = 0x1p-19;

// The quick exp.  quick_exp_reduction.gappa: r within reduction_error,
// |r.hi| <= reduced, |r.lo| <= reduced_low (quick_exp.gappa takes them);
// tables.sollya: each 2^(j/64) within exp_table_error (both exps take
// it); approximation.sollya: the polynomials within quick_exp_approx and
// precise_exp_approx.
inline constexpr double quick_reduction_error = 0x1.1p-89;
inline constexpr double quick_reduced = 0x1p-7;
inline constexpr double quick_reduced_low = 0x1p-36; // bound::quick_exp_low
inline constexpr double exp_table_error = 0x1p-106;
// Each -log r of the log table within this of its value, relative (checked
// by both table scripts).
inline constexpr double log_table_error = 0x1p-106;
inline constexpr double quick_exp_approx = 0x1p-71;
inline constexpr double precise_exp_approx = 0x1p-88;

// The precise exp's reduction (precise_exp_reduction.gappa, taken by
// precise_exp.gappa): |r.hi| and |r.lo| bounds and the error.
inline constexpr double precise_exp_reduced = 0x1.63p-8;
inline constexpr double precise_exp_reduced_low = 0x1p-61;
inline constexpr double precise_exp_reduction_error = 0x1.01p-96;

// The log's range where z.lo is included: approximation.sollya certifies
// the precise polynomial there, precise_log_assembly.gappa assumes it.
inline constexpr double precise_log_range = 0x1.87p-9;

// The rim's base in the quick pass.  quick_base_newton.gappa and
// quick_base_sqrt.gappa: the root within root_error (absolute) and
// sqrt_error (relative); quick_base.gappa takes the first (the larger,
// the root being at most 1) and proves the base within base_sum, which
// tables.sollya takes to log B.  tables.sollya checks the phase's parts
// to phase_cos_error and phase_sin_error, which the rim scripts take.
inline constexpr double rim_root_error = 0x1.6a1p-100;
inline constexpr double rim_sqrt_error = 0x1p-100;
inline constexpr double quick_base_sum = 0x1p-100;
// quick_base.gappa: the base's low part, left unnormalised, below this;
// quick_log.gappa and quick_log_table.sollya take it, scaled to the
// mantissa (by 2: the pass takes bases of at least 1/2).
inline constexpr double quick_base_low = 0x1.1p-51;
inline constexpr double phase_cos_error = 0x1p-160;
inline constexpr double phase_sin_error = 0x1p-108;

// rim_gap_difference.gappa and rim_gap_quotient.gappa: the gap's two
// factors, relative, which rim_gap.gappa takes.
inline constexpr double rim_difference_error = 0x1.01p-104;
inline constexpr double rim_quotient_error = 0x1p-100;

// The rounding tests' margin, rounded as computed, within this of its
// value, relative (quick_test.gappa, precise_test.gappa).
inline constexpr double margin_rounding = 0x1p-50;

// The last pass.  last_exp.gappa: the sum within big_exp_error below
// exp(t), relative; last_log.gappa: log m within [-log_below,
// log_above]; tables.sollya: the fixed-point ln 2 and phase within
// big_constant_error (last_log.gappa, last_pass.gappa, last_base.gappa take
// them); big_to_double within big_to_double_error, relative, as its
// construction gives (last_base.gappa takes it).
inline constexpr double big_exp_error = 0x1.1cp-282;
inline constexpr double big_exp_remainder =
    0x1p-301; // approximation.sollya: exp(t) - the sum's terms
inline constexpr double big_log_below = 0x1p-287;
inline constexpr double big_log_above = 0x1.3p-282;
inline constexpr double big_constant_error = 0x1p-289;
inline constexpr double big_to_double_error = 0x1p-50;
// last_pass.gappa: the final exp's argument within [-below, above] of its
// value, beyond |e| times the log's error (bound::last_fixed adds the
// exp's own).
inline constexpr double last_assembly_below = 0x1p-278;
inline constexpr double last_assembly_above = 0x1.4p-276;

} // namespace corvalume::math::step
