// The time axis of the charts: how its labels read and how many there are,
// so that no two labels of one axis read alike.
#pragma once

#include <string>

namespace quarn {

struct DateAxisLayout {
    std::string format;  // Qt date-time format of the labels
    int tickCount = 2;   // labels, both ends included, evenly spaced
};

class DateAxis {
public:
    // Up to a day and a half: times of day; up to four days: dates with
    // times; beyond: dates, at most one label a day.
    static DateAxisLayout layout(double spanSeconds);
};

}  // namespace quarn
