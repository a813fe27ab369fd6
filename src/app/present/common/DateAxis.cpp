#include "app/present/common/DateAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "platform/LocalTime.h"

namespace quarn {
namespace {

constexpr std::array<int64_t, 12> timeSteps = {60,   120,  300,   600,   900,   1800,
                                               3600, 7200, 10800, 14400, 21600, 43200};
constexpr std::array<int64_t, 8> daySteps = {1, 2, 3, 4, 5, 7, 14, 28};

// Days since 1970-01-01 of a calendar date, so that every few days fall on
// the same dates whatever the range.
int64_t dayNumber(const LocalDateTime& date) {
    const int64_t y = date.month <= 2 ? date.year - 1 : date.year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

std::string timeLabel(const LocalDateTime& local) { return fmt::format("{:02}:{:02}", local.hour, local.minute); }
std::string dateLabel(const LocalDateTime& local) { return fmt::format("{:02}-{:02}", local.month, local.day); }

// Whole local minutes (step below an hour) or hours every `step` seconds.
std::vector<DateTick> timeTicks(int64_t from, int64_t to, int64_t step) {
    std::vector<DateTick> ticks;
    const int64_t minutes = step / 60;
    const int64_t hours = step / 3600;
    // Local minutes begin on whole UTC minutes in every zone in use.
    int64_t t = from % 60 == 0 ? from : (from / 60 + (from > 0 ? 1 : 0)) * 60;
    while (t <= to) {
        const auto local = localtime::fromUnix(t);
        if (!local) break;
        if (hours == 0) {
            // Once on a step, every step: a change of the clocks moves
            // them by whole hours.
            if (local->minute % minutes != 0) {
                t += 60;
                continue;
            }
            ticks.push_back({static_cast<double>(t), timeLabel(*local)});
            t += step;
            continue;
        }
        if (local->minute != 0) {
            t += 60;
            continue;
        }
        // Hour by hour, as a change of the clocks shifts which hours are on a step.
        if (local->hour % hours == 0) ticks.push_back({static_cast<double>(t), timeLabel(*local)});
        t += 3600;
    }
    return ticks;
}

// Local midnights every `step` days.
std::vector<DateTick> dayTicks(int64_t from, int64_t to, int64_t step) {
    std::vector<DateTick> ticks;
    auto date = localtime::fromUnix(from);
    if (!date) return ticks;
    date->hour = date->minute = date->second = 0;
    for (int guard = 0; guard < 4000; ++guard) {
        const auto midnight = localtime::toUnix(*date);
        if (!midnight || *midnight > to) break;
        const auto local = localtime::fromUnix(*midnight);
        if (!local) break;
        if (*midnight >= from && dayNumber(*local) % step == 0) {
            ticks.push_back({static_cast<double>(*midnight), dateLabel(*local)});
        }
        // The next calendar day: mktime rolls the day over into the month.
        *date = *local;
        date->day += 1;
        date->hour = date->minute = date->second = 0;
    }
    return ticks;
}

// Drops a label that reads like an earlier one (an hour the clocks went
// back over comes twice).
std::vector<DateTick> distinct(std::vector<DateTick> ticks) {
    std::set<std::string> seen;
    std::vector<DateTick> kept;
    for (auto& tick : ticks) {
        if (seen.insert(tick.label).second) kept.push_back(std::move(tick));
    }
    return kept;
}

}  // namespace

std::vector<DateTick> DateAxis::ticks(double from, double to, int maxLabels) {
    if (!std::isfinite(from) || !std::isfinite(to) || to < from) return {};
    const int64_t start = static_cast<int64_t>(std::ceil(from));
    const int64_t end = static_cast<int64_t>(std::floor(to));
    const auto limit = static_cast<std::size_t>(std::max(maxLabels, 1));
    const double span = to - from;
    // The finest step whose labels fit; the coarsest when none does.
    const auto finest = [&](const auto& steps, double unit, auto make) {
        std::vector<DateTick> made;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const bool last = i + 1 == steps.size();
            const double estimate = span / (unit * static_cast<double>(steps[i]));
            if (!last && estimate > static_cast<double>(limit) + 1) continue;
            made = distinct(make(start, end, steps[i]));
            if (made.size() <= limit) break;
        }
        return made;
    };
    std::vector<DateTick> ticks =
        span <= timeOfDaySpan ? finest(timeSteps, 1.0, timeTicks) : finest(daySteps, 86'400.0, dayTicks);
    if (ticks.size() > limit) {
        // Even the coarsest step is too fine: every few of its labels.
        const std::size_t every = (ticks.size() + limit - 1) / limit;
        std::vector<DateTick> thinned;
        for (std::size_t i = 0; i < ticks.size(); i += every) thinned.push_back(std::move(ticks[i]));
        ticks = std::move(thinned);
    }
    if (ticks.empty() && span <= timeOfDaySpan) {
        if (const auto local = localtime::fromUnix(static_cast<int64_t>(std::floor(from)))) {
            ticks.push_back({from, fmt::format("{:02}:{:02}:{:02}", local->hour, local->minute, local->second)});
        }
    }
    return ticks;
}

std::string DateAxis::sampleLabel(double from, double to) { return to - from <= timeOfDaySpan ? "00:00" : "00-00"; }

}  // namespace quarn
