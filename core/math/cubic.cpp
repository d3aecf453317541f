#include "core/math/cubic.h"

#include <algorithm>
#include <cmath>

namespace {

// Double precision inside: the coefficients of a flight's distance mix
// squared gravity with squared lengths, and single precision loses the
// small roots to cancellation.
int32_t SolveQuadratic(double* roots, double a, double b, double c) {
    if (a == 0.0) {
        if (b == 0.0) return 0;
        roots[0] = -c / b;
        return 1;
    }
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0) return 0;
    if (discriminant == 0.0) {
        roots[0] = -b / (2.0 * a);
        return 1;
    }
    // The root with the larger magnitude first, the other from the product,
    // so neither suffers from cancellation.
    const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
    roots[0] = q / a;
    roots[1] = c / q;
    if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
    return 2;
}

int32_t SolveDepressed(double* roots, double a, double b, double c, double d) {
    // t = x − b/3a turns it into x³ + p·x + q = 0.
    const double bn = b / a, cn = c / a, dn = d / a;
    const double shift = bn / 3.0;
    const double p = cn - bn * bn / 3.0;
    const double q = 2.0 * bn * bn * bn / 27.0 - bn * cn / 3.0 + dn;
    const double halfQ = q / 2.0, thirdP = p / 3.0;
    const double discriminant = halfQ * halfQ + thirdP * thirdP * thirdP;
    if (discriminant > 0.0) {
        const double s = std::sqrt(discriminant);
        roots[0] = std::cbrt(-halfQ + s) + std::cbrt(-halfQ - s) - shift;
        return 1;
    }
    if (p == 0.0) {  // then q = 0 too: a triple root
        roots[0] = roots[1] = roots[2] = -shift;
        return 3;
    }
    // Three real roots: the trigonometric form.
    const double r = std::sqrt(-thirdP);
    const double cosine = std::clamp(-halfQ / (r * r * r), -1.0, 1.0);
    const double angle = std::acos(cosine) / 3.0;
    constexpr double kThird = 2.0943951023931957;  // 2π/3
    for (int i = 0; i < 3; ++i) roots[i] = 2.0 * r * std::cos(angle - kThird * i) - shift;
    std::sort(roots, roots + 3);
    return 3;
}

// One Newton step on each root takes off what the closed forms lost.
void Polish(double* roots, int32_t count, double a, double b, double c, double d) {
    for (int32_t i = 0; i < count; ++i) {
        const double t = roots[i];
        const double f = ((a * t + b) * t + c) * t + d;
        const double slope = (3.0 * a * t + 2.0 * b) * t + c;
        if (slope != 0.0 && std::isfinite(f / slope)) roots[i] = t - f / slope;
    }
}

}  // namespace

int32_t MATH_SolveCubic(float* roots, float a, float b, float c, float d) {
    double found[3];
    int32_t count;
    if (a == 0.0f) {
        count = SolveQuadratic(found, b, c, d);
    } else {
        count = SolveDepressed(found, a, b, c, d);
        Polish(found, count, a, b, c, d);
        std::sort(found, found + count);
    }
    for (int32_t i = 0; i < count; ++i) roots[i] = float(found[i]);
    return count;
}
