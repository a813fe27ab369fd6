// The live sampler over a fake machine: when the deep pass runs, what the
// output counts, and the CPU baseline the suspicious rules wait for.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/model/LiveSampler.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeMachineStatistics.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// Builds a machine of four identical worker processes, pids 10 to 13, each a child of pid 1 owned
// by uid 501 with 64 MiB of memory. The machine reports 16 GiB installed.
class LiveSamplerTest : public ::testing::Test {
protected:
    LiveSamplerTest() {
        for (int32_t pid = 10; pid < 14; ++pid) {
            FakeProcess p;
            p.entry = ProcessEntry{pid, 1, 501, "worker", 1'699'999'000, 3};
            p.path = "/usr/local/bin/worker";
            p.usage = ResourceUsage{64 << 20, 64 << 20, 1'000'000, 0, 0, 0};
            processes.add(p);
        }
        machine.installed = 16ll << 30;
    }

    // Each call builds a new sampler wired to the fixture's shared fakes. A test that adds
    // processes before calling make sees them in its first sample.
    std::unique_ptr<LiveSampler> make() {
        LiveSampler::Parts parts;
        parts.processSampler = std::make_unique<ProcessSampler>(processes, runner, "/fake/ps", "/fake/top");
        parts.systemSampler = std::make_unique<SystemSampler>(machine);
        AttributionEngine::Sources sources;
        sources.folders = Folders::under(tmp.path());
        sources.runner = &runner;
        sources.launchctlPath = "/fake/launchctl";
        sources.processes = &processes;
        sources.clock = &clock;
        sources.identity = &identity;
        sources.systemUsers = SystemUsers{499};
        parts.engine = std::make_unique<AttributionEngine>(sources);
        parts.clock = &clock;
        parts.processes = &processes;
        parts.identity = &identity;
        return std::make_unique<LiveSampler>(std::move(parts));
    }

    test::TempDir tmp;
    FakeProcessSource processes;
    FakeIdentity identity{501, 501, 10};
    FakeCommandRunner runner;
    FakeMachineStatistics machine;
    FakeClock clock;
};

// The first sample runs the deep pass at once. After that it runs only when more than 300 seconds
// have passed since the last one.
TEST_F(LiveSamplerTest, DeepPassOnTheFirstSampleThenEvery300Seconds) {
    auto sampler = make();
    sampler->sample(false);
    const auto first = sampler->lastDeepScanNanos();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, clock.uptimeNanoseconds());

    clock.advance(2);
    sampler->sample(false);
    EXPECT_EQ(sampler->lastDeepScanNanos(), first);

    clock.advance(298);  // 300 s after the first: not more than 300
    sampler->sample(false);
    EXPECT_EQ(sampler->lastDeepScanNanos(), first);

    // The clock is now 2 + 298 + 1 = 301 seconds after the first deep pass, which is past the
    // interval, so the pass runs and its time is recorded.
    clock.advance(1);
    sampler->sample(false);
    EXPECT_EQ(sampler->lastDeepScanNanos(), clock.uptimeNanoseconds());

    clock.advance(1);
    sampler->sample(true);  // asked for: runs at once and restarts the interval
    EXPECT_EQ(sampler->lastDeepScanNanos(), clock.uptimeNanoseconds());
}

// All four fake processes are counted, both in the output and in its machine summary. The first
// sample has no earlier one to compare CPU time with, so it is not a baseline, and the second
// sample is.
TEST_F(LiveSamplerTest, OutputCountsEveryProcessAndMarksTheBaseline) {
    auto sampler = make();
    clock.spendCPU(0.004);
    const LiveOutput first = sampler->sample(false);
    EXPECT_EQ(first.processCount, 4);
    EXPECT_EQ(first.machine.processCount, 4);
    EXPECT_FALSE(first.groups.empty());
    EXPECT_FALSE(first.cpuBaseline);
    EXPECT_DOUBLE_EQ(first.date, clock.now());
    clock.advance(2);
    EXPECT_TRUE(sampler->sample(false).cpuBaseline);
}

TEST_F(LiveSamplerTest, AppsOfDesktopEntriesFormOneGroupWithTheEntrysIcon) {
    const Folders folders = Folders::under(tmp.path());
    test::writeScript(folders.root / "usr" / "bin" / "paint", "exit 0\n");
    test::writeFile(folders.applicationSupport / "applications" / "org.example.Paint.desktop",
                    "[Desktop Entry]\nType=Application\nName=Paint\nExec=paint %U\nIcon=org.example.Paint\n");
    // canonical resolves any symbolic links in the temporary folder's path, giving the path the
    // leader process reports.
    const std::string program = std::filesystem::canonical(folders.root / "usr" / "bin" / "paint").string();
    for (int32_t pid = 20; pid < 23; ++pid) {
        FakeProcess p;
        // Pid 20 is the paint leader under pid 1. Pids 21 and 22 are its children, with another
        // name and path. All three are expected in the desktop entry's group, since the group
        // counts three processes.
        p.entry = ProcessEntry{pid, pid == 20 ? 1 : 20, 501, pid == 20 ? "paint" : "paint-helper", 1'699'999'000, 3};
        p.path = pid == 20 ? program : "/usr/lib/paint/helper";
        p.usage = ResourceUsage{32 << 20, 32 << 20, 1'000'000, 0, 0, 0};
        processes.add(p);
    }
    const LiveOutput output = make()->sample(false);
    const auto paint = std::find_if(output.groups.begin(), output.groups.end(),
                                    [](const AppGroup& g) { return g.id == "app:org.example.Paint.desktop"; });
    ASSERT_NE(paint, output.groups.end());
    EXPECT_EQ(paint->name, "Paint");
    EXPECT_EQ(paint->kind, Attribution::Kind::app);
    EXPECT_EQ(paint->processCount(), 3);
    EXPECT_EQ(output.appIcons.at("app:org.example.Paint.desktop"), "org.example.Paint");
    // Only the desktop entry's group gets an icon. The fixture's four workers match no entry and
    // add none.
    EXPECT_EQ(output.appIcons.size(), 1u) << "the workers have no entry";
}

// With no sample taken yet, the scan samples twice so there is a CPU baseline. A second scan takes
// no more samples.
TEST_F(LiveSamplerTest, SuspiciousScanFirstSamplesUntilThereIsABaseline) {
    auto sampler = make();
    sampler->findSuspicious();
    EXPECT_EQ(sampler->sampleCount(), 2);
    sampler->findSuspicious();
    EXPECT_EQ(sampler->sampleCount(), 2);  // after that it judges the latest sample
}

}  // namespace
}  // namespace quarn
