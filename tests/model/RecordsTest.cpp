/*
 * Checks the value types that describe sampled processes and the machine. It covers process
 * identity by pid and start time, the memory fallback from footprint to RSS, metric-source raw
 * values and labels, attribution kinds, keys and equality, EnrichedProcess forwarding to its
 * sample, machine memory ratios and pressure labels, and swap-trend stability.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "kit/model/Attribution.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/model/MachineSample.h"
#include "kit/model/SwapTrend.h"

namespace quarn {
namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

// A pid reused with a later start time is a different key. Equal keys hash alike, so the set keeps
// two of the three.
TEST(ProcKeyTest, SamePidDifferentStartIsAnotherInstance) {
    const ProcKey first{812, 1'700'000'000};
    const ProcKey second{812, 1'700'000'030};
    EXPECT_NE(first, second);
    std::unordered_set<ProcKey> keys{first, second, ProcKey{812, 1'700'000'000}};
    EXPECT_EQ(keys.size(), 2u);
}

// memory() returns footprint when set, otherwise rss, otherwise nothing.
TEST(ProcessSampleTest, MemoryPrefersFootprintThenRss) {
    ProcessSample sample;
    sample.rss = 4096;
    EXPECT_EQ(sample.memory(), 4096);
    sample.footprint = 8192;
    EXPECT_EQ(sample.memory(), 8192);
    sample.footprint.reset();
    sample.rss.reset();
    EXPECT_FALSE(sample.memory().has_value());
}

// Raw 3 decodes to top, while 4 and -1 decode to nothing. top counts as a footprint source, so its
// label reads footprint.
TEST(MetricSourceTest, RawValuesAndLabels) {
    EXPECT_FALSE(metric_source::fromRaw(4).has_value());
    EXPECT_FALSE(metric_source::fromRaw(-1).has_value());
    EXPECT_EQ(metric_source::fromRaw(3), MetricSource::top);
    EXPECT_TRUE(metric_source::isFootprint(MetricSource::top));
    EXPECT_TRUE(metric_source::isFootprint(MetricSource::footprint));
    EXPECT_FALSE(metric_source::isFootprint(MetricSource::psRSS));
    EXPECT_EQ(metric_source::label(MetricSource::top), "footprint");
    EXPECT_EQ(metric_source::label(MetricSource::psRSS), "RSS");
    EXPECT_EQ(metric_source::label(MetricSource::unavailable), "\u2014");
}

// Each kind round-trips through its lowercase raw name; matching is case-sensitive, so "App" is
// rejected.
TEST(AttributionTest, KindRawValuesRoundTrip) {
    for (auto [kind, raw] : std::vector<std::pair<Attribution::Kind, std::string>>{
             {Attribution::Kind::app, "app"},
             {Attribution::Kind::agent, "agent"},
             {Attribution::Kind::daemon, "daemon"},
             {Attribution::Kind::system, "system"},
             {Attribution::Kind::unknown, "unknown"}}) {
        EXPECT_EQ(attribution_kind::rawValue(kind), raw);
        EXPECT_EQ(attribution_kind::fromRaw(raw), kind);
    }
    EXPECT_FALSE(attribution_kind::fromRaw("App").has_value());
}

// groupKey is kind and key joined by a colon. Equality covers the evidence list too, so one extra
// entry makes otherwise equal attributions differ.
TEST(AttributionTest, GroupKeyAndEquality) {
    Attribution daemon{Attribution::Kind::daemon, "com.example.helper", "helper", std::nullopt, {"launchd"}};
    EXPECT_EQ(daemon.groupKey(), "daemon:com.example.helper");
    Attribution system{Attribution::Kind::system, "system", "System", std::nullopt, {}};
    EXPECT_EQ(system.groupKey(), "system:system");

    Attribution other = daemon;
    EXPECT_EQ(other, daemon);
    EXPECT_EQ(std::hash<Attribution>{}(other), std::hash<Attribution>{}(daemon));
    other.evidence.push_back("more");
    EXPECT_NE(other, daemon);

    const auto& unknown = Attribution::unknown();
    EXPECT_EQ(unknown.kind, Attribution::Kind::unknown);
    EXPECT_EQ(unknown.key, "unknown");
    EXPECT_EQ(unknown.display, "Unknown");
    EXPECT_EQ(unknown.groupKey(), "unknown:unknown");
}

// The accessors read straight through to the sample; a state value of 4 reads as stopped.
TEST(EnrichedProcessTest, ForwardsSample) {
    EnrichedProcess process;
    process.sample.key = {42, 7};
    process.sample.name = "worker";
    process.sample.state = 4;
    process.sample.cpuPercent = 12.5;
    EXPECT_EQ(process.pid(), 42);
    EXPECT_EQ(process.name(), "worker");
    EXPECT_TRUE(process.isStopped());
    EXPECT_DOUBLE_EQ(process.cpuPercent(), 12.5);
}

// Without memAvailable, available() sums free, speculative and cached: 1 GiB + 100 MiB + 2 GiB.
// Once memAvailable is set, it is used as is.
TEST(MachineSampleTest, AvailableFallsBackToParts) {
    MachineSample sample;
    sample.memFree = GiB;
    sample.memSpeculative = 100 * MiB;
    sample.memCached = 2 * GiB;
    EXPECT_EQ(sample.available(), 3 * GiB + 100 * MiB);
    sample.memAvailable = 5 * GiB;
    EXPECT_EQ(sample.available(), 5 * GiB);
}

TEST(MachineSampleTest, RatiosOfZeroTotalAreZero) {
    MachineSample sample;
    sample.memFree = GiB;
    sample.memApp = GiB;
    EXPECT_EQ(sample.availableRatio(), 0);
    EXPECT_EQ(sample.usedRatio(), 0);
    sample.memTotal = 4 * GiB;
    sample.memWired = GiB;
    EXPECT_DOUBLE_EQ(sample.usedRatio(), 0.5);
    EXPECT_DOUBLE_EQ(sample.availableRatio(), 0.25);
}

// Only 4 and 2 have labels of their own; 1 and 3 both read Normal.
TEST(MachineSampleTest, PressureLabels) {
    MachineSample sample;
    sample.pressure = 4;
    EXPECT_EQ(sample.pressureLabel(), "Critical");
    sample.pressure = 2;
    EXPECT_EQ(sample.pressureLabel(), "Warning");
    sample.pressure = 1;
    EXPECT_EQ(sample.pressureLabel(), "Normal");
    sample.pressure = 3;
    EXPECT_EQ(sample.pressureLabel(), "Normal");
}

// A 0.2-hour window counts as stable with a rate of 0, even for a 10 GiB delta. Over 2 hours, 300
// MiB is 150 MiB an hour and unstable, while a fall of 299 MiB is stable.
TEST(SwapTrendTest, ShortWindowsAreStable) {
    SwapTrend shortWindow;
    shortWindow.hours = 0.2;
    shortWindow.delta = 10 * GiB;
    EXPECT_TRUE(shortWindow.isStable());
    EXPECT_EQ(shortWindow.perHour(), 0);

    SwapTrend growing;
    growing.hours = 2;
    growing.delta = 300 * MiB;
    EXPECT_DOUBLE_EQ(growing.perHour(), 150.0 * MiB);
    EXPECT_FALSE(growing.isStable());
    growing.delta = -299 * MiB;
    EXPECT_TRUE(growing.isStable());
}

}  // namespace
}  // namespace quarn
