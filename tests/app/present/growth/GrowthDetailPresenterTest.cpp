/*
 * Checks the growth detail presenter, which turns one GrowthRow, its memory series and the machine
 * timeline into the detail view: header lines, chips, an outside note, the Docker card choice and
 * the data for the memory and machine charts. content() takes the row, the series, the timeline
 * and the current time, in that order. dockerCard(), startPoint(), the two delta texts and the two
 * chart builders are also tested directly, so each rule is pinned at its edge.
 */
#include <gtest/gtest.h>

#include "app/present/growth/GrowthDetailPresenter.h"

namespace quarn {
namespace {

// Builds a machine sample at a timestamp with optional used memory and CPU; every other field
// keeps its default.
MachinePoint at(int64_t ts, int64_t memUsed = 0, double cpu = 0) {
    MachinePoint p;
    p.ts = ts;
    p.memUsed = memUsed;
    p.cpu = cpu;
    return p;
}

// Every row gets the same id and pid 77, so only the process name and the owner name vary between
// cases.
GrowthRow named(std::string name, std::optional<std::string> owner) {
    GrowthRow row;
    row.id = 3;
    row.pid = 77;
    row.name = std::move(name);
    row.attributionName = std::move(owner);
    return row;
}

// A VM that runs Docker gets the VM card, Docker's engine the engine card;
// Docker's other programs, whatever their names hold, get none.
TEST(GrowthDetailPresenterTest, DockerCardKind) {
    const auto vm = DockerCardKind::virtualMachine;
    const auto engine = DockerCardKind::engine;
    // Returns a copy of the row with a bundle ID and a launchd label, the extra owner hints that
    // some cases carry.
    const auto ownedBy = [](GrowthRow row, std::optional<std::string> bundleID, std::optional<std::string> label) {
        row.bundleID = std::move(bundleID);
        row.launchdLabel = std::move(label);
        return row;
    };
    struct Case {
        const char* name;
        GrowthRow row;
        std::optional<DockerCardKind> expected;
    };
    // A QEMU process counts as Docker's VM when its owner name is Docker Desktop in any letter
    // case, or when its launchd label is Docker Desktop's service. Only a process named exactly
    // dockerd gets the engine card, whatever its owner. The proxy, containerd, the backend, the
    // CLI and dockerd-helper get no card.
    const std::vector<Case> cases = {
        {"virtualization service", named("com.apple.Virtualization.VirtualMachine", std::nullopt), vm},
        {"Docker Desktop's QEMU, owned by its app",
         ownedBy(named("qemu-system-x86_64", "Docker Desktop"), "docker-desktop.desktop", std::nullopt), vm},
        {"Docker Desktop's QEMU, owned by its user service",
         ownedBy(named("qemu-system-x86_64", "qemu-system-x86_64"), std::nullopt, "docker-desktop.service"), vm},
        {"owner in any case", named("qemu-system-aarch64", "DOCKER desktop"), vm},
        {"another QEMU", named("qemu-system-x86_64", "qemu-system-x86_64 (virtual machine)"), std::nullopt},
        {"the engine", ownedBy(named("dockerd", "dockerd"), std::nullopt, "docker.service"), engine},
        {"the engine without an owner", named("dockerd", ""), engine},
        {"the engine's port proxy", ownedBy(named("docker-proxy", "docker-proxy"), std::nullopt, "docker.service"),
         std::nullopt},
        {"containerd of the engine's service", ownedBy(named("containerd", "Docker"), std::nullopt, "docker.service"),
         std::nullopt},
        {"Docker Desktop's backend", named("com.docker.backend", "Docker Desktop"), std::nullopt},
        {"the docker command", named("docker", ""), std::nullopt},
        {"a name that only starts like the engine's", named("dockerd-helper", "Containers"), std::nullopt},
        {"unrelated", named("bash", std::nullopt), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrowthDetailPresenter::dockerCard(c.row), c.expected) << c.name;
        // content() must pick the same card as dockerCard() for every row.
        EXPECT_EQ(GrowthDetailPresenter::content(c.row, {}, {}, 10'000).docker, c.expected) << c.name;
    }
}

TEST(GrowthDetailPresenterTest, StartPointAndOutsideNote) {
    // Three machine points 1000 s apart. startPoint picks the latest point at or before the start,
    // held to the first point when the start is earlier and to the last point when it is later.
    const std::vector<MachinePoint> timeline = {at(1000, 100), at(2000, 200), at(3000, 300)};
    struct Case {
        const char* name;
        int64_t startedAt;
        int64_t pointTS;
        bool note;
    };
    // The outside note appears only when the start comes before the first point or was never
    // recorded (0). A start after the newest point falls back to the last point without a note.
    const std::vector<Case> cases = {
        {"between points", 2500, 2000, false},
        {"on a point", 2000, 2000, false},
        {"before the history", 500, 1000, true},
        {"not recorded", 0, 1000, true},
        {"after the newest", 9000, 3000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrowthDetailPresenter::startPoint(timeline, c.startedAt)->ts, c.pointTS) << c.name;
        GrowthRow row = named("worker", std::nullopt);
        row.startedAt = c.startedAt;
        const auto content = GrowthDetailPresenter::content(row, {}, timeline, 10'000);
        EXPECT_EQ(content.outsideNote.has_value(), c.note) << c.name;
    }
    // An empty timeline has no start point.
    EXPECT_FALSE(GrowthDetailPresenter::startPoint({}, 5));
}

TEST(GrowthDetailPresenterTest, MachineDeltas) {
    struct Case {
        const char* name;
        std::vector<MachinePoint> timeline;
        const char* memory;
        const char* cpu;
    };
    const int64_t GiB = int64_t{1} << 30;
    // Deltas run from the start point for time 1500 (the point at 1000) to the last point. 1 GiB
    // to 2 GiB reads +1 GB, CPU 10 to 12.34 reads +2.3%, and 11.24 to 10 rounds to -1.2%. A single
    // point gives a zero delta, and an empty timeline gives an em dash.
    const std::vector<Case> cases = {
        {"rise", {at(1000, GiB, 10), at(3000, 2 * GiB, 12.34)}, "+1 GB", "+2.3%"},
        {"no change", {at(1000, GiB, 10), at(2000, GiB, 10)}, "+0 bytes", "+0.0%"},
        {"drop", {at(1000, GiB, 11.24), at(2000, GiB - 512 * 1048576, 10)}, "-512 MB", "-1.2%"},
        {"single point", {at(1000, GiB, 10)}, "+0 bytes", "+0.0%"},
        {"empty", {}, "\u2014", "\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrowthDetailPresenter::memDeltaText(c.timeline, 1500), c.memory) << c.name;
        EXPECT_EQ(GrowthDetailPresenter::cpuDeltaText(c.timeline, 1500), c.cpu) << c.name;
    }
}

TEST(GrowthDetailPresenterTest, HeaderChipsAndLines) {
    // The span of 1799 s is one second short of the minimum, so the rate chip reads Not enough
    // samples and the span line truncates to 29 min. startedAt 0 means no recorded start.
    GrowthRow row = named("node", "Editor");
    row.startedAt = 0;
    row.firstTS = 10'000;
    row.lastTS = 10'000 + 1799;
    row.firstMemory = 100 * 1048576;
    row.lastMemory = 150 * 1048576;
    row.maxMemory = 160 * 1048576;
    row.minMemory = 90 * 1048576;
    row.sampleCount = 30;
    // The time is 20,000 and there is neither a series nor a timeline, so no chart is built and
    // the impact chip has no value.
    auto content = GrowthDetailPresenter::content(row, {}, {}, 20'000);
    EXPECT_EQ(content.title, "Editor");
    EXPECT_EQ(content.processName, "node");
    EXPECT_EQ(content.upLine, "pid 77 · up \u2014");  // no recorded start: no running time
    EXPECT_EQ(content.startedLine, "Started \u2014");
    ASSERT_EQ(content.chips.size(), 3u);
    EXPECT_EQ(content.chips[0].value, "100 MB");
    EXPECT_EQ(content.chips[1].value, "150 MB");
    EXPECT_EQ(content.chips[2].value, "Not enough samples");
    EXPECT_EQ(content.spanLine, "Span 29 min · 30 samples");
    EXPECT_EQ(content.peakLine, "Peak 160 MB · low 90 MB");
    EXPECT_FALSE(content.path);
    EXPECT_FALSE(content.memoryChart);
    EXPECT_FALSE(content.machineChart);
    EXPECT_EQ(content.impactChips[0].value, "\u2014");

    // One more second reaches the 1800 s minimum: 50 MiB over 1800 s is 50 MiB × 48 = 2400 MiB a
    // day, shown as +2.34 GB/day. A start at 16,400 with the time at 20,000 gives 3600 s, shown as
    // up 1 hr.
    row.lastTS = 10'000 + 1800;
    row.startedAt = 16'400;
    row.path = "/usr/bin/node";
    content = GrowthDetailPresenter::content(row, {{10'000, 1}}, {at(15'000), at(17'000)}, 20'000);
    EXPECT_EQ(content.chips[2].value, "+2.34 GB/day");
    EXPECT_EQ(content.upLine, "pid 77 · up 1 hr");
    EXPECT_EQ(content.path, "/usr/bin/node");
    EXPECT_TRUE(content.memoryChart);
    EXPECT_TRUE(content.machineChart);
}

// Both growth charts stop their line (and the memory fill) across a stretch
// the collector did not record, and draw through a steady one.
TEST(GrowthDetailPresenterTest, ChartsStopWhereNothingWasRecorded) {
    // Ten points 60 s apart with a day's gap between the fifth and the sixth, so both charts must
    // break their line at index 5.
    std::vector<SeriesPoint> series;
    std::vector<MachinePoint> timeline;
    for (int64_t k = 0; k < 10; ++k) {
        const int64_t ts = k < 5 ? 1000 + k * 60 : 1000 + 24 * 3600 + k * 60;
        series.push_back({ts, (100 + k) * 1048576, 0});
        timeline.push_back(at(ts, int64_t{6} << 30));
    }
    const auto memory = GrowthDetailPresenter::memoryChart(series);
    EXPECT_EQ(memory.lines[0].breaks, std::vector<std::size_t>{5});
    EXPECT_EQ(memory.areas[0].breaks, std::vector<std::size_t>{5});
    EXPECT_EQ(GrowthDetailPresenter::machineChart(timeline, 1000).lines[0].breaks, std::vector<std::size_t>{5});

    // Keeping only the first five points removes the gap, and with it every break.
    series.resize(5);
    EXPECT_TRUE(GrowthDetailPresenter::memoryChart(series).lines[0].breaks.empty());
}

TEST(GrowthDetailPresenterTest, ChartData) {
    const std::vector<SeriesPoint> series = {{1000, 100 * 1048576, 0}, {2000, 300 * 1048576, 0}};
    // Two points, from 100 MiB to 300 MiB. The x axis spans exactly their timestamps, and yMax
    // adds 8% headroom above the peak. The lowest tick is labelled with an em dash and the top
    // tick reads 256 MB. With more than one point, no point mark is drawn.
    const auto memory = GrowthDetailPresenter::memoryChart(series);
    EXPECT_EQ(memory.xMin, 1000);
    EXPECT_EQ(memory.xMax, 2000);
    EXPECT_DOUBLE_EQ(memory.yMax, 300 * 1048576 * 1.08);
    ASSERT_EQ(memory.areas.size(), 1u);
    ASSERT_EQ(memory.lines.size(), 1u);
    EXPECT_EQ(memory.lines[0].points.size(), 2u);
    EXPECT_EQ(memory.yTicks.front().label, "\u2014");
    EXPECT_EQ(memory.yTicks.back().label, "256 MB");
    EXPECT_EQ(memory.lines[0].markSize, 0);

    // A lone point gets a mark and an hour of axis around it.
    const auto lone = GrowthDetailPresenter::memoryChart({{5000, 1 << 20, 0}});
    EXPECT_EQ(lone.xMin, 5000 - 1800);
    EXPECT_EQ(lone.xMax, 5000 + 1800);
    EXPECT_GT(lone.lines[0].markSize, 0);

    // Machine points at 1000 and 5000. A rule dashed 4 on, 3 off marks the process start only when
    // the start lies within the timeline, the first point included.
    const std::vector<MachinePoint> timeline = {at(1000, int64_t{6} << 30), at(5000, int64_t{7} << 30)};
    struct Case {
        const char* name;
        int64_t startedAt;
        bool rule;
    };
    for (const auto& c : std::vector<Case>{{"inside", 3000, true},
                                           {"on the first point", 1000, true},
                                           {"before the history", 500, false},
                                           {"not recorded", 0, false}}) {
        const auto chart = GrowthDetailPresenter::machineChart(timeline, c.startedAt);
        EXPECT_EQ(chart.xMin, 1000) << c.name;  // the axis never stretches to the start
        ASSERT_EQ(chart.rules.size(), c.rule ? 1u : 0u) << c.name;
        if (c.rule) {
            EXPECT_EQ(chart.rules[0].x, static_cast<double>(c.startedAt));
            EXPECT_EQ(chart.rules[0].dash, (std::vector<double>{4, 3}));
        }
    }
}

}  // namespace
}  // namespace quarn
