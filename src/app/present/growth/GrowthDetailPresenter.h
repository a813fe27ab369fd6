// The growth detail pane of one process instance: its header, chips, the
// memory chart, the machine chart since the instance started and the texts
// around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/ChartData.h"
#include "app/present/common/Tint.h"
#include "app/present/growth/DockerImpactCardPresenter.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/MachinePoint.h"
#include "kit/model/SeriesPoint.h"

namespace quarn {

struct DetailChip {
    std::string title;
    std::string value;
    Tint tint = Tint::secondary;
};

struct GrowthDetailContent {
    std::string title;                       // display name
    std::string processName;                 // always shown
    std::string upLine;                      // "pid %d · up %@"
    std::string startedLine;                 // "Started %@"
    std::optional<DockerCardKind> docker;    // embed the Docker card of this kind
    std::vector<DetailChip> chips;           // First, Current, Rate
    std::optional<ChartData> memoryChart;    // absent: show noSeriesText
    std::string noSeriesText;
    std::string sectionTitle;
    std::string sectionCaption;
    std::vector<DetailChip> impactChips;     // System memory, System CPU
    std::optional<ChartData> machineChart;   // absent: show noTimelineText
    std::string noTimelineText;
    std::optional<std::string> outsideNote;  // start before the retained machine history
    std::string causalityNote;
    std::string spanLine;                    // "Span %@ · %d samples"
    std::string peakLine;                    // "Peak %@ · low %@"
    std::optional<std::string> path;         // executable path, when known
};

class GrowthDetailPresenter {
public:
    static constexpr double reliableSpan = 1800;

    static GrowthDetailContent content(const GrowthRow& row, const std::vector<SeriesPoint>& series,
                                       const std::vector<MachinePoint>& timeline, double now);

    // The Docker card the row gets: the VM card for a virtual machine that
    // runs Docker (the virtualization service's process; a qemu-system-*
    // process whose owner names Docker, as Docker Desktop's does), the
    // engine card for Docker's engine (a process named dockerd); none for
    // anything else, Docker's other programs included (docker-proxy,
    // containerd, the docker command).
    static std::optional<DockerCardKind> dockerCard(const GrowthRow& row);
    // The last timeline point not after `startedAt`, else the oldest; absent
    // for an empty timeline.
    static std::optional<MachinePoint> startPoint(const std::vector<MachinePoint>& timeline, int64_t startedAt);
    // Used memory from the start point to the newest point: "+1.2 GB",
    // "+0 bytes", "-512 MB"; "—" for an empty timeline.
    static std::string memDeltaText(const std::vector<MachinePoint>& timeline, int64_t startedAt);
    // CPU change in percentage points, "%+.1f%%"; "—" for an empty timeline.
    static std::string cpuDeltaText(const std::vector<MachinePoint>& timeline, int64_t startedAt);

    static ChartData memoryChart(const std::vector<SeriesPoint>& series);
    // Used memory of the machine with a start rule; the rule is drawn only
    // for a recorded start inside the timeline.
    static ChartData machineChart(const std::vector<MachinePoint>& timeline, int64_t startedAt);
};

}  // namespace quarn
