/*
 * Builds the growth detail pane for one process instance from its row, its own memory series and
 * the machine timeline. content fills the header lines, the First/Current/Rate chips and the two
 * charts: memoryChart plots the instance's memory, and machineChart plots the machine's used
 * memory with a dashed rule at the start time. startPoint picks the timeline point the change is
 * measured from, and memDeltaText, cpuDeltaText and the outside-history note all use it, so they
 * share one baseline. dockerCard decides from the row's name and owner fields whether a Docker
 * card is embedded, and of which kind.
 */
#include "app/present/growth/GrowthDetailPresenter.h"

#include <QString>

#include "app/present/common/ByteAxis.h"
#include "app/present/common/ChartGaps.h"
#include "app/present/growth/GrowthPresenter.h"
#include "app/present/common/OutsideText.h"
#include "app/present/common/SaturatingMath.h"
#include "app/present/common/TextSearch.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"

namespace quarn {
namespace {

// The points' time span, widened to an hour around a lone point or points
// of one second, so the axis never collapses.
void setTimeRange(ChartData& chart, const std::vector<ChartPoint>& points) {
    // With no points, xMin and xMax keep ChartData's defaults.
    if (points.empty()) return;
    chart.xMin = points.front().x;
    chart.xMax = points.back().x;
    // Takes the points as ordered by time, front oldest. Any span under a minute is widened by 30
    // minutes on each side; a lone point at 1000 gives an axis from -800 to 2800.
    if (chart.xMax - chart.xMin < 60) {
        chart.xMin -= 1800;
        chart.xMax += 1800;
    }
}

using text_search::containsIgnoringCase;

}  // namespace

std::optional<DockerCardKind> GrowthDetailPresenter::dockerCard(const GrowthRow& row) {
    // The virtualization service's process gets the VM card from its name alone, matched anywhere
    // and without regard to case, with no owner check.
    if (containsIgnoringCase(row.name, QStringLiteral("Virtualization.VirtualMachine"))) {
        return DockerCardKind::virtualMachine;
    }
    // Docker Desktop runs its engine inside a QEMU virtual machine, and the
    // VM is owned by Docker Desktop (its app, its user service).
    if (row.name.starts_with("qemu-system-")) {
        // An absent owner field never counts as naming Docker.
        const auto namesDocker = [](const std::optional<std::string>& owner) {
            return owner && containsIgnoringCase(*owner, QStringLiteral("docker"));
        };
        if (namesDocker(row.attributionName) || namesDocker(row.bundleID) || namesDocker(row.launchdLabel)) {
            return DockerCardKind::virtualMachine;
        }
        // A QEMU process whose owner fields do not name Docker gets no card.
        return std::nullopt;
    }
    // Exact match, so names that only contain "dockerd" get no card.
    if (row.name == "dockerd") return DockerCardKind::engine;
    return std::nullopt;
}

std::optional<MachinePoint> GrowthDetailPresenter::startPoint(const std::vector<MachinePoint>& timeline,
                                                              int64_t startedAt) {
    if (timeline.empty()) return std::nullopt;
    // Walks from the newest point back, taking the times as ascending; with points at 100, 200 and
    // 300 and a start at 250 it returns the point at 200.
    for (auto point = timeline.rbegin(); point != timeline.rend(); ++point) {
        if (point->ts <= startedAt) return *point;
    }
    // A start older than every point, or an unrecorded 0, falls back to the oldest point; content
    // spots this because the start then lies before that point's time.
    return timeline.front();
}

std::string GrowthDetailPresenter::memDeltaText(const std::vector<MachinePoint>& timeline, int64_t startedAt) {
    const auto start = startPoint(timeline, startedAt);
    if (!start) return Fmt::emDash;
    // The change runs from the start point to the newest point, and saturating subtraction clamps
    // extreme values instead of overflowing.
    const int64_t change = saturating::sub(timeline.back().memUsed, start->memUsed);
    // Only a zero or positive change gets a "+" prefix here.
    return (change >= 0 ? "+" : "") + Fmt::signedByteCount(change);
}

std::string GrowthDetailPresenter::cpuDeltaText(const std::vector<MachinePoint>& timeline, int64_t startedAt) {
    const auto start = startPoint(timeline, startedAt);
    if (!start) return Fmt::emDash;
    // Percentage points, with the sign always printed: CPU at 12.5 then 20.0 reads "+7.5%".
    return formatText("%+.1f%%", formatArgs(timeline.back().cpu - start->cpu));
}

ChartData GrowthDetailPresenter::memoryChart(const std::vector<SeriesPoint>& series) {
    ChartData chart;
    std::vector<ChartPoint> points;
    points.reserve(series.size());
    // x is the sample time in seconds and y its memory in bytes.
    for (const auto& point : series) points.push_back({static_cast<double>(point.ts), static_cast<double>(point.memory)});
    setTimeRange(chart, points);
    chart.yMax = ByteAxis::top(points);
    chart.yTicks = ByteAxis::ticks(chart.yMax);
    // The area and the line get the same breaks, so both split at the same gaps.
    const std::vector<std::size_t> breaks = ChartGaps::breaks(points);
    chart.areas.push_back({points, Tint::accent, 0.35, 0.03, breaks});
    // A lone point draws no line: mark it so the chart is not blank.
    chart.lines.push_back(
        {T("Memory"), points, Tint::accent, 1.8, {}, points.size() == 1 ? 6.0 : 0.0, false, breaks});
    return chart;
}

ChartData GrowthDetailPresenter::machineChart(const std::vector<MachinePoint>& timeline, int64_t startedAt) {
    ChartData chart;
    std::vector<ChartPoint> points;
    points.reserve(timeline.size());
    for (const auto& point : timeline) points.push_back({static_cast<double>(point.ts), static_cast<double>(point.memUsed)});
    setTimeRange(chart, points);
    chart.yMax = ByteAxis::top(points);
    chart.yTicks = ByteAxis::ticks(chart.yMax);
    chart.lines.push_back({T("System memory"), points, Tint::orange, 1.8, {}, 0, false, ChartGaps::breaks(points)});
    // A start that was not recorded (0) or lies outside the retained history
    // would only stretch the time axis; the outside-history note says so instead.
    const auto start = static_cast<double>(startedAt);
    // A start of 0 means unrecorded and is excluded; the range checked is the axis range, which
    // setTimeRange may have widened.
    if (startedAt >= 1 && start >= chart.xMin && start <= chart.xMax) {
        chart.rules.push_back({start, Tint::red, 0.8, 1, {4, 3}});
    }
    return chart;
}

GrowthDetailContent GrowthDetailPresenter::content(const GrowthRow& row, const std::vector<SeriesPoint>& series,
                                                   const std::vector<MachinePoint>& timeline, double now) {
    GrowthDetailContent out;
    out.title = GrowthPresenter::shownName(row);
    out.processName = outside_text::line(row.name);
    // A start below 1 is unrecorded and shows as a dash.
    const std::string up = row.startedAt >= 1 ? Fmt::uptime(row.startedAt, now) : Fmt::emDash;
    out.upLine = T("pid %d · up %@", row.pid, up);
    out.startedLine = T("Started %@", GrowthPresenter::startedText(row.startedAt));
    out.docker = dockerCard(row);

    const int64_t span = saturating::sub(row.lastTS, row.firstTS);
    std::string rate = T("Not enough samples");
    // A rate is shown only once the samples span reliableSpan (1800 s), which also keeps the
    // divisor above zero; 10,000,000 bytes gained over 3600 s gives 10,000,000 / 3600 × 86,400 =
    // 240,000,000 bytes a day.
    if (static_cast<double>(span) >= reliableSpan) {
        rate = Fmt::rate(static_cast<double>(saturating::sub(row.lastMemory, row.firstMemory)) /
                         static_cast<double>(span) * 86'400.0);
    }
    out.chips = {{T("First"), Fmt::bytes(row.firstMemory)},
                 {T("Current"), Fmt::bytes(row.lastMemory)},
                 {T("Rate"), rate}};

    // An empty series leaves memoryChart absent, so the pane shows noSeriesText.
    if (!series.empty()) out.memoryChart = memoryChart(series);
    out.noSeriesText = T("Not enough history for this instance yet.");
    out.sectionTitle = T("Since this process appeared");
    out.sectionCaption = T("What changed on the whole computer after this start time.");
    out.impactChips = {{T("System memory"), memDeltaText(timeline, row.startedAt)},
                       {T("System CPU"), cpuDeltaText(timeline, row.startedAt)}};
    out.noTimelineText = T("Not enough system history around this start time yet.");
    // The chart needs two points; with one, the impact chips are still filled and both deltas come
    // out as zero.
    if (timeline.size() >= 2) {
        out.machineChart = machineChart(timeline, row.startedAt);
        const auto start = startPoint(timeline, row.startedAt);
        // The timeline is not empty here, so the note appears only when the start is older than
        // the oldest retained point.
        if (!start || row.startedAt < start->ts) {
            out.outsideNote = T("Start time is outside the retained system history; the change is measured from the "
                                "oldest available point.");
        }
    }
    out.causalityNote =
        T("A process appearing at this time does not prove causality; look for a step change that starts after it.");
    const std::string spanText = Fmt::duration(static_cast<double>(span));
    // The singular form is used only for exactly one sample.
    out.spanLine = row.sampleCount == 1 ? T("Span %@ · %d sample", spanText, row.sampleCount)
                                        : T("Span %@ · %d samples", spanText, row.sampleCount);
    out.peakLine = T("Peak %@ · low %@", Fmt::bytes(row.maxMemory), Fmt::bytes(row.minMemory));
    if (row.path) out.path = outside_text::line(*row.path);
    return out;
}

}  // namespace quarn
