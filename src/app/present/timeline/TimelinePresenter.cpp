/*
 * Builds the timeline page from machine samples, memory-pressure incidents and software changes.
 * chart splits the samples into memory and swap series via metricPoints and scales the vertical
 * axis with yUpper. It then adds vertical rules for install days from changeDays and for incident
 * starts, keeping only those inside the window. incidentCard and groupedChanges format the lists
 * beside the chart.
 */
#include "app/present/timeline/TimelinePresenter.h"

#include <algorithm>
#include <map>

#include "app/present/common/ByteAxis.h"
#include "app/present/common/ChartGaps.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

std::vector<MetricPoint> TimelinePresenter::metricPoints(const std::vector<MachinePoint>& timeline) {
    std::vector<MetricPoint> out;
    out.reserve(timeline.size() * 2);
    // The memory label is looked up once for every point. Swap uses the literal swap, which chart
    // relies on to split the series again.
    const std::string memory = T("Used memory");
    for (const auto& point : timeline) {
        // Each sample yields two ids, its time plus -m or -s, which stay distinct as long as
        // sample times do.
        const std::string ts = std::to_string(point.ts);
        out.push_back({ts + "-m", point.ts, static_cast<double>(point.memUsed), memory});
        out.push_back({ts + "-s", point.ts, static_cast<double>(point.swapUsed), "swap"});
    }
    return out;
}

double TimelinePresenter::yUpper(const std::vector<MachinePoint>& timeline) {
    double highest = 0;
    for (const auto& point : timeline) {
        highest = std::max({highest, static_cast<double>(point.memUsed), static_cast<double>(point.swapUsed)});
    }
    // Adds 8 percent headroom with a floor of 1 GiB. A 2 GiB peak gives about 2.16 GiB, while a
    // 500 MB peak or an empty timeline gives 1 GiB.
    const double upper = highest * 1.08;
    return !timeline.empty() && upper > gib ? upper : gib;
}

std::vector<int64_t> TimelinePresenter::changeDays(const std::vector<AppChange>& changes) {
    std::vector<int64_t> out;
    for (const auto& change : changes) {
        // Only added changes get a rule, and a day that Fmt::date cannot parse is skipped. Repeats
        // are kept, so several installs on one day draw overlapping rules.
        if (change.kind != "added") continue;
        if (const auto midnight = Fmt::date(change.day)) out.push_back(*midnight);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Tint TimelinePresenter::kindTint(const std::string& kind) {
    if (kind == "added") return Tint::green;
    if (kind == "removed") return Tint::red;
    if (kind == "updated") return Tint::blue;
    return Tint::secondary;
}

std::vector<ChangeDay> TimelinePresenter::groupedChanges(const std::vector<AppChange>& changes) {
    // std::greater sorts day keys descending, so yyyy-MM-dd strings put the newest day first;
    // changes within a day keep their input order.
    std::map<std::string, std::vector<ChangeLine>, std::greater<>> byDay;
    for (const auto& change : changes) {
        ChangeLine line{change.id(), change.kindLabel(), kindTint(change.kind), outside_text::line(change.name),
                        std::nullopt};
        // An empty detail counts as absent.
        if (change.detail && !change.detail->empty()) line.detail = outside_text::line(*change.detail);
        byDay[change.day].push_back(std::move(line));
    }
    std::vector<ChangeDay> out;
    out.reserve(byDay.size());
    for (auto& [day, lines] : byDay) out.push_back({outside_text::line(day), std::move(lines)});
    return out;
}

ChartData TimelinePresenter::chart(const std::vector<MachinePoint>& timeline, const std::vector<Incident>& incidents,
                                   const std::vector<AppChange>& changes, int64_t days, double now) {
    ChartData chart;
    chart.xMax = now;
    // The window spans at least one day even for a zero or negative days value; days 7 gives xMin
    // = now − 604800.
    chart.xMin = now - static_cast<double>(std::max<int64_t>(days, 1)) * 86'400.0;
    chart.yMax = yUpper(timeline);
    chart.yTicks = ByteAxis::ticks(chart.yMax);
    chart.showLegend = true;

    std::vector<ChartPoint> memory;
    std::vector<ChartPoint> swap;
    memory.reserve(timeline.size());
    swap.reserve(timeline.size());
    for (const auto& point : metricPoints(timeline)) {
        (point.series == "swap" ? swap : memory).push_back({static_cast<double>(point.date), point.value});
    }
    // Only timelines of 72 points or fewer get marks; longer ones pass diameter 0.
    const double marks = timeline.size() <= maxMarkedPoints ? markDiameter : 0;
    // Both series share the machine points' times, so they break alike.
    const std::vector<std::size_t> breaks = ChartGaps::breaks(memory);
    chart.areas.push_back({memory, Tint::blue, 0.28, 0.02, breaks});
    chart.lines.push_back({T("Used memory"), memory, Tint::blue, 1.8, {}, marks, true, breaks});
    chart.lines.push_back({"swap", swap, Tint::orange, 1.4, {4, 3}, marks, true, breaks});

    // Only rules inside the window: a week of installs must not squash a day.
    const auto inside = [&](double x) { return x >= chart.xMin && x <= chart.xMax; };
    for (const int64_t day : changeDays(changes)) {
        if (inside(static_cast<double>(day))) chart.rules.push_back({static_cast<double>(day), Tint::green, 0.35, 1, {2, 3}});
    }
    for (const auto& incident : incidents) {
        const auto start = static_cast<double>(incident.start);
        // The rule uses the start time, so an incident that began before the window gets no rule
        // even if it runs into it.
        if (inside(start)) chart.rules.push_back({start, Tint::red, 0.35, 1, {2, 2}});
    }
    return chart;
}

IncidentCardContent TimelinePresenter::incidentCard(const Incident& incident) {
    IncidentCardContent out;
    out.id = incident.start;
    out.when = Fmt::dateTime(incident.start);
    // A peak pressure of 4 or more is critical and red; anything lower is an orange warning.
    const bool critical = incident.peakPressure >= 4;
    out.severity = critical ? T("Critical") : T("Pressure warning");
    out.severityTint = critical ? Tint::red : Tint::orange;
    out.minutes = T("%d min", incident.minutes);
    out.figures = T("swap %@ · used %@", Fmt::bytes(incident.maxSwap), Fmt::bytes(incident.maxMemory));
    // Lists at most the first three processes of incident.top, in their stored order.
    for (std::size_t k = 0; k < incident.top.size() && k < 3; ++k) {
        const auto& process = incident.top[k];
        IncidentProcessLine line{outside_text::line(process.name), std::nullopt, Fmt::bytes(process.memory)};
        // The attribution is shown only when it is present, not empty and different from the
        // process name.
        if (process.attribution && !process.attribution->empty() && *process.attribution != process.name) {
            line.attribution = "· " + outside_text::line(*process.attribution);
        }
        out.processes.push_back(std::move(line));
    }
    return out;
}

std::vector<std::pair<std::string, int64_t>> TimelinePresenter::windowOptions() {
    return {{T("1 day"), 1}, {T("3 days"), 3}, {T("7 days"), 7}, {T("14 days"), 14}, {T("30 days"), 30}};
}

std::string TimelinePresenter::pointsText(std::size_t count) {
    // Only exactly one takes the singular; zero uses the plural.
    return count == 1 ? T("· %d point", count) : T("· %d points", count);
}

std::string TimelinePresenter::noIncidentsText(int64_t days) {
    if (days == 1) return T("No memory-pressure warnings in the last %d day.", days);
    return T("No memory-pressure warnings in the last %d days.", days);
}

}  // namespace quarn
