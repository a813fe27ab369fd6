/*
 * Checks MonotoneCurve, which computes tangents for a series of points and samples a cubic through
 * them into a denser list for drawing. The drawn curve must contain every input point and rise
 * strictly in x. It must also stay between the two end values of each segment, so a chart never
 * shows a bump above a spike or a dip below a flat run. Two-point inputs and inputs as long as the
 * budget come back unchanged, and a repeated x keeps its later value.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/present/common/MonotoneCurve.h"

namespace quarn {
namespace {

struct CurveCase {
    const char* name;
    std::vector<ChartPoint> points;
};

// These cases are shared by the two property tests. They cover flat runs beside jumps, uneven
// spacing, and rises and falls that alternate.
const std::vector<CurveCase>& curveCases() {
    static const std::vector<CurveCase> cases = {
        {"step up then flat", {{0, 0}, {10, 0}, {20, 100}, {30, 100}, {40, 100}}},
        {"spike between zeros", {{0, 0}, {1, 0}, {2, 1000}, {3, 0}, {4, 0}}},
        {"steep rise after a plateau", {{0, 5}, {100, 5}, {101, 900}, {200, 950}}},
        {"uneven spacing", {{0, 10}, {1, 50}, {60, 55}, {61, 10}, {3600, 12}}},
        {"sawtooth", {{0, 0}, {1, 8}, {2, 1}, {3, 9}, {4, 0}, {5, 7}}},
    };
    return cases;
}

TEST(MonotoneCurveTest, StaysWithinEachSegmentAndPassesThroughThePoints) {
    for (const auto& c : curveCases()) {
        // 400 is the point budget. Every case here is shorter than that, so the result must be
        // longer than the input.
        const auto curve = MonotoneCurve::dense(c.points, 400);
        ASSERT_GT(curve.size(), c.points.size()) << c.name;
        for (const auto& point : c.points) {
            EXPECT_NE(std::find(curve.begin(), curve.end(), point), curve.end()) << c.name << " misses x=" << point.x;
        }
        for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_GT(curve[k].x, curve[k - 1].x) << c.name;
        // Every drawn value lies between the values of its segment's ends.
        for (const auto& drawn : curve) {
            // lower_bound finds the first input point at or after the drawn x; together with the
            // point before it, this brackets the drawn point's segment. A drawn point at the first
            // input x has nothing before it and is skipped.
            const auto after = std::lower_bound(c.points.begin(), c.points.end(), drawn.x,
                                                [](const ChartPoint& p, double x) { return p.x < x; });
            if (after == c.points.begin()) continue;
            const auto before = after - 1;
            // The 1e-9 tolerance absorbs floating-point rounding at the ends of a segment.
            EXPECT_GE(drawn.y, std::min(before->y, after->y) - 1e-9) << c.name << " at x=" << drawn.x;
            EXPECT_LE(drawn.y, std::max(before->y, after->y) + 1e-9) << c.name << " at x=" << drawn.x;
        }
    }
}

// The clamp in dense() is only a guard against rounding: the slopes alone
// must already keep each cubic monotone (Fritsch–Carlson: alpha, beta >= 0
// and alpha^2 + beta^2 <= 9 on every rising or falling segment).
TEST(MonotoneCurveTest, TangentsMeetTheMonotoneCondition) {
    for (const auto& c : curveCases()) {
        const auto m = MonotoneCurve::tangents(c.points);
        for (std::size_t k = 0; k + 1 < c.points.size(); ++k) {
            const double secant = (c.points[k + 1].y - c.points[k].y) / (c.points[k + 1].x - c.points[k].x);
            // A flat segment needs a zero tangent at both ends, or the cubic would leave the flat
            // line. In "step up then flat", the run from 0 to 10 at y 0 must have tangent 0 at x 0
            // and at x 10.
            if (secant == 0) {
                EXPECT_EQ(m[k], 0) << c.name;
                EXPECT_EQ(m[k + 1], 0) << c.name;
                continue;
            }
            // alpha and beta are the end tangents measured against the secant. For example, a
            // secant of 2 with tangents 1 and 4 gives alpha 0.5 and beta 2, whose squares sum to
            // 4.25, within 9.
            const double alpha = m[k] / secant;
            const double beta = m[k + 1] / secant;
            EXPECT_GE(alpha, 0) << c.name << " segment " << k;
            EXPECT_GE(beta, 0) << c.name << " segment " << k;
            EXPECT_LE(alpha * alpha + beta * beta, 9 + 1e-9) << c.name << " segment " << k;
        }
    }
}

TEST(MonotoneCurveTest, RisingDataGivesARisingCurve) {
    // The data never falls but mixes very different slopes, such as +38 over one unit next to +1
    // over fourteen.
    const std::vector<ChartPoint> points = {{0, 1}, {5, 2}, {6, 40}, {20, 41}, {21, 100}};
    const auto curve = MonotoneCurve::dense(points, 500);
    for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_GE(curve[k].y, curve[k - 1].y) << "at " << curve[k].x;
}

TEST(MonotoneCurveTest, SmallAndDenseInputsAndRepeatedTimes) {
    EXPECT_TRUE(MonotoneCurve::dense({}).empty());
    const std::vector<ChartPoint> two = {{0, 1}, {1, 2}};
    // Two points make a single segment and come back as they were.
    EXPECT_EQ(MonotoneCurve::dense(two), two);
    // As many points as the budget: already dense enough, returned as they are.
    std::vector<ChartPoint> many;
    for (int k = 0; k < 50; ++k) many.push_back({static_cast<double>(k), static_cast<double>(k % 7)});
    EXPECT_EQ(MonotoneCurve::dense(many, 50), many);
    // A repeated time keeps the later value and the curve still rises in x.
    const auto curve = MonotoneCurve::dense({{0, 1}, {1, 5}, {1, 3}, {2, 4}}, 30);
    EXPECT_NE(std::find(curve.begin(), curve.end(), ChartPoint{1, 3}), curve.end());
    EXPECT_EQ(std::find(curve.begin(), curve.end(), ChartPoint{1, 5}), curve.end());
    // A strictly rising x also shows that the two points at x = 1 were merged into one.
    for (std::size_t k = 1; k < curve.size(); ++k) EXPECT_GT(curve[k].x, curve[k - 1].x);
}

}  // namespace
}  // namespace quarn
