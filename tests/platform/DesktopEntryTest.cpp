#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/DesktopEntry.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopEntryTest, ParsesOnlyWellFormedEntries) {
    struct Case {
        std::string what;
        std::string text;
        bool parses;
    };
    const std::vector<Case> cases{
        {"plain", "[Desktop Entry]\nType=Application\nName=Foo\nExec=foo\n", true},
        {"comments and blanks first, spaces around =, other groups",
         "# made by hand\n\n[Desktop Entry]\nName = Foo\n  \n[Desktop Action New]\nName=New\n", true},
        {"localised keys beside the plain one", "[Desktop Entry]\nName=Foo\nName[zh_CN]=福\nName[sr@latin]=Fu\n", true},
        {"lines ended by CRLF", "[Desktop Entry]\r\nName=Foo\r\n", true},
        {"no final line break", "[Desktop Entry]\nName=Foo", true},
        {"empty value", "[Desktop Entry]\nComment=\n", true},
        {"empty text", "", false},
        {"only comments", "# nothing\n", false},
        {"key before any group", "Name=Foo\n[Desktop Entry]\n", false},
        {"first group is another", "[Desktop Action X]\nName=X\n[Desktop Entry]\nName=Foo\n", false},
        {"group given twice", "[Desktop Entry]\nName=Foo\n[Desktop Entry]\nType=Application\n", false},
        {"key given twice", "[Desktop Entry]\nName=Foo\nName=Bar\n", false},
        {"localised key given twice", "[Desktop Entry]\nName[de]=A\nName[de]=B\n", false},
        {"key with a blank", "[Desktop Entry]\nNa me=Foo\n", false},
        {"key with an underscore", "[Desktop Entry]\nX_Y=1\n", false},
        {"line without =", "[Desktop Entry]\nName\n", false},
        {"unclosed header", "[Desktop Entry\nName=Foo\n", false},
        {"header with trailing text", "[Desktop Entry] x\nName=Foo\n", false},
        {"indented key", "[Desktop Entry]\n  Name=Foo\n", false},
        {"empty locale", "[Desktop Entry]\nName[]=Foo\n", false},
        {"control character in a value", "[Desktop Entry]\nName=Fo\x01o\n", false},
        {"not UTF-8", "[Desktop Entry]\nName=\xff\xfe\n", false},
        {"NUL byte", [] {
             constexpr char bytes[] = "[Desktop Entry]\nName=F\0o\n";
             return std::string(bytes, sizeof bytes - 1);
         }(),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::parse(c.text).has_value(), c.parses) << c.what;
    }
}

