/*
 * Tests a login-session component that gives a program a per-user start at login: a systemd user
 * service unit when `systemctl --user` answers, otherwise an XDG autostart desktop entry, which it
 * can then start, query, stop and remove. Each test builds a Rig: a temporary folder tree, a
 * FakeCommandRunner whose handler plays systemctl, and a session made over that runner. calls()
 * reads back the runs the session made, in order, so tests can pin down each systemctl step. Some
 * tests run the real systemd-analyze verifier and the XDG autostart generator when they are
 * installed. The last two tests start real processes through startDetached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "platform/LoginSession.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/linux/DetachedStart.h"
#include "platform/linux/LoginEntryText.h"
#include "platform/TextUtil.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::TempDir;

// The session is made with this path, and calls() expects it as the program of every run.
const std::string systemctl = "/fixed/systemctl";
// The unit file name the tests expect for job()'s label: the label with ".service" after it.
const std::string unitName = "com.example.job.service";

// The program most tests write; `program` lets a test put the first argument in a folder with an
// awkward name while "run" and the one environment variable stay fixed.
LoginProgram job(const std::string& program = "/opt/Example/job") {
    LoginProgram p;
    p.label = "com.example.job";
    p.title = "Example job";
    p.arguments = {program, "run"};
    p.environment = {{"EXAMPLE_VERBOSE", "1"}};
    return p;
}

// The words after the program, one line per systemctl run.
std::vector<std::string> calls(const FakeCommandRunner& runner) {
    std::vector<std::string> lines;
    for (const auto& request : runner.requests()) {
        EXPECT_EQ(request.program, systemctl);
        std::string line;
        // Arguments are joined with single spaces, so {"--user", "daemon-reload"} becomes "--user
        // daemon-reload"; an argument that holds a space cannot be told apart from two.
        for (const auto& argument : request.arguments) line += (line.empty() ? "" : " ") + argument;
        lines.push_back(line);
    }
    return lines;
}

// A service manager that answers, and fails the runs whose words are in `failing`.
FakeCommandRunner::Handler manager(std::vector<std::string> failing = {}) {
    // `failing` is captured by value so the handler outlives this call; its words are written
    // without the leading "--user ", which is added when matching.
    return [failing](const CommandRequest& request) {
        std::string line;
        for (const auto& argument : request.arguments) line += (line.empty() ? "" : " ") + argument;
        // The version probe gets a version line and exit 0, which is what marks the manager as
        // answering.
        if (line == "--user show --property=Version") return FakeCommandRunner::exited(0, "Version=252.22\n");
        for (const auto& words : failing) {
            // Only an exact match of the whole line fails; the output is the same error text for
            // every failing run.
            if (line == "--user " + words) return FakeCommandRunner::exited(1, "Failed to enable unit: nope\n");
        }
        return FakeCommandRunner::exited(0, "");
    };
}

// Members are initialised in declaration order: folders need dir's path, and the session is made
// with runner, so moving runner below session would hand make() an object not yet constructed.
struct Rig {
    TempDir dir;
    Folders folders = Folders::under(dir.path());
    FakeCommandRunner runner;
    std::unique_ptr<LoginSession> session = LoginSession::make(runner, systemctl);

    // Where a unit and an autostart entry for job()'s label are expected to land.
    fsys::path unit() const { return folders.userSystemdUnits() / unitName; }
    fsys::path desktop() const { return folders.userAutostart() / "com.example.job.desktop"; }
};

TEST(LoginSessionTest, AServiceManagerGetsAUnitEnabledAndStarted) {
    Rig rig;
    rig.runner.setHandler(manager());
    const auto written = rig.session->write(rig.folders, job());
    ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
    const auto& entry = std::get<LoginEntry>(written);
    EXPECT_EQ(entry.kind, LoginEntry::Kind::serviceUnit);
    EXPECT_EQ(entry.path, rig.unit());
    EXPECT_EQ(test::readFile(rig.unit()), login_entry::unitText(job()));
    EXPECT_FALSE(fsys::exists(rig.desktop()));

    // start() returns an optional failure, so false here means it succeeded.
    EXPECT_FALSE(rig.session->start(entry, job()));
    EXPECT_TRUE(rig.session->isActive(entry));
    rig.session->stop(entry);
    rig.session->remove(entry);
    EXPECT_FALSE(fsys::exists(rig.unit()));
    // The probe runs at write, a reload and `enable --now` at start, `is-active` for isActive,
    // `stop` for stop, and `disable` plus a second reload for remove.
    EXPECT_EQ(calls(rig.runner),
              (std::vector<std::string>{"--user show --property=Version", "--user daemon-reload",
                                        "--user enable --now " + unitName, "--user is-active --quiet " + unitName,
                                        "--user stop " + unitName, "--user disable " + unitName,
                                        "--user daemon-reload"}));
    // No run may be left without a timeout, so a hung systemctl cannot stall the session.
    for (const auto& request : rig.runner.requests()) EXPECT_TRUE(request.timeoutSeconds.has_value());
}

// Removed where the manager cannot be reached, a unit takes the link that
// enabled it at login along; anything else in that folder stays.
TEST(LoginSessionTest, AUnitRemovedWithoutItsManagerLeavesNoLinkBehind) {
    Rig rig;
    rig.runner.setHandler(manager());
    const auto written = rig.session->write(rig.folders, job());
    ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
    // Stands in for the link that `systemctl enable` would make, next to an unrelated link that
    // must survive.
    const auto wants = rig.folders.userSystemdUnits() / "default.target.wants";
    fsys::create_directories(wants);
    fsys::create_symlink(rig.unit(), wants / unitName);
    fsys::create_symlink(rig.unit(), wants / "other.service");
    // From here every run fails as if the user bus were gone, so remove() has to delete the files
    // itself.
    rig.runner.setHandler([](const CommandRequest&) {
        return FakeCommandRunner::exited(1, "Failed to connect to bus: No medium found\n");
    });

    rig.session->remove(std::get<LoginEntry>(written));
    EXPECT_FALSE(fsys::exists(rig.unit()));
    // symlink_status, because exists() would follow the link to the deleted unit and report false
    // even if the link were still there.
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(wants / unitName)));
    EXPECT_TRUE(fsys::is_symlink(wants / "other.service"));
}

// The detail is "systemctl " plus the failed run's words, ": ", and the run's output without its
// final newline; e.g. a failing reload gives "systemctl --user daemon-reload: Failed to enable
// unit: nope".
TEST(LoginSessionTest, AFailedUnitStartSaysWhichRunFailedAndWhy) {
    struct Case {
        std::string failing;
        std::string detail;
    };
    const Case cases[] = {
        {"daemon-reload", "systemctl --user daemon-reload: Failed to enable unit: nope"},
        {"enable --now " + unitName, "systemctl --user enable --now " + unitName + ": Failed to enable unit: nope"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.runner.setHandler(manager({c.failing}));
        const auto entry = std::get<LoginEntry>(rig.session->write(rig.folders, job()));
        const auto failure = rig.session->start(entry, job());
        ASSERT_TRUE(failure) << c.failing;
        EXPECT_EQ(failure->step, LoginFailure::Step::start);
        EXPECT_EQ(failure->detail, c.detail);
    }
}

// No manager (no systemd, no user bus, systemctl missing): an autostart
// entry, and nothing for systemctl to do with it.
TEST(LoginSessionTest, WithoutAManagerAnAutostartEntry) {
    // Three ways of having no manager: systemctl cannot be started, the bus cannot be reached, or
    // the run times out.
    const FakeCommandRunner::Handler noManagers[] = {
        [](const CommandRequest&) { return FakeCommandRunner::notStarted(); },
        [](const CommandRequest&) { return FakeCommandRunner::exited(1, "Failed to connect to bus: No medium found"); },
        [](const CommandRequest&) { return FakeCommandRunner::timedOut(); },
    };
    for (const auto& handler : noManagers) {
        Rig rig;
        rig.runner.setHandler(handler);
        const auto written = rig.session->write(rig.folders, job());
        ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
        const auto& entry = std::get<LoginEntry>(written);
        EXPECT_EQ(entry.kind, LoginEntry::Kind::autostart);
        EXPECT_EQ(entry.path, rig.desktop());
        EXPECT_EQ(test::readFile(rig.desktop()), login_entry::desktopEntryText(job()));
        EXPECT_FALSE(rig.session->isActive(entry));
        rig.session->stop(entry);
        rig.session->remove(entry);
        EXPECT_FALSE(fsys::exists(rig.desktop()));
        // Only the probe from write() is run; isActive, stop and remove touch systemctl not at all
        // for an autostart entry.
        EXPECT_EQ(calls(rig.runner), std::vector<std::string>{"--user show --property=Version"});
    }
}

TEST(LoginSessionTest, EntriesListUnitsFirstWithWhatTheyStart) {
    Rig rig;
    // With nothing on disk, the list is empty.
    EXPECT_TRUE(rig.session->entries(rig.folders, "com.example.job").empty());
    // The files are written directly, the desktop entry first, so the units-first order of the
    // result comes from the session and not from the order of writing.
    test::writeFile(rig.desktop(), *login_entry::desktopEntryText(job("/b/job")));
    test::writeFile(rig.unit(), *login_entry::unitText(job("/a/job")));
    const auto entries = rig.session->entries(rig.folders, "com.example.job");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, LoginEntry::Kind::serviceUnit);
    EXPECT_EQ(entries[0].arguments, (std::vector<std::string>{"/a/job", "run"}));
    EXPECT_EQ(entries[1].kind, LoginEntry::Kind::autostart);
    EXPECT_EQ(entries[1].arguments, (std::vector<std::string>{"/b/job", "run"}));
    // Reading them asks the manager nothing.
    EXPECT_TRUE(rig.runner.requests().empty());

    // Something that is not a readable file still occupies the name.
    fsys::remove(rig.unit());
    // A directory at the unit's path is listed as a unit whose arguments are empty.
    fsys::create_directories(rig.unit());
    const auto odd = rig.session->entries(rig.folders, "com.example.job");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_TRUE(odd[0].arguments.empty());
}

TEST(LoginSessionTest, WriteFailuresNameTheStepAndThePath) {
    struct Case {
        const char* label;
        std::function<void(const Rig&)> prepare;
        LoginFailure::Step step;
        std::function<fsys::path(const Rig&)> path;
        // Cases that do not name a program write job() unchanged.
        std::function<LoginProgram()> program = [] { return job(); };
        std::string detail = "";  // the character named for a path no entry can start
    };
    // A file where the settings folder goes fails at the folder step, naming the autostart folder;
    // a directory at the entry's path fails at the write step; the last three cases fail at the
    // program step for the character in the path, with the detail empty for the control character
    // and naming the character otherwise.
    const Case cases[] = {
        {"settings folder is a file", [](const Rig& rig) { test::writeFile(rig.folders.config, "x"); },
         LoginFailure::Step::folder, [](const Rig& rig) { return rig.folders.userAutostart(); }},
        {"a folder where the entry goes", [](const Rig& rig) { fsys::create_directories(rig.desktop()); },
         LoginFailure::Step::write, [](const Rig& rig) { return rig.desktop(); }},
        {"a path no entry can start", [](const Rig&) {}, LoginFailure::Step::program,
         [](const Rig&) { return fsys::path("/tmp/bell\x07/job"); }, [] { return job("/tmp/bell\x07/job"); }},
        {"a path the readers of autostart entries do not agree on", [](const Rig&) {}, LoginFailure::Step::program,
         [](const Rig&) { return fsys::path("/tmp/back\\slash/job"); }, [] { return job("/tmp/back\\slash/job"); },
         "\\"},
        {"a dollar where no manager answers", [](const Rig&) {}, LoginFailure::Step::program,
         [](const Rig&) { return fsys::path("/tmp/a$b/job"); }, [] { return job("/tmp/a$b/job"); }, "$"},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.prepare(rig);
        const auto written = rig.session->write(rig.folders, c.program());
        ASSERT_TRUE(std::holds_alternative<LoginFailure>(written)) << c.label;
        const auto& failure = std::get<LoginFailure>(written);
        EXPECT_EQ(failure.step, c.step) << c.label;
        EXPECT_EQ(failure.path, c.path(rig)) << c.label;
        EXPECT_TRUE(failure.error) << c.label;
        EXPECT_EQ(failure.detail, c.detail) << c.label;
        // Nothing half-written is left in the folder.
        std::error_code error;
        // The error_code overload ends the loop instead of throwing when the autostart folder was
        // never made; the only thing allowed inside is the directory a case put at the entry's
        // path.
        for (const auto& item : fsys::directory_iterator(rig.folders.userAutostart(), error)) {
            EXPECT_EQ(item.path(), rig.desktop()) << c.label;
        }
    }
}

// The kind of entry asked for is kept: a unit only through a manager that
// answers (nothing is written otherwise), an autostart entry even where
// one answers; a path systemd starts nothing from goes into an autostart
// entry whatever was asked.
TEST(LoginSessionTest, TheKindAskedForIsKept) {
    using Kind = LoginEntry::Kind;
    // A manager that never answers: every run fails with the bus error.
    const FakeCommandRunner::Handler unreachable = [](const CommandRequest&) {
        return FakeCommandRunner::exited(1, "Failed to connect to bus: No medium found\n");
    };
    struct Case {
        const char* label;
        FakeCommandRunner::Handler systemctl;
        std::optional<Kind> kind;
        std::string program;
        // An absent requested kind lets the session choose; an absent written kind means write()
        // must fail.
        std::optional<Kind> written;  // absent: refused
        std::vector<std::string> calls;
    };
    // Asking for an autostart entry runs no probe at all; asking for a unit probes first, and a
    // path systemd refuses then goes into an autostart entry even though the manager answered.
    const std::vector<Case> cases{
        {"a unit, the manager out of reach", unreachable, Kind::serviceUnit, "/opt/Example/job", std::nullopt,
         {"--user show --property=Version"}},
        {"a unit, the manager answers", manager(), Kind::serviceUnit, "/opt/Example/job", Kind::serviceUnit,
         {"--user show --property=Version"}},
        {"an autostart entry, the manager answers", manager(), Kind::autostart, "/opt/Example/job", Kind::autostart, {}},
        {"a unit for a path systemd refuses", manager(), Kind::serviceUnit, "/opt/it's/job", Kind::autostart,
         {"--user show --property=Version"}},
        {"the session's choice for a path systemd refuses", manager(), std::nullopt, "/opt/double\"quote/job",
         Kind::autostart, {"--user show --property=Version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.runner.setHandler(c.systemctl);
        const auto written = rig.session->write(rig.folders, job(c.program), c.kind);
        EXPECT_EQ(calls(rig.runner), c.calls);
        if (!c.written) {
            ASSERT_TRUE(std::holds_alternative<LoginFailure>(written));
            const auto& failure = std::get<LoginFailure>(written);
            EXPECT_EQ(failure.step, LoginFailure::Step::manager);
            // The failure carries the manager's output without its final newline, and neither kind
            // of file is left on disk.
            EXPECT_EQ(failure.detail, "Failed to connect to bus: No medium found");
            EXPECT_FALSE(fsys::exists(rig.unit()));
            EXPECT_FALSE(fsys::exists(rig.desktop()));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
        EXPECT_EQ(std::get<LoginEntry>(written).kind, *c.written);
        EXPECT_EQ(fsys::exists(rig.unit()), c.written == Kind::serviceUnit);
        EXPECT_EQ(fsys::exists(rig.desktop()), c.written == Kind::autostart);
    }
}

// How the last run of a unit's program ended, as the manager shows it.
TEST(LoginSessionTest, TheLastExitOfAUnit) {
    struct Case {
        const char* label;
        std::string shown;
        std::optional<UnitExit> exit;
    };
    // ExecMainCode 1 gives an exit with its status and false; codes 2 and 3 give the status as a
    // signal number and true; code 0, an unreadable code or no output gives no exit.
    const Case cases[] = {
        {"exited", "Result=exit-code\nExecMainCode=1\nExecMainStatus=1\n", UnitExit{false, 1, "exit-code"}},
        {"killed", "Result=signal\nExecMainCode=2\nExecMainStatus=9\n", UnitExit{true, 9, "signal"}},
        {"dumped core", "Result=core-dump\nExecMainCode=3\nExecMainStatus=11\n", UnitExit{true, 11, "core-dump"}},
        {"still running", "Result=success\nExecMainCode=0\nExecMainStatus=0\n", std::nullopt},
        {"unreadable", "Result=success\nExecMainCode=x\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig;
        // Any run whose second argument is "show" gets the case's text; other runs get a version
        // line.
        rig.runner.setHandler([&](const CommandRequest& request) {
            if (request.arguments.size() > 1 && request.arguments[1] == "show") return FakeCommandRunner::exited(0, c.shown);
            return FakeCommandRunner::exited(0, "Version=252\n");
        });
        // Built by hand, with no file behind it: lastExit only needs the entry's kind and path.
        const LoginEntry unit{LoginEntry::Kind::serviceUnit, rig.unit(), {}};
        EXPECT_EQ(rig.session->lastExit(unit), c.exit) << c.label;
        // One query reads all three properties, with "--" before the unit name.
        EXPECT_EQ(calls(rig.runner).back(),
                  "--user show --property=Result,ExecMainCode,ExecMainStatus -- " + unitName) << c.label;
        const LoginEntry autostart{LoginEntry::Kind::autostart, rig.desktop(), {}};
        // An autostart entry never has a last exit, whatever the manager shows.
        EXPECT_EQ(rig.session->lastExit(autostart), std::nullopt) << c.label;
    }
}

// Every unit written is one systemd accepts: checked with systemd's own
// verifier, for real programs in folders with awkward names. A path
// systemd refuses gets an autostart entry instead.
TEST(LoginSessionTest, WrittenUnitsPassSystemdsVerifier) {
    const fsys::path verifier = "/usr/bin/systemd-analyze";
    if (!fsys::exists(verifier)) GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir programs;
    // Given to the verifier as XDG_RUNTIME_DIR, made readable by the owner only.
    const fsys::path runtime = programs.path() / "runtime";
    fsys::create_directories(runtime);
    fsys::permissions(runtime, fsys::perms::owner_all);
    // Folder names with blanks, shell and specifier characters, non-ASCII text, quotes, a
    // backslash and a tab.
    for (const std::string folder : {"plain", "with blank", "dollar$HOME", "percent%h", "semi;colon&amp", "流程",
                                     "quote'd", "double\"quote", "back\\slash", "tab\there"}) {
        SCOPED_TRACE(folder);
        const fsys::path program = programs.path() / folder / "QuarnAgent";
        test::writeFile(program, "#!/bin/sh\nexit 0\n");
        fsys::permissions(program, fsys::perms::owner_all);
        Rig rig;
        rig.runner.setHandler(manager());
        const auto written = rig.session->write(rig.folders, job(program.string()));
        // A backslash anywhere in the folder makes write() refuse both kinds of entry.
        if (folder.find('\\') != std::string::npos) {
            // Neither a unit nor an autostart entry starts it.
            ASSERT_TRUE(std::holds_alternative<LoginFailure>(written));
            EXPECT_EQ(std::get<LoginFailure>(written).step, LoginFailure::Step::program);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
        const auto& entry = std::get<LoginEntry>(written);
        // A quote, double quote or tab in the folder gets an autostart entry; every other folder
        // must get a unit.
        const bool refused = folder.find_first_of("'\"\\\t") != std::string::npos;
        EXPECT_EQ(entry.kind, refused ? LoginEntry::Kind::autostart : LoginEntry::Kind::serviceUnit);
        if (entry.kind != LoginEntry::Kind::serviceUnit) continue;
        CommandRequest request;
        request.program = "/usr/bin/env";
        request.arguments = {"XDG_RUNTIME_DIR=" + runtime.string(), verifier.string(), "verify", "--user",
                             entry.path.string()};
        request.mergeOutput = true;
        request.timeoutSeconds = 60;
        // The real runner, since the verifier must actually read the written file.
        const CommandResult verified = CommandRunner::system().run(request);
        EXPECT_TRUE(verified.succeeded()) << verified.output << test::readFile(entry.path);
        // Reading ExecStart back must give exactly the program path and "run", so the unit's
        // quoting round-trips.
        EXPECT_EQ(login_entry::unitCommand(test::readFile(entry.path)),
                  (std::vector<std::string>{program.string(), "run"}));
    }
}

// The units systemd's XDG autostart generator makes of the autostart
// entries below `config` (as XDG_CONFIG_HOME, nothing in XDG_CONFIG_DIRS):
// their ExecStart lines. Absent when the generator is not installed.
std::optional<std::vector<std::string>> generatedExecStarts(const fsys::path& config, const fsys::path& output) {
    // The generator is looked for in two install locations; the first one present is used.
    std::optional<fsys::path> generator;
    for (const char* candidate : {"/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator",
                                  "/lib/systemd/user-generators/systemd-xdg-autostart-generator"}) {
        if (fsys::exists(candidate)) {
            generator = candidate;
            break;
        }
    }
    if (!generator) return std::nullopt;
    // The generator takes three output folders as arguments, so all three are made first.
    for (const char* dir : {"normal", "early", "late"}) fsys::create_directories(output / dir);
    CommandRequest request;
    request.program = "/usr/bin/env";
    // XDG_CONFIG_DIRS points at a folder that does not exist, so only the entries under `config`
    // are read.
    request.arguments = {"XDG_CONFIG_HOME=" + config.string(), "XDG_CONFIG_DIRS=" + (output / "none").string(),
                         "XDG_CURRENT_DESKTOP=GNOME", generator->string(), (output / "normal").string(),
                         (output / "early").string(), (output / "late").string()};
    request.mergeOutput = true;
    request.timeoutSeconds = 60;
    const CommandResult result = CommandRunner::system().run(request);
    EXPECT_TRUE(result.succeeded()) << result.output;
    std::vector<std::string> lines;
    // Walks all three output folders for the generated units.
    for (const auto& item : fsys::recursive_directory_iterator(output)) {
        // The unit itself, not the link that makes the session's target want it.
        if (item.path().extension() != ".service" || item.is_symlink()) continue;
        for (const auto line : text::split(test::readFile(item.path()), '\n')) {
            if (line.starts_with("ExecStart=")) lines.emplace_back(line);
        }
    }
    return lines;
}

// At a login under systemd, autostart entries are started by systemd's own
// generator, which reads the escapes of an Exec value differently from GLib
// and KDE: an entry that is written makes it start exactly the program
// asked for, and a folder it would read otherwise gets no entry at all.
TEST(LoginSessionTest, SystemdsAutostartGeneratorStartsTheProgramOfTheEntry) {
    // Each folder either passes autostartUnsafeCharacter and must start exactly the asked program,
    // or is refused at the program step.
    for (const std::string folder : {"plain", "with  blanks", "percent%h 100%", "quote'd", "double\"quote",
                                     "semi;colon&amp|pipe<>", "流程", "back\\slash", "back\\sslash", "dollar$HOME",
                                     "tick`x`"}) {
        SCOPED_TRACE(folder);
        Rig rig;
        // A manager that does not answer, so write() falls back to an autostart entry.
        rig.runner.setHandler([](const CommandRequest&) { return FakeCommandRunner::exited(1, "No medium found"); });
        const std::string program = "/opt/" + folder + "/job";
        const auto written = rig.session->write(rig.folders, job(program));
        if (login_entry::autostartUnsafeCharacter(folder) != 0) {
            ASSERT_TRUE(std::holds_alternative<LoginFailure>(written));
            EXPECT_EQ(std::get<LoginFailure>(written).step, LoginFailure::Step::program);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<LoginEntry>(written));
        const auto lines = generatedExecStarts(rig.folders.config, rig.dir / "generated");
        // Checked after write(), so the refusal cases above still run where the generator is
        // missing.
        if (!lines) GTEST_SKIP() << "systemd-xdg-autostart-generator is not installed";
        ASSERT_EQ(lines->size(), 1u);
        // With no escape but \" in the line, systemd and this reader split it alike.
        const std::string& line = lines->front();
        // The step of two skips the escaped character, so every backslash found has to begin a \"
        // pair.
        for (size_t at = line.find('\\'); at != std::string::npos; at = line.find('\\', at + 2)) {
            EXPECT_EQ(line.substr(at, 2), "\\\"") << line;
        }
        // Wrapped in a [Service] section so the unit reader parses the generated line as it would
        // a unit.
        const auto words = login_entry::unitCommand("[Service]\n" + lines->front() + "\n");
        // The generated line runs env, then the environment assignment, the program and "run":
        // four words.
        ASSERT_EQ(words.size(), 4u) << lines->front();
        EXPECT_EQ(fsys::path(words[0]).filename(), "env") << lines->front();
        EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()),
                  (std::vector<std::string>{"EXAMPLE_VERBOSE=1", program, "run"}))
            << lines->front();
    }
}

// Waits (bounded) until `file` holds a whole line.
std::string firstLine(const fsys::path& file) {
    // At most 500 reads 10 ms apart, about five seconds; an empty string if no whole line appears
    // by then.
    for (int i = 0; i < 500; ++i) {
        const std::string text = test::readFile(file);
        if (const size_t end = text.find('\n'); end != std::string::npos) return text.substr(0, end);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(DetachedStartTest, RunsInASessionOfItsOwnWithItsOutputInTheFile) {
    TempDir dir;
    const fsys::path output = dir / "out.log";
    // The script reads one line of input, then prints its pid, its session id (field six of its
    // /proc stat), its parent pid, the variable, the line read or "empty", and its arguments.
    test::writeScript(dir / "report",
                      "read line; echo \"pid=$$ sid=$(cut -d' ' -f6 /proc/$$/stat) ppid=$PPID"
                      " var=$EXAMPLE_VAR stdin=${line:-empty} args=$*\"\n");
    // "a b" is passed as one argument; $* prints it joined, so the output shows "a b c".
    const DetachedStart started =
        startDetached({(dir / "report").string(), "a b", "c"}, {{"EXAMPLE_VAR", "set"}}, output);
    ASSERT_TRUE(started.started) << started.error;
    const std::string line = firstLine(output);
    const std::string pid = std::to_string(started.pid);
    // The pid startDetached reports is the pid the script sees, so it is the program itself that
    // was started.
    EXPECT_TRUE(line.starts_with("pid=" + pid + " sid=")) << line;
    // A session of its own (its intermediate's, so it never gets a terminal).
    EXPECT_EQ(line.find(" sid=" + std::to_string(::getsid(0)) + " "), std::string::npos) << line;
    // Not this program's child: the intermediate that made it has ended.
    EXPECT_EQ(line.find(" ppid=" + std::to_string(::getpid()) + " "), std::string::npos) << line;
    // stdin=empty: the read got no line, so the program is given no input to read.
    EXPECT_TRUE(line.ends_with(" var=set stdin=empty args=a b c")) << line;
}

TEST(DetachedStartTest, AProgramThatCannotRunIsReported) {
    TempDir dir;
    test::writeFile(dir / "not-executable", "#!/bin/sh\n");
    struct Case {
        fsys::path program;
        std::string error;
    };
    // Each error is the system's message text for the failed start; a relative path is reported as
    // not found.
    const Case cases[] = {
        {dir / "missing", "No such file or directory"},
        {dir / "not-executable", "Permission denied"},
        {"relative/program", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // The same output file serves every case, since none of them runs.
        const DetachedStart started = startDetached({c.program.string()}, {}, dir / "out.log");
        EXPECT_FALSE(started.started) << c.program;
        EXPECT_EQ(started.error, c.error) << c.program;
    }
}

}  // namespace
}  // namespace quarn
