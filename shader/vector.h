// Vectors of three doubles as the host hands them: x, y, z.
#pragma once

namespace corvalume {

inline double dot(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline bool finite(const double *v) {
    return __builtin_isfinite(v[0]) && __builtin_isfinite(v[1]) && __builtin_isfinite(v[2]);
}

// Unit vector of a finite, non-zero v whose squared length under- or
// overflows: scaled by its largest component first, it stays in range.
[[gnu::noinline, gnu::cold]] inline bool normalise_scaled(const double *v, double *out) {
    if (!finite(v))
        return false;
    const double a[3] = {__builtin_fabs(v[0]), __builtin_fabs(v[1]), __builtin_fabs(v[2])};
    const double m = a[0] > a[1] ? (a[0] > a[2] ? a[0] : a[2]) : (a[1] > a[2] ? a[1] : a[2]);
    if (!(m > 0))
        return false;
    const double s[3] = {v[0] / m, v[1] / m, v[2] / m};
    const double length = __builtin_sqrt(dot(s, s));
    out[0] = s[0] / length;
    out[1] = s[1] / length;
    out[2] = s[2] / length;
    return true;
}

// out = v / |v|; false for a zero or non-finite v.
inline bool normalise(const double *v, double *out) {
    const double length = __builtin_sqrt(dot(v, v));
    // length is +0, positive, +inf or a NaN.
    if (!(length > 0 && length <= __DBL_MAX__)) {
        // Through a copy: out itself never escapes, so that on the usual
        // path the caller's vector can stay in registers.
        double scaled[3];
        if (!normalise_scaled(v, scaled))
            return false;
        out[0] = scaled[0];
        out[1] = scaled[1];
        out[2] = scaled[2];
        return true;
    }
    out[0] = v[0] / length;
    out[1] = v[1] / length;
    out[2] = v[2] / length;
    return true;
}

} // namespace corvalume
