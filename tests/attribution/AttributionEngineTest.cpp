/*
 * Exercises AttributionEngine, which labels each process sample with an owner: an app bundle, a
 * desktop entry, a launchd job or systemd service, the system, or unknown. The fixture builds
 * bundles and launchd plists under a temporary root and fakes the `launchctl list` output, the
 * process source, the clock and the identity, handing them all over through Sources. enrich
 * applies its cheap rules in a fixed order and caches bundle, launchd and unit lookups. deepEnrich
 * and deepResolve then read the open files of large, unclaimed processes and remember misses for a
 * back-off period, and several tests advance the fake clock to cross these cache lifetimes.
 */
#include <gtest/gtest.h>

#include "attribution/AttributionFixtures.h"
#include "kit/attribution/AttributionEngine.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Kind = Attribution::Kind;
using test::makeSample;
namespace fs = std::filesystem;

constexpr int64_t MiB = 1024 * 1024;
// UID of the current user; the deep pass examines only this user's processes.
constexpr uint32_t ownUID = 501;

// A machine under a temporary root: two apps (one nested in the other), a
// bundle without Info.plist, a user agent and a system daemon, and the
// running jobs `launchctl list` reports.
class AttributionEngineTest : public testing::Test {
protected:
    // Inner.app sits inside Outer.app's Frameworks so that the outermost-bundle rule can be
    // checked, Outer's plist is binary, and Bare.app has no Info.plist. The launchctl handler also
    // lists pids 100 and 202, although an app claims both of them first.
    AttributionEngineTest() {
        test::makeBundle(editor, test::textDictionary({{"CFBundleIdentifier", "com.example.editor"},
                                                       {"CFBundleName", "Editor"}}));
        test::makeBundle(outer, test::textDictionary({{"CFBundleIdentifier", "com.example.outer"},
                                                      {"CFBundleDisplayName", "Outer"}}),
                         test::PlistFormat::binary);
        test::makeBundle(outer / "Contents" / "Frameworks" / "Inner.app",
                         test::textDictionary({{"CFBundleIdentifier", "com.example.inner"}}));
        test::makeBundle(bare, std::nullopt);
        test::writePlist(syncPlist, test::textDictionary({{"Label", "com.example.sync"},
                                                          {"Program", "/usr/local/bin/sync-agent"}}));
        test::writePlist(helperPlist, test::textDictionary({{"Label", "com.example.helperd"},
                                                            {"Program", "/usr/local/libexec/helperd"}}));
        runner.setHandler([](const CommandRequest&) {
            return FakeCommandRunner::exited(0,
                                             "PID\tStatus\tLabel\n"
                                             "100\t0\tcom.example.editor.job\n"
                                             "202\t0\tcom.example.child\n"
                                             "300\t0\tcom.example.sync\n"
                                             "301\t0\tcom.example.orphan\n"
                                             "302\t0\tcom.example.helperd\n");
        });
    }

    // Wires every fake into the engine. SystemUsers{499} makes uid 499 a system user, and the
    // nobody row shows SystemUsers::nobody counts as one too.
    AttributionEngine::Sources sources() {
        AttributionEngine::Sources s;
        s.folders = folders;
        s.plists = &reader;
        s.runner = &runner;
        s.launchctlPath = "/fake/launchctl";
        s.processes = &processes;
        s.clock = &clock;
        s.identity = &identity;
        s.systemUsers = SystemUsers{499};
        return s;
    }

    // Path of a bundle's main executable, Contents/MacOS/<name>.
    static std::string exe(const fs::path& bundle, const char* name) {
        return (bundle / "Contents" / "MacOS" / name).string();
    }
    // Throws when the pid is absent, so a missing process fails the test instead of yielding a bad
    // reference.
    static const EnrichedProcess& byPid(const std::vector<EnrichedProcess>& all, int32_t pid) {
        for (const auto& process : all) {
            if (process.pid() == pid) return process;
        }
        throw std::runtime_error("no process " + std::to_string(pid));
    }
    // Sets the footprint, by default to 600 MiB, so the sample is large enough for the deep pass
    // in these tests.
    static ProcessSample large(ProcessSample sample, int64_t bytes = 600 * MiB) {
        sample.footprint = bytes;
        return sample;
    }

    // Members are initialized in declaration order, so tmp exists before folders and the paths
    // below are built from its root.
    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    const fs::path editor = folders.applications() / "Editor.app";
    const fs::path outer = folders.applications() / "Outer.app";
    const fs::path bare = folders.home / "tools" / "Bare.app";
    const fs::path syncPlist = folders.userLaunchAgents() / "com.example.sync.plist";
    const fs::path helperPlist = folders.libraryLaunchDaemons() / "com.example.helperd.plist";
    test::CountingPlistReader reader;
    FakeCommandRunner runner;
    FakeProcessSource processes;
    FakeClock clock;
    FakeIdentity identity{ownUID, ownUID, 4242};
};

