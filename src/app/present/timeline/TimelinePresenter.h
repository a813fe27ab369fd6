// The pressure and software-change timeline: the chart of used memory and
// swap with install and pressure rules, the incident cards and the
// software changes grouped by day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/present/common/ChartData.h"
#include "app/present/common/Tint.h"
#include "kit/model/AppChange.h"
#include "kit/model/Incident.h"
#include "kit/model/MachinePoint.h"

namespace quarn {

// One plotted value: a machine point's used memory or swap.
struct MetricPoint {
    std::string id;      // ts in decimal + "-m" or "-s"
    int64_t date = 0;    // Unix seconds
    double value = 0;    // bytes
    std::string series;  // L10n "Used memory", or the literal "swap"
};

struct IncidentProcessLine {
    std::string name;
    std::optional<std::string> attribution;  // "· owner", only when it differs from the name
    std::string memory;
};

struct IncidentCardContent {
    int64_t id = 0;                  // Incident.start
    std::string when;                // "MM-dd HH:mm"
    std::string severity;            // "Pressure warning" or "Critical"
    Tint severityTint = Tint::orange;
    std::string minutes;             // "%d min"
    std::string figures;             // "swap %@ · used %@"
    std::vector<IncidentProcessLine> processes;  // at most 3
};

struct ChangeLine {
    std::string id;         // AppChange.id()
    std::string kindLabel;  // badge text
    Tint kindTint = Tint::secondary;
    std::string name;
    std::optional<std::string> detail;  // only when present and not empty
};

struct ChangeDay {
    std::string day;  // "yyyy-MM-dd" as stored
    std::vector<ChangeLine> changes;
};

class TimelinePresenter {
public:
    // Longer timelines draw lines and the area only.
    static constexpr std::size_t maxMarkedPoints = 72;
    // Point marks of short timelines, diameter in pixels.
    static constexpr double markDiameter = 5;
    static constexpr double gib = 1'073'741'824.0;

    static std::vector<MetricPoint> metricPoints(const std::vector<MachinePoint>& timeline);
    // The top of the vertical scale: 8 % above the highest value, at least 1 GiB.
    static double yUpper(const std::vector<MachinePoint>& timeline);
    // Local midnights of the days with an "added" change, ascending, repeats kept.
    static std::vector<int64_t> changeDays(const std::vector<AppChange>& changes);
    static std::vector<ChangeDay> groupedChanges(const std::vector<AppChange>& changes);
    static Tint kindTint(const std::string& kind);

    // The chart over the chosen window (now − days to now): memory area,
    // memory and swap lines (with point marks up to 72 machine points),
    // install and pressure rules inside the window.
    static ChartData chart(const std::vector<MachinePoint>& timeline, const std::vector<Incident>& incidents,
                           const std::vector<AppChange>& changes, int64_t days, double now);

    static IncidentCardContent incidentCard(const Incident& incident);

    static std::vector<std::pair<std::string, int64_t>> windowOptions();  // (label, days)
    static std::string pointsText(std::size_t count);                       // "· %d points"
    static std::string noIncidentsText(int64_t days);
};

}  // namespace quarn
