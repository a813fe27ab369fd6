// What a chart shows, as plain data: presenters build it, the chart widget
// only draws it. x values are Unix seconds, y values bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"

namespace quarn {

struct ChartPoint {
    double x = 0;  // Unix seconds
    double y = 0;  // bytes

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// A filled area from y = 0 up to the points, straight between them, with a
// vertical gradient of its tint.
struct ChartArea {
    std::vector<ChartPoint> points;  // in x order
    Tint tint = Tint::accent;        // fill colour
    double topOpacity = 0.35;        // opacity of the fill at the top of the plot
    double bottomOpacity = 0.03;     // opacity of the fill at the bottom of the plot
    std::vector<std::size_t> breaks; // indices of points after a gap: nothing is filled across it (ChartGaps)
};

// A line through the points, drawn as the one smoothing every chart uses.
struct ChartLine {
    std::string name;                // legend text
    std::vector<ChartPoint> points;  // the measured points, in x order
    Tint tint = Tint::accent;        // stroke colour
    double width = 1.8;              // stroke width, points
    std::vector<double> dash;        // on/off lengths in points; empty for a solid stroke
    double markSize = 0;             // diameter of a point mark at each measured point, pixels; 0 for none
    bool inLegend = false;           // whether the legend lists the line
    std::vector<std::size_t> breaks; // indices of points after a gap: the line stops before each (ChartGaps)
};

// A vertical dashed rule across the whole plot.
struct ChartRule {
    double x = 0;              // Unix seconds
    Tint tint = Tint::red;     // stroke colour
    double opacity = 1;        // stroke opacity, 0 to 1
    double width = 1;          // stroke width, points
    std::vector<double> dash;  // on/off lengths in points
};

// A labelled value of the y axis, with a grid line.
struct AxisTick {
    double value = 0;   // bytes
    std::string label;  // the value as a byte text

    friend bool operator==(const AxisTick&, const AxisTick&) = default;
};

struct ChartData {
    std::vector<ChartArea> areas;  // drawn first
    std::vector<ChartLine> lines;  // drawn over the areas, in order
    std::vector<ChartRule> rules;  // drawn last
    double xMin = 0;               // Unix seconds at the left edge
    double xMax = 0;               // Unix seconds at the right edge
    double yMax = 0;               // bytes at the top edge; the bottom edge is 0
    std::vector<AxisTick> yTicks;  // labelled values of the y axis, ascending
    bool showLegend = false;       // a legend above the plot, aligned to the leading edge
};

}  // namespace quarn
