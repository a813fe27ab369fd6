#include <gtest/gtest.h>

#include <cmath>

#include "kit/sampling/ProcessSampler.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeProcessSource.h"

namespace quarn {
namespace {

constexpr uint64_t second = 1'000'000'000ull;
constexpr uint64_t start = 3600 * second;
constexpr uint32_t me = 501;
constexpr uint32_t other = 88;
constexpr int64_t MiB = 1024 * 1024;

FakeProcess process(int32_t pid, uint32_t uid, std::optional<ResourceUsage> usage = std::nullopt,
                    std::optional<std::string> path = std::nullopt, std::string shortName = "tool",
                    int64_t startSecond = 1'700'000'000) {
    FakeProcess p;
    p.entry = ProcessEntry{pid, 1, uid, std::move(shortName), startSecond, 3};
    p.usage = usage;
    p.path = std::move(path);
    return p;
}

ResourceUsage usage(uint64_t cpuNanos, uint64_t energy = 0, int64_t footprint = 10 * MiB, int64_t resident = 12 * MiB) {
    ResourceUsage u;
    u.footprint = footprint;
    u.resident = resident;
    u.cpuTimeNanos = cpuNanos;
    u.energyNanojoules = energy;
    return u;
}

// A sampler over a fake table whose ps and top print what the test sets.
struct Fixture {
    FakeProcessSource source;
    std::string psOutput;
    std::string topOutput;
    FakeCommandRunner runner{[this](const CommandRequest& request) {
        return FakeCommandRunner::exited(0, request.program == "/fake/ps" ? psOutput : topOutput);
    }};
    ProcessSampler sampler{source, runner, "/fake/ps", "/fake/top"};

