/*
 * Exercises UserUnits, which lists systemd user services through systemctl and turns each one into
 * a StartupItem. The fixture builds a Context from a FakeSystemctl runner, a fake program path and
 * folders inside a temporary directory. The parse tests feed text straight to parseUnitFiles,
 * parseShow and execStartProgram. The item tests classify a Unit by its fragment path and file
 * state. The scan tests check the order of calls: list-unit-files first, then a single show for
 * the names that survive, while the change tests check argument shapes, timeouts and error text.
 */
#include <gtest/gtest.h>

#include <map>

#include "kit/startup/UserUnits.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "startup/StartupFixtures.h"

namespace quarn {
namespace {

using Unit = UserUnits::Unit;

// Each test gets a fresh temporary directory, so every folder and unit path below points inside
// it, and the fake records every systemctl call for later comparison.
class UserUnitsTest : public testing::Test {
protected:
    test::TempDir tmp;
    // Members are initialised in declaration order, so tmp exists before folders is derived from
    // its path; swapping these two lines would read an unset path.
    Folders folders = Folders::under(tmp.path());
    test::FakeSystemctl systemctl;

    // scan, setEnabled, stop and unitFileState all take this bundle; the program path is what each
    // request must carry.
    UserUnits::Context context() const {
        return {.runner = systemctl.runner(), .systemctl = "/fake/systemctl", .folders = folders};
    }
    // A FragmentPath inside the user's own config unit folder, which item() classifies as the
    // user's agent.
    std::string userUnit(const std::string& name) const { return (folders.config / "systemd" / "user" / name).string(); }
};

// Only the first two columns are kept: the blank line and the one-column "lonely" are dropped, and
// the third column is ignored whether present or not.
TEST_F(UserUnitsTest, ParsesTheListOfUnitFiles) {
    // systemd 252 prints a preset column; older versions do not.
    const auto units = UserUnits::parseUnitFiles(
        "dbus.service                   static   -\n"
        "syncthing.service              enabled  enabled\n"
        "\n"
        "old.service disabled\n"
        "lonely\n");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"dbus.service", "static"}, {"syncthing.service", "enabled"}, {"old.service", "disabled"}};
    EXPECT_EQ(units, expected);
}

// Blocks are split on blank lines, and fields may come in any order within a block. The first Id
// wins, a non-numeric MainPID becomes 0 and an empty ExecStart gives no program. A block without
// an Id is dropped, and repeated blank lines make no extra block.
TEST_F(UserUnitsTest, ParsesShowBlocks) {
    const auto units = UserUnits::parseShow(
        "Id=syncthing.service\n"
        "Restart=on-failure\n"
        "MainPID=4242\n"
        "ExecStart={ path=/usr/bin/syncthing ; argv[]=/usr/bin/syncthing serve --no-browser ; ignore_errors=no ; "
        "start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n"
        "ActiveState=active\n"
        "FragmentPath=/usr/lib/systemd/user/syncthing.service\n"
        "UnitFileState=enabled\n"
        "Description=Syncthing - Open Source Continuous File Synchronization\n"
        "\n"
        "UnitFileState=disabled\n"
        "Id=mine.service\n"
        "Id=ignored-second-id.service\n"
        "MainPID=x\n"
        "ExecStart=\n"
        "FragmentPath=/home/u/.config/systemd/user/mine.service\n"
        "\n"
        "\n"
        "UnitFileState=static\n"  // a block without an Id
        "\n");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0], (Unit{"syncthing.service", "enabled", "active", 4242, "/usr/bin/syncthing",
                              "/usr/lib/systemd/user/syncthing.service", "on-failure",
                              "Syncthing - Open Source Continuous File Synchronization"}));
    // Only seven fields are given here, so the description keeps its default.
    EXPECT_EQ(units[1], (Unit{"mine.service", "disabled", "", 0, "", "/home/u/.config/systemd/user/mine.service", ""}));

    struct Case {
        std::string value;
        std::string program;
    };
    // The program is the path= value of the first brace group, up to " ;", and spaces inside it
    // are kept. A relative path, an unterminated brace, a missing brace or an empty value each
    // give "".
    const std::vector<Case> cases{
        {"{ path=/opt/My Tool/run ; argv[]=/opt/My Tool/run ; ignore_errors=no }", "/opt/My Tool/run"},
        {"{ path=/usr/bin/a ; argv[]=/usr/bin/a } ; { path=/usr/bin/b ; argv[]=/usr/bin/b }", "/usr/bin/a"},
        {"{ path=relative ; argv[]=relative }", ""},
        {"{ path=/usr/bin/unterminated", ""},
        {"path=/usr/bin/x ; argv[]=x", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UserUnits::execStartProgram(c.value), c.program) << c.value;
}

