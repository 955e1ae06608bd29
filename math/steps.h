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
inline constexpr double product_low = 0x1.a2p-19;

} // namespace corvalume::math::step
