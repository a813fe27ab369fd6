// The time axis of the charts: where its labels sit and how they read. A
// label names the moment it sits on, so a date label sits on a local
// midnight and a time label on a whole local hour or minute; no two labels
// of one axis read alike.
#pragma once

#include <string>
#include <vector>

namespace quarn {

struct DateTick {
    double at = 0;      // Unix seconds
    std::string label;  // "HH:mm" or "MM-dd", in the local time zone

    friend bool operator==(const DateTick&, const DateTick&) = default;
};

class DateAxis {
public:
    // Spans up to this long label times of day; longer ones label dates.
    // A day and an hour, so that the 1-day window and a day of 25 hours
    // (the clocks went back) read in hours.
    static constexpr double timeOfDaySpan = 90'000;

    // At most `maxLabels` labels for the range from `from` to `to` (Unix
    // seconds, both ends included), as many as fit at the finest step:
    // up to timeOfDaySpan, whole local minutes or hours every 1, 2, 5, 10,
    // 15 or 30 minutes or 1, 2, 3, 4, 6 or 12 hours, as "HH:mm"; beyond,
    // local midnights every 1, 2, 3, 4, 5, 7, 14 or 28 days, as "MM-dd".
    // A range that holds no whole minute gets one "HH:mm:ss" label at `from`.
    static std::vector<DateTick> ticks(double from, double to, int maxLabels);

    // A label as wide as any the range gets, to measure how many fit.
    static std::string sampleLabel(double from, double to);
};

}  // namespace quarn