    int runsOf(const std::string& program) const {
        int count = 0;
        for (const auto& request : runner.requests()) count += request.program == program;
        return count;
    }
};

const ProcessSample& find(const std::vector<ProcessSample>& samples, int32_t pid) {
    for (const auto& sample : samples) {
        if (sample.pid() == pid) return sample;
    }
    throw std::runtime_error("no sample for pid " + std::to_string(pid));
}

TEST(ProcessSamplerTest, FirstCallZeroThenFiguresFromTheDifference) {
    Fixture f;
    f.source.add(process(100, me, usage(1 * second, 5'000'000'000), "/usr/bin/editor"));
    f.source.add(process(200, other));
    f.psOutput = "200 2048 12.5\n";

    const auto first = f.sampler.sample(start);
    const auto& own = find(first, 100);
    EXPECT_EQ(own.cpuPercent, 0);
    EXPECT_EQ(own.energyWatts, 0);
    EXPECT_EQ(own.source, MetricSource::footprint);
    EXPECT_EQ(own.footprint, 10 * MiB);
    EXPECT_EQ(own.rss, 12 * MiB);
    EXPECT_DOUBLE_EQ(find(first, 200).cpuPercent, 12.5);  // ps figures need no baseline

    f.source.update(100, [](FakeProcess& p) { p.usage = usage(2 * second, 9'000'000'000); });
    const auto second2 = f.sampler.sample(start + 2 * second);
    EXPECT_DOUBLE_EQ(find(second2, 100).cpuPercent, 50);      // 1 s of CPU over 2 s
    EXPECT_DOUBLE_EQ(find(second2, 100).energyWatts, 2);      // 4 J over 2 s
    EXPECT_EQ(find(second2, 100).threads, 0);
    EXPECT_FALSE(find(second2, 100).cwd);
    EXPECT_EQ(f.source.usageReads.load(), 4);  // every process, once per call
}

TEST(ProcessSamplerTest, CountersBelowTheirBaselineGiveZero) {
    Fixture f;
    f.source.add(process(100, me, usage(5 * second, 9'000)));
    f.sampler.sample(start);
    f.source.update(100, [](FakeProcess& p) { p.usage = usage(1 * second, 1'000); });
    const auto back = f.sampler.sample(start + 2 * second);
    EXPECT_EQ(find(back, 100).cpuPercent, 0);
    EXPECT_EQ(find(back, 100).energyWatts, 0);
    // The lower counters became the baselines.
    f.source.update(100, [](FakeProcess& p) { p.usage = usage(2 * second, 2'000'001'000); });
    const auto on = f.sampler.sample(start + 4 * second);
    EXPECT_DOUBLE_EQ(find(on, 100).cpuPercent, 50);
    EXPECT_DOUBLE_EQ(find(on, 100).energyWatts, 1);
}

TEST(ProcessSamplerTest, NewInstanceOfAPIDStartsWithoutBaseline) {
    Fixture f;
    f.source.add(process(100, me, usage(1 * second)));
    f.sampler.sample(start);
    f.source.add(process(100, me, usage(9 * second), std::nullopt, "tool", 1'700'000'030));
    EXPECT_EQ(find(f.sampler.sample(start + 2 * second), 100).cpuPercent, 0);
}

TEST(ProcessSamplerTest, OtherProcessesFallBackToTopAndPs) {
    struct Case {
        std::string name;
        std::string top;
        std::string ps;
        MetricSource source;
        std::optional<int64_t> footprint;
        std::optional<int64_t> rss;
        double cpu;
    };
    const std::vector<Case> cases = {
        {"neither", "", "", MetricSource::unavailable, std::nullopt, std::nullopt, 0},
        {"top only", "300 8M x\n", "", MetricSource::top, 8 * MiB, std::nullopt, 0},
        {"ps only", "", "300 2048 7.5\n", MetricSource::psRSS, std::nullopt, 2 * MiB, 7.5},
        {"both", "300 8M x\n", "300 2048 7.5\n", MetricSource::top, 8 * MiB, 2 * MiB, 7.5},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.source.add(process(300, other));  // its usage cannot be read
        f.topOutput = c.top;
        f.psOutput = c.ps;
        f.sampler.sample(start);
        const auto& sample = find(f.sampler.sample(start + 2 * second), 300);
        EXPECT_EQ(sample.source, c.source) << c.name;
        EXPECT_EQ(sample.footprint, c.footprint) << c.name;
        EXPECT_EQ(sample.rss, c.rss) << c.name;
        EXPECT_DOUBLE_EQ(sample.cpuPercent, c.cpu) << c.name;
        EXPECT_EQ(sample.energyWatts, 0) << c.name;
        EXPECT_EQ(f.sampler.baselineCount(), 0u) << c.name;
    }
}

// Where the system lets other users' usage be read (Linux /proc), those
// processes get the same exact figures as our own, and ps is not needed.
TEST(ProcessSamplerTest, AnotherUsersProcessWhoseUsageReadsIsReadDirectly) {
    Fixture f;
    f.source.add(process(300, other, usage(1 * second, 0, 10 * MiB, 12 * MiB)));
    f.psOutput = "300 2048 7.5\n";
    f.topOutput = "300 8M x\n";
    EXPECT_EQ(find(f.sampler.sample(start), 300).cpuPercent, 0);

    f.source.update(300, [](FakeProcess& p) { p.usage = usage(2 * second, 0, 10 * MiB, 12 * MiB); });
    const auto& sample = find(f.sampler.sample(start + 2 * second), 300);
    EXPECT_EQ(sample.source, MetricSource::footprint);
    EXPECT_EQ(sample.footprint, 10 * MiB);
    EXPECT_EQ(sample.rss, 12 * MiB);
    EXPECT_DOUBLE_EQ(sample.cpuPercent, 50);  // from the difference, not ps's 7.5
    EXPECT_EQ(f.sampler.baselineCount(), 1u);
    EXPECT_EQ(f.runsOf("/fake/ps"), 0);
    EXPECT_EQ(f.runsOf("/fake/top"), 0);
}

TEST(ProcessSamplerTest, OwnProcessWithoutUsageFallsBack) {
    Fixture f;
    f.source.add(process(100, me));
    f.psOutput = "100 4 1.0\n";
    const auto& sample = find(f.sampler.sample(start), 100);
    EXPECT_EQ(sample.source, MetricSource::psRSS);
    EXPECT_EQ(sample.rss, 4096);
    EXPECT_EQ(f.sampler.baselineCount(), 0u);
}

TEST(ProcessSamplerTest, PsCPUIsClampedAndNonNumbersBecomeZero) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"4000", 3200}, {"3200", 3200}, {"-5", 0}, {"nan", 0}, {"inf", 0}, {"0.25", 0.25},
    };
    for (const auto& [figure, cpu] : cases) {
        Fixture f;
        f.source.add(process(300, other));
        f.psOutput = "300 1 " + figure + "\n";
        EXPECT_DOUBLE_EQ(find(f.sampler.sample(start), 300).cpuPercent, cpu) << figure;
    }
}

TEST(ProcessSamplerTest, NamesAndTheirFallbacks) {
    Fixture f;
    f.source.add(process(10, me, std::nullopt, "/Applications/Notes.app/Contents/MacOS/Notes", "Notes-short"));
    f.source.add(process(11, other, std::nullopt, std::nullopt, "cron"));
    f.source.add(process(4321, other, std::nullopt, std::nullopt, ""));
    f.source.add(process(0, 0, std::nullopt, std::nullopt, "kernel_task"));
    const auto samples = f.sampler.sample(start);
    ASSERT_EQ(samples.size(), 3u);  // PID 0 never appears
    EXPECT_EQ(find(samples, 10).name, "Notes");
    EXPECT_EQ(find(samples, 10).path, "/Applications/Notes.app/Contents/MacOS/Notes");
    EXPECT_EQ(find(samples, 11).name, "cron");
    EXPECT_FALSE(find(samples, 11).path);
    EXPECT_EQ(find(samples, 4321).name, "pid 4321");

    // Paths are read once per instance, unreadable ones included.
    const int reads = f.source.pathReads.load();
    f.sampler.sample(start + 2 * second);
    EXPECT_EQ(f.source.pathReads.load(), reads);
}

TEST(ProcessSamplerTest, TableOrderAndFieldsFromTheTable) {
    Fixture f;
    FakeProcess p = process(7, other);
    p.entry.ppid = 3;
    p.entry.state = 4;
    f.source.add(p);
    f.source.add(process(5, other));
    const auto samples = f.sampler.sample(start);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].pid(), 5);
    EXPECT_EQ(samples[1].key, (ProcKey{7, 1'700'000'000}));
    EXPECT_EQ(samples[1].ppid, 3);
    EXPECT_EQ(samples[1].uid, other);
    EXPECT_EQ(samples[1].state, 4);
}

// Each call replaces all 500 live processes with new instances, so the
// maps gain 500 keys per call until they pass 3 * 500 + 64 = 1,564.
TEST(ProcessSamplerTest, MapsArePrunedPastThreeTimesTheLiveSetPlus64) {
    for (const bool readable : {true, false}) {
        Fixture f;
        std::vector<std::size_t> baselines;
        std::vector<std::size_t> paths;
        const std::optional<ResourceUsage> figures = readable ? std::optional(usage(1)) : std::nullopt;
        for (int call = 0; call < 5; ++call) {
            for (int32_t pid = 1; pid <= 500; ++pid) {
                f.source.add(process(pid, other, figures, "/bin/tool", "tool", 1'700'000'000 + call));
            }
            f.sampler.sample(start + static_cast<uint64_t>(call) * 2 * second);
            baselines.push_back(f.sampler.baselineCount());
            paths.push_back(f.sampler.pathCacheCount());
        }
        const std::vector<std::size_t> grown = {500, 1000, 1500, 500, 1000};
        EXPECT_EQ(paths, grown) << "readable " << readable;
        EXPECT_EQ(baselines, readable ? grown : std::vector<std::size_t>(5, 0)) << "readable " << readable;
    }
}

// A burst of thousands of processes sizes the table and the maps for
// itself; once it has passed their room falls back to what the remaining
// processes need, and ordinary passes keep theirs to reuse.
TEST(ProcessSamplerTest, TheRoomOfABurstIsGivenBackOnceItHasPassed) {
    Fixture f;
    auto pass = [&f, call = 0](int32_t processes) mutable {
        for (int32_t pid = 1; pid <= 7'000; ++pid) f.source.remove(pid);
        for (int32_t pid = 1; pid <= processes; ++pid) f.source.add(process(pid, me, usage(1), "/bin/tool"));
        f.sampler.sample(start + static_cast<uint64_t>(call++) * 2 * second);
        return f.sampler.roomHeld();
    };
    pass(200);
    const std::size_t ordinary = pass(200);
    const std::size_t burst = pass(7'000);
    EXPECT_GT(burst, 10 * ordinary);
    pass(7'000);
    const std::size_t after = pass(200);
    EXPECT_LE(after, 2 * ordinary) << "burst " << burst;
    EXPECT_EQ(pass(200), after) << "ordinary passes keep their room";
    const std::size_t risen = pass(300);
    EXPECT_EQ(pass(250), risen) << "and a small fall after a rise keeps it too";
}

TEST(ProcessSamplerTest, ReadersAreAskedOnEveryCallAndRunOnTheirPeriods) {
    Fixture f;
    f.source.add(process(300, other));  // needs the readers on every call
    f.psOutput = "1 1 1\n";
    f.topOutput = "1 1M x\n";
    for (int call = 0; call < 12; ++call) f.sampler.sample(start + static_cast<uint64_t>(call) * 2 * second);
    // 22 s of calls: ps at 0 s and 22 s; top once (its period is 300 s).
    EXPECT_EQ(f.runsOf("/fake/ps"), 2);
    EXPECT_EQ(f.runsOf("/fake/top"), 1);
    EXPECT_EQ(f.source.tableReads.load(), 12);
}

TEST(ProcessSamplerTest, ToolsRunOnlyWhenSomeUsageCouldNotBeReadDirectly) {
    struct Case {
        const char* name;
        std::vector<FakeProcess> table;
        bool toolsRun;
    };
    const Case cases[] = {
        {"no processes", {}, false},
        {"own processes read directly", {process(100, me, usage(1)), process(101, me, usage(2))}, false},
        {"an own process without usage", {process(100, me, usage(1)), process(101, me)}, true},
        {"another user's process read directly", {process(100, me, usage(1)), process(300, other, usage(1))}, false},
        {"another user's process that cannot be read", {process(100, me, usage(1)), process(300, other)}, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        for (const auto& p : c.table) f.source.add(p);
        f.psOutput = "300 2048 7.5\n101 4 1.0\n";
        f.topOutput = "300 8M x\n";
        for (int call = 0; call < 12; ++call) f.sampler.sample(start + static_cast<uint64_t>(call) * 2 * second);
        EXPECT_EQ(f.runsOf("/fake/ps"), c.toolsRun ? 2 : 0) << c.name;
        EXPECT_EQ(f.runsOf("/fake/top"), c.toolsRun ? 1 : 0) << c.name;
    }

    // Needed again later: the readers run at once, as they were never run.
    Fixture f;
    f.source.add(process(100, me, usage(1)));
    f.sampler.sample(start);
    f.source.add(process(300, other));
    f.psOutput = "300 2048 7.5\n";
    EXPECT_EQ(find(f.sampler.sample(start + 2 * second), 300).rss, 2 * MiB);
    EXPECT_EQ(f.runsOf("/fake/ps"), 1);
}

TEST(ProcessSamplerTest, AProcessThatExecsAnotherProgramIsRecordedUnderIt) {
    Fixture f;
    f.source.add(process(100, me, usage(1), "/bin/bash", "bash"));
    EXPECT_EQ(find(f.sampler.sample(start), 100).name, "bash");

    // Same PID and start time: the same instance, now running python3.
    f.source.update(100, [](FakeProcess& p) {
        p.path = "/usr/bin/python3.11";
        p.entry.shortName = "python3.11";
    });
    const auto afterExec = f.sampler.sample(start + 2 * second);
    const auto& after = find(afterExec, 100);
    EXPECT_EQ(after.name, "python3.11");
    EXPECT_EQ(after.path, "/usr/bin/python3.11");

    // Unchanged short name: the cached path stands, unreadable ones included.
    const int reads = f.source.pathReads.load();
    f.sampler.sample(start + 4 * second);
    EXPECT_EQ(f.source.pathReads.load(), reads);

    // An exec into a program whose path cannot be read drops the old path too.
    f.source.update(100, [](FakeProcess& p) {
        p.path.reset();
        p.entry.shortName = "secret";
    });
    const auto afterSecondExec = f.sampler.sample(start + 6 * second);
    const auto& hidden = find(afterSecondExec, 100);
    EXPECT_EQ(hidden.name, "secret");
    EXPECT_FALSE(hidden.path);
}

TEST(ProcessSamplerTest, AnExecBetweenProgramsNamedAlikeIsSeenByTheExecutablesIdentity) {
    // A launcher script "tool" runs under dash and execs the real "tool": the
    // short name stays, only the executable file changes.
    Fixture f;
    FakeProcess launcher = process(100, me, usage(1), "/usr/bin/dash", "tool");
    launcher.executable = ExecutableIdentity{2049, 1001};
    f.source.add(launcher);
    EXPECT_EQ(find(f.sampler.sample(start), 100).name, "dash");

    f.source.update(100, [](FakeProcess& p) {
        p.path = "/opt/tool/bin/tool";
        p.executable = ExecutableIdentity{2049, 2002};
    });
    const auto afterExec = f.sampler.sample(start + 2 * second);
    EXPECT_EQ(find(afterExec, 100).name, "tool");
    EXPECT_EQ(find(afterExec, 100).path, "/opt/tool/bin/tool");

    // The same file, or an identity that cannot be read for a moment: the
    // cached path stands.
    const int reads = f.source.pathReads.load();
    f.sampler.sample(start + 4 * second);
    f.source.update(100, [](FakeProcess& p) { p.executable.reset(); });
    EXPECT_EQ(find(f.sampler.sample(start + 6 * second), 100).path, "/opt/tool/bin/tool");
    EXPECT_EQ(f.source.pathReads.load(), reads);
}

TEST(ProcessSamplerTest, AProcessTheTableKnowsUnchangedIsNotCheckedForAnotherProgram) {
    Fixture f;
    FakeProcess idle = process(100, me, usage(1), "/usr/bin/tool", "tool");
    idle.executable = ExecutableIdentity{2049, 1001};
    f.source.add(idle);
    f.sampler.sample(start);
    const int identityReads = f.source.identityReads.load();

    f.source.update(100, [](FakeProcess& p) { p.unchanged = true; });
    EXPECT_EQ(find(f.sampler.sample(start + 2 * second), 100).path, "/usr/bin/tool");
    EXPECT_EQ(f.source.identityReads.load(), identityReads);

    // Changed, it is checked again, and an exec it shows is followed.
    f.source.update(100, [](FakeProcess& p) {
        p.unchanged = false;
        p.path = "/opt/tool/bin/tool";
        p.executable = ExecutableIdentity{2049, 2002};
    });
    EXPECT_EQ(find(f.sampler.sample(start + 4 * second), 100).path, "/opt/tool/bin/tool");
    EXPECT_GT(f.source.identityReads.load(), identityReads);
}

// ---- memory shared with forks ----

// A program of 200 MiB and `forks` sleeping forks: each maps the 200 MiB, and
// each one's proportional share is 200 MiB divided among them all.
void addForkingProgram(Fixture& f, int forks, int32_t parent = 1000) {
    const int64_t share = 200 * MiB / (forks + 1);
    for (int32_t pid = parent; pid <= parent + forks; ++pid) {
        FakeProcess p = process(pid, me, usage(1, 0, 200 * MiB), "/usr/bin/python3.11", "python3");
        p.entry.ppid = pid == parent ? 900 : parent;
        p.proportional = share;
        p.unchanged = true;
        f.source.add(p);
    }
    FakeProcess shell = process(900, me, usage(1, 0, 4 * MiB), "/usr/bin/bash", "bash");
    shell.proportional = 1 * MiB;  // never asked: it shares with no fork
    f.source.add(shell);
}

int64_t footprintOf(const std::vector<ProcessSample>& samples, const std::string& name) {
    int64_t sum = 0;
    for (const auto& sample : samples) {
        if (sample.name == name) sum += sample.footprint.value_or(0);
    }
    return sum;
}

TEST(ProcessSamplerTest, ForksCountTheMemoryTheyShareOnce) {
    Fixture f;
    addForkingProgram(f, 60);
    const auto samples = f.sampler.sample(start);
    EXPECT_NEAR(static_cast<double>(footprintOf(samples, "python3.11")), 200.0 * MiB, 61.0);  // not 12.2 GiB
    EXPECT_EQ(find(samples, 900).footprint, 4 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), 61);

    // Sleeping, they are not read again.
    for (int call = 1; call <= 20; ++call) {
        const auto later = f.sampler.sample(start + static_cast<uint64_t>(call) * 2 * second);
        EXPECT_NEAR(static_cast<double>(footprintOf(later, "python3.11")), 200.0 * MiB, 61.0);
    }
    EXPECT_EQ(f.source.proportionalReads.load(), 61);
}

TEST(ProcessSamplerTest, AShareIsReadAgainWhenItsProcessOrFamilyChangedAndHalfAMinutePassed) {
    Fixture f;
    addForkingProgram(f, 3);  // 200 MiB among 4: 50 MiB each
    const auto at = [&](int seconds) { return f.sampler.sample(start + static_cast<uint64_t>(seconds) * second); };
    at(0);
    const int reads = f.source.proportionalReads.load();

    // The parent runs and grows by 8 MiB: too soon to read it again, the
    // growth is its own.
    f.source.update(1000, [](FakeProcess& p) {
        p.unchanged = false;
        p.usage = usage(2, 0, 208 * MiB);
    });
    EXPECT_EQ(find(at(2), 1000).footprint, 58 * MiB);
    f.source.update(1000, [](FakeProcess& p) { p.unchanged = true; });
    EXPECT_EQ(find(at(28), 1000).footprint, 58 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), reads);

    // 30 s after the read, the change since is read.
    f.source.update(1000, [](FakeProcess& p) { p.proportional = 70 * MiB; });
    EXPECT_EQ(find(at(30), 1000).footprint, 70 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 1);
    EXPECT_EQ(find(at(32), 1000).footprint, 70 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 1);

    // A fork that ends leaves more to the others, read for each of them
    // once its last read is 30 s old.
    f.source.remove(1003);
    for (int32_t pid : {1000, 1001, 1002}) f.source.update(pid, [](FakeProcess& p) { p.proportional = 66 * MiB; });
    const auto samples = at(40);
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 1 + 2);
    EXPECT_EQ(find(samples, 1001).footprint, 66 * MiB);
    EXPECT_EQ(find(samples, 1000).footprint, 70 * MiB);  // read at 30 s
    EXPECT_EQ(find(at(60), 1000).footprint, 66 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 1 + 2 + 1);
}

TEST(ProcessSamplerTest, AProcessAloneOrWhoseShareCannotBeReadCountsItsWholeFootprint) {
    Fixture f;
    addForkingProgram(f, 1);
    f.source.update(1001, [](FakeProcess& p) { p.proportional.reset(); });
    auto samples = f.sampler.sample(start);
    EXPECT_EQ(find(samples, 1000).footprint, 100 * MiB);
    EXPECT_EQ(find(samples, 1001).footprint, 200 * MiB);

    // Its fork gone, the parent's pages are its own again, read or not.
    f.source.remove(1001);
    samples = f.sampler.sample(start + 2 * second);
    EXPECT_EQ(find(samples, 1000).footprint, 200 * MiB);
    const int reads = f.source.proportionalReads.load();

    // A new fork is read at once; the parent, read 4 s before, keeps that
    // share until its read is 30 s old: a program that forks often is not
    // read each time.
    f.source.add(process(1002, me, usage(1, 0, 200 * MiB), "/usr/bin/python3.11", "python3"));
    f.source.update(1002, [](FakeProcess& p) {
        p.entry.ppid = 1000;
        p.proportional = 100 * MiB;
    });
    f.source.update(1000, [](FakeProcess& p) { p.proportional = 90 * MiB; });
    samples = f.sampler.sample(start + 4 * second);
    EXPECT_EQ(find(samples, 1000).footprint, 100 * MiB);
    EXPECT_EQ(find(samples, 1002).footprint, 100 * MiB);
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 1);
    f.source.update(1000, [](FakeProcess& p) { p.unchanged = true; });
    samples = f.sampler.sample(start + 30 * second);
    EXPECT_EQ(find(samples, 1000).footprint, 90 * MiB) << "its family changed since its read";
    EXPECT_EQ(f.source.proportionalReads.load(), reads + 2);
}

TEST(ProcessSamplerTest, UnreadableTableGivesNoSamples) {
    Fixture f;
    EXPECT_TRUE(f.sampler.sample(start).empty());
}

}  // namespace
}  // namespace quarn