TEST(DesktopEntryTest, TypedReads) {
    const auto entry = DesktopEntry::parse(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Foo\n"
        "Name[zh_CN]=福\n"
        "Name[zh]=福气\n"
        "Name[sr@latin]=Fu\n"
        "Name[de_DE@euro]=Euro-Foo\n"
        "Comment=a\\sb\\tc\\nd\\\\e\n"
        "Broken=bad\\qescape\n"
        "Hidden=true\n"
        "NoDisplay=True\n"
        "Terminal=false\n"
        "Categories=Utility;;Text\\;Tools;Other;\n"
        "Paths=C:\\\\;D:\\\\\n"
        "[Desktop Action X]\n"
        "Name=Action\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type(), "Application");
    EXPECT_EQ(entry->string("Comment"), "a b\tc\nd\\e");
    EXPECT_EQ(entry->string("Broken"), std::nullopt) << "an unknown escape is malformed";
    EXPECT_EQ(entry->string("Missing"), std::nullopt);
    EXPECT_EQ(entry->string("Name", "Desktop Action X"), "Action");
    EXPECT_EQ(entry->string("Name", "No Such Group"), std::nullopt);
    EXPECT_TRUE(entry->hidden());
    EXPECT_EQ(entry->boolean("NoDisplay"), std::nullopt) << "only true and false are booleans";
    EXPECT_FALSE(entry->noDisplay());
    EXPECT_EQ(entry->boolean("Terminal"), false);
    EXPECT_EQ(entry->list("Categories"), (Arguments{"Utility", "Text;Tools", "Other"}));
    EXPECT_EQ(entry->list("Paths"), (Arguments{"C:\\", "D:\\"})) << "an escaped backslash before a separator";

    struct Locale {
        std::string locale;
        std::string name;
    };
    const std::vector<Locale> locales{
        {"zh_CN.UTF-8", "福"}, {"zh_CN", "福"},          {"zh_TW", "福气"},       {"zh", "福气"},
        {"sr_RS@latin", "Fu"}, {"de_DE.UTF-8@euro", "Euro-Foo"}, {"de_AT", "Foo"}, {"", "Foo"},
        {"C", "Foo"},
    };
    for (const auto& c : locales) {
        EXPECT_EQ(entry->localeString("Name", c.locale), c.name) << c.locale;
    }
}

TEST(DesktopEntryTest, ShownInTheSessionsDesktops) {
    struct Case {
        std::string lines;
        std::vector<std::string> desktops;
        bool shown;
    };
    const std::vector<Case> cases{
        {"", {"GNOME"}, true},
        {"", {}, true},
        {"OnlyShowIn=GNOME;Unity;\n", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=KDE;\n", {"GNOME"}, false},
        {"OnlyShowIn=KDE;\n", {}, false},
        {"OnlyShowIn=gnome;\n", {"GNOME"}, false},  // names are compared exactly
        {"NotShowIn=KDE;\n", {"GNOME"}, true},
        {"NotShowIn=KDE;GNOME;\n", {"ubuntu", "GNOME"}, false},
        {"NotShowIn=KDE;\n", {}, true},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=Foo\n" + c.lines);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->showsIn(c.desktops), c.shown) << c.lines << " in " << c.desktops.size() << " desktops";
    }
}

TEST(DesktopEntryTest, ExecQuotingAndFieldCodes) {
    struct Case {
        std::string exec;  // string escapes already decoded
        std::optional<Arguments> arguments;
    };
    const std::vector<Case> cases{
        {"foo", Arguments{"foo"}},
        {"/usr/bin/foo --flag  value", Arguments{"/usr/bin/foo", "--flag", "value"}},
        {"\"/opt/My App/run\" --x", Arguments{"/opt/My App/run", "--x"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME \\`x\\` \\\\\"", Arguments{"sh", "-c", "echo \"hi\" $HOME `x` \\"}},
        {"foo %U", Arguments{"foo"}},
        {"foo %f %F %u %i %c %k", Arguments{"foo"}},
        {"foo --open=%u --name", Arguments{"foo", "--open=", "--name"}},
        {"foo 100%%", Arguments{"foo", "100%"}},
        {"foo \"50%%\"", Arguments{"foo", "50%"}},
        {"foo %d %D %n %N %v %m", Arguments{"foo"}},
        {"foo %x", std::nullopt},
        {"foo %", std::nullopt},
        {"foo \"%U\"", std::nullopt},
        {"foo; rm -rf ~", std::nullopt},
        {"foo $HOME", std::nullopt},
        {"foo `id`", std::nullopt},
        {"foo > out", std::nullopt},
        {"foo 'quoted'", std::nullopt},
        {"foo \"unterminated", std::nullopt},
        {"foo \"a\"b", std::nullopt},
        {"foo a\"b\"", std::nullopt},
        {"foo \"\\n\"", std::nullopt},
        {"foo\ttab", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\" x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_entry::splitExec(c.exec), c.arguments) << c.exec;
    }
    // Exec of an entry: string escapes first, then quoting.
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nExec=\"/opt/a\\sb/run\" \"x\\\\\"y\" %F\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->exec(), (Arguments{"/opt/a b/run", "x\"y"}));
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=x\n")->exec(), std::nullopt);
}

TEST(DesktopEntryTest, FindsProgramsOnThePath) {
    test::TempDir tmp;
    test::writeScript(tmp / "bin" / "tool", "exit 0\n");
    test::writeFile(tmp / "bin" / "plain", "not executable");
    test::writeScript(tmp / "later" / "plain", "exit 0\n");
    const std::string path = "relative:" + (tmp / "missing").string() + "::" + (tmp / "bin").string() + ":" +
                             (tmp / "later").string();
    struct Case {
        std::string program;
        std::optional<std::filesystem::path> found;
    };
    const std::vector<Case> cases{
        {"tool", tmp / "bin" / "tool"},
        {"plain", tmp / "later" / "plain"},  // a file that cannot be run is passed over
        {(tmp / "bin" / "tool").string(), tmp / "bin" / "tool"},
        {(tmp / "bin" / "plain").string(), std::nullopt},
        {"bin/tool", std::nullopt},  // relative paths name nothing
        {"nothing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_entry::findProgram(c.program, path), c.found) << c.program;
    }
    EXPECT_EQ(desktop_entry::splitDesktops("ubuntu::GNOME:"), (Arguments{"ubuntu", "GNOME"}));

    // TryExec tells whether the app is installed at all.
    const auto withTryExec = [](const std::string& tryExec) {
        return *DesktopEntry::parse("[Desktop Entry]\nName=x\n" + (tryExec.empty() ? "" : "TryExec=" + tryExec + "\n"));
    };
    EXPECT_TRUE(withTryExec("").installed(path));
    EXPECT_TRUE(withTryExec("tool").installed(path));
    EXPECT_FALSE(withTryExec("nothing").installed(path));
    EXPECT_FALSE(withTryExec((tmp / "bin" / "plain").string()).installed(path));
    EXPECT_TRUE(desktop_entry::splitDesktops("").empty());
}

TEST(DesktopEntryTest, EditsKeepEveryOtherLine) {
    const std::string text =
        "# keep me\n"
        "[Desktop Entry]\n"
        "Name=Foo\n"
        "Hidden[de]=ja\n"
        "Exec=foo\n"
        "\n"
        "# trailing comment\n"
        "[Desktop Action X]\n"
        "Hidden=false\n";
    struct Case {
        std::string what;
        std::string result;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"added after the group's last key", DesktopEntry::withKey(text, "Hidden", "true"),
         "# keep me\n[Desktop Entry]\nName=Foo\nHidden[de]=ja\nExec=foo\nHidden=true\n\n# trailing comment\n"
         "[Desktop Action X]\nHidden=false\n"},
        {"replaced where it stands",
         DesktopEntry::withKey("[Desktop Entry]\nHidden = false\nName=Foo\n", "Hidden", "true"),
         "[Desktop Entry]\nHidden=true\nName=Foo\n"},
        {"replaced keeping CRLF", DesktopEntry::withKey("[Desktop Entry]\r\nHidden=false\r\n", "Hidden", "true"),
         "[Desktop Entry]\r\nHidden=true\r\n"},
        {"added to a text without final break", DesktopEntry::withKey("[Desktop Entry]\nName=Foo", "Hidden", "true"),
         "[Desktop Entry]\nName=Foo\nHidden=true\n"},
        {"added to an empty group", DesktopEntry::withKey("[Desktop Entry]\n[Other]\nA=b\n", "Hidden", "true"),
         "[Desktop Entry]\nHidden=true\n[Other]\nA=b\n"},
        {"removed from the main group only",
         DesktopEntry::withoutKey(DesktopEntry::withKey(text, "Hidden", "true"), "Hidden"), text},
        {"nothing to remove", DesktopEntry::withoutKey(text, "NoDisplay"), text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
        EXPECT_TRUE(DesktopEntry::parse(c.result).has_value()) << c.what;
    }
}

TEST(DesktopEntryTest, ReadsOnlySmallRegularFiles) {
    test::TempDir tmp;
    const std::string good = "[Desktop Entry]\nName=Foo\n";
    test::writeFile(tmp / "good.desktop", good);
    std::filesystem::create_symlink(tmp / "good.desktop", tmp / "link.desktop");
    ASSERT_EQ(::mkfifo((tmp / "fifo.desktop").c_str(), 0600), 0);
    test::writeFile(tmp / "big.desktop",
                    good + "Comment=" + std::string(DesktopEntry::maxFileBytes, 'x') + "\n");
    std::filesystem::create_directories(tmp / "folder.desktop");

    EXPECT_EQ(DesktopEntry::readFile(tmp / "good.desktop"), DesktopEntry::parse(good));
    EXPECT_EQ(DesktopEntry::readFile(tmp / "link.desktop"), DesktopEntry::parse(good));
    for (const char* name : {"fifo.desktop", "big.desktop", "folder.desktop", "missing.desktop"}) {
        EXPECT_EQ(DesktopEntry::readFile(tmp / name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace quarn
