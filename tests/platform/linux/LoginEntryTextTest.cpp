#include <gtest/gtest.h>

#include "platform/linux/LoginEntryText.h"

namespace quarn::login_entry {
namespace {

LoginProgram collector(const std::string& program) {
    LoginProgram job;
    job.label = "com.ostrivel.quarn.agent";
    job.title = "Quarn collector";
    job.arguments = {program, "run"};
    job.environment = {{"QUARN_VERBOSE", "1"}};
    job.outputFile = "/home/pat/.local/share/Quarn/Logs/agent.log";
    return job;
}

TEST(LoginEntryTextTest, UnitGoldenText) {
    EXPECT_EQ(unitText(collector("/opt/Quarn 2/QuarnAgent")),
              "[Unit]\n"
              "Description=Quarn collector\n"
              "\n"
              "[Service]\n"
              "Type=exec\n"
              "ExecStart=\"/opt/Quarn 2/QuarnAgent\" \"run\"\n"
              "Environment=\"QUARN_VERBOSE=1\"\n"
              "Restart=on-failure\n"
              "RestartSec=2\n"
              "\n"
              "[Install]\n"
              "WantedBy=default.target\n");
}

TEST(LoginEntryTextTest, DesktopEntryGoldenText) {
    EXPECT_EQ(desktopEntryText(collector("/opt/Quarn 2/QuarnAgent")),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quarn collector\n"
              "Exec=env QUARN_VERBOSE=1 \"/opt/Quarn 2/QuarnAgent\" run\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "X-GNOME-Autostart-enabled=true\n");
}

// Whatever the folder is called, an entry that is written starts exactly
// that program again when read back by the rules of its format: a unit
// wherever systemd starts a program from that path at all, a desktop entry
// wherever every reader of autostart entries takes the same program from it.
TEST(LoginEntryTextTest, EveryPathReadsBackUnchanged) {
    struct Case {
        std::string path;
        bool unit;     // systemd starts a program there
        bool desktop;  // GLib, KDE and systemd's autostart generator read it alike
    };
    const Case cases[] = {
        {"/opt/Quarn/QuarnAgent", true, true},
        {"/home/pat/my apps/QuarnAgent", true, true},
        {"/tmp/$HOME/${X}/QuarnAgent", true, false},
        {"/tmp/100%/%h %U/QuarnAgent", true, true},
        {"/tmp/`tick`/QuarnAgent", true, false},
        {"/tmp/semi;colon|pipe&amp<>~*?#()/QuarnAgent", true, true},
        {"/tmp/流程 監視/QuarnAgent", true, true},
        {"/tmp/\"quoted\"/QuarnAgent", false, true},
        {"/tmp/it's/QuarnAgent", false, true},
        {"/tmp/back\\slash/QuarnAgent", false, false},
        {"/tmp/line\nbreak\ttab/QuarnAgent", false, true},
        {"/tmp/trailing\\", false, false},
    };
    for (const auto& c : cases) {
        const auto unit = unitText(collector(c.path));
        EXPECT_EQ(unit.has_value(), c.unit) << c.path;
        if (unit) {
            EXPECT_EQ(unitCommand(*unit), (std::vector<std::string>{c.path, "run"})) << *unit;
        }
        const auto desktop = desktopEntryText(collector(c.path));
        EXPECT_EQ(desktop.has_value(), c.desktop) << c.path;
        if (desktop) {
            EXPECT_EQ(desktopEntryCommand(*desktop), (std::vector<std::string>{c.path, "run"})) << *desktop;
        }
    }
}

// GLib and KDE drop the backslash that '\\', '$' and '`' need in an Exec
// value; systemd's autostart generator keeps it in the unit it makes (and
// systemd reads "\\s" there as a blank), so no entry holds them.
TEST(LoginEntryTextTest, AutostartUnsafeCharacters) {
    const std::pair<const char*, char> cases[] = {
        {"/opt/Quarn/QuarnAgent", 0}, {"/a b/\"q\"/it's/100%/QuarnAgent", 0}, {"/back\\slash/QuarnAgent", '\\'},
        {"/a$b/QuarnAgent", '$'},     {"/a`b`/QuarnAgent", '`'},             {"/x`$\\/QuarnAgent", '`'},
    };
    for (const auto& [word, unsafe] : cases) EXPECT_EQ(autostartUnsafeCharacter(word), unsafe) << word;
    LoginProgram environment = collector("/opt/QuarnAgent");
    environment.environment = {{"QUARN_VERBOSE", "$1"}};
    EXPECT_FALSE(desktopEntryText(environment));
    LoginProgram argument = collector("/opt/QuarnAgent");
    argument.arguments.push_back("--db=/a\\b");
    EXPECT_FALSE(desktopEntryText(argument));
}

// systemd refuses a quote, a backslash or a control character in the
// path of a unit's program however it is escaped ("Executable name
// contains special characters"), and runs only normalised absolute paths.
TEST(LoginEntryTextTest, OnlyPathsSystemdStartsGoIntoAUnit) {
    for (const char* good : {"/opt/QuarnAgent", "/a b/$x/100%/QuarnAgent", "/tmp/`x`;|&/QuarnAgent"}) {
        EXPECT_TRUE(unitCanStartProgram(good)) << good;
    }
    for (const char* bad : {"", "QuarnAgent", "./QuarnAgent", "/a'b/QuarnAgent", "/a\"b/QuarnAgent", "/a\\b/QuarnAgent",
                            "/a\tb/QuarnAgent", "/a\x7f" "b/QuarnAgent", "/a\x01" "b/QuarnAgent", "/a//QuarnAgent",
                            "/a/./QuarnAgent", "/a/../QuarnAgent", "/a/", "/", "/a/\xff"}) {
        EXPECT_FALSE(unitCanStartProgram(bad)) << bad;
        EXPECT_FALSE(unitText(collector(bad))) << bad;
    }
}

TEST(LoginEntryTextTest, WordQuotingTable) {
    struct Case {
        const char* word;
        const char* unit;
        const char* desktop;
    };
    const Case cases[] = {
        {"/opt/QuarnAgent", R"("/opt/QuarnAgent")", "/opt/QuarnAgent"},
        {"a b", R"("a b")", R"("a b")"},
        {"50%", R"("50%%")", R"("50%%")"},
        {"$HOME", R"("$$HOME")", R"("\$HOME")"},
        {"a\"b", R"("a\"b")", R"("a\"b")"},
        {"a\\b", R"("a\\b")", R"("a\\b")"},
        {"a`b", R"("a`b")", R"("a\`b")"},
        {"a\nb", R"("a\nb")", "\"a\nb\""},
        {"a\x01" "b", R"("a\x01b")", "\"a\x01" "b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitCommandWord(c.word), c.unit) << c.word;
        EXPECT_EQ(desktopExecWord(c.word), c.desktop) << c.word;
    }
}

TEST(LoginEntryTextTest, WhatAFormatCannotHoldIsRefused) {
    struct Case {
        const char* label;
        LoginProgram program;
        bool unit;     // a unit can be written
        bool desktop;  // a desktop entry can be written
    };
    LoginProgram notUTF8 = collector("/tmp/\xff\xfe/QuarnAgent");
    LoginProgram control = collector("/tmp/bell\x07/QuarnAgent");
    LoginProgram badName = collector("/opt/QuarnAgent");
    badName.environment = {{"NOT A NAME", "1"}};
    LoginProgram nothing = collector("/opt/QuarnAgent");
    nothing.arguments.clear();
    const Case cases[] = {
        {"not UTF-8", notUTF8, false, false},
        // Neither systemd nor a desktop entry starts a program from such a path.
        {"control character", control, false, false},
        {"environment name", badName, false, false},
        {"no program", nothing, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitText(c.program).has_value(), c.unit) << c.label;
        EXPECT_EQ(desktopEntryText(c.program).has_value(), c.desktop) << c.label;
    }
}

// Entries written by hand or by other tools: the command that starts.
TEST(LoginEntryTextTest, ReadsHandWrittenUnits) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"plain words", "[Service]\nExecStart=/usr/bin/QuarnAgent run\n", {"/usr/bin/QuarnAgent", "run"}},
        {"prefixes", "[Service]\nExecStart=-/usr/bin/QuarnAgent\n", {"/usr/bin/QuarnAgent"}},
        {"single quotes and escapes", "[Service]\nExecStart='/a b/QuarnAgent' x\\sy\n", {"/a b/QuarnAgent", "x y"}},
        {"the last one counts", "[Service]\nExecStart=/old\nExecStart=/new run\n", {"/new", "run"}},
        {"cleared", "[Service]\nExecStart=/old\nExecStart=\n", {}},
        {"other group only", "[Unit]\nExecStart=/nope\n", {}},
        {"comments and blanks", "# x\n[Service]\n; y\n  ExecStart = /usr/bin/QuarnAgent\n", {"/usr/bin/QuarnAgent"}},
        {"open quote", "[Service]\nExecStart=\"/a b\n", {}},
        {"none", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unitCommand(c.text), c.command) << c.label;
}

TEST(LoginEntryTextTest, ReadsHandWrittenDesktopEntries) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nExec=/usr/bin/QuarnAgent run\n", {"/usr/bin/QuarnAgent", "run"}},
        {"env with two variables", "[Desktop Entry]\nExec=/usr/bin/env A=1 B_2=x /q/QuarnAgent\n", {"/q/QuarnAgent"}},
        {"field codes", "[Desktop Entry]\nExec=/q/QuarnAgent %U 100%%\n", {"/q/QuarnAgent", "100%"}},
        {"string escapes", "[Desktop Entry]\nExec=\"/a\\sb/QuarnAgent\"\n", {"/a b/QuarnAgent"}},
        {"another group", "[Desktop Action x]\nExec=/nope\n", {}},
        {"open quote", "[Desktop Entry]\nExec=\"/a b\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopEntryCommand(c.text), c.command) << c.label;
}

}  // namespace
}  // namespace quarn::login_entry