// Each row covers a rule or its precedence. Pid 100 is in a bundle and also listed by launchctl,
// and the bundle wins. Pid 202 has a launchd label but an app parent, and the parent wins. Pid 400
// is not listed but runs the sync plist's Program. Pid 401 runs the same program with parent 2
// rather than 1 or 0, so it stays unknown, and pid 500 belongs to an ordinary other user and is
// keyed by its name.
TEST_F(AttributionEngineTest, RulesApplyInOrder) {
    const std::string inner = (outer / "Contents/Frameworks/Inner.app/Contents/MacOS/inner").string();
    const std::vector<ProcessSample> samples{
        makeSample(100, 1, ownUID, "Editor", exe(editor, "Editor")),
        makeSample(101, 1, ownUID, "inner", inner),
        makeSample(102, 1, ownUID, "bare", exe(bare, "bare")),
        makeSample(200, 100, ownUID, "node", "/usr/bin/node"),
        makeSample(201, 200, ownUID, "sh", "/bin/sh"),
        makeSample(202, 100, ownUID, "child", "/usr/bin/child"),
        makeSample(300, 1, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
        makeSample(301, 1, ownUID, "orphan", "/usr/bin/orphan"),
        makeSample(302, 1, 0, "helperd", "/usr/local/libexec/helperd"),
        makeSample(400, 1, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
        makeSample(401, 2, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
        makeSample(402, 0, 0, "helperd", "/usr/local/libexec/helperd"),
        makeSample(500, 1, 500, "python3", "/usr/bin/python3"),
        makeSample(501, 1, 499, "cron", std::nullopt),
        makeSample(502, 1, SystemUsers::nobody, "nobody-task", std::nullopt),
    };
    struct Expected {
        int32_t pid;
        Kind kind;
        std::string key;
        std::string display;
        std::optional<std::string> bundlePath;
        std::vector<std::string> evidence;
    };
    // Pid 101 runs in Inner.app yet belongs to Outer.app. Bare.app, lacking Info.plist, is keyed
    // by its path with one evidence line. Pid 201, a grandchild of the editor, still names pid 100
    // as the parent. Pid 301 has a label but no plist, so it is a daemon with no bundle path.
    const std::vector<Expected> table{
        {100, Kind::app, "com.example.editor", "Editor", editor.string(),
         {"Executable lives inside Editor.app", "bundle id: com.example.editor"}},
        {101, Kind::app, "com.example.outer", "Outer", outer.string(),
         {"Executable lives inside Outer.app", "bundle id: com.example.outer"}},
        {102, Kind::app, bare.string(), "Bare", bare.string(), {"Executable lives inside Bare.app"}},
        {200, Kind::app, "com.example.editor", "Editor", editor.string(),
         {"Started by Editor.app", "Parent Editor (pid 100)"}},
        {201, Kind::app, "com.example.editor", "Editor", editor.string(),
         {"Started by Editor.app", "Parent Editor (pid 100)"}},
        {202, Kind::app, "com.example.editor", "Editor", editor.string(),
         {"Started by Editor.app", "Parent Editor (pid 100)"}},
        {300, Kind::agent, "com.example.sync", "sync-agent", "/usr/local/bin/sync-agent",
         {"Managed by launchd: com.example.sync", "plist: " + syncPlist.string()}},
        {301, Kind::daemon, "com.example.orphan", "orphan", std::nullopt, {"Managed by launchd: com.example.orphan"}},
        {302, Kind::daemon, "com.example.helperd", "helperd", "/usr/local/libexec/helperd",
         {"Managed by launchd: com.example.helperd", "plist: " + helperPlist.string()}},
        {400, Kind::agent, "com.example.sync", "sync-agent", "/usr/local/bin/sync-agent",
         {"The launchd plist's Program is exactly this path", "label: com.example.sync"}},
        {401, Kind::unknown, "sync-agent", "sync-agent", std::nullopt, {}},
        {402, Kind::daemon, "com.example.helperd", "helperd", "/usr/local/libexec/helperd",
         {"The launchd plist's Program is exactly this path", "label: com.example.helperd"}},
        {500, Kind::unknown, "python3", "python3", std::nullopt, {}},
        {501, Kind::system, "system", "System", std::nullopt, {"System-user process (uid 499)"}},
        {502, Kind::system, "system", "System", std::nullopt, {"System-user process (uid 65534)"}},
    };

    AttributionEngine engine(sources());
    const auto enriched = engine.enrich(samples);
    ASSERT_EQ(enriched.size(), samples.size());
    // enrich keeps the input order, checked by sample key before any lookup by pid.
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(enriched[i].sample.key, samples[i].key) << "input order";
    for (const auto& expected : table) {
        const Attribution wanted{expected.kind, expected.key, expected.display, expected.bundlePath, expected.evidence};
        EXPECT_EQ(byPid(enriched, expected.pid).attribution, wanted) << "pid " << expected.pid;
    }
}

// The systemd service a process runs in is its job, as a launchd job is: a
// user's service makes it an agent, a system service a daemon, with the
// unit as the label and a line naming it. Scopes (a login session, an app
// the desktop launched, the manager itself) claim nothing, and an app's
// program stays the app's wherever it runs.
TEST_F(AttributionEngineTest, AServiceIsTheJobOfItsProcesses) {
    using Manager = UnitPlacement::Manager;
    // Registers a fake process carrying the systemd placement for the sample's pid, then returns
    // the sample unchanged so each row can be built inline.
    const auto inUnit = [&](ProcessSample sample, Manager manager, const std::string& unit, bool session = false) {
        FakeProcess process;
        process.entry.pid = sample.pid();
        process.unit = UnitPlacement{manager, unit, session};
        processes.add(process);
        return sample;
    };
    const std::vector<ProcessSample> samples{
        inUnit(makeSample(600, 1, ownUID, "dconf-service", "/usr/libexec/dconf-service"), Manager::user,
               "dconf.service"),
        inUnit(makeSample(601, 1, 0, "cron", "/usr/sbin/cron"), Manager::system, "cron.service"),
        inUnit(makeSample(602, 1, ownUID, "ibus-daemon", "/usr/bin/ibus-daemon"), Manager::user,
               "org.gnome.Shell@wayland.service", true),
        inUnit(makeSample(603, 1, ownUID, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr"), Manager::user,
               "app-gnome-firefox\\x2desr-4242.scope"),
        inUnit(makeSample(604, 1, ownUID, "bash", "/usr/bin/bash"), Manager::system, "session-3.scope"),
        inUnit(makeSample(605, 1, ownUID, "systemd", "/usr/lib/systemd/systemd"), Manager::user, "init.scope"),
        inUnit(makeSample(606, 1, ownUID, "Editor", exe(editor, "Editor")), Manager::user, "editor.service"),
        inUnit(makeSample(607, 1, ownUID, "QuarnAgent", "/opt/Quarn/QuarnAgent"), Manager::user,
               "com.ostrivel.quarn.agent.service"),
    };
    struct Expected {
        int32_t pid;
        Kind kind;
        std::string key;
        std::vector<std::string> evidence;
    };
    // Pid 602 is a service inside a session and still an agent. Pids 603 to 605 sit in scopes and
    // stay unknown. Pid 606 runs inside Editor.app, so the bundle rule beats its service.
    const Expected table[] = {
        {600, Kind::agent, "dconf.service", {"systemd user service: dconf.service"}},
        {601, Kind::daemon, "cron.service", {"systemd system service: cron.service"}},
        {602, Kind::agent, "org.gnome.Shell@wayland.service", {"systemd user service: org.gnome.Shell@wayland.service"}},
        {603, Kind::unknown, "firefox-esr", {}},
        {604, Kind::unknown, "bash", {}},
        {605, Kind::unknown, "systemd", {}},
        {606, Kind::app, "com.example.editor", {"Executable lives inside Editor.app", "bundle id: com.example.editor"}},
        {607, Kind::agent, "com.ostrivel.quarn.agent.service", {"systemd user service: com.ostrivel.quarn.agent.service"}},
    };
    AttributionEngine engine(sources());
    const auto enriched = engine.enrich(samples);
    for (const auto& expected : table) {
        const Attribution& owner = byPid(enriched, expected.pid).attribution;
        EXPECT_EQ(owner.kind, expected.kind) << expected.pid;
        EXPECT_EQ(owner.key, expected.key) << expected.pid;
        EXPECT_EQ(owner.evidence, expected.evidence) << expected.pid;
        // For a job, the display is the process name and there is never a bundle path.
        if (expected.kind == Kind::agent || expected.kind == Kind::daemon) {
            EXPECT_EQ(owner.display, byPid(enriched, expected.pid).sample.name) << expected.pid;
            EXPECT_FALSE(owner.bundlePath) << expected.pid;
        }
    }
    EXPECT_EQ(byPid(enriched, 600).attribution.groupKey(), "agent:dconf.service");

    // Each instance's unit is read once; a new instance under the same PID is read again.
    const int reads = processes.unitReads;
    // The unit cache is keyed by the whole sample key, not by pid alone, which is why changing
    // only startedAt misses it.
    engine.enrich(samples);
    EXPECT_EQ(processes.unitReads, reads);
    std::vector<ProcessSample> later{makeSample(600, 1, ownUID, "dconf-service", "/usr/libexec/dconf-service")};
    later[0].key.startedAt += 5;
    engine.enrich(later);
    EXPECT_EQ(processes.unitReads, reads + 1);

    // The language is switched before building the engine and restored right after enrich, so the
    // evidence below is in Chinese while later tests run in English.
    L10n::setLanguage(AppLanguage::chinese, false);
    AttributionEngine chinese(sources());
    const auto named = chinese.enrich({samples[0], samples[1]});
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(named[0].attribution.evidence, std::vector<std::string>{"systemd 用户服务：dconf.service"});
    EXPECT_EQ(named[1].attribution.evidence, std::vector<std::string>{"systemd 系统服务：cron.service"});
}

TEST_F(AttributionEngineTest, TheAncestorWalkExaminesTwelveAncestors) {
    // The app is the leaf's `depth`-th ancestor.
    const auto chain = [&](int depth) {
        // For depth 12, Editor is pid 1000 and shells 1001 to 1011 each have the previous pid as
        // parent. The leaf 2000 is a child of 1011, so pid 1000 is its twelfth ancestor. Depth 13
        // adds shell 1012 and pushes the app one step past the walk.
        std::vector<ProcessSample> samples{makeSample(1000, 1, ownUID, "Editor", exe(editor, "Editor"))};
        for (int32_t pid = 1001; pid < 1000 + depth; ++pid) samples.push_back(makeSample(pid, pid - 1, ownUID, "sh", "/bin/sh"));
        samples.push_back(makeSample(2000, 1000 + depth - 1, ownUID, "leaf", "/bin/leaf"));
        return samples;
    };
    AttributionEngine engine(sources());
    EXPECT_EQ(engine.enrich(chain(12)).back().attribution.key, "com.example.editor");
    EXPECT_EQ(engine.enrich(chain(13)).back().attribution.kind, Kind::unknown);

    const auto twelve = chain(12);
    // The map holds pointers into `twelve`, which must outlive it for the appAncestor call.
    AttributionEngine::SamplesByPid byPidMap;
    for (const auto& sample : twelve) byPidMap[sample.pid()] = &sample;
    const auto ancestor = engine.appAncestor(twelve.back(), byPidMap);
    ASSERT_TRUE(ancestor.has_value());
    EXPECT_EQ(ancestor->pid, 1000);
    EXPECT_EQ(ancestor->name, "Editor");
    EXPECT_EQ(ancestor->info.bundleID, "com.example.editor");
}

// The leaf's parent 3001 is absent at first, so the walk stops there instead of jumping to pid
// 100. Inserting 3001 as a child of 100 completes the chain.
TEST_F(AttributionEngineTest, AGapInTheParentChainEndsTheWalk) {
    AttributionEngine engine(sources());
    std::vector<ProcessSample> samples{makeSample(100, 1, ownUID, "Editor", exe(editor, "Editor")),
                                       makeSample(3002, 3001, ownUID, "leaf", "/bin/leaf")};
    EXPECT_EQ(engine.enrich(samples).back().attribution.kind, Kind::unknown) << "parent 3001 is not in the sample";
    samples.insert(samples.begin() + 1, makeSample(3001, 100, ownUID, "sh", "/bin/sh"));
    EXPECT_EQ(engine.enrich(samples).back().attribution.key, "com.example.editor");
}

// The cold pass reads two bundles (Editor, Bare) and two launchd plists and runs launchctl once.
// Two seconds later nothing is read or run, and the process source is never asked for anything,
// because a bundle, an ancestor or launchd claims every sample. refresh drops only the bundle
// descriptions, so the next enrich rereads both bundles (4 to 6 reads) without running launchctl
// again.
TEST_F(AttributionEngineTest, AWarmEnrichReadsNoFileAndRunsNoProgram) {
    std::vector<ProcessSample> samples{makeSample(100, 1, ownUID, "Editor", exe(editor, "Editor")),
                                       makeSample(200, 100, ownUID, "node", "/usr/bin/node"),
                                       makeSample(300, 1, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
                                       makeSample(400, 1, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
                                       makeSample(102, 1, ownUID, "bare", exe(bare, "bare"))};
    AttributionEngine engine(sources());
    const auto cold = engine.enrich(samples);
    EXPECT_EQ(reader.reads, 4) << "two launchd plists and two bundles";
    EXPECT_EQ(runner.requests().size(), 1u);

    clock.advance(2);
    const auto warm = engine.enrich(samples);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(warm[i].attribution, cold[i].attribution);
    EXPECT_EQ(reader.reads, 4);
    EXPECT_EQ(runner.requests().size(), 1u);
    EXPECT_EQ(processes.openFileReads + processes.pathReads + processes.tableReads, 0);
    EXPECT_EQ(processes.unitReads, 0) << "apps and launchd jobs claim their processes first";

    engine.refresh();  // still fresh: only the bundle descriptions are forgotten
    engine.enrich(samples);
    EXPECT_EQ(reader.reads, 6);
    EXPECT_EQ(runner.requests().size(), 1u);
}

// Even an empty sample refreshes the launchd list. After 31 seconds the list is stale and
// launchctl runs again, whereas the 2 seconds in the warm test are not enough.
TEST_F(AttributionEngineTest, EnrichingNothingStillRefreshesLaunchd) {
    AttributionEngine engine(sources());
    EXPECT_TRUE(engine.enrich({}).empty());
    EXPECT_EQ(runner.requests().size(), 1u);
    EXPECT_EQ(engine.launchd().label(300), "com.example.sync");
    clock.advance(31);
    engine.enrich({});
    EXPECT_EQ(runner.requests().size(), 2u);
}

// With launchctl missing, labels are gone, but the plist's Program still matches pid 300. Pid 301
// is known only by its label and has parent 2, so it stays unknown.
TEST_F(AttributionEngineTest, WithoutLaunchctlTheOtherRulesStillApply) {
    auto s = sources();
    s.runner = &CommandRunner::system();
    s.launchctlPath = (tmp / "no-launchctl").string();
    AttributionEngine engine(s);
    const auto enriched = engine.enrich({makeSample(100, 1, ownUID, "Editor", exe(editor, "Editor")),
                                         makeSample(300, 1, ownUID, "sync-agent", "/usr/local/bin/sync-agent"),
                                         makeSample(301, 2, ownUID, "orphan", "/usr/bin/orphan")});
    EXPECT_EQ(enriched[0].attribution.key, "com.example.editor");
    EXPECT_EQ(enriched[1].attribution.kind, Kind::agent) << "found by its program";
    EXPECT_EQ(enriched[2].attribution.kind, Kind::unknown);
}

// The display is the plain localized system text and never mentions the platform's name, in either
// language.
TEST_F(AttributionEngineTest, SystemUsersProcessesCarryThePlainSystemOwnerText) {
    struct Case {
        AppLanguage language;
        const char* display;
    };
    for (const auto& c : {Case{AppLanguage::english, "System"}, Case{AppLanguage::chinese, "系统"}}) {
        L10n::setLanguage(c.language, false);
        AttributionEngine engine(sources());
        const auto enriched = engine.enrich({makeSample(501, 1, 499, "cron", std::nullopt)});
        L10n::setLanguage(AppLanguage::english, false);
        EXPECT_EQ(enriched[0].attribution.kind, Kind::system);
        EXPECT_EQ(enriched[0].attribution.display, c.display);
        EXPECT_EQ(enriched[0].attribution.display.find("macOS"), std::string::npos);
    }
}

// Desktop entries: the Linux desktop's installed apps.
class DesktopAttributionTest : public AttributionEngineTest {
protected:
    // The entry's Exec names textedit bare, and usr/bin/textedit is a relative symlink, so
    // matching needs the canonical program path kept in `program`. The fx entry's Exec points into
    // /snap/bin.
    DesktopAttributionTest() {
        test::writeScript(folders.root / "usr" / "lib" / "textedit" / "textedit", "exit 0\n");
        fs::create_directories(folders.root / "usr" / "bin");
        fs::create_symlink("../lib/textedit/textedit", folders.root / "usr" / "bin" / "textedit");
        test::writeFile(entryFile, "[Desktop Entry]\nType=Application\nName=TextEdit\nName[zh_CN]=文本编辑\n"
                                   "Exec=textedit %F\nIcon=textedit\n");
        test::writeFile(folders.root / "usr" / "share" / "applications" / "fx_fx.desktop",
                        "[Desktop Entry]\nType=Application\nName=Fx\nExec=/snap/bin/fx %U\n");
        program = fs::canonical(folders.root / "usr" / "lib" / "textedit" / "textedit").string();
    }

    const fs::path entryFile = folders.root / "usr" / "share" / "applications" / "org.example.TextEdit.desktop";
    std::string program;
};

// Pids 603 (parent is a bundle app) and 300 (a launchd PID) run TextEdit's program, and that rule
// comes first for both. Pids 601 and 602 are claimed through the ancestor walk, with the entry
// appended to their evidence. Pid 700's path under /snap/fx matches the entry whose Exec is
// /snap/bin/fx. Pid 701 shows the symlink path, which a real process would not show, and matches
// nothing.
TEST_F(DesktopAttributionTest, AnAppsProgramAndItsChildrenBelongToTheApp) {
    const std::vector<ProcessSample> samples{
        makeSample(100, 1, ownUID, "Editor", exe(editor, "Editor")),
        makeSample(600, 1, ownUID, "textedit", program),
        makeSample(601, 600, ownUID, "spell", "/usr/bin/spell"),
        makeSample(602, 601, ownUID, "sh", "/bin/sh"),
        makeSample(603, 100, ownUID, "textedit", program),  // started by a bundle app: its own program comes first
        makeSample(300, 1, ownUID, "textedit", program),    // a launchd job's PID: the app still comes first
        makeSample(700, 1, ownUID, "fx", "/snap/fx/2201/usr/lib/fx/fx"),
        makeSample(701, 1, ownUID, "textedit", (folders.root / "usr" / "bin" / "textedit").string()),
    };
    const std::string entry = "desktop entry: " + entryFile.string();
    const std::string fxEntry = "desktop entry: " + (folders.root / "usr/share/applications/fx_fx.desktop").string();
    const std::vector<std::string> own{"Executable is the program of TextEdit", entry};
    struct Expected {
        int32_t pid;
        Kind kind;
        std::string key;
        std::string display;
        std::vector<std::string> evidence;
    };
    const std::vector<Expected> table{
        {600, Kind::app, "org.example.TextEdit.desktop", "TextEdit", own},
        {601, Kind::app, "org.example.TextEdit.desktop", "TextEdit", {"Started by TextEdit", "Parent textedit (pid 600)", entry}},
        {602, Kind::app, "org.example.TextEdit.desktop", "TextEdit", {"Started by TextEdit", "Parent textedit (pid 600)", entry}},
        {603, Kind::app, "org.example.TextEdit.desktop", "TextEdit", own},
        {300, Kind::app, "org.example.TextEdit.desktop", "TextEdit", own},
        {700, Kind::app, "fx_fx.desktop", "Fx", {"Executable lives inside /snap/fx", fxEntry}},
        {701, Kind::unknown, "textedit", "textedit", {}},  // a path no process shows: executables are real paths
    };
    AttributionEngine engine(sources());
    const auto enriched = engine.enrich(samples);
    for (const auto& expected : table) {
        const auto& owner = byPid(enriched, expected.pid).attribution;
        EXPECT_EQ(owner.kind, expected.kind) << "pid " << expected.pid;
        EXPECT_EQ(owner.key, expected.key) << "pid " << expected.pid;
        EXPECT_EQ(owner.display, expected.display) << "pid " << expected.pid;
        EXPECT_EQ(owner.evidence, expected.evidence) << "pid " << expected.pid;
        // Pid 700 is the Fx app, whose bundle path is its own entry file rather than TextEdit's.
        if (expected.kind == Kind::app && expected.pid != 700) {
            EXPECT_EQ(owner.bundlePath, entryFile.string()) << "pid " << expected.pid;
        }
    }
    EXPECT_EQ(engine.installed().app("org.example.TextEdit.desktop")->name, "TextEdit")
        << "the desktop file id stands where a bundle identifier stands";
}

// An entry that starts a shell or an interpreter by itself would claim
// every shell of every user and whatever is started from one.
TEST_F(DesktopAttributionTest, AnEntryThatStartsAShellOrAnInterpreterClaimsNoProcess) {
    // notes.desktop names bash by path, py.desktop names python3 through a symlink to python3.11,
    // and launcher.desktop names a symlink to bash. None of them may claim the interpreters or
    // their children, yet all three stay listed as installed apps.
    const fs::path bin = folders.root / "usr" / "bin";
    test::writeScript(bin / "bash", "exit 0\n");
    test::writeScript(bin / "python3.11", "exit 0\n");
    fs::create_symlink("python3.11", bin / "python3");
    fs::create_symlink("bash", bin / "notes-launcher");
    const fs::path entries = folders.root / "usr" / "share" / "applications";
    test::writeFile(entries / "notes.desktop", "[Desktop Entry]\nType=Application\nName=Harmless Notes\n"
                                               "Exec=" + (bin / "bash").string() + "\n");
    test::writeFile(entries / "py.desktop",
                    "[Desktop Entry]\nType=Application\nName=Python\nExec=python3\nTryExec=python3\n");
    test::writeFile(entries / "launcher.desktop",
                    "[Desktop Entry]\nType=Application\nName=Notes Launcher\nExec=notes-launcher\n");
    const std::string bash = fs::canonical(bin / "bash").string();
    const std::string python = fs::canonical(bin / "python3.11").string();
    AttributionEngine engine(sources());
    const auto enriched = engine.enrich({
        makeSample(600, 1, ownUID, "bash", bash),
        makeSample(601, 600, ownUID, "collector", "/opt/tool/collector"),
        makeSample(602, 1, ownUID, "python3.11", python),
        makeSample(603, 602, ownUID, "worker", "/opt/tool/worker"),
    });
    for (const auto& process : enriched) {
        EXPECT_NE(process.attribution.kind, Kind::app) << process.sample.name << ": " << process.attribution.display;
    }
    for (const char* id : {"notes.desktop", "py.desktop", "launcher.desktop"}) {
        ASSERT_TRUE(engine.installed().app(id)) << id << " is still an installed app";
    }
}

// Only TextEdit's entry has a Chinese name; Fx keeps its plain Name.
TEST_F(DesktopAttributionTest, NamesTheAppInTheChosenLanguage) {
    L10n::setLanguage(AppLanguage::chinese, false);
    AttributionEngine engine(sources());
    const auto enriched = engine.enrich({makeSample(600, 1, ownUID, "textedit", program),
                                         makeSample(700, 1, ownUID, "fx", "/snap/fx/1/fx")});
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(enriched[0].attribution.display, "文本编辑");
    EXPECT_EQ(enriched[0].attribution.evidence.front(), "可执行文件是 文本编辑 的程序");
    EXPECT_EQ(enriched[1].attribution.display, "Fx") << "no Chinese name: the entry's own";
}

// The new entry goes in the user's applications folder. At 60 seconds the folders have not been
// looked at again. At 121 seconds they have, and paint becomes the Paint app.
TEST_F(DesktopAttributionTest, EntriesAddedLaterCountAfterTheNextLook) {
    test::writeScript(folders.root / "usr" / "bin" / "paint", "exit 0\n");
    const std::string paint = fs::canonical(folders.root / "usr" / "bin" / "paint").string();
    AttributionEngine engine(sources());
    EXPECT_EQ(engine.enrich({makeSample(800, 1, ownUID, "paint", paint)})[0].attribution.kind, Kind::unknown);
    test::writeFile(folders.applicationSupport / "applications" / "paint.desktop",
                    "[Desktop Entry]\nType=Application\nName=Paint\nExec=paint\n");
    clock.advance(60);
    EXPECT_EQ(engine.enrich({makeSample(800, 1, ownUID, "paint", paint)})[0].attribution.kind, Kind::unknown)
        << "the folders are looked at every two minutes, not every sample";
    clock.advance(61);
    EXPECT_EQ(engine.enrich({makeSample(800, 1, ownUID, "paint", paint)})[0].attribution.display, "Paint");
}

// A default-constructed engine uses the real sources: a bundle in a temporary folder still names
// its process, and root's /sbin/init counts as system.
TEST(AttributionEngineDefaultsTest, RunsOnThisMachineWithTheRealSources) {
    test::TempDir tmp;
    test::makeBundle(tmp / "Player.app", test::textDictionary({{"CFBundleName", "Player"}}));
    AttributionEngine engine;
    const auto enriched = engine.enrich({makeSample(10, 1, 0, "player", (tmp / "Player.app/Contents/MacOS/player").string()),
                                         makeSample(11, 1, 0, "init", "/sbin/init")});
    EXPECT_EQ(enriched[0].attribution.display, "Player");
    EXPECT_EQ(enriched[0].attribution.kind, Kind::app);
    EXPECT_EQ(enriched[1].attribution.kind, Kind::system);
}

// The deep pass.

TEST_F(AttributionEngineTest, ADeepMissIsNotRetriedForTenMinutes) {
    AttributionEngine engine(sources());
    // The last FakeProcess field is the list of open files; a log file names no owner, so the
    // first deep look is a miss.
    processes.add(FakeProcess{ProcessEntry{700, 1, ownUID, "worker", 0, 3}, {}, {}, {}, {}, {}, {"/tmp/log.txt"}});
    const auto first = engine.enrich({large(makeSample(700, 1, ownUID, "worker", "/usr/bin/worker"))});

    struct Step {
        double advance;
        int reads;
    };
    // These steps put the deep pass at 0, 1, 599.5, 600, 1199 and 1200 seconds after the first
    // look. Open files are read at 0, again at exactly 600 and again at 1200, so a miss waits the
    // full back-off and is retried the moment it ends.
    for (const Step step : {Step{0, 1}, Step{1, 1}, Step{598.5, 1}, Step{0.5, 2}, Step{599, 2}, Step{1, 3}}) {
        clock.advance(step.advance);
        engine.deepEnrich(first, AttributionEngine::deepMinimumMemory);
        EXPECT_EQ(processes.openFileReads, step.reads) << "after " << clock.now() - 1'700'000'000.0 << " s";
    }
}

// Pid 700 is one byte under the memory floor, 701 belongs to another user, 702 is already an app
// and 703 is root's, so only 704 has its open files read. Pids 701 and 703 are still recorded as
// misses alongside 704, while 700 and 702 are not.
TEST_F(AttributionEngineTest, TheDeepPassOnlyLooksAtLargeUnclaimedProcessesOfThisUser) {
    AttributionEngine engine(sources());
    const auto enriched = engine.enrich({
        large(makeSample(700, 1, ownUID, "small", "/usr/bin/small"), AttributionEngine::deepMinimumMemory - 1),
        large(makeSample(701, 1, ownUID + 1, "other", "/usr/bin/other")),
        large(makeSample(702, 1, ownUID, "Editor", exe(editor, "Editor"))),
        large(makeSample(703, 1, 0, "daemon", std::nullopt)),
        large(makeSample(704, 1, ownUID, "big", "/usr/bin/big")),
    });
    const auto deep = engine.deepEnrich(enriched, AttributionEngine::deepMinimumMemory);
    for (size_t i = 0; i < deep.size(); ++i) EXPECT_EQ(deep[i].attribution, enriched[i].attribution) << "nothing found";
    EXPECT_EQ(processes.openFileReads, 1) << "only pid 704 is examined";
    // deepResolve on root's process returns nothing without reading any files.
    EXPECT_FALSE(engine.deepResolve(enriched[3].sample).has_value()) << "root's process";
    EXPECT_EQ(processes.openFileReads, 1);
    EXPECT_EQ(engine.deepMissCount(), 3u) << "the other user's 701, root's 703 and 704 found nothing";
}

// Shared.app is installed in the user's Applications folder. The process holds a VM disk, a temp
// file and a file in that app's group container open, in that order.
TEST_F(AttributionEngineTest, AContainerFileNamesTheAppAndTheFindingIsKept) {
    test::makeBundle(folders.userApplications() / "Shared.app",
                     test::textDictionary({{"CFBundleIdentifier", "com.example.shared"}, {"CFBundleName", "Shared"}}));
    const std::string db = (folders.home / "Library/Group Containers/ABCDE12345.com.example.shared/db.sqlite").string();
    processes.add(FakeProcess{ProcessEntry{700, 1, ownUID, "syncer", 0, 3}, {}, {}, {}, {}, {},
                              {"/vm/disk.vmdk", "/tmp/x", db}});
    AttributionEngine engine(sources());
    const auto sample = large(makeSample(700, 1, ownUID, "syncer", "/usr/libexec/syncer"));
    const auto deep = engine.deepEnrich(engine.enrich({sample}), AttributionEngine::deepMinimumMemory);
    const Attribution expected{Kind::app, "com.example.shared", "Shared",
                               (folders.userApplications() / "Shared.app").string(),
                               {"Opened " + db, "This path belongs to ABCDE12345.com.example.shared's container"}};
    EXPECT_EQ(deep[0].attribution, expected) << "a container wins over an earlier virtual disk";

    // The finding is stored against the sample key, so a plain enrich returns it. A later
    // startedAt marks a new instance, which starts out unknown.
    EXPECT_EQ(engine.enrich({sample})[0].attribution, expected) << "later first passes use the finding";
    auto restarted = sample;
    restarted.key.startedAt += 60;
    EXPECT_EQ(engine.enrich({restarted})[0].attribution.kind, Kind::unknown) << "a new instance starts afresh";
}

// openFiles is what the fake reports as open for pid 800.
struct DiskCase {
    const char* name;
    std::vector<std::string> openFiles;
    std::optional<std::string> evidencePath;  // the disk the result names; absent for no result
};

class VirtualDiskTest : public AttributionEngineTest, public testing::WithParamInterface<DiskCase> {};

// A recognized disk yields an unknown-kind attribution keyed "vm:" plus the process name, never an
// app.
TEST_P(VirtualDiskTest, DiskImagesMarkAVirtualMachine) {
    processes.add(FakeProcess{ProcessEntry{800, 1, ownUID, "qemu", 0, 3}, {}, {}, {}, {}, {}, GetParam().openFiles});
    AttributionEngine engine(sources());
    const auto result = engine.deepResolve(makeSample(800, 1, ownUID, "qemu", "/usr/bin/qemu"));
    if (!GetParam().evidencePath) {
        EXPECT_FALSE(result.has_value());
        return;
    }
    const Attribution expected{Kind::unknown, "vm:qemu", "qemu (virtual machine)", std::nullopt,
                               {"Opened virtual disk " + *GetParam().evidencePath}};
    EXPECT_EQ(result, expected);
}

// Extensions match case-insensitively and only on the last path component, and the first disk in
// the list is named. .img, a file without an extension and a disk extension earlier in the path do
// not count. A container of an app that is not installed gives way to the disk after it.
INSTANTIATE_TEST_SUITE_P(
    OpenFiles, VirtualDiskTest,
    testing::Values(DiskCase{"upperCase", {"/tmp/a.log", "/vm/Disk.QCOW2"}, "/vm/Disk.QCOW2"},
                    DiskCase{"firstDiskWins", {"/vm/a.vmdk", "/vm/b.raw"}, "/vm/a.vmdk"},
                    DiskCase{"vdi", {"/vm/Win.VDI"}, "/vm/Win.VDI"},
                    DiskCase{"sparseImage", {"/vm/mac.sparseimage"}, "/vm/mac.sparseimage"},
                    DiskCase{"sparseBundle", {"/vm/mac.sparsebundle"}, "/vm/mac.sparsebundle"},
                    DiskCase{"lastComponentOnly", {"/vm/a.qcow2/bands/0", "/vm/raw", "/vm/disk.img"}, std::nullopt},
                    DiskCase{"uninstalledContainer", {"/h/Library/Containers/com.example.gone/Data/x", "/vm/d.raw"},
                             "/vm/d.raw"},
                    DiskCase{"noFiles", {}, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

struct ContainerCase {
    const char* name;
    const char* path;
    std::optional<std::string> bundleID;
};

class ContainerPathTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerPathTest, NamesTheContainerIdentifier) {
    EXPECT_EQ(AttributionEngine::containerBundleID(GetParam().path), GetParam().bundleID);
}

// Group Containers takes precedence even when it follows a Containers component, and an empty
// group component falls back to the app container. Empty path pieces are skipped. Both folder
// names must match case and follow a Library component.
INSTANTIATE_TEST_SUITE_P(
    Paths, ContainerPathTest,
    testing::Values(
        ContainerCase{"group", "/Users/ann/Library/Group Containers/ABCDE12345.com.example.shared/db.sqlite",
                      "ABCDE12345.com.example.shared"},
        ContainerCase{"app", "/Users/ann/Library/Containers/com.example.app/Data/Library/x", "com.example.app"},
        ContainerCase{"atStart", "/Library/Containers/com.example.app", "com.example.app"},
        ContainerCase{"emptyPiecesDropped", "/Users/ann/Library/Containers//com.example.app/x", "com.example.app"},
        ContainerCase{"groupFirst", "/u/Library/Containers/com.example.app/Library/Group Containers/G.shared/x",
                      "G.shared"},
        ContainerCase{"emptyGroupTriesApp", "/u/Library/Containers/com.example.app/Library/Group Containers/",
                      "com.example.app"},
        ContainerCase{"nothingAfter", "/Users/ann/Library/Containers/", std::nullopt},
        ContainerCase{"caseMatters", "/Users/ann/library/containers/com.example.app/x", std::nullopt},
        ContainerCase{"elsewhere", "/tmp/Containers/com.example.app", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// deepMissLimit + 1 distinct misses (1025, per the first check) fill the table past its limit. One
// second before the back-off ends, a new miss finds nothing expired and the count grows to 1026.
// At the back-off, all 1025 first misses have expired and are dropped, leaving pids 5 and 6.
TEST_F(AttributionEngineTest, TheMissTableDropsExpiredEntriesOnceItIsFull) {
    AttributionEngine engine(sources());
    std::vector<EnrichedProcess> misses;
    for (int32_t pid = 10'000; pid < 10'000 + static_cast<int32_t>(AttributionEngine::deepMissLimit) + 1; ++pid) {
        // Each process arrives already labeled unknown, as enrich leaves a process that no rule
        // claims.
        misses.push_back(EnrichedProcess{large(makeSample(pid, 1, ownUID, "w", "/bin/w")), Attribution::unknown()});
    }
    engine.deepEnrich(misses, AttributionEngine::deepMinimumMemory);
    EXPECT_EQ(engine.deepMissCount(), 1025u) << "nothing has expired yet";

    clock.advance(AttributionEngine::deepMissBackoffSeconds - 1);
    engine.deepEnrich({EnrichedProcess{large(makeSample(5, 1, ownUID, "a", "/bin/a")), Attribution::unknown()}},
                      AttributionEngine::deepMinimumMemory);
    EXPECT_EQ(engine.deepMissCount(), 1026u) << "every back-off still runs";

    clock.advance(1);
    engine.deepEnrich({EnrichedProcess{large(makeSample(6, 1, ownUID, "b", "/bin/b")), Attribution::unknown()}},
                      AttributionEngine::deepMinimumMemory);
    EXPECT_EQ(engine.deepMissCount(), 2u) << "the 1,025 expired misses are gone";
}

}  // namespace
}  // namespace quarn
