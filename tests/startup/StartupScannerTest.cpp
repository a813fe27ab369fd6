/*
 * Tests StartupScanner::scan and its parsing and owner helpers against a temporary folder tree
 * holding launchd property lists, autostart entries and canned launchctl or systemctl output. The
 * fixture builds a Context from a FakeCommandRunner, a FakeIdentity and Folders rooted in a temp
 * dir. answer() sets what launchctl's list and print-disabled return, and job() writes a property
 * list into a scope's folder. Each test writes files, sets answers, scans, then checks order,
 * fields, disabled and running state, owners, or which files and commands were touched. Some tests
 * run FakeLaunchctl through the real system runner to check arguments, stderr handling and
 * timeouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <plist/plist.h>

#include "kit/attribution/LaunchdJob.h"
#include "kit/startup/StartupScanner.h"
#include "platform/TextUtil.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "startup/StartupFixtures.h"

namespace quarn {
namespace {

using test::jobPlist;
using test::plistXML;
using test::writeFile;

// Passes reads on to the real reader and notes every file asked for.
class RecordingPlistReader final : public PlistReader {
public:
    // Records the name before delegating, so files the real reader then refuses still show up in
    // files(). read is const, so the record and its mutex are mutable; the lock keeps the vector
    // consistent if scan reads from several threads.
    std::optional<PlistValue> read(const std::filesystem::path& file) const override {
        {
            std::lock_guard lock(mutex_);
            // Only the file name is kept, so tests can compare against plain names whatever the
            // temp folder is.
            files_.push_back(file.filename().string());
        }
        // The system reader's answer, including an empty optional for a file it cannot parse, is
        // passed back unchanged, so scanning behaves as without the recorder.
        return PlistReader::system().read(file);
    }
    // Returns a copy taken under the lock, which the caller may sort freely.
    std::vector<std::string> files() const {
        std::lock_guard lock(mutex_);
        return files_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> files_;
};

class StartupScannerTest : public testing::Test {
protected:
    test::TempDir tmp;
    // Every scope folder lives under the temp dir, so no test reads the machine's real launchd
    // folders.
    Folders folders = Folders::under(tmp.path());
    FakeIdentity identity{0, 501, 4242};  // effective root, real user 501
    FakeCommandRunner runner;

    // launchctl answers "list" and "print-disabled" with these outputs.
    void answer(std::string list, std::string disabled) {
        // The strings are captured by value because the handler outlives this call. Only the first
        // argument is checked: "list" gets the list text and any other command, in practice
        // print-disabled, gets the disabled text. Both exit with status 0.
        runner.setHandler([list, disabled](const CommandRequest& request) {
            return FakeCommandRunner::exited(0, request.arguments.at(0) == "list" ? list : disabled);
        });
    }
    // The launchctl path is never run: the fake runner answers every request, whatever the program
    // path. Fields left out, such as plists and processes, keep the Context defaults.
    StartupScanner::Context context() const {
        // No user services asked for: these tests are about launchd.
        return {.runner = runner, .identity = identity, .folders = folders, .launchctl = "/fake/launchctl",
                .systemctl = ""};
    }
    // Uses the same scope-to-folder mapping the scanner reads, so files written here land where
    // scan looks.
    std::filesystem::path folder(StartupScope scope) const { return startup_scope::folder(scope, folders); }
    void job(StartupScope scope, const std::string& file, const std::string& content) const {
        writeFile(folder(scope) / file, content);
    }
    // Exact, case-sensitive match on label; returns nullptr when absent. The pointer points into
    // items and is valid only while that vector lives.
    const StartupItem* find(const std::vector<StartupItem>& items, std::string_view label) const {
        for (const auto& item : items) {
            if (item.label == label) return &item;
        }
        return nullptr;
    }
};

// Scopes come in the order userAgent, globalAgent, daemon, systemAgent, systemDaemon; inside a
// scope labels sort without regard to case, so "alpha" precedes "Beta", and "Beta" precedes
// "gamma", although 'B' sorts before 'a' in byte order.
TEST_F(StartupScannerTest, ReadsTheFiveFoldersSortedByScopeThenLabel) {
    // Empty launchctl output: nothing runs and nothing is disabled, so only the files decide.
    answer("", "");
    job(StartupScope::systemDaemon, "com.apple.d.plist", jobPlist("com.apple.d", "/usr/libexec/d"));
    job(StartupScope::systemAgent, "com.apple.c.plist", jobPlist("com.apple.c", "/usr/libexec/c"));
    job(StartupScope::daemon, "org.b.plist", jobPlist("org.b", "/opt/b"));
    job(StartupScope::globalAgent, "org.a.plist", jobPlist("org.a", "/opt/a"));
    job(StartupScope::userAgent, "zeta.plist", jobPlist("zeta", "/opt/z"));
    job(StartupScope::userAgent, "Beta.plist", jobPlist("Beta", "/opt/beta"));
    job(StartupScope::userAgent, "alpha.plist", jobPlist("alpha", "/opt/alpha"));
    job(StartupScope::userAgent, "gamma-upper.plist", jobPlist("GAMMA", "/opt/g1"));
    job(StartupScope::userAgent, "gamma-lower.plist", jobPlist("gamma", "/opt/g2"));

    const auto items = StartupScanner::scan(context());
    std::vector<std::pair<StartupScope, std::string>> order;
    for (const auto& item : items) order.emplace_back(item.scope, item.label);
    ASSERT_EQ(order.size(), 9u);
    const std::vector<std::pair<StartupScope, std::string>> head{
        {StartupScope::userAgent, "alpha"}, {StartupScope::userAgent, "Beta"}};
    // The first two are checked exactly; the tie between "GAMMA" and "gamma" is checked separately
    // because only their lowercased form is fixed.
    EXPECT_EQ(std::vector(order.begin(), order.begin() + 2), head);
    // "GAMMA" and "gamma" compare equal: both come next, in listing order.
    EXPECT_EQ(text::lowercased(order[2].second), "gamma");
    EXPECT_EQ(text::lowercased(order[3].second), "gamma");
    const std::vector<std::pair<StartupScope, std::string>> tail{{StartupScope::userAgent, "zeta"},
                                                                 {StartupScope::globalAgent, "org.a"},
                                                                 {StartupScope::daemon, "org.b"},
                                                                 {StartupScope::systemAgent, "com.apple.c"},
                                                                 {StartupScope::systemDaemon, "com.apple.d"}};
    EXPECT_EQ(std::vector(order.begin() + 4, order.end()), tail);
    // path holds the full path of the property list the item came from, not just its file name.
    EXPECT_EQ(items[0].path, (folder(StartupScope::userAgent) / "alpha.plist").string());
}

TEST_F(StartupScannerTest, FieldsReadFromThePropertyList) {
    answer("", "");
    // Each case gives the file body and the label, program and flags the scanner should derive
    // from it.
    struct Case {
        std::string file;
        std::string body;
        std::string label;
        std::string program;
        bool runAtLoad;
        bool keepAlive;
    };
    // Without a usable string Label, the file name becomes the label. A ProgramArguments array
    // whose first element is a string beats Program; an empty array, or one holding a non-string,
    // falls back to Program. Only a real boolean true sets RunAtLoad; the string "YES" does not.
    // KeepAlive given as a dictionary counts as true.
    const std::vector<Case> cases{
        {"nolabel.plist", "<key>Program</key><string>/opt/p</string>", "nolabel.plist", "/opt/p", false, false},
        {"label-not-text.plist", "<key>Label</key><integer>3</integer>", "label-not-text.plist", "", false, false},
        {"both.plist",
         "<key>Label</key><string>both</string><key>Program</key><string>/opt/prog</string>"
         "<key>ProgramArguments</key><array><string>/opt/first</string><string>-x</string></array>",
         "both", "/opt/first", false, false},
        {"empty-args.plist",
         "<key>Label</key><string>empty-args</string><key>Program</key><string>/opt/prog</string>"
         "<key>ProgramArguments</key><array/>",
         "empty-args", "/opt/prog", false, false},
        {"mixed-args.plist",
         "<key>Label</key><string>mixed-args</string><key>Program</key><string>/opt/prog</string>"
         "<key>ProgramArguments</key><array><string>/opt/first</string><integer>1</integer></array>",
         "mixed-args", "/opt/prog", false, false},
        {"flags.plist",
         "<key>Label</key><string>flags</string><key>RunAtLoad</key><true/><key>KeepAlive</key><true/>",
         "flags", "", true, true},
        {"keepalive-dict.plist",
         "<key>Label</key><string>keepalive-dict</string><key>KeepAlive</key>"
         "<dict><key>SuccessfulExit</key><false/></dict>",
         "keepalive-dict", "", false, true},
        {"keepalive-false.plist",
         "<key>Label</key><string>keepalive-false</string><key>KeepAlive</key><false/>"
         "<key>RunAtLoad</key><string>YES</string>",
         "keepalive-false", "", false, false},
    };
    // plistXML wraps each body in a full property list document; every case goes to the user agent
    // folder.
    for (const auto& c : cases) job(StartupScope::userAgent, c.file, plistXML(c.body));
    const auto items = StartupScanner::scan(context());
    ASSERT_EQ(items.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Looking up by the expected label also checks the file-name fallback for the first two
        // cases.
        const StartupItem* item = find(items, c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->program, c.program);
        EXPECT_EQ(item->runAtLoad, c.runAtLoad);
        EXPECT_EQ(item->keepAlive, c.keepAlive);
        EXPECT_EQ(item->scope, StartupScope::userAgent);
    }
}

TEST_F(StartupScannerTest, DisabledAndRunningCombineLaunchctlAndTheFile) {
    // In the list output the columns are PID, status and label; a "-" PID means loaded but not
    // running. Note the nolabel.plist line: a job without a Label is matched to launchctl by its
    // file name.
    answer("PID\tStatus\tLabel\n"
           "612\t0\trunning\n"
           "-\t78\tstopped\n"
           "700\t0\tdisabled-running\n"
           "44\t0\tnolabel.plist\n",
           "\tdisabled services = {\n"
           "\t\t\"in-launchd\" => disabled\n"
           "\t\t\"in-launchd-file-false\" => disabled\n"
           "\t\t\"enabled-here\" => enabled\n"
           "\t\t\"disabled-running\" => disabled\n"
           "\t}\n");
    struct Case {
        std::string label;  // also the file name; "nolabel.plist" has no Label key
        std::string extra;
        bool disabled;
        std::optional<int32_t> pid;
    };
    // Rules traced: launchctl "disabled" wins over a file's Disabled false; a file's Disabled true
    // counts when launchctl says nothing; launchctl "enabled" beats the file, as "enabled-here"
    // shows with its file saying false; running and disabled are independent, so
    // "disabled-running" has both.
    const std::vector<Case> cases{
        {"running", "", false, 612},
        {"stopped", "", false, std::nullopt},
        {"in-launchd", "", true, std::nullopt},
        {"in-launchd-file-false", "<key>Disabled</key><false/>", true, std::nullopt},
        {"file-true", "<key>Disabled</key><true/>", true, std::nullopt},
        {"enabled-here", "<key>Disabled</key><false/>", false, std::nullopt},
        {"disabled-running", "", true, 700},
        {"nolabel.plist", "<key>Disabled</key><true/>", true, 44},
    };
    for (const auto& c : cases) {
        // A label ending in ".plist" marks the case with no Label key, whose file name must equal
        // the label the scanner falls back to.
        const std::string file = c.label.ends_with(".plist") ? c.label : c.label + ".plist";
        const std::string labelKey = c.label.ends_with(".plist") ? "" : "<key>Label</key><string>" + c.label + "</string>";
        job(StartupScope::userAgent, file, plistXML(labelKey + c.extra));
    }
    const auto items = StartupScanner::scan(context());
    ASSERT_EQ(items.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const StartupItem* item = find(items, c.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->disabled, c.disabled);
        EXPECT_EQ(item->runningPID, c.pid);
    }
}

// `launchctl enable` records an explicit override; an agent enabled here
// starts even when its property list says "Disabled", so it must not be
// shown (and offered) as disabled still.
TEST_F(StartupScannerTest, LaunchdsOwnSwitchWinsOverTheFilesKey) {
    // Bare "label" => state lines without the "disabled services" header are accepted too.
    answer("", "\"enabled-here\" => enabled\n\"disabled-here\" => disabled\n");
    job(StartupScope::userAgent, "enabled-here.plist", jobPlist("enabled-here", "/opt/a", "<key>Disabled</key><true/>"));
    job(StartupScope::userAgent, "disabled-here.plist",
        jobPlist("disabled-here", "/opt/b", "<key>Disabled</key><false/>"));
    job(StartupScope::userAgent, "file-only.plist", jobPlist("file-only", "/opt/c", "<key>Disabled</key><true/>"));
    const auto items = StartupScanner::scan(context());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(find(items, "enabled-here")->disabled);
    EXPECT_TRUE(find(items, "disabled-here")->disabled);
    EXPECT_TRUE(find(items, "file-only")->disabled);
    // The later line for "b" wins, so enabled overrides the earlier disabled; a state other than
    // disabled or enabled, like "unknown", gives no entry at all.
    const std::unordered_map<std::string, bool> overrides{{"a", true}, {"b", false}};
    EXPECT_EQ(StartupScanner::overridesFromPrintDisabled("\"a\" => disabled\n\"b\" => disabled\n\"b\" => enabled\n"
                                                         "\"c\" => unknown\n"),
              overrides);
}

// Expected order puts user autostart, user agents, user services and global autostart in one scope
// order. launchctl points at a path that does not exist, so the agent keeps only its file state.
TEST_F(StartupScannerTest, AutostartEntriesAndUserServicesJoinTheList) {
    answer("", "");
    job(StartupScope::userAgent, "com.example.agent.plist", jobPlist("com.example.agent", "/opt/agent"));
    // Set before any path is derived or the scan runs, so the global autostart folder is
    // tmp/xdg/autostart and never a real one.
    folders.configDirs = {tmp / "xdg"};
    writeFile(folders.userAutostart() / "b-mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/mine\n");
    writeFile(tmp / "xdg" / "autostart" / "a-global.desktop",
              "[Desktop Entry]\nType=Application\nName=Global\nExec=/usr/bin/global\n");
    test::FakeSystemctl systemctl;
    systemctl.answer("list-unit-files", "sync.service enabled enabled\n");
    // MainPID from systemctl show becomes the item's runningPID; FragmentPath places the unit
    // under the user's config folder.
    systemctl.answer("show", "Id=sync.service\nUnitFileState=enabled\nActiveState=active\nMainPID=77\n"
                             "FragmentPath=" + (folders.config / "systemd/user/sync.service").string() + "\n");
    FakeProcessSource processes;
    StartupScanner::Context ctx{.runner = systemctl.runner(), .identity = identity, .folders = folders,
                                .launchctl = (tmp / "no" / "launchctl").string(), .processes = processes,
                                .systemctl = "/fake/systemctl"};
    const auto items = StartupScanner::scan(ctx);
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& item : items) order.emplace_back(item.label, item.scopeTitle());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"b-mine.desktop", "User autostart"},
        {"com.example.agent", "User agent"},
        {"sync.service", "User service"},
        {"a-global.desktop", "Global autostart"},
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(find(items, "sync.service")->runningPID, 77);
    // The global entry can be managed yet counts as the system's own program, while the user's
    // entry under /opt counts as third party.
    EXPECT_TRUE(find(items, "a-global.desktop")->canManage());
    EXPECT_FALSE(find(items, "a-global.desktop")->isThirdParty()) << "the distribution's program";
    EXPECT_TRUE(find(items, "b-mine.desktop")->isThirdParty());
}

TEST_F(StartupScannerTest, ListAndPrintDisabledParsing) {
    // Tab-separated; rules traced: the header and the blank line give no number and are dropped; a
    // line needs three fields; the PID must be a whole decimal that fits int32, so "3x" and
    // 99999999999 (over 2147483647) are dropped; a label seen twice keeps its last PID; fields
    // past the third are ignored.
    const auto pids = StartupScanner::pidsFromList(
        "PID\tStatus\tLabel\n"
        "\n"
        "1\t0\tcom.example.first\n"
        "2\t0\n"                        // too few fields
        "\t0\tcom.example.emptypid\n"   // empty PID field
        "3x\t0\tcom.example.garbage\n"
        "99999999999\t0\tcom.example.huge\n"
        "5\t0\tcom.example.dup\n"
        "6\t-9\tcom.example.dup\n"      // the later line wins
        "7\t0\t\n"                      // empty label, still a field
        "8\t0\tcom.example.extra\tmore\n");
    const std::unordered_map<std::string, int32_t> expected{
        {"com.example.first", 1}, {"com.example.dup", 6}, {"", 7}, {"com.example.extra", 8}};
    EXPECT_EQ(pids, expected);

    // Only lines ending in disabled count, and the label runs from the first to the last double
    // quote of the line, so embedded quotes survive.
    const auto disabled = StartupScanner::disabledFromPrintDisabled(
        "disabled services = {\n"
        "\t\"com.example.a\" => disabled\n"
        "\t\"com.example.b\" => enabled\n"
        "\t\"com.example.\"quoted\"\" => disabled\n"  // first to last quote
        "\t\"\" => disabled\n"                          // empty label between two quotes
        "\t\"lonely => disabled\n"                      // a single quote names nothing
        "\tno-quotes => disabled\n"
        "}\n");
    // The empty label is kept because two quotes were present, even with nothing between them.
    const std::unordered_set<std::string> expectedDisabled{"com.example.a", "com.example.\"quoted\"", ""};
    EXPECT_EQ(disabled, expectedDisabled);
}

// The good file and its symlink both appear; binary property lists are parsed; malformed, empty,
// array-rooted and plain-text files are skipped; an over-long label or program drops a file after
// it was read; names must end in lowercase ".plist", so upper.PLIST and notes.txt are never read.
TEST_F(StartupScannerTest, UnusableFilesAreSkippedAndOnlyPlistNamesAreRead) {
    answer("", "");
    RecordingPlistReader reader;
    const auto dir = folder(StartupScope::userAgent);
    writeFile(dir / "good.plist", jobPlist("good", "/opt/good"));
    writeFile(dir / "binary.plist", test::binaryPlist(jobPlist("binary", "/opt/binary", "<key>RunAtLoad</key><true/>")));
    writeFile(dir / "malformed.plist", "<?xml version=\"1.0\"?><plist><dict><key>Label</key>");
    writeFile(dir / "empty.plist", "");
    writeFile(dir / "array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    writeFile(dir / "text.plist", "Label = nothing like a property list\n");
    // A valid property list just over the size limit.
    writeFile(dir / "huge.plist",
              jobPlist("huge", "/opt/huge", "<key>Pad</key><string>" + std::string(plist::maxFileBytes, 'x') + "</string>"));
    // Labels and programs of insane length.
    writeFile(dir / "long-label.plist", jobPlist(std::string(maxLaunchdLabelBytes + 1, 'l'), "/opt/long"));
    // The leading slash makes the program one byte longer than maxLaunchdProgramBytes.
    writeFile(dir / "long-program.plist", jobPlist("long", "/" + std::string(maxLaunchdProgramBytes, 'p')));
    // A directory named like a property list still reaches the reader, which cannot read it, and
    // produces no item.
    std::filesystem::create_directories(dir / "folder.plist");
    writeFile(dir / "upper.PLIST", jobPlist("upper", "/opt/upper"));
    writeFile(dir / "notes.txt", jobPlist("notes", "/opt/notes"));
    // The link points at good.plist, so scanning it yields a second item labelled "good".
    std::filesystem::create_symlink(dir / "good.plist", dir / "link.plist");

    StartupScanner::Context ctx = context();
    // C++ designated initializers must follow the members' declaration order, which is why plists
    // sits between runner and identity.
    const StartupScanner::Context withReader{.runner = runner, .plists = reader, .identity = identity,
                                             .folders = folders, .launchctl = ctx.launchctl, .systemctl = ""};
    const auto items = StartupScanner::scan(withReader);
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    // "binary" sorts first, and "good" appears twice, from good.plist and from link.plist.
    EXPECT_EQ(labels, (std::vector<std::string>{"binary", "good", "good"}));
    ASSERT_EQ(items.size(), 3u);
    // items[0] is the binary file's job; its RunAtLoad true shows the binary contents were really
    // parsed, not just its label.
    EXPECT_TRUE(items[0].runAtLoad);

    // The recording is sorted because the order of reads is not part of what is checked.
    auto read = reader.files();
    std::sort(read.begin(), read.end());
    // The list over the size limit is refused without reaching the reader.
    EXPECT_EQ(read, (std::vector<std::string>{"array.plist", "binary.plist", "empty.plist", "folder.plist",
                                              "good.plist", "link.plist", "long-label.plist", "long-program.plist",
                                              "malformed.plist", "text.plist"}));
}

// Whatever way launchctl fails, its output must be ignored: "a" neither runs nor is disabled
// although the output says so, and "b" stays disabled from its file alone.
TEST_F(StartupScannerTest, AnswerlessLaunchctlLeavesOnlyTheFilesState) {
    job(StartupScope::userAgent, "a.plist", jobPlist("a", "/opt/a"));
    job(StartupScope::userAgent, "b.plist", jobPlist("b", "/opt/b", "<key>Disabled</key><true/>"));
    const std::string list = "12\t0\ta\n";
    const std::string disabled = "\"a\" => disabled\n";
    struct Case {
        std::string what;
        CommandResult result;
    };
    // The "not UTF-8" case exits 0 like a success; only the invalid bytes appended to its output
    // below make it a failure.
    const std::vector<Case> cases{
        {"not started", FakeCommandRunner::notStarted()},
        {"nonzero exit", FakeCommandRunner::exited(1, "")},
        {"timed out", FakeCommandRunner::timedOut()},
        {"killed", [] {
             auto r = FakeCommandRunner::exited(0, "");
             r.signal = 9;
             r.status = -1;
             return r;
         }()},
        {"not UTF-8", FakeCommandRunner::exited(0, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool badText = c.what == "not UTF-8";
        // Captures c by reference, which holds because scan runs inside this iteration. The
        // status, signal and timeout come from the case, while the output is always the good text,
        // so only the failure itself can cause it to be ignored.
        runner.setHandler([&](const CommandRequest& request) {
            const std::string& good = request.arguments.at(0) == "list" ? list : disabled;
            CommandResult result = c.result;
            result.output = badText ? good + "\xff\xfe" : good;
            return result;
        });
        // The runner keeps requests across iterations, so only the difference for this scan is
        // counted.
        const auto runsBefore = runner.requests().size();
        const auto items = StartupScanner::scan(context());
        ASSERT_EQ(items.size(), 2u);
        EXPECT_FALSE(items[0].runningPID.has_value());
        // items[0] is "a" and items[1] is "b", by label order within the user agent scope.
        EXPECT_FALSE(items[0].disabled);
        EXPECT_TRUE(items[1].disabled);
        // A launchctl that cannot be started is not tried a second time in the scan.
        EXPECT_EQ(runner.requests().size() - runsBefore, c.what == "not started" ? 1u : 2u);
    }
}

// Runs a real fake launchctl program, so the exact arguments are checked: list alone, then
// print-disabled for gui/501, the identity's real user rather than effective root.
TEST_F(StartupScannerTest, RunsListThenPrintDisabledForTheRealUser) {
    test::FakeLaunchctl launchctl(tmp / "bin");
    launchctl.answer("list", "PID\tStatus\tLabel\n321\t0\tcom.example.agent\n");
    // Text on stderr is ignored; only stdout is parsed, since the agent still comes out disabled.
    launchctl.answer("print-disabled", "\t\"com.example.agent\" => disabled\n", 0, "noise on stderr\n");
    job(StartupScope::userAgent, "com.example.agent.plist", jobPlist("com.example.agent", "/opt/agent"));

    const auto items = StartupScanner::scan({.runner = CommandRunner::system(), .identity = identity,
                                             .folders = folders, .launchctl = launchctl.program(), .systemctl = ""});
    EXPECT_EQ(launchctl.calls(), (std::vector<std::string>{"[list]", "[print-disabled][gui/501]"}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].runningPID, 321);
    EXPECT_TRUE(items[0].disabled);
}

// list hangs until the 0.3 second timeout ends it, and print-disabled exits with 3; both results
// are dropped, yet both commands were still tried, as the two calls show.
TEST_F(StartupScannerTest, HangingOrFailingLaunchctlIsEndedAndIgnored) {
    test::FakeLaunchctl launchctl(tmp / "bin");
    launchctl.hang("list");
    launchctl.answer("print-disabled", "\t\"com.example.agent\" => disabled\n", 3);
    job(StartupScope::userAgent, "com.example.agent.plist", jobPlist("com.example.agent", "/opt/agent"));

    const auto items = StartupScanner::scan({.runner = CommandRunner::system(), .identity = identity,
                                             .folders = folders, .launchctl = launchctl.program(),
                                             .timeoutSeconds = 0.3, .systemctl = ""});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].runningPID.has_value());
    EXPECT_FALSE(items[0].disabled);
    EXPECT_EQ(launchctl.calls().size(), 2u);
}

// No runner is given here, so the Context default runner is used, and both tools point at paths
// that do not exist.
TEST_F(StartupScannerTest, WithoutLaunchdTheScanIsEmpty) {
    // No launchd folders and a launchctl that does not exist: what Linux looks like.
    const auto items = StartupScanner::scan({.identity = identity, .folders = folders,
                                             .launchctl = (tmp / "no" / "launchctl").string(),
                                             .systemctl = (tmp / "no" / "systemctl").string()});
    EXPECT_TRUE(items.empty());
    // The same through the configured launchctl.
    if (!std::filesystem::exists(build::launchctlPath)) {
        EXPECT_TRUE(StartupScanner::scan({.identity = identity, .folders = folders, .systemctl = ""}).empty());
    }
}

// Items are matched across scans by id(), and operator== compares their fields, so a change in
// running PID, disabled state or file contents marks an item as changed.
TEST_F(StartupScannerTest, SecondScanShowsWhatChanged) {
    job(StartupScope::userAgent, "keep.plist", jobPlist("keep", "/opt/keep"));
    job(StartupScope::userAgent, "starts.plist", jobPlist("starts", "/opt/starts"));
    job(StartupScope::userAgent, "gets-disabled.plist", jobPlist("gets-disabled", "/opt/d"));
    job(StartupScope::userAgent, "edited.plist", jobPlist("edited", "/opt/e"));
    job(StartupScope::globalAgent, "removed.plist", jobPlist("removed", "/opt/r"));
    answer("", "");
    const auto before = StartupScanner::scan(context());

    job(StartupScope::userAgent, "edited.plist", jobPlist("edited", "/opt/e", "<key>RunAtLoad</key><true/>"));
    job(StartupScope::daemon, "added.plist", jobPlist("added", "/opt/added"));
    std::filesystem::remove(folder(StartupScope::globalAgent) / "removed.plist");
    // Without a header line the list output still parses: "starts" gets PID 55.
    answer("55\t0\tstarts\n", "\"gets-disabled\" => disabled\n");
    const auto after = StartupScanner::scan(context());

    std::map<std::string, const StartupItem*> old;
    // Every id that finds no match among the later items is left in old, which then lists the
    // removed items.
    for (const auto& item : before) old[item.id()] = &item;
    std::vector<std::string> added, changed, unchanged;
    for (const auto& item : after) {
        auto it = old.find(item.id());
        if (it == old.end()) {
            added.push_back(item.label);
        } else {
            (*it->second == item ? unchanged : changed).push_back(item.label);
            // Erasing matched ids leaves only the items gone from the second scan.
            old.erase(it);
        }
    }
    std::vector<std::string> removed;
    for (const auto& [id, item] : old) removed.push_back(item->label);

    EXPECT_EQ(added, std::vector<std::string>{"added"});
    EXPECT_EQ(removed, std::vector<std::string>{"removed"});
    // Changed items come in scan order, which sorts the user agents by label.
    EXPECT_EQ(changed, (std::vector<std::string>{"edited", "gets-disabled", "starts"}));
    EXPECT_EQ(unchanged, std::vector<std::string>{"keep"});
    EXPECT_EQ(find(after, "starts")->runningPID, 55);
    EXPECT_TRUE(find(after, "gets-disabled")->disabled);
    EXPECT_TRUE(find(after, "edited")->runAtLoad);
}

// ownerInfo(program, label, ctx) picks an owner name and optional path. Certain known names in the
// label or program, matched regardless of case, give a fixed name, and at times a fixed bundle
// path, even over the program's own bundle or with no program. Otherwise the outermost .app bundle
// names the owner, then platform or package-manager rules apply, then the program's file name.
TEST_F(StartupScannerTest, OwnerRules) {
    // Bundles live under folders.root, but the expected paths begin at /Applications, so the root
    // prefix is dropped from reported paths.
    const auto bundles = folders.root / "Applications";
    writeFile(bundles / "Example.app" / "Contents" / "Info.plist",
              plistXML("<key>CFBundleName</key><string>Example Name</string>"
                       "<key>CFBundleDisplayName</key><string>Example Display</string>"));
    // CFBundleDisplayName is not a string here, so CFBundleName must be used instead.
    writeFile(bundles / "Named.app" / "Contents" / "Info.plist",
              plistXML("<key>CFBundleName</key><string>Named Only</string>"
                       "<key>CFBundleDisplayName</key><integer>1</integer>"));
    // An Info.plist with neither name makes the owner the folder name with one ".app" removed,
    // giving "Bare".
    writeFile(bundles / "Bare.app.app" / "Contents" / "Info.plist", plistXML(""));
    writeFile(bundles / "Docker.app" / "Contents" / "Info.plist",
              plistXML("<key>CFBundleName</key><string>Docker Desktop</string>"));

    struct Case {
        std::string program;
        std::string label;
        std::string name;
        std::optional<std::string> path;
    };
    // Cases to note: a nested LoginItems bundle reports its outer bundle; a bundle without
    // Info.plist is named from its folder; labels starting "com.apple" or programs in /usr/libexec
    // or /usr/sbin give "macOS" with the program as path, and an empty program gives an empty
    // path; an unknown label with no program gives a dash and no path.
    const std::vector<Case> cases{
        {"/Applications/Other.app/Contents/MacOS/helper", "com.example.HERMES.sync", "Hermes",
         "/Applications/Other.app/Contents/MacOS/helper"},
        {"", "ai.hermes.gateway", "Hermes", std::nullopt},
        {"/usr/local/bin/hermes-agent", "com.example.docker", "Hermes", "/usr/local/bin/hermes-agent"},
        {"/opt/openclaw/bin/claw", "com.example.claw", "OpenClaw", "/opt/openclaw/bin/claw"},
        {"/Applications/Example.app/Contents/MacOS/x", "com.Docker.helper", "Docker", "/Applications/Docker.app"},
        {"/opt/x", "com.baidu.NetDisk.agent", "Baidu Netdisk", "/Applications/BaiduNetdisk_mac.app"},
        {"/Library/Application Support/Lemon/daemon", "com.tencent.x", "Tencent Lemon",
         "/Applications/Tencent Lemon.app"},
        {"/Applications/Example.app/Contents/MacOS/example", "com.example.app", "Example Display",
         "/Applications/Example.app"},
        {"/Applications/Named.app/Contents/Library/LoginItems/H.app/Contents/MacOS/h", "com.example.named",
         "Named Only", "/Applications/Named.app"},
        {"/Applications/Bare.app.app/Contents/MacOS/b", "com.example.bare", "Bare", "/Applications/Bare.app.app"},
        {"/Applications/Missing.app/Contents/MacOS/m", "com.example.missing", "Missing", "/Applications/Missing.app"},
        {"/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", "com.apple.finder", "Finder",
         "/System/Library/CoreServices/Finder.app"},
        {"/opt/homebrew/opt/redis/bin/redis-server", "homebrew.mxcl.redis", "Homebrew",
         "/opt/homebrew/opt/redis/bin/redis-server"},
        {"/usr/local/Cellar/pg/16/bin/postgres", "homebrew.mxcl.pg", "Homebrew", "/usr/local/Cellar/pg/16/bin/postgres"},
        {"/usr/libexec/sshd-keygen-wrapper", "com.openssh.sshd", "macOS", "/usr/libexec/sshd-keygen-wrapper"},
        {"/usr/sbin/cupsd", "org.cups.cupsd", "macOS", "/usr/sbin/cupsd"},
        {"", "com.apple.empty", "macOS", ""},
        {"/opt/tool/bin/runner", "com.apple.custom", "macOS", "/opt/tool/bin/runner"},
        {"/usr/local/bin/ollama", "com.example.ollama", "ollama", "/usr/local/bin/ollama"},
        {"", "com.example.empty", "\u2014", std::nullopt},
    };
    const StartupScanner::Context ctx = context();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.program);
        const auto owner = StartupScanner::ownerInfo(c.program, c.label, ctx);
        EXPECT_EQ(owner.name, c.name);
        EXPECT_EQ(owner.path, c.path);
    }
}

// The owner found by ownerInfo flows into scanned items; the Info.plist here is binary and still
// read, and a system agent under a com.apple label with no program gets "macOS" with an empty
// path.
TEST_F(StartupScannerTest, ScannedItemsCarryTheirOwner) {
    answer("", "");
    writeFile(folders.root / "Applications" / "Example.app" / "Contents" / "Info.plist",
              test::binaryPlist(plistXML("<key>CFBundleDisplayName</key><string>Example</string>")));
    job(StartupScope::userAgent, "com.example.helper.plist",
        jobPlist("com.example.helper", "/Applications/Example.app/Contents/MacOS/helper"));
    job(StartupScope::systemAgent, "com.apple.noprogram.plist",
        plistXML("<key>Label</key><string>com.apple.noprogram</string>"));
    const auto items = StartupScanner::scan(context());
    // items[0] is the user agent and items[1] the system agent, by scope order.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].owner, "Example");
    EXPECT_EQ(items[0].ownerPath, "/Applications/Example.app");
    EXPECT_TRUE(items[0].isThirdParty());
    EXPECT_EQ(items[1].owner, "macOS");
    EXPECT_EQ(items[1].ownerPath, "");
    EXPECT_FALSE(items[1].isThirdParty());
}

}  // namespace
}  // namespace quarn
