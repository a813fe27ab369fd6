/*
 * Checks SuspiciousFinder's rules (Unmanaged, Duplicates, Idle dev process, Memory hog, Zombies,
 * Compositor busy) and the order of its findings. FinderTest wires an AttributionEngine to fakes:
 * a command runner that answers with a launchd job table built from `jobs`, a clock, a process
 * source and an identity. Tests that need jobs fill `jobs` and then call loadJobs, because the
 * finder only reads whatever table was loaded last. Every find uses the fixed `now`, so ages are
 * the difference between `now` and a process's start second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "analysis/Fixtures.h"
#include "kit/analysis/SuspiciousFinder.h"
#include "kit/text/Fmt.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::GiB;
using test::MiB;
using test::ProcessBuilder;
using Kind = Attribution::Kind;

// Fixed instant every find judges against; aged() places start seconds relative to it.
constexpr double now = 1'700'100'000;
// Matches the FakeIdentity user below and ProcessBuilder's default uid, so builders are the
// current user's unless changed; someoneElse is another user.
constexpr uint32_t me = 501;
constexpr uint32_t someoneElse = 0;

// Running launchd jobs: PID -> label.
using Jobs = std::map<int32_t, std::string>;

// What the fake source hands back when the finder reads a process's working directory or
// arguments.
FakeProcess readable(int32_t pid, std::optional<std::string> cwd, std::vector<std::string> arguments) {
    FakeProcess process;
    process.entry.pid = pid;
    process.cwd = std::move(cwd);
    process.arguments = std::move(arguments);
    return process;
}

// A process of mine started `age` seconds before now, idle and small.
ProcessBuilder aged(int32_t pid, std::string name, double age) {
    ProcessBuilder builder(pid, std::move(name));
    builder.started(static_cast<int64_t>(now - age)).user(me);
    return builder;
}

class FinderTest : public testing::Test {
protected:
    FinderTest() {
        // The output is rebuilt from `jobs` on each call, so changes to `jobs` show only at the
        // next refresh. Rows are tab-separated PID, status 0 and label under a header.
        runner.setHandler([this](const CommandRequest&) {
            std::string output = "PID\tStatus\tLabel\n";
            for (const auto& [pid, label] : jobs) output += std::to_string(pid) + "\t0\t" + label + "\n";
            return FakeCommandRunner::exited(0, output);
        });
    }

    // Loads `jobs` into the engine's launchd index, as a live sample would.
    void loadJobs() { engine.launchd().refresh(clock.uptimeNanoseconds()); }

    // A new finder on each call, always judged at `now`.
    std::vector<Suspicion> find(const std::vector<EnrichedProcess>& processes) const {
        return SuspiciousFinder(engine, source, identity).find(processes, now);
    }
    // Returns the first finding with that id, or nothing.
    std::optional<Suspicion> findOne(const std::vector<EnrichedProcess>& processes, const std::string& id) const {
        for (auto& suspicion : find(processes)) {
            if (suspicion.id == id) return suspicion;
        }
        return std::nullopt;
    }

    Jobs jobs;
    test::TempDir tmp;
    FakeCommandRunner runner;
    FakeClock clock;
    FakeProcessSource source;
    FakeIdentity identity{me, me, 4242};
    // Members are initialized in declaration order, so runner, clock, source and identity exist
    // before this lambda takes their addresses.
    AttributionEngine engine{[this] {
        AttributionEngine::Sources sources;
        sources.folders = Folders::under(tmp.path());
        sources.runner = &runner;
        sources.launchctlPath = "/fake/launchctl";
        sources.processes = &source;
        sources.clock = &clock;
        sources.identity = &identity;
        sources.systemUsers = SystemUsers{499};
        return sources;
    }()};
};

// Ids in the order find returned them, for the ordering checks.
std::vector<std::string> idsOf(const std::vector<Suspicion>& found) {
    std::vector<std::string> ids;
    for (const auto& suspicion : found) ids.push_back(suspicion.id);
    return ids;
}

TEST_F(FinderTest, EmptySampleHasNoFindings) { EXPECT_TRUE(find({}).empty()); }

// ---- Unmanaged

struct UnmanagedCase {
    // change edits the candidate or the job table before the jobs are loaded.
    const char* name;
    void (*change)(ProcessBuilder&, Jobs&);
    bool reported;
};

// Parentless, mine, not an app, 301 seconds old, outside system folders, no job.
ProcessBuilder unmanagedCandidate() {
    auto builder = aged(700, "tool", 301);
    builder.parent(1).owner(Kind::daemon, "tool", "tool").path("/Users/me/bin/tool").footprint(20 * MiB);
    return builder;
}

class UnmanagedRuleTest : public FinderTest, public testing::WithParamInterface<UnmanagedCase> {};

TEST_P(UnmanagedRuleTest, Conditions) {
    auto builder = unmanagedCandidate();
    GetParam().change(builder, jobs);
    // Loaded after change, so a job added by a case is known to the finder.
    loadJobs();
    const auto found = findOne({builder}, "orphan-tool");
    ASSERT_EQ(found.has_value(), GetParam().reported);
    if (!found) return;
    EXPECT_EQ(found->severity, 1);
    EXPECT_EQ(found->rule, "Unmanaged");
    EXPECT_EQ(found->title, "tool has no parent and no service managing it");
}

// Parentless means parent 1 or 0. Only the current user's processes count, apps never do, and an
// unknown owner does. A missing path is reported. A path inside an XPCServices bundle, or starting
// with /System or /usr, is excluded, but "System" deeper in a home path is not. A job excuses only
// the PID it runs under.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnmanagedRuleTest,
    testing::Values(
        UnmanagedCase{"candidate", [](ProcessBuilder&, Jobs&) {}, true},
        UnmanagedCase{"exactly300Seconds", [](ProcessBuilder& b, Jobs&) { b.started(now - 300); }, false},
        UnmanagedCase{"parentZero", [](ProcessBuilder& b, Jobs&) { b.parent(0); }, true},
        UnmanagedCase{"hasParent", [](ProcessBuilder& b, Jobs&) { b.parent(2); }, false},
        UnmanagedCase{"otherUser", [](ProcessBuilder& b, Jobs&) { b.user(someoneElse); }, false},
        UnmanagedCase{"app", [](ProcessBuilder& b, Jobs&) { b.owner(Kind::app, "a", "tool"); }, false},
        UnmanagedCase{"unknownOwner", [](ProcessBuilder& b, Jobs&) { b.owner(Kind::unknown, "tool", "tool"); },
                      true},
        UnmanagedCase{"noPath", [](ProcessBuilder& b, Jobs&) { b.path(std::nullopt); }, true},
        UnmanagedCase{"xpcService",
                      [](ProcessBuilder& b, Jobs&) {
                          b.path("/Applications/A.app/Contents/XPCServices/S.xpc/Contents/MacOS/tool");
                      },
                      false},
        UnmanagedCase{"systemFolder", [](ProcessBuilder& b, Jobs&) { b.path("/System/Library/tool"); }, false},
        UnmanagedCase{"usrFolder", [](ProcessBuilder& b, Jobs&) { b.path("/usr/local/bin/tool"); }, false},
        UnmanagedCase{"systemOnlyInside", [](ProcessBuilder& b, Jobs&) { b.path("/Users/me/System/tool"); },
                      true},
        UnmanagedCase{"launchdJob", [](ProcessBuilder&, Jobs& l) { l[700] = "com.example.tool"; },
                      false},
        UnmanagedCase{"jobOfAnotherPID", [](ProcessBuilder&, Jobs& l) { l[701] = "com.example.x"; },
                      true}),
    [](const testing::TestParamInfo<UnmanagedCase>& info) { return std::string(info.param.name); });

// The finder never asks the runner for the table itself: with nothing loaded no job is known and
// no command ran, and after one load the same table is used an hour later with no new command.
TEST_F(FinderTest, LaunchdTableIsReadAsLastLoadedNeverRefreshed) {
    jobs[700] = "com.example.tool";
    const std::vector<EnrichedProcess> sample{unmanagedCandidate()};
    // Never loaded: no job is known, and the finder does not load the table.
    EXPECT_TRUE(findOne(sample, "orphan-tool").has_value());
    EXPECT_TRUE(runner.requests().empty());

    loadJobs();
    const auto runs = runner.requests().size();
    EXPECT_FALSE(findOne(sample, "orphan-tool").has_value());
    // A job that ends later is still known until the next load.
    jobs.clear();
    clock.advance(3600);
    EXPECT_FALSE(findOne(sample, "orphan-tool").has_value());
    EXPECT_EQ(runner.requests().size(), runs);
}

// One copy, one zombie: English says the singular for a count of one.
TEST_F(FinderTest, ACountOfOneReadsInTheSingular) {
    const auto orphan = findOne({unmanagedCandidate()}, "orphan-tool");
    ASSERT_TRUE(orphan.has_value());
    // 301 seconds shows as "5 min", 20 MiB as "20 MB".
    EXPECT_EQ(orphan->detail, "Parent exited. 1 instance, running 5 min; 20 MB total.");
    const auto zombie = findOne({aged(10, "a", 60).state(5)}, "zombie");
    ASSERT_TRUE(zombie.has_value());
    EXPECT_EQ(zombie->title, "1 zombie process");
}

// Copies of one name under distinct PIDs make one finding: 400, 7200 and 301 seconds old, the
// oldest giving "2 hr". Memory is 20 + 0 + 30 = 50 MiB, since the copy with no figure counts as an
// instance but adds nothing, and the young "other" process is left out.
TEST_F(FinderTest, UnmanagedCopiesOfOneNameGiveOneFinding) {
    const std::vector<EnrichedProcess> sample{
        unmanagedCandidate().started(now - 400),
        aged(50, "other", 10),
        unmanagedCandidate().started(now - 7200).noMemory(),
        unmanagedCandidate().footprint(30 * MiB),
    };
    // All candidates are built with PID 700; each copy gets its own PID here.
    auto withPID = [](EnrichedProcess p, int32_t pid) {
        p.sample.key.pid = pid;
        return p;
    };
    const std::vector<EnrichedProcess> input{withPID(sample[0], 701), sample[1], withPID(sample[2], 702),
                                             withPID(sample[3], 703)};
    const auto found = findOne(input, "orphan-tool");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->detail, "Parent exited. 3 instances, oldest running 2 hr; 50 MB total.");
    EXPECT_EQ(test::pidsOf(found->processes), (std::vector<int32_t>{701, 702, 703}));
    EXPECT_EQ(found->memory(), 50 * MiB);
}

// ---- Duplicates

struct DuplicatesCase {
    const char* name;
    std::vector<EnrichedProcess> processes;
    bool reported;
};

// Copies of "worker" from /Users/me/bin: `parentless` of them without a parent.
std::vector<EnrichedProcess> workers(int count, int parentless, int64_t totalMemory) {
    std::vector<EnrichedProcess> copies;
    for (int i = 0; i < count; ++i) {
        auto builder = aged(800 + i, "worker", 60);
        builder.path("/Users/me/bin/worker").owner(Kind::daemon, "worker", "worker").parent(i < parentless ? 1 : 600);
        builder.footprint(i == 0 ? totalMemory - (count - 1) * MiB : MiB);
        copies.push_back(builder);
    }
    return copies;
}

// Takes the vector by value and changes one element; at() throws on a bad index.
std::vector<EnrichedProcess> changed(std::vector<EnrichedProcess> processes, size_t index,
                                     void (*change)(EnrichedProcess&)) {
    change(processes.at(index));
    return processes;
}

class DuplicatesRuleTest : public FinderTest, public testing::WithParamInterface<DuplicatesCase> {};

TEST_P(DuplicatesRuleTest, Conditions) {
    EXPECT_EQ(findOne(GetParam().processes, "duplicate-worker").has_value(), GetParam().reported);
}

// A duplicate finding needs at least three copies of the current user, at least two of them
// parentless (an unknown owner counts as parentless), and 64 MiB or more in total. Copies under
// /usr count; one under /System or inside an XPC service drops out, and with it the count falls to
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicatesRuleTest,
    testing::Values(
        DuplicatesCase{"exactly64MiB", workers(3, 2, 64 * MiB), true},
        DuplicatesCase{"oneByteLess", workers(3, 2, 64 * MiB - 1), false},
        DuplicatesCase{"onlyTwoCopies", workers(2, 2, 1 * GiB), false},
        DuplicatesCase{"onlyOneParentless", workers(3, 1, 1 * GiB), false},
        DuplicatesCase{"unknownOwnerCountsAsParentless",
                       changed(workers(3, 1, 1 * GiB), 2,
                               [](EnrichedProcess& p) { p.attribution.kind = Kind::unknown; }),
                       true},
        DuplicatesCase{"copyOfAnotherUserDoesNotCount",
                       changed(workers(3, 2, 1 * GiB), 2, [](EnrichedProcess& p) { p.sample.uid = someoneElse; }), false},
        DuplicatesCase{"usrCopiesCount",
                       changed(workers(3, 2, 1 * GiB), 0, [](EnrichedProcess& p) { p.sample.path = "/usr/bin/worker"; }),
                       true},
        DuplicatesCase{"systemCopyDoesNotCount",
                       changed(workers(3, 2, 1 * GiB), 2,
                               [](EnrichedProcess& p) { p.sample.path = "/System/Library/worker"; }),
                       false},
        DuplicatesCase{"xpcCopyDoesNotCount",
                       changed(workers(3, 2, 1 * GiB), 1,
                               [](EnrichedProcess& p) { p.sample.path = "/A.app/Contents/XPCServices/w.xpc/worker"; }),
                       false}),
    [](const testing::TestParamInfo<DuplicatesCase>& info) { return std::string(info.param.name); });

// All three are parentless, yet /usr keeps them off Unmanaged while Duplicates still reports them.
TEST_F(FinderTest, ParentlessCopiesUnderUsrAreDuplicatesButNotUnmanaged) {
    auto copies = workers(3, 3, 1 * GiB);
    for (auto& copy : copies) copy.sample.path = "/usr/local/bin/worker";
    const auto found = find(copies);
    EXPECT_EQ(idsOf(found), std::vector<std::string>{"duplicate-worker"});
}

struct DuplicatesDetailCase {
    const char* name;
    std::vector<std::string> owners;                // display name of each copy's owner
    std::vector<std::optional<std::string>> cwds;  // working directory of each copy
    std::string detail;
};

class DuplicatesDetailTest : public FinderTest, public testing::WithParamInterface<DuplicatesDetailCase> {};

// Three or six copies adding up to 300 MiB; working directories come only from the sample, and
// cwdReads of 0 shows this rule never reads them from the source.
TEST_P(DuplicatesDetailTest, Sentences) {
    const auto& c = GetParam();
    auto copies = workers(static_cast<int>(c.owners.size()), 2, 3 * 100 * MiB);
    for (size_t i = 0; i < copies.size(); ++i) {
        copies[i].attribution.display = c.owners[i];
        copies[i].sample.cwd = c.cwds.at(i);
    }
    const auto found = findOne(copies, "duplicate-worker");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->rule, "Duplicates");
    EXPECT_EQ(found->title, "worker has " + std::to_string(copies.size()) + " instances");
    EXPECT_EQ(found->detail, c.detail);
    EXPECT_EQ(source.cwdReads.load(), 0);
}

// An owner whose display equals the program name is not told. Another owner is named when it holds
// more than one copy, so "2 of them come from Code" appears but three single owners give nothing.
// Working dirs drop empty and repeated entries and keep at most the first three. Owner and path
// text with format specifiers is printed as data.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicatesDetailTest,
    testing::Values(
        DuplicatesDetailCase{"ownerIsTheProgram", {"worker", "worker", "worker"}, {std::nullopt, std::nullopt, ""},
                             "3 instances, 300 MB total."},
        DuplicatesDetailCase{"mostComeFromOneApp",
                             {"Code", "worker", "Code"},
                             {std::nullopt, std::nullopt, std::nullopt},
                             "3 instances, 300 MB total. 2 of them come from Code."},
        DuplicatesDetailCase{"everyOwnerOnce", {"A", "B", "C"}, {std::nullopt, std::nullopt, std::nullopt},
                             "3 instances, 300 MB total."},
        DuplicatesDetailCase{"workingDirsDistinctAndAtMostThree",
                             {"worker", "worker", "worker", "worker", "worker", "worker"},
                             {"/a", "", "/b", "/a", "/c", "/d"},
                             "6 instances, 300 MB total. Working dirs: /a, /b, /c"},
        DuplicatesDetailCase{"bothSentences",
                             {"%@ App", "%@ App", "worker"},
                             {"/srv/%n", std::nullopt, std::nullopt},
                             "3 instances, 300 MB total. 2 of them come from %@ App. Working dirs: /srv/%n"}),
    [](const testing::TestParamInfo<DuplicatesDetailCase>& info) { return std::string(info.param.name); });

// ---- Idle dev process

struct IdleCase {
    const char* name;
    std::string program;
    double age;
    double cpu;
    uint32_t uid;
    bool reported;
};

class IdleDevRuleTest : public FinderTest, public testing::WithParamInterface<IdleCase> {};

// The id is "devserver-", the PID and the start second.
TEST_P(IdleDevRuleTest, Conditions) {
    const auto& c = GetParam();
    auto process = aged(4242, c.program, c.age).cpu(c.cpu).user(c.uid);
    const auto id = "devserver-4242-" + std::to_string(static_cast<int64_t>(now - c.age));
    EXPECT_EQ(findOne({process}, id).has_value(), c.reported);
}

// Idle means older than 43,200 s (12 h) and CPU below 2.0 percent, both strict, for the current
// user only. Names starting with "node" or "python" count, as do listed names, matched with exact
// case; "Node", "Cargo" and "mynode" do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleDevRuleTest,
    testing::Values(IdleCase{"node", "node", 43'201, 1.9, me, true},
                    IdleCase{"exactly12Hours", "node", 43'200, 0, me, false},
                    IdleCase{"exactly2Percent", "node", 50'000, 2.0, me, false},
                    IdleCase{"otherUser", "node", 50'000, 0, someoneElse, false},
                    IdleCase{"nodePrefix", "node-dev", 50'000, 0, me, true},
                    IdleCase{"pythonPrefix", "python3.12", 50'000, 0, me, true},
                    IdleCase{"listedName", "jupyter-lab", 50'000, 0, me, true},
                    IdleCase{"listedCapitalised", "Jupyter", 50'000, 0, me, true},
                    IdleCase{"caseDiffers", "Node", 50'000, 0, me, false},
                    IdleCase{"caseDiffersFromListed", "Cargo", 50'000, 0, me, false},
                    IdleCase{"notADevTool", "Finder", 50'000, 0, me, false},
                    IdleCase{"nameOnlyContainsNode", "mynode", 50'000, 0, me, false}),
    [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

// Fifty non-dev processes and a busy node cause no reads; only the idle candidate is read, once
// for its directory and once for its arguments. 43,260 s is 12 hr 1 min, CPU 0.04 shows as 0.0%,
// and only the first three arguments are kept, so "3000" is dropped.
TEST_F(FinderTest, IdleDevProcessDetailReadsTheProcessOnlyForCandidates) {
    source.add(readable(4242, "/Users/me/site", {"node", "%@%n", "--port", "3000"}));
    source.add(readable(4243, "/Users/me/busy", {"node", "busy.js"}));
    std::vector<EnrichedProcess> sample;
    for (int i = 0; i < 50; ++i) sample.push_back(aged(5000 + i, "Finder", 50'000));
    sample.push_back(aged(4243, "node", 50'000).cpu(30));  // busy: no reads
    sample.push_back(aged(4242, "node", 43'260).cpu(0.04));
    const auto found = find(sample);
    ASSERT_EQ(found.size(), 1u);
    const auto& suspicion = found[0];
    EXPECT_EQ(suspicion.id, "devserver-4242-" + std::to_string(static_cast<int64_t>(now - 43'260)));
    EXPECT_EQ(suspicion.rule, "Idle dev process");
    EXPECT_EQ(suspicion.title, "node has been idle for 12 hr 1 min");
    EXPECT_EQ(suspicion.detail,
              "Running for 12 hr 1 min, CPU 0.0%. Working directory: /Users/me/site Arguments: node %@%n --port");
    EXPECT_EQ(source.cwdReads.load(), 1);
    EXPECT_EQ(source.argumentReads.load(), 1);
}

struct IdleDetailCase {
    const char* name;
    std::optional<std::string> sampleCwd;
    std::optional<std::string> readCwd;
    std::vector<std::string> arguments;
    std::string detail;
    int cwdReads;
};

class IdleDevDetailTest : public FinderTest, public testing::WithParamInterface<IdleDetailCase> {};

// 86,400 s reads "1 d". A sentence whose data is missing is left out, and a working directory
// already in the sample is used without reading the source.
TEST_P(IdleDevDetailTest, SentencesLeftOutWhenMissing) {
    const auto& c = GetParam();
    source.add(readable(4242, c.readCwd, c.arguments));
    const auto found = find({aged(4242, "python3", 86'400).cwd(c.sampleCwd)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].detail, c.detail);
    EXPECT_EQ(source.cwdReads.load(), c.cwdReads);
}

// Bytes that are not UTF-8 come out as U+FFFD; four arguments are cut to three as in the test
// above.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleDevDetailTest,
    testing::Values(
        IdleDetailCase{"nothingReadable", std::nullopt, std::nullopt, {}, "Running for 1 d, CPU 0.0%.", 1},
        IdleDetailCase{"sampleCwdWins", "/from/sample", "/from/read", {"python3"},
                       "Running for 1 d, CPU 0.0%. Working directory: /from/sample", 0},
        IdleDetailCase{"readCwd", std::nullopt, "/from/read", {"python3", "-m", "http.server", "8000"},
                       "Running for 1 d, CPU 0.0%. Working directory: /from/read Arguments: python3 -m http.server", 1},
        IdleDetailCase{"twoArguments", std::nullopt, std::nullopt, {"python3", "app.py"},
                       "Running for 1 d, CPU 0.0%. Arguments: python3 app.py", 1},
        IdleDetailCase{"bytesThatAreNotUTF8", std::nullopt, std::nullopt, {"python3", "app\xFF.py"},
                       "Running for 1 d, CPU 0.0%. Arguments: python3 app\uFFFD.py", 1}),
    [](const testing::TestParamInfo<IdleDetailCase>& info) { return std::string(info.param.name); });

// ---- Memory hog

struct HogCase {
    const char* name;
    std::optional<int64_t> footprint;
    std::optional<int64_t> rss;
    MetricSource source;
    // Absent when the process must not be reported.
    std::optional<int64_t> severity;  // absent: not reported
    const char* metric;
};

class MemoryHogRuleTest : public FinderTest, public testing::WithParamInterface<HogCase> {};

TEST_P(MemoryHogRuleTest, ThresholdsAndSeverity) {
    const auto& c = GetParam();
    // Owned by another user to show this rule looks at every user's processes.
    const double age = 97'200;  // 1 d 3 hr
    auto process = aged(900, "Safari", age).user(someoneElse).footprint(c.footprint).rss(c.rss).source(c.source);
    const auto start = static_cast<int64_t>(now - age);
    const auto found = findOne({process}, "memory-900-" + std::to_string(start));
    ASSERT_EQ(found.has_value(), c.severity.has_value());
    if (!found) return;
    EXPECT_EQ(found->severity, *c.severity);
    EXPECT_EQ(found->rule, "Memory hog");
    EXPECT_EQ(found->title, "Safari is using " + Fmt::bytes(process.process.memory()));
    EXPECT_EQ(found->detail, "Started " + Fmt::dateTime(start) + ", running 1 d 3 hr. Metric: " + c.metric + ".");
}

// Memory is the footprint when there is one, else the resident size: 1 GiB footprint with 4 GiB
// RSS is not reported. 1,572,864,000 bytes (1500 MiB) and up gives severity 1, 3 GiB and up
// severity 2. The metric label reads "footprint" for the footprint and top sources, "RSS" for
// psRSS and a dash when the source is unavailable.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryHogRuleTest,
    testing::Values(HogCase{"justBelow", 1'572'864'000 - 1, std::nullopt, MetricSource::footprint, std::nullopt, ""},
                    HogCase{"exactly1500MiB", 1'572'864'000, std::nullopt, MetricSource::footprint, 1, "footprint"},
                    HogCase{"justBelow3GiB", 3 * GiB - 1, std::nullopt, MetricSource::top, 1, "footprint"},
                    HogCase{"exactly3GiB", 3 * GiB, std::nullopt, MetricSource::footprint, 2, "footprint"},
                    HogCase{"residentSizeOnly", std::nullopt, 2 * GiB, MetricSource::psRSS, 1, "RSS"},
                    HogCase{"footprintDecides", 1 * GiB, 4 * GiB, MetricSource::footprint, std::nullopt, ""},
                    HogCase{"unavailableSource", 2 * GiB, std::nullopt, MetricSource::unavailable, 1, "\u2014"},
                    HogCase{"noMemoryFigure", std::nullopt, std::nullopt, MetricSource::unavailable, std::nullopt, ""}),
    [](const testing::TestParamInfo<HogCase>& info) { return std::string(info.param.name); });

TEST_F(FinderTest, MemoryHogTitleNamesTheOwnerWhenItDiffers) {
    // The helper's name differs from its owner's display, so the title names both; their format
    // specifiers stay literal.
    const auto helper = aged(901, "%@%n", 60).owner(Kind::app, "com.example.x", "%d%% App").footprint(2 * GiB);
    const auto found = find({helper});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "%d%% App's %@%n is using 2 GB");
}

// ---- Zombies and the compositor

TEST_F(FinderTest, ZombiesOfEveryUserInOneFinding) {
    // Only state 5 counts as a zombie, of any user, and all of them form one finding listing PIDs
    // in input order.
    const std::vector<EnrichedProcess> sample{aged(10, "a", 60).state(5), aged(11, "b", 60).state(3),
                                              aged(12, "c", 60).state(5).user(someoneElse)};
    const auto found = findOne(sample, "zombie");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->title, "2 zombie processes");
    EXPECT_EQ(found->rule, "Zombies");
    EXPECT_EQ(found->detail, "The parent has not reaped their exit status, which usually means the parent is stuck.");
    EXPECT_EQ(test::pidsOf(found->processes), (std::vector<int32_t>{10, 12}));
    EXPECT_FALSE(findOne({aged(11, "b", 60)}, "zombie").has_value());
}

struct CompositorCase {
    const char* name;
    std::string program;
    double cpu;
    std::optional<std::string> title;
};

class CompositorRuleTest : public FinderTest, public testing::WithParamInterface<CompositorCase> {};

// CPU must be above 15 percent, and 15.06 is shown rounded to one decimal as 15.1%.
TEST_P(CompositorRuleTest, BusyAbove15Percent) {
    const auto& c = GetParam();
    const auto found = findOne({aged(88, c.program, 60).cpu(c.cpu).user(someoneElse)}, "windowserver");
    ASSERT_EQ(found.has_value(), c.title.has_value());
    if (!found) return;
    EXPECT_EQ(found->title, *c.title);
    EXPECT_EQ(found->rule, "Compositor busy");
    EXPECT_EQ(test::pidsOf(found->processes), std::vector<int32_t>{88});
}

// The desktop's own display server or compositor is what the rule watches;
// a process merely named like another system's does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositorRuleTest,
    testing::Values(CompositorCase{"exactly15", "gnome-shell", 15.0, std::nullopt},
                    CompositorCase{"busy", "gnome-shell", 15.06, "The compositor is using 15.1% CPU"},
                    CompositorCase{"xorg", "Xorg", 30, "The compositor is using 30.0% CPU"},
                    CompositorCase{"kwin", "kwin_wayland", 16, "The compositor is using 16.0% CPU"},
                    CompositorCase{"otherCase", "Gnome-Shell", 80, std::nullopt},
                    CompositorCase{"otherSystem", "WindowServer", 80, std::nullopt}),
    [](const testing::TestParamInfo<CompositorCase>& info) { return std::string(info.param.name); });

// Wayland desktops run the compositor and Xwayland side by side: one finding,
// for the busier, so the board keeps one card per rule.
TEST_F(FinderTest, TwoCompositorsGiveOneFindingForTheBusier) {
    // Three compositors at 20, 45 and 5 percent give one finding, naming only the busiest, PID 31.
    const std::vector<EnrichedProcess> sample{aged(30, "Xwayland", 60).cpu(20), aged(31, "gnome-shell", 60).cpu(45),
                                              aged(32, "Xorg", 60).cpu(5)};
    const auto found = find(sample);
    ASSERT_EQ(std::count_if(found.begin(), found.end(), [](const Suspicion& s) { return s.id == "windowserver"; }), 1);
    const auto busy = findOne(sample, "windowserver");
    EXPECT_EQ(busy->title, "The compositor is using 45.0% CPU");
    EXPECT_EQ(test::pidsOf(busy->processes), std::vector<int32_t>{31});
}

// ---- Ordering

TEST_F(FinderTest, MoreSeriousFirstThenMoreMemoryThenRuleOrder) {
    // Kind app keeps these parentless copies off Unmanaged, so they give the Duplicates finding
    // alone.
    auto copies = workers(3, 2, 90 * MiB);  // duplicates, 90 MiB
    for (auto& copy : copies) copy.attribution.kind = Kind::app;  // not unmanaged
    std::vector<EnrichedProcess> sample = copies;
    sample.push_back(unmanagedCandidate().footprint(10 * MiB));                         // 10 MiB
    sample.push_back(aged(20, "node", 50'000).noMemory());                              // idle dev, 0
    sample.push_back(aged(21, "Big", 60).footprint(1'600 * MiB));                       // hog, severity 1
    sample.push_back(aged(22, "Huge", 60).footprint(4 * GiB));                          // hog, severity 2
    sample.push_back(aged(23, "z", 60).state(5).noMemory());                            // zombie, 0
    sample.push_back(aged(24, "gnome-shell", 60).cpu(40).footprint(200 * MiB));         // 200 MiB
    const auto start = std::to_string(static_cast<int64_t>(now - 60));
    // The 4 GiB hog at severity 2 leads; the rest fall by memory, 1600, 200, 90 and 10 MiB; the
    // idle dev process and the zombies, both with no memory, follow in rule order.
    EXPECT_EQ(idsOf(find(sample)),
              (std::vector<std::string>{"memory-22-" + start, "memory-21-" + start, "windowserver", "duplicate-worker",
                                        "orphan-tool", "devserver-20-" + std::to_string(static_cast<int64_t>(now - 50'000)),
                                        "zombie"}));
}

TEST(DevProcessNamesTest, TheListedTools) {
    const auto& names = SuspiciousFinder::devProcessNames();
    // Membership is exact: "Jupyter" is listed but "jupyter" is not.
    EXPECT_EQ(names.size(), 24u);
    for (const char* name : {"node", "python3", "bun", "esbuild", "uvicorn", "dotnet", "Jupyter", "jupyter-notebook"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    EXPECT_FALSE(names.contains("jupyter"));
}

}  // namespace
}  // namespace quarn