TEST_F(UserUnitsTest, ItemOfAUnit) {
    struct Case {
        std::string what;
        Unit unit;
        bool listed;
        StartupScope scope = StartupScope::userAgent;
        bool disabled = false;
        bool runAtLoad = false;
        bool switchable = false;
        std::optional<int32_t> pid = std::nullopt;
        bool keepAlive = false;
        bool onDemand = false;
    };
    // Every case shares the label x.service and the program /usr/bin/x. With restart left at "no",
    // keepAlive stays false unless a case passes "always" or "on-failure".
    const auto unit = [](std::string state, std::string active, int32_t pid, std::string fragment,
                         std::string restart = "no") {
        return Unit{"x.service", std::move(state), std::move(active), pid, "/usr/bin/x", std::move(fragment),
                    std::move(restart)};
    };
    // Scope follows the fragment's folder: the user's config or data folder and /run/user give
    // userAgent, /etc and /usr/local give globalAgent, and /usr/lib gives systemAgent. A PID is
    // kept for active and activating units but not for failed ones. Static units neither run at
    // load nor switch, and masked units count as disabled. A /dev/null or empty fragment is not
    // listed.
    const std::vector<Case> cases{
        {"the user's, enabled and running", unit("enabled", "active", 42, userUnit("x.service"), "always"), true,
         StartupScope::userAgent, false, true, true, 42, true},
        {"the user's, disabled", unit("disabled", "inactive", 0, userUnit("x.service")), true,
         StartupScope::userAgent, true, true, true},
        {"in the user's data folder", unit("enabled", "inactive", 0,
                                          (folders.applicationSupport / "systemd/user/x.service").string()),
         true, StartupScope::userAgent, false, true, true},
        {"the administrator's", unit("enabled", "activating", 7, "/etc/systemd/user/x.service", "on-failure"), true,
         StartupScope::globalAgent, false, true, true, 7, true},
        {"installed by hand", unit("disabled", "inactive", 0, "/usr/local/lib/systemd/user/x.service"), true,
         StartupScope::globalAgent, true, true, true},
        // Started by another unit, a socket or D-Bus when needed, never at login.
        {"a package's, static", unit("static", "active", 9, "/usr/lib/systemd/user/x.service"), true,
         StartupScope::systemAgent, false, false, false, 9, false, true},
        {"failed keeps no PID", unit("enabled", "failed", 11, "/usr/lib/systemd/user/x.service"), true,
         StartupScope::systemAgent, false, true, true},
        {"masked", unit("masked", "inactive", 0, userUnit("x.service")), true, StartupScope::userAgent, true, false,
         false},
        {"linked", unit("linked", "inactive", 0, userUnit("x.service")), true, StartupScope::userAgent, false, false,
         false},
        // Links and units the user made until the next boot live in the
        // user's runtime folder: the user's own, with no switch here.
        {"linked until reboot", unit("linked-runtime", "inactive", 0, "/run/user/1000/systemd/user/x.service"), true,
         StartupScope::userAgent, false, false, false},
        {"made until reboot", unit("static", "inactive", 0, "/run/user/1000/systemd/user/x.service"), true,
         StartupScope::userAgent, false, false, false, std::nullopt, false, true},
        {"masked to /dev/null", unit("masked", "inactive", 0, "/dev/null"), false},
        {"no file", unit("static", "inactive", 0, ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = UserUnits::item(c.unit, folders);
        ASSERT_EQ(item.has_value(), c.listed);
        // An unlisted unit has nothing further to check, so the remaining expectations apply only
        // to listed cases.
        if (!item) continue;
        EXPECT_EQ(item->label, "x.service");
        EXPECT_EQ(item->path, c.unit.fragmentPath);
        EXPECT_EQ(item->program, "/usr/bin/x");
        EXPECT_EQ(item->owner, "x.service") << "a unit without a description is named by itself";
        EXPECT_EQ(item->ownerPath, "/usr/bin/x");
        EXPECT_EQ(item->source, StartupSource::userUnit);
        EXPECT_EQ(item->scope, c.scope);
        EXPECT_EQ(item->disabled, c.disabled);
        EXPECT_EQ(item->runAtLoad, c.runAtLoad);
        // Only units whose file state is enabled or disabled come out switchable in these cases.
        EXPECT_EQ(item->canManage(), c.switchable);
        EXPECT_EQ(item->runningPID, c.pid);
        EXPECT_EQ(item->keepAlive, c.keepAlive);
        EXPECT_EQ(item->onDemand, c.onDemand);
    }
}

// A service is named by its description, not by its program, which is
// often a shell, an interpreter or a launcher many services share.
TEST_F(UserUnitsTest, AServiceIsOwnedByItsDescription) {
    // The eighth field is the description, which takes precedence over the label as owner.
    Unit unit{"dconf.service", "static", "active", 900, "/usr/libexec/dconf-service",
              "/usr/lib/systemd/user/dconf.service", "no", "User preferences database"};
    EXPECT_EQ(UserUnits::item(unit, folders)->owner, "User preferences database");
    // Changing the program alone does not move the owner; only clearing the description makes it
    // fall back to the label.
    unit.program = "/bin/sh";
    unit.description.clear();
    EXPECT_EQ(UserUnits::item(unit, folders)->owner, "dconf.service");
}

TEST_F(UserUnitsTest, ScanListsUnitFilesThenAsksTheManager) {
    // Only plain .service names go on to show. Templates ending in @.service, alias, generated and
    // transient states, a name starting with '-' and a socket are all dropped, leaving a.service
    // and b.service.
    systemctl.answer("list-unit-files", "a.service enabled enabled\n"
                                        "tmpl@.service disabled enabled\n"
                                        "alias.service alias -\n"
                                        "app-x@autostart.service generated -\n"
                                        "run.service transient -\n"
                                        "-rf.service enabled -\n"
                                        "x.socket enabled -\n"
                                        "b.service static -\n");
    // c.service answers but was never listed, so it yields no item.
    systemctl.answer("show", "Id=a.service\nUnitFileState=enabled\nActiveState=active\nMainPID=12\n"
                             "FragmentPath=" + userUnit("a.service") + "\n\n"
                             "Id=b.service\nUnitFileState=static\nActiveState=inactive\nMainPID=0\n"
                             "FragmentPath=/usr/lib/systemd/user/b.service\n\n"
                             "Id=c.service\nUnitFileState=static\nFragmentPath=/usr/lib/systemd/user/b.service\n");
    const auto items = UserUnits::scan(context());
    ASSERT_EQ(items.size(), 2u) << "one item per unit file";
    EXPECT_EQ(items[0].label, "a.service");
    EXPECT_EQ(items[0].runningPID, 12);
    EXPECT_EQ(items[1].label, "b.service");
    // Each argument is bracketed. The "--" before the unit names keeps a name from being read as
    // an option.
    EXPECT_EQ(systemctl.calls(),
              (std::vector<std::string>{
                  "[--user][list-unit-files][--type=service][--no-legend][--no-pager]",
                  "[--user][show][-p][Id,UnitFileState,ActiveState,MainPID,ExecStart,FragmentPath,Restart,Description]"
                  "[--no-pager]"
                  "[--][a.service][b.service]"}));
    for (const auto& request : systemctl.requests()) {
        EXPECT_EQ(request.program, "/fake/systemctl");
        // Both scan calls use the fake program path and a 3-second timeout.
        EXPECT_EQ(request.timeoutSeconds, 3.0);
    }
}

// runs counts the commands issued: a failed, hung or empty listing stops before show is ever
// asked, so it stays at 1.
TEST_F(UserUnitsTest, WithoutAManagerThereAreNoServices) {
    struct Case {
        std::string what;
        CommandResult list;
        CommandResult show;
        std::size_t runs;
    };
    const auto ok = FakeCommandRunner::exited(0, "a.service enabled\n");
    const auto shown = FakeCommandRunner::exited(0, "Id=a.service\nFragmentPath=/usr/lib/systemd/user/a.service\n");
    const std::vector<Case> cases{
        {"no systemctl", FakeCommandRunner::notStarted(), shown, 1},
        {"listing fails", FakeCommandRunner::exited(1, ""), shown, 1},
        {"listing hangs", FakeCommandRunner::timedOut(), shown, 1},
        {"nothing listed", FakeCommandRunner::exited(0, "\n"), shown, 1},
        {"files listed, no manager answers", ok,
         FakeCommandRunner::exited(1, "", "Failed to connect to bus: No medium found\n"), 2},
        {"manager hangs", ok, FakeCommandRunner::timedOut(), 2},
        {"answer not UTF-8", ok, FakeCommandRunner::exited(0, "Id=a.service\xff\n"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // arguments.at(1) is the verb, because "--user" always comes first.
        FakeCommandRunner runner([&](const CommandRequest& request) {
            return request.arguments.at(1) == "list-unit-files" ? c.list : c.show;
        });
        const auto items = UserUnits::scan({.runner = runner, .systemctl = "/fake/systemctl", .folders = folders});
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(runner.requests().size(), c.runs);
    }
    // No program configured: nothing is run.
    FakeCommandRunner unused;
    // An empty systemctl path returns no items without running anything.
    EXPECT_TRUE(UserUnits::scan({.runner = unused, .systemctl = "", .folders = folders}).empty());
    EXPECT_TRUE(unused.requests().empty());
}

TEST_F(UserUnitsTest, ChangesPassTheUnitAsOneArgument) {
    StartupItem item;
    // The space makes this label fail the service-unit check, so both changes return the message
    // and systemctl is never called.
    item.label = "my unit.service";  // not a unit name: refused before anything runs
    item.source = StartupSource::userUnit;
    EXPECT_EQ(UserUnits::setEnabled(item, false, context()), "my unit.service is not a service unit.");
    EXPECT_EQ(UserUnits::stop(item, context()), "my unit.service is not a service unit.");
    EXPECT_TRUE(systemctl.calls().empty());

    // A template instance with '@' is accepted as a unit name.
    item.label = "sync@home.service";
    EXPECT_EQ(UserUnits::setEnabled(item, false, context()), std::nullopt);
    EXPECT_EQ(UserUnits::setEnabled(item, true, context()), std::nullopt);
    EXPECT_EQ(UserUnits::stop(item, context()), std::nullopt);
    EXPECT_EQ(systemctl.calls(), (std::vector<std::string>{"[--user][disable][--][sync@home.service]",
                                                           "[--user][enable][--][sync@home.service]",
                                                           "[--user][stop][--][sync@home.service]"}));
    const auto requests = systemctl.requests();
    // enable and disable get 4 seconds; stop gets 10.
    EXPECT_EQ(requests[0].timeoutSeconds, 4.0);
    EXPECT_EQ(requests[2].timeoutSeconds, 10.0);

    struct Case {
        std::string what;
        CommandResult result;
        std::string error;
    };
    // Trimmed stderr becomes the error. With empty stderr the message names the verb and ignores
    // stdout. A timeout and a failed start each have their own text, the latter prefixed with the
    // program path.
    const std::vector<Case> cases{
        {"error text", FakeCommandRunner::exited(1, "", "  Failed to disable unit: Access denied\n"),
         "Failed to disable unit: Access denied"},
        {"silent", FakeCommandRunner::exited(1, "printed on stdout"), "systemctl disable failed"},
        {"timed out", FakeCommandRunner::timedOut(), "systemctl timed out"},
        {"not started", FakeCommandRunner::notStarted("No such file or directory"),
         "/fake/systemctl: No such file or directory"},
    };
    for (const auto& c : cases) {
        FakeCommandRunner runner([&](const CommandRequest&) { return c.result; });
        const UserUnits::Context failing{.runner = runner, .systemctl = "/fake/systemctl", .folders = folders};
        EXPECT_EQ(UserUnits::setEnabled(item, false, failing), c.error) << c.what;
    }
}

TEST_F(UserUnitsTest, FileStateAsTheManagerReportsIt) {
    // A single property is asked for. A non-zero exit or a missing UnitFileState line gives
    // nullopt.
    systemctl.answer("show", "UnitFileState=enabled\n");
    EXPECT_EQ(UserUnits::unitFileState("a.service", context()), "enabled");
    EXPECT_EQ(systemctl.calls().back(), "[--user][show][-p][UnitFileState][--no-pager][--][a.service]");
    systemctl.answer("show", "", 1);
    EXPECT_EQ(UserUnits::unitFileState("a.service", context()), std::nullopt);
    systemctl.answer("show", "Other=1\n");
    EXPECT_EQ(UserUnits::unitFileState("a.service", context()), std::nullopt);
    // A name starting with '-' yields nullopt.
    EXPECT_EQ(UserUnits::unitFileState("-a.service", context()), std::nullopt);
}

}  // namespace
}  // namespace quarn
