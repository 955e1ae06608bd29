#include "reference.h"

#include <cmath>

#include <mpfr.h>

namespace oracle {
namespace {

// Rounds a precise value to a double with the double's exponent range,
// so that subnormal results are rounded on their own grid.
double to_double(mpfr_t precise) {
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_t r;
    mpfr_init2(r, 53);
    int t = mpfr_set(r, precise, MPFR_RNDN);
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    t = mpfr_check_range(r, t, MPFR_RNDN);
    t = mpfr_subnormalize(r, t, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    mpfr_clear(r);
    return d;
}

// The rim base sin(asin(s) + c), c the double nearest 0.523598775, at
// base's precision.
void rim_base(mpfr_t base, double s) {
    mpfr_t phase;
    mpfr_init2(phase, 53);
    mpfr_set_d(phase, 0.523598775, MPFR_RNDN);
    mpfr_set_d(base, s, MPFR_RNDN);
    mpfr_asin(base, base, MPFR_RNDN);
    mpfr_add(base, base, phase, MPFR_RNDN);
    mpfr_sin(base, base, MPFR_RNDN);
    mpfr_clear(phase);
}

double rim_at(double s, double e, mpfr_prec_t precision) {
    mpfr_t base, exponent, result;
    mpfr_inits2(precision, base, exponent, result, static_cast<mpfr_ptr>(nullptr));
    rim_base(base, s);
    mpfr_set_d(exponent, e, MPFR_RNDN);
    mpfr_pow(result, base, exponent, MPFR_RNDN);
    const double d = to_double(result);
    mpfr_clears(base, exponent, result, static_cast<mpfr_ptr>(nullptr));
    return d;
}

} // namespace

double face(double u, double e) {
    mpfr_t x, y, r;
    mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(r, 2000);
    mpfr_set_d(x, u, MPFR_RNDN);
    mpfr_set_d(y, e, MPFR_RNDN);
    // An exact power (a midpoint included) is exact at 2000 bits: its
    // rounding to 53 bits is then the single, correct one.
    mpfr_pow(r, x, y, MPFR_RNDN);
    const double d = to_double(r);
    mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
    return d;
}

bool face_exact(double u, double e) {
    // A double or a midpoint has at most 54 significant bits, none below
    // 2^-1075, and lies below 2^1024.
    mpfr_t x, y, r, grid;
    mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(r, 54);
    mpfr_init2(grid, 64);
    mpfr_set_d(x, u, MPFR_RNDN);
    mpfr_set_d(y, e, MPFR_RNDN);
    bool exact =
        mpfr_pow(r, x, y, MPFR_RNDN) == 0 && mpfr_regular_p(r) && mpfr_cmp_ui_2exp(r, 1, 1024) < 0;
    if (exact) {
        mpfr_mul_2si(grid, r, 1075, MPFR_RNDN); // exact: 54 bits
        exact = mpfr_integer_p(grid);
    }
    mpfr_clears(x, y, r, grid, static_cast<mpfr_ptr>(nullptr));
    return exact;
}

double rim(double s, double e, bool *settled) {
    const double d = rim_at(s, e, 1200);
    if (settled)
        *settled = rim_at(s, e, 2400) == d || (d != d);
    return d;
}

double log_error(double x_hi, double x_lo, double hi, double lo) {
    mpfr_t x, exact, got;
    mpfr_inits2(400, x, exact, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, x_hi, MPFR_RNDN);
    mpfr_add_d(x, x, x_lo, MPFR_RNDN); // exact at 400 bits
    mpfr_log(exact, x, MPFR_RNDN);
    mpfr_set_d(got, hi, MPFR_RNDN);
    mpfr_add_d(got, got, lo, MPFR_RNDN);
    mpfr_sub(got, got, exact, MPFR_RNDN);
    mpfr_div(got, got, exact, MPFR_RNDN);
    const double d = std::fabs(mpfr_get_d(got, MPFR_RNDN));
    mpfr_clears(x, exact, got, static_cast<mpfr_ptr>(nullptr));
    return d;
}

namespace {

void set_fixed(mpfr_t r, const std::uint32_t *w, int limbs) {
    mpfr_set_ui(r, 0, MPFR_RNDN);
    for (int i = limbs - 1; i >= 0; --i) { // exact: every limb fits the precision
        mpfr_add_ui(r, r, w[i], MPFR_RNDN);
        if (i > 0)
            mpfr_div_2ui(r, r, 32, MPFR_RNDN);
    }
}

} // namespace

double exp_error(const std::uint32_t *t, const std::uint32_t *v, int limbs) {
    mpfr_t x, exact, got;
    mpfr_inits2(600, x, exact, got, static_cast<mpfr_ptr>(nullptr));
    set_fixed(x, t, limbs);
    set_fixed(got, v, limbs);
    mpfr_exp(exact, x, MPFR_RNDN);
    mpfr_sub(got, got, exact, MPFR_RNDN);
    mpfr_div(got, got, exact, MPFR_RNDN);
    const double d = mpfr_get_d(got, MPFR_RNDN);
    mpfr_clears(x, exact, got, static_cast<mpfr_ptr>(nullptr));
    return d;
}

namespace {

// |(hi + lo) - exact| and whether hi + lo lies 2^-104 below ln 2; clears
// exact.
double estimate_error(mpfr_t exact, double hi, double lo, bool *below_ln2) {
    mpfr_t got, ln2;
    mpfr_inits2(1200, got, ln2, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(got, hi, MPFR_RNDN);
    mpfr_add_d(got, got, lo, MPFR_RNDN);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_sub(ln2, ln2, got, MPFR_RNDN);
    *below_ln2 = mpfr_cmp_d(ln2, 0x1p-104) >= 0;
    mpfr_sub(got, got, exact, MPFR_RNDN);
    const double d = std::fabs(mpfr_get_d(got, MPFR_RNDN));
    mpfr_clears(got, ln2, exact, static_cast<mpfr_ptr>(nullptr));
    return d;
}

} // namespace

double mantissa_log_error(double x, double hi, double lo, bool *below_ln2) {
    mpfr_t exact;
    mpfr_init2(exact, 1200);
    mpfr_set_d(exact, x, MPFR_RNDN);
    mpfr_log(exact, exact, MPFR_RNDN);
    return estimate_error(exact, hi, lo, below_ln2);
}

double rim_log_error(double s, int k, double hi, double lo, bool *below_ln2) {
    mpfr_t base;
    mpfr_init2(base, 1200);
    rim_base(base, s);
    mpfr_mul_2si(base, base, -k, MPFR_RNDN);
    mpfr_log(base, base, MPFR_RNDN);
    return estimate_error(base, hi, lo, below_ln2);
}

} // namespace oracle
