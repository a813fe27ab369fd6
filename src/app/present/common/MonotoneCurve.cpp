/*
 * Turns chart points into a dense polyline along a monotone cubic. risingX keeps only points whose
 * x rises. tangents gives one slope per point. dense samples a Hermite cubic between each pair of
 * neighbours with those slopes. tangents divides by x differences, so it relies on the strictly
 * rising x that dense supplies by filtering first.
 */
#include "app/present/common/MonotoneCurve.h"

#include <algorithm>
#include <cmath>

namespace quarn {
namespace {

// Later points with the same x replace earlier ones: a curve needs x to rise.
std::vector<ChartPoint> risingX(const std::vector<ChartPoint>& points) {
    std::vector<ChartPoint> out;
    out.reserve(points.size());
    for (const auto& point : points) {
        // Of x values 1, 2, 2, 1.5 and 3, this keeps 1, the second 2, and 3.
        if (!out.empty() && point.x <= out.back().x) {
            if (point.x == out.back().x) out.back() = point;
            continue;
        }
        out.push_back(point);
    }
    return out;
}

// Cubic Hermite value between a and b at fraction t, with tangents ma and mb.
double hermite(const ChartPoint& a, const ChartPoint& b, double ma, double mb, double t) {
    // h turns the per-x slopes into per-fraction ones. At t=0 the sum is a.y and at t=1 it is b.y,
    // so the curve meets every point.
    const double h = b.x - a.x;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * h * ma + (-2 * t3 + 3 * t2) * b.y +
           (t3 - t2) * h * mb;
}

}  // namespace

std::vector<double> MonotoneCurve::tangents(const std::vector<ChartPoint>& points) {
    const std::size_t n = points.size();
    std::vector<double> m(n, 0.0);
    // With zero or one point there is no secant, and every tangent stays 0.
    if (n < 2) return m;
    std::vector<double> secant(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        secant[k] = (points[k + 1].y - points[k].y) / (points[k + 1].x - points[k].x);
    }
    // Each end has a single neighbouring secant and takes it as its tangent.
    m[0] = secant[0];
    m[n - 1] = secant[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // A local extreme or a flat neighbour gets a flat tangent.
        m[k] = secant[k - 1] * secant[k] <= 0 ? 0.0 : (secant[k - 1] + secant[k]) / 2;
    }
    // Fritsch–Carlson limit: a flat segment forces both end tangents flat. When alpha²+beta²
    // exceeds 9, both tangents are scaled so that the sum becomes 9. For example, secant 1 with
    // tangents 3 and 3 gives sum 18 and tau ≈0.707, so both tangents become ≈2.12.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (secant[k] == 0) {
            m[k] = 0;
            m[k + 1] = 0;
            continue;
        }
        const double alpha = m[k] / secant[k];
        const double beta = m[k + 1] / secant[k];
        const double sum = alpha * alpha + beta * beta;
        if (sum > 9) {
            const double tau = 3 / std::sqrt(sum);
            m[k] = tau * alpha * secant[k];
            m[k + 1] = tau * beta * secant[k];
        }
    }
    return m;
}

std::vector<ChartPoint> MonotoneCurve::dense(const std::vector<ChartPoint>& input, std::size_t budget) {
    const auto points = risingX(input);
    // Two points are returned as they are, and so is any set at or above the budget.
    if (points.size() < 3 || points.size() >= budget) return points;
    const auto m = tangents(points);
    const std::size_t segments = points.size() - 1;
    // Steps per segment are budget/segments, clamped to 1 to 16. For example, 100 points with
    // budget 1600 give 99 segments and 16 steps, so the output has 99×16+1 = 1585 points.
    const std::size_t steps = std::clamp<std::size_t>(budget / segments, 1, 16);
    std::vector<ChartPoint> out;
    out.reserve(segments * steps + 1);
    for (std::size_t k = 0; k < segments; ++k) {
        const auto& a = points[k];
        const auto& b = points[k + 1];
        // Each segment adds its start and steps−1 inner points. The last point is appended once,
        // after the loop.
        out.push_back(a);
        for (std::size_t s = 1; s < steps; ++s) {
            const double t = static_cast<double>(s) / static_cast<double>(steps);
            // Rounding must not carry a value past its segment's ends.
            const double y = std::clamp(hermite(a, b, m[k], m[k + 1], t), std::min(a.y, b.y), std::max(a.y, b.y));
            out.push_back({a.x + t * (b.x - a.x), y});
        }
    }
    out.push_back(points.back());
    return out;
}

}  // namespace quarn
