/*
 * Checks how AutostartEntries scans, reads and switches desktop autostart entries. Each test
 * writes files into a temporary tree of user and system autostart folders, and sometimes fake
 * processes into a process table. It then runs scan, read or setEnabled over a context built from
 * those folders, a fixed desktop session and the fake table, and compares the resulting
 * StartupItems or files. The fixture fixes the session to the desktops "ubuntu" and "GNOME", puts
 * two runnable scripts on its search path and asks for the zh_CN locale. The static helpers
 * runsCommand, carriesMark and generatedUnitName are checked directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "kit/startup/AutostartEntries.h"
#include "platform/DesktopEntry.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::readFile;
using test::writeFile;
namespace stdfs = std::filesystem;

// A desktop entry of an application with the given command and extra lines.
std::string entry(const std::string& exec, const std::string& extra = {}) {
    // The caller's extra lines go after Exec inside the same [Desktop Entry] group, so extra must
    // end in its own newline for any line written after it.
    return "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + exec + "\n" + extra;
}

// tmp is declared before folders, and members are built in declaration order, so Folders::under
// already sees the fresh temporary path. The constructor body then replaces the system folder list
// and the session.
class AutostartEntriesTest : public testing::Test {
protected:
    AutostartEntriesTest() {
        // Two system folders, the first one more important.
        folders.configDirs = {tmp / "etc" / "xdg", tmp / "usr" / "etc" / "xdg"};
        // Matched against OnlyShowIn and NotShowIn. An entry naming either desktop counts as being
        // for this session.
        session.currentDesktops = {"ubuntu", "GNOME"};
        // The search path holds only tmp/bin, so a bare "tool" or "other" resolves there, while
        // "missing-tool" finds nothing and stays as written.
        session.searchPath = (tmp / "bin").string();
        // Real files on the search path, so that command lookup and TryExec=tool succeed.
        test::writeScript(tmp / "bin" / "tool", "exit 0\n");
        test::writeScript(tmp / "bin" / "other", "exit 0\n");
    }

    test::TempDir tmp;
    Folders folders = Folders::under(tmp.path());
    DesktopSession session;
    FakeProcessSource processes;
    // Passed as userID. Processes of any other uid are never taken as an entry's running process
    // (pid 300 below).
    static constexpr uint32_t me = 1000;

    AutostartEntries::Context context() const {
        // The zh_CN locale is why Name[zh_CN] becomes the owner of mine.desktop instead of the
        // plain Name.
        return {.folders = folders, .session = session, .processes = processes, .userID = me, .locale = "zh_CN"};
    }
    stdfs::path user(const std::string& id) const { return folders.userAutostart() / id; }
    // folder indexes configDirs; at() throws for an index past the two folders.
    stdfs::path system(const std::string& id, std::size_t folder = 0) const {
        return folders.configDirs.at(folder) / "autostart" / id;
    }
    std::string tool() const { return (tmp / "bin" / "tool").string(); }
    // Keyed by label, which in these tests is the entry's file name. emplace keeps the first item
    // if a label ever repeats.
    std::map<std::string, StartupItem> scan() const {
        std::map<std::string, StartupItem> items;
        for (auto& item : AutostartEntries::scan(context())) items.emplace(item.label, std::move(item));
        return items;
    }
    // The start time orders matching processes; the state field's value 5 is used below for a
    // zombie.
    void process(int32_t pid, uint32_t uid, std::optional<std::string> exe, std::vector<std::string> arguments,
                 int64_t start = 1'700'000'000, int32_t state = 3) {
        FakeProcess p;
        p.entry = {pid, 1, uid, "x", start, state};
        p.path = std::move(exe);
        p.arguments = std::move(arguments);
        processes.add(std::move(p));
    }
};

// Seven files share five names, so five items are expected. A user file beats a system one of the
// same name, and the first system folder beats the second.
TEST_F(AutostartEntriesTest, TheEntryInEffectPerFileName) {
    writeFile(user("mine.desktop"), entry("tool --quiet", "Name[zh_CN]=我的工具\n"));
    writeFile(system("global.desktop"), entry(tool()));
    writeFile(system("both.desktop"), entry("other"));
    writeFile(user("both.desktop"), entry("tool"));
    writeFile(system("twice.desktop", 1), entry("other"));
    writeFile(system("twice.desktop", 0), entry("tool"));
    writeFile(system("later.desktop", 1), entry("other"));
    const auto items = scan();
    ASSERT_EQ(items.size(), 5u);

    const StartupItem& mine = items.at("mine.desktop");
    EXPECT_EQ(mine.path, user("mine.desktop").string());
    EXPECT_EQ(mine.scope, StartupScope::userAgent);
    // "tool --quiet" yields only the resolved program path; the arguments are not part of program.
    EXPECT_EQ(mine.program, tool()) << "a bare name is looked up on the session's path";
    EXPECT_EQ(mine.owner, "我的工具") << "the name in the app's language";
    EXPECT_EQ(mine.ownerPath, tool());
    EXPECT_TRUE(mine.runAtLoad);
    EXPECT_FALSE(mine.disabled);
    EXPECT_FALSE(mine.keepAlive);
    EXPECT_EQ(mine.source, StartupSource::autostart);
    EXPECT_TRUE(mine.canManage());
    EXPECT_EQ(mine.scopeTitle(), "User autostart");

    const StartupItem& global = items.at("global.desktop");
    EXPECT_EQ(global.scope, StartupScope::globalAgent);
    EXPECT_EQ(global.path, system("global.desktop").string());
    EXPECT_EQ(global.owner, "Tool");
    // The system file itself is never edited; switching it writes a user override of the same
    // name.
    EXPECT_TRUE(global.canManage()) << "a system entry is switched off by an entry of the user's";
    EXPECT_EQ(global.scopeTitle(), "Global autostart");

    EXPECT_EQ(items.at("both.desktop").path, user("both.desktop").string()) << "the user's file wins";
    EXPECT_EQ(items.at("both.desktop").program, tool());
    EXPECT_EQ(items.at("twice.desktop").path, system("twice.desktop", 0).string()) << "the first system folder wins";
    EXPECT_EQ(items.at("later.desktop").path, system("later.desktop", 1).string());
}

// Folders that any program can fill cost one bounded scan: past its names
// and bytes, nothing more is read.
TEST_F(AutostartEntriesTest, AScanReadsAtMostItsNamesAndBytes) {
    // Writes twenty files more than the limit; the scan stops after exactly maxEntries of them.
    for (std::size_t i = 0; i < AutostartEntries::maxEntries + 20; ++i) {
        writeFile(system(fmt::format("many{:05}.desktop", i)), entry("tool"));
    }
    EXPECT_EQ(scan().size(), AutostartEntries::maxEntries);

    // system("") ends in an empty component, so parent_path is the first system autostart folder
    // itself, and all the many*.desktop files go.
    stdfs::remove_all(system("").parent_path());
    const std::size_t size = 1'000'000;
    // With a budget of, say, 3'500'000 bytes, fitting is 3: three one-million-byte files fit, and
    // eight are written.
    const std::size_t fitting = AutostartEntries::maxEntryBytes / size;
    for (std::size_t i = 0; i < fitting + 5; ++i) {
        std::string text = entry("tool") + "Comment=";
        // Pads each file to exactly size bytes: the header text, size - text.size() - 1 filler
        // bytes and the final newline.
        text += std::string(size - text.size() - 1, 'c') + "\n";
        writeFile(system(fmt::format("big{:03}.desktop", i)), text);
    }
    const auto items = scan();
    EXPECT_EQ(items.size(), fitting);
    // The file at index fitting is the first past the byte budget. It must be missing, so entries
    // are taken in name order, which the three-digit padding makes equal to index order.
    EXPECT_FALSE(items.contains(fmt::format("big{:03}.desktop", fitting)));
}

TEST_F(AutostartEntriesTest, WhatIsListedAndWhetherItStarts) {
    struct Case {
        std::string what;
        std::string text;
        bool listed;
        bool disabled = false;
        std::string program = {};
    };
    const std::string here = tool();
    // Unlisted cases leave program empty. A command that breaks the quoting rules is still listed,
    // but with an empty program. A name longer than maxTextBytes, a malformed key, an invalid byte
    // sequence, a link entry, a missing Type or a missing Exec each drop the entry.
    const std::vector<Case> cases{
        {"plain", entry("tool"), true, false, here},
        {"hidden", entry("tool", "Hidden=true\n"), true, true, here},
        {"switched off for GNOME", entry("tool", "X-GNOME-Autostart-enabled=false\n"), true, true, here},
        {"switched on for GNOME", entry("tool", "X-GNOME-Autostart-enabled=true\n"), true, false, here},
        {"only for another desktop", entry("tool", "OnlyShowIn=KDE;\n"), true, true, here},
        {"only for this desktop", entry("tool", "OnlyShowIn=KDE;GNOME;\n"), true, false, here},
        {"not for this desktop", entry("tool", "NotShowIn=ubuntu;\n"), true, true, here},
        {"installed program checked", entry("tool", "TryExec=tool\n"), true, false, here},
        {"program not installed", entry("tool", "TryExec=/opt/none/tool\n"), false},
        {"program not found stays as written", entry("missing-tool --x"), true, false, "missing-tool"},
        {"command breaking the quoting rules", entry("tool; rm -rf ~"), true, false, ""},
        {"a link, not an application", "[Desktop Entry]\nType=Link\nName=x\nURL=https://example.com\n", false},
        {"no type", "[Desktop Entry]\nName=x\nExec=tool\n", false},
        {"no command", "[Desktop Entry]\nType=Application\nName=x\n", false},
        {"a key given twice: the last counts", "[Desktop Entry]\nType=Application\nExec=tool\nExec=other\n", true,
         false, (tmp / "bin" / "other").string()},
        {"malformed", "[Desktop Entry]\nType=Application\nExec=tool\nName [de]=x\n", false},
        {"a name of insane length", entry("tool", "Name[zh_CN]=" + std::string(DesktopEntry::maxTextBytes + 1, 'n') + "\n"),
         false},
        {"a byte-order mark", "\xEF\xBB\xBF" + entry("tool"), true, false, here},
        {"not UTF-8", entry("tool", "Comment=\xff\n"), false},
    };
    // Each case becomes its own user file caseN.desktop, so the cases do not override each other.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        writeFile(user("case" + std::to_string(i) + ".desktop"), cases[i].text);
    }
    // Neither a file without the .desktop suffix nor one whose name starts with a dot counts as an
    // entry.
    writeFile(user("not-an-entry.txt"), entry("tool"));
    writeFile(user(".hidden.desktop"), entry("tool"));
    const auto items = scan();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto found = items.find("case" + std::to_string(i) + ".desktop");
        // ASSERT returns from the whole test, so after the first wrongly listed case the remaining
        // cases go unchecked.
        ASSERT_EQ(found != items.end(), c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(found->second.disabled, c.disabled);
        EXPECT_EQ(found->second.program, c.program);
    }
    EXPECT_FALSE(items.contains("not-an-entry.txt"));
    EXPECT_FALSE(items.contains(".hidden.desktop"));
}

// An entry kept to other desktops (OnlyShowIn, NotShowIn) does not start in
// this one, and switching it on here would not change that: it is shown as
// such and offers no switch. The session here is "ubuntu:GNOME".
TEST_F(AutostartEntriesTest, AnEntryForAnotherDesktopHasNoSwitchHere) {
    struct Case {
        std::string what;
        std::string text;
        bool system;
        bool otherDesktop;
        bool disabled;
    };
    // A hidden entry for every desktop is disabled but still manageable. An entry for another
    // desktop is disabled and unmanageable, whether or not it is also hidden.
    const std::vector<Case> cases{
        {"only for another desktop", entry("tool", "OnlyShowIn=KDE;\n"), false, true, true},
        {"the system's, only for another desktop", entry("tool", "OnlyShowIn=KDE;\n"), true, true, true},
        {"only for another desktop and hidden", entry("tool", "OnlyShowIn=KDE;\nHidden=true\n"), false, true, true},
        {"not for this desktop", entry("tool", "NotShowIn=GNOME;\n"), true, true, true},
        {"only for this desktop among others", entry("tool", "OnlyShowIn=KDE;GNOME;\n"), false, false, false},
        {"not for another desktop", entry("tool", "NotShowIn=KDE;\n"), true, false, false},
        {"for every desktop", entry("tool"), false, false, false},
        {"for every desktop, hidden", entry("tool", "Hidden=true\n"), false, false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "desk" + std::to_string(i) + ".desktop";
        // The system flag picks the first system folder or the user folder for the same file name.
        writeFile(cases[i].system ? system(name) : user(name), cases[i].text);
    }
    const auto items = scan();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto found = items.find("desk" + std::to_string(i) + ".desktop");
        ASSERT_NE(found, items.end());
        EXPECT_EQ(found->second.otherDesktop, c.otherDesktop);
        EXPECT_EQ(found->second.disabled, c.disabled);
        // canManage is exactly the inverse of otherDesktop in every row, whatever disabled says.
        EXPECT_EQ(found->second.canManage(), !c.otherDesktop);
    }
}

TEST_F(AutostartEntriesTest, AUsersOverrideDecidesForItsName) {
    writeFile(system("off.desktop"), entry("tool"));
    // An override with neither Type nor Exec; alone it would not be an entry.
    writeFile(user("off.desktop"), "[Desktop Entry]\nHidden=true\n");
    writeFile(system("broken.desktop"), entry("tool"));
    // An unparsable user file still hides the system entry of its name.
    writeFile(user("broken.desktop"), "garbage\n");
    // A bare Hidden=true with no system entry behind it has nothing to take a command from, so no
    // item is made.
    writeFile(user("orphan.desktop"), "[Desktop Entry]\nHidden=true\n");
    writeFile(system("dangling.desktop"), entry("tool"));
    stdfs::create_directories(folders.userAutostart());
    // A dangling link counts as an unreadable user file and so hides the system entry too.
    stdfs::create_symlink(tmp / "nowhere.desktop", user("dangling.desktop"));
    const auto items = scan();

    // A bare Hidden=true takes the command and name from the entry it hides.
    ASSERT_TRUE(items.contains("off.desktop"));
    const StartupItem& off = items.at("off.desktop");
    EXPECT_EQ(off.path, user("off.desktop").string());
    EXPECT_EQ(off.scope, StartupScope::userAgent);
    EXPECT_TRUE(off.disabled);
    EXPECT_EQ(off.program, tool());
    EXPECT_EQ(off.owner, "Tool");
    // What an unreadable file of the user's overrides is unknown, so nothing is said about it.
    EXPECT_FALSE(items.contains("broken.desktop"));
    EXPECT_FALSE(items.contains("dangling.desktop"));
    EXPECT_FALSE(items.contains("orphan.desktop"));
}

// An entry runs only as a process tied to it: its whole command (looking
// through env), or the session's own marks. A bare program ties nothing by
// itself: any shell or sleep of the user would otherwise be "the entry",
// and its "Quit now" would end that process.
TEST_F(AutostartEntriesTest, RunningIsTheOldestOwnProcessTiedToTheEntry) {
    const std::string script = (tmp / "bin" / "other").string();
    writeFile(user("plain.desktop"), entry("tool"));
    // %U is a field code. The command to match is script --sync, which is why pid 601 qualifies
    // while 602, with an extra argument, does not.
    writeFile(user("args.desktop"), entry("other --sync %U"));
    writeFile(user("script.desktop"), entry(script + " --daemon"));
    writeFile(user("env.desktop"), entry("env QUARN_VERBOSE=1 " + script + " run"));
    writeFile(user("marked.desktop"), entry("tool"));
    writeFile(system("generated.desktop"), entry("tool"));
    writeFile(user("idle.desktop"), entry("/opt/never/runs --x"));
    writeFile(user("unresolved.desktop"), entry("missing-tool --x"));
    process(500, me, tool(), {"tool"}, 1'700'000'300);               // a bare run of the program: not the entry
    process(400, me, tool(), {"tool", "--extra"}, 1'700'000'100);
    process(300, me + 1, script, {script, "--sync"}, 1'700'000'000);  // another user's
    // The oldest start of all, but its state marks a zombie, so it is skipped.
    process(200, me, script, {script, "--sync"}, 1'600'000'000, 5);   // a zombie
    process(600, me, script, {script, "--other"});                    // the arguments differ
    process(601, me, script, {script, "--sync"}, 1'700'000'601);
    process(602, me, script, {script, "--sync", "more"});             // more than the command
    // dash running the script as its first argument counts as the script's command, so pid 700 is
    // script.desktop's.
    process(700, me, "/usr/bin/dash", {"/bin/sh", script, "--daemon"});
    // env.desktop's command reduces to the program after env and its assignments plus "run", which
    // pid 710 runs.
    process(710, me, script, {script, "run"});                        // started through env
    process(720, me, tool(), {"tool"}, 1'700'000'720);                // launched by the session from the entry
    // Both 720 and 721 carry the mark for marked.desktop; 720 started first, so it is chosen.
    processes.update(720, [&](FakeProcess& p) {
        p.environment["GIO_LAUNCHED_DESKTOP_FILE"] = user("marked.desktop").string();
    });
    process(721, me, tool(), {"tool"}, 1'700'000'721);                // its child inherits the mark
    processes.update(721, [&](FakeProcess& p) {
        p.environment["GIO_LAUNCHED_DESKTOP_FILE"] = user("marked.desktop").string();
    });
    process(730, me, tool(), {"tool"}, 1'700'000'730);                // in the unit systemd made of the entry
    processes.update(730, [](FakeProcess& p) {
        // The unit name generated for generated.desktop ties pid 730 to that system entry although
        // its command is the bare tool.
        p.unit = UnitPlacement{UnitPlacement::Manager::user, "app-generated@autostart.service", false};
    });
    // Neither executable nor arguments are readable; this process must match no entry.
    process(800, me, std::nullopt, {});
    const auto items = scan();
    EXPECT_EQ(items.at("plain.desktop").runningPID, std::nullopt);
    EXPECT_EQ(items.at("args.desktop").runningPID, 601);
    EXPECT_EQ(items.at("script.desktop").runningPID, 700);
    EXPECT_EQ(items.at("env.desktop").runningPID, 710);
    EXPECT_EQ(items.at("env.desktop").program, script) << "the program env starts";
    EXPECT_EQ(items.at("marked.desktop").runningPID, 720);
    EXPECT_EQ(items.at("generated.desktop").runningPID, 730);
    EXPECT_EQ(items.at("idle.desktop").runningPID, std::nullopt);
    EXPECT_EQ(items.at("unresolved.desktop").runningPID, std::nullopt);
    // read() tells the state only, without looking at processes.
    const auto reads = processes.tableReads.load();
    EXPECT_EQ(AutostartEntries::read("args.desktop", context())->runningPID, std::nullopt);
    EXPECT_EQ(processes.tableReads.load(), reads);
}

// runsCommand receives the process's executable, its arguments, the entry's command and the
// canonical path of the command's program. It accepts only the full argument list, reached through
// the canonical path or through an interpreter whose first argument is the program.
TEST(AutostartCommandTest, AProcessRunsTheWholeCommand) {
    // /usr/bin/tool is a link to /opt/tool-2/bin/tool.
    const std::string program = "/usr/bin/tool";
    const std::string canonical = "/opt/tool-2/bin/tool";
    struct Case {
        std::string what;
        std::optional<std::string> executable;
        std::vector<std::string> arguments;
        std::vector<std::string> command;
        bool runs;
    };
    // A relative command program, an empty command, unreadable arguments or an unreadable
    // executable never match. An exact argument count and order are required.
    const std::vector<Case> cases{
        {"a bare program ties nothing", program, {"tool"}, {program}, false},
        {"the whole command", program, {"tool", "--a", "--b"}, {program, "--a", "--b"}, true},
        {"through its link", canonical, {"tool", "--a"}, {program, "--a"}, true},
        {"more arguments", program, {"tool", "--a", "--b", "more"}, {program, "--a", "--b"}, false},
        {"other arguments", program, {"tool", "--b", "--a"}, {program, "--a", "--b"}, false},
        {"arguments unreadable", program, {}, {program, "--a"}, false},
        {"interpreter with the program as script", "/usr/bin/python3.11", {"python3", program, "--a"},
         {program, "--a"}, true},
        {"interpreter with another script", "/usr/bin/python3.11", {"python3", "/usr/bin/x", "--a"},
         {program, "--a"}, false},
        {"executable unreadable", std::nullopt, {"tool", "--a"}, {program, "--a"}, false},
        {"relative program", program, {"tool", "--a"}, {"tool", "--a"}, false},
        {"no command", program, {}, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutostartEntries::runsCommand(c.executable, c.arguments, c.command, canonical), c.runs) << c.what;
    }
}

// carriesMark ties a process by the file it was launched from or by the systemd user unit it sits
// in.
TEST(AutostartCommandTest, TheSessionsMarksTieAProcessToItsEntry) {
    using Manager = UnitPlacement::Manager;
    struct Case {
        std::string what;
        std::optional<std::string> launched;
        std::optional<UnitPlacement> unit;
        bool tied;
    };
    // The same file name outside an autostart folder ties nothing, and neither does a unit of the
    // system manager with the right name.
    const std::vector<Case> cases{
        {"launched from the user's entry", "/home/pat/.config/autostart/sync-tool.desktop", std::nullopt, true},
        {"launched from the system's entry", "/etc/xdg/autostart/sync-tool.desktop", std::nullopt, true},
        {"launched from the menu", "/usr/share/applications/sync-tool.desktop", std::nullopt, false},
        {"another entry", "/etc/xdg/autostart/other.desktop", std::nullopt, false},
        {"systemd's unit for it", std::nullopt, UnitPlacement{Manager::user, "app-sync\\x2dtool@autostart.service"},
         true},
        {"another unit", std::nullopt, UnitPlacement{Manager::user, "app-other@autostart.service"}, false},
        {"the system's", std::nullopt, UnitPlacement{Manager::system, "app-sync\\x2dtool@autostart.service"}, false},
        {"no mark", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutostartEntries::carriesMark(c.launched, c.unit, "sync-tool.desktop"), c.tied) << c.what;
    }
    // The .desktop suffix goes, the rest is wrapped as app-…@autostart.service and escaped. Inner
    // dots stay, while a leading dot is escaped like the other special characters.
    EXPECT_EQ(AutostartEntries::generatedUnitName("org.gnome.Evolution-alarm-notify.desktop"),
              "app-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service");
    EXPECT_EQ(AutostartEntries::generatedUnitName(".hidden tool.desktop"), "app-\\x2ehidden\\x20tool@autostart.service");
}

TEST_F(AutostartEntriesTest, DisablingAndEnablingAUsersOwnEntryKeepsItsLines) {
    // The comment line, the localized name and a second group are there to show that switching
    // touches nothing but the one key.
    const std::string original = "# written by hand\n[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\n"
                                 "Exec=tool\n\n[Desktop Action Sync]\nName=Sync\nExec=tool --sync\n";
    writeFile(user("mine.desktop"), original);
    ASSERT_EQ(AutostartEntries::setEnabled("mine.desktop", false, context()), std::nullopt);
    // Hidden=true is appended as the last line of the [Desktop Entry] group, before the blank line
    // that separates it from the action group.
    EXPECT_EQ(readFile(user("mine.desktop")),
              "# written by hand\n[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\n"
              "Exec=tool\nHidden=true\n\n[Desktop Action Sync]\nName=Sync\nExec=tool --sync\n");
    EXPECT_TRUE(AutostartEntries::read("mine.desktop", context())->disabled);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folders.userAutostart()), stdfs::directory_iterator()), 1);

    ASSERT_EQ(AutostartEntries::setEnabled("mine.desktop", true, context()), std::nullopt);
    // Enabling removes exactly the line disabling added, giving back the original bytes.
    EXPECT_EQ(readFile(user("mine.desktop")), original);

    // Switched off the GNOME way: switched on by removing that key.
    writeFile(user("gnome.desktop"), entry("tool", "X-GNOME-Autostart-enabled=false\nComment=kept\n"));
    ASSERT_EQ(AutostartEntries::setEnabled("gnome.desktop", true, context()), std::nullopt);
    // The GNOME key is removed rather than set to true; the other lines stay in order.
    EXPECT_EQ(readFile(user("gnome.desktop")), entry("tool", "Comment=kept\n"));
}

TEST_F(AutostartEntriesTest, ASystemEntryIsSwitchedByAUserOverrideOnly) {
    const std::string global = entry(tool(), "Comment=shipped\n");
    writeFile(system("global.desktop"), global);
    // Its modification time is kept to prove below that the system file is not even rewritten.
    const auto before = stdfs::last_write_time(system("global.desktop"));

    ASSERT_EQ(AutostartEntries::setEnabled("global.desktop", false, context()), std::nullopt);
    // The override is a full copy of the system entry with Hidden=true appended.
    EXPECT_EQ(readFile(user("global.desktop")), global + "Hidden=true\n");
    const auto disabled = AutostartEntries::read("global.desktop", context());
    ASSERT_TRUE(disabled.has_value());
    EXPECT_TRUE(disabled->disabled);
    EXPECT_EQ(disabled->scope, StartupScope::userAgent);

    ASSERT_EQ(AutostartEntries::setEnabled("global.desktop", true, context()), std::nullopt);
    // Enabling deletes an override that matches the system entry apart from Hidden, so the item's
    // scope goes back to global.
    EXPECT_FALSE(stdfs::exists(user("global.desktop"))) << "an override that only switched it off goes";
    const auto enabled = AutostartEntries::read("global.desktop", context());
    ASSERT_TRUE(enabled.has_value());
    EXPECT_FALSE(enabled->disabled);
    EXPECT_EQ(enabled->scope, StartupScope::globalAgent);

    EXPECT_EQ(readFile(system("global.desktop")), global);
    EXPECT_EQ(stdfs::last_write_time(system("global.desktop")), before);
}

TEST_F(AutostartEntriesTest, EnablingCases) {
    struct Case {
        std::string what;
        std::optional<std::string> system;
        std::optional<std::string> user;
        std::optional<std::string> error;     // absent: done
        std::optional<std::string> userAfter;  // absent: no user file after
    };
    const std::string shipped = entry("tool");
    // A user copy without Hidden is written or kept whenever the system entry would not start by
    // itself. Entries for another desktop are refused and left as they are, and an unreadable user
    // file is reported and not replaced.
    const std::vector<Case> cases{
        {"bare override of a starting entry is removed", shipped, "[Desktop Entry]\nHidden=true\n", std::nullopt,
         std::nullopt},
        {"override with its own command is kept", shipped, entry("other", "Hidden=true\n"), std::nullopt,
         entry("other")},
        {"system entry shipped switched off gets a user copy", entry("tool", "X-GNOME-Autostart-enabled=false\n"),
         std::nullopt, std::nullopt, entry("tool")},
        {"system entry hidden itself keeps the user's copy", entry("tool", "Hidden=true\n"), entry("tool", "Hidden=true\n"),
         std::nullopt, entry("tool")},
        {"another desktop's entry", entry("tool", "OnlyShowIn=KDE;\n"), std::nullopt,
         "x.desktop does not start in this desktop session (OnlyShowIn or NotShowIn).", std::nullopt},
        {"another desktop's user entry", std::nullopt, entry("tool", "Hidden=true\nNotShowIn=GNOME;\n"),
         "x.desktop does not start in this desktop session (OnlyShowIn or NotShowIn).",
         entry("tool", "Hidden=true\nNotShowIn=GNOME;\n")},
        {"unreadable user file is left alone", shipped, "garbage\n",
         "Could not read " + user("x.desktop").string() + ".", "garbage\n"},
        {"gone", std::nullopt, std::nullopt, "x.desktop no longer exists.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without either file; remove returns false without throwing when a file
        // is absent.
        stdfs::remove(system("x.desktop"));
        stdfs::remove(user("x.desktop"));
        if (c.system) writeFile(system("x.desktop"), *c.system);
        if (c.user) writeFile(user("x.desktop"), *c.user);
        EXPECT_EQ(AutostartEntries::setEnabled("x.desktop", true, context()), c.error);
        if (c.userAfter) {
            EXPECT_EQ(readFile(user("x.desktop")), *c.userAfter);
        } else {
            EXPECT_FALSE(stdfs::exists(user("x.desktop")));
        }
        if (c.system) {
            EXPECT_EQ(readFile(system("x.desktop")), *c.system);
        }
    }
}

TEST_F(AutostartEntriesTest, UnsafeNamesAndUnwritableFoldersFailClearly) {
    writeFile(tmp / "outside.desktop", entry("tool"));
    // Path traversal, a subfolder, a wrong suffix, a bare suffix, a leading dot and an empty name
    // each get the same refusal, and read() returns nothing for them.
    for (const std::string id : {"../../outside.desktop", "a/b.desktop", "x.txt", ".desktop", ".x.desktop", ""}) {
        EXPECT_EQ(AutostartEntries::setEnabled(id, false, context()), id + " is not an autostart entry.") << id;
        EXPECT_EQ(AutostartEntries::read(id, context()), std::nullopt) << id;
    }
    EXPECT_EQ(readFile(tmp / "outside.desktop"), entry("tool"));

    // The user's autostart folder cannot be made: a file stands in its way.
    writeFile(system("global.desktop"), entry("tool"));
    stdfs::create_directories(folders.config);
    // A regular file where the autostart folder should be makes creating the override fail. The
    // error begins with the target path, followed by the system's reason.
    writeFile(folders.userAutostart(), "a file, not a folder");
    const auto error = AutostartEntries::setEnabled("global.desktop", false, context());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("Could not write " + user("global.desktop").string() + ": ")) << *error;
}

TEST_F(AutostartEntriesTest, AUserEntryLinkedToAnotherFileIsReplacedNotFollowed) {
    const stdfs::path app = tmp / "share" / "applications" / "tool.desktop";
    writeFile(app, entry("tool"));
    stdfs::create_directories(folders.userAutostart());
    // The user's entry is a link to an application file elsewhere.
    stdfs::create_symlink(app, user("tool.desktop"));
    ASSERT_EQ(AutostartEntries::setEnabled("tool.desktop", false, context()), std::nullopt);
    // The link itself is replaced by a regular file holding the linked text plus Hidden=true.
    EXPECT_FALSE(stdfs::is_symlink(user("tool.desktop")));
    EXPECT_EQ(readFile(user("tool.desktop")), entry("tool", "Hidden=true\n"));
    EXPECT_EQ(readFile(app), entry("tool")) << "the linked file is not touched";
}

}  // namespace
}  // namespace quarn
