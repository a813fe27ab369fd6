/*
 * Checks the desktop-entry reader and editor. It covers which texts parse, how repeated groups and
 * keys, escapes, localised keys, booleans and lists are read, the show-in rules, splitting Exec
 * into arguments, program lookup on a search path, desktop file IDs, line-preserving key edits and
 * the file reader's limits. Typed getters return nothing when a value is missing or malformed.
 * Exec is split only after string escapes are decoded. withKey and withoutKey work on raw text, so
 * their output is parsed again to confirm it stays valid.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "platform/DesktopEntry.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Arguments = std::vector<std::string>;

// Text must open with the Desktop Entry group, after any comments, blanks and at most one
// byte-order mark. Keys may hold blanks, underscores, dots and non-ASCII letters, but no brackets
// or control characters. Values must be UTF-8 without control or NUL bytes. Name, localised Name
// and Icon are capped at maxTextBytes and Exec at maxExecBytes, while Comment is not capped.
TEST(DesktopEntryTest, ParsesOnlyWellFormedEntries) {
    struct Case {
        std::string what;
        std::string text;
        bool parses;
    };
    // The reader accepts CRLF endings, a missing final break, indented lines and headers, and a
    // repeated group or key. It refuses a blank between key and locale, an empty locale, a header
    // with trailing text or no closing bracket, and a line without =.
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
        // What the desktops read beyond the format's letter.
        {"group given twice", "[Desktop Entry]\nName=Foo\n[Desktop Entry]\nType=Application\n", true},
        {"key given twice", "[Desktop Entry]\nName=Foo\nName=Bar\n", true},
        {"localised key given twice", "[Desktop Entry]\nName[de]=A\nName[de]=B\n", true},
        {"key with a blank inside", "[Desktop Entry]\nNa me=Foo\n", true},
        {"key with an underscore", "[Desktop Entry]\nX_Y=1\n", true},
        {"key with a dot and non-ASCII letters", "[Desktop Entry]\nX.Größe=1\n", true},
        {"byte-order mark", "\xEF\xBB\xBF[Desktop Entry]\nName=Foo\n", true},
        {"indented lines", "  [Desktop Entry]  \n\tName=Foo\n", true},
        {"blank between key and locale", "[Desktop Entry]\nName [de]=Foo\n", false},
        {"bracket inside a key", "[Desktop Entry]\nNa]me=Foo\n", false},
        {"control character in a key", "[Desktop Entry]\nNa\x01me=Foo\n", false},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF[Desktop Entry]\nName=Foo\n", false},
        {"name at the length bound", "[Desktop Entry]\nName=" + std::string(DesktopEntry::maxTextBytes, 'n') + "\n", true},
        {"name past the length bound",
         "[Desktop Entry]\nName=" + std::string(DesktopEntry::maxTextBytes + 1, 'n') + "\n", false},
        {"translated name past the length bound",
         "[Desktop Entry]\nName=A\nName[de]=" + std::string(DesktopEntry::maxTextBytes + 1, 'n') + "\n", false},
        {"icon past the length bound",
         "[Desktop Entry]\nIcon=/" + std::string(DesktopEntry::maxTextBytes, 'i') + "\n", false},
        {"command line at the length bound",
         "[Desktop Entry]\nExec=" + std::string(DesktopEntry::maxExecBytes, 'e') + "\n", true},
        {"command line past the length bound",
         "[Desktop Entry]\nExec=e" + std::string(DesktopEntry::maxExecBytes / 2, ' ') +
             std::string(DesktopEntry::maxExecBytes / 2, 'a') + "\n",
         false},
        {"a long comment", "[Desktop Entry]\nComment=" + std::string(DesktopEntry::maxExecBytes * 4, 'c') + "\n", true},
        {"line without =", "[Desktop Entry]\nName\n", false},
        {"unclosed header", "[Desktop Entry\nName=Foo\n", false},
        {"header with trailing text", "[Desktop Entry] x\nName=Foo\n", false},
        {"bracket inside a group name", "[Desktop Entry]\n[a[b]\n", false},
        {"empty locale", "[Desktop Entry]\nName[]=Foo\n", false},
        {"control character in a value", "[Desktop Entry]\nName=Fo\x01o\n", false},
        {"not UTF-8", "[Desktop Entry]\nName=\xff\xfe\n", false},
        {"NUL byte", [] {
             // Built from an array with an explicit length, because a string built from the
             // pointer alone would stop at the embedded NUL; minus one drops only the terminator.
             constexpr char bytes[] = "[Desktop Entry]\nName=F\0o\n";
             return std::string(bytes, sizeof bytes - 1);
         }(),
         false},
    };
    // Only whether parsing succeeds is compared; the content read is checked in later tests.
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::parse(c.text).has_value(), c.parses) << c.what;
    }
}

// A key or group given twice reads as GLib-based desktops read it: the
// last value counts, and a group given again goes on.
TEST(DesktopEntryTest, ReadsRepeatedKeysAndGroupsAsTheDesktopsDo) {
    // Desktop Entry appears again after another group. The second block's values replace Name and
    // Name[de], keys given once survive, and the indent and the blanks around = are dropped from
    // X_Vendor Key.
    const auto entry = DesktopEntry::parse(
        "\xEF\xBB\xBF[Desktop Entry]\n"
        "Name=First\n"
        "Name[de]=Erster\n"
        "Exec=first\n"
        "  X_Vendor Key = kept\n"
        "[Desktop Action New]\n"
        "Name=New\n"
        "[Desktop Entry]\n"
        "Name=Last\n"
        "Name[de]=Letzter\n"
        "Type=Application\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->string("Name"), "Last");
    EXPECT_EQ(entry->localeString("Name", "de_DE"), "Letzter");
    EXPECT_EQ(entry->exec(), (Arguments{"first"}));
    EXPECT_EQ(entry->type(), "Application");
    EXPECT_EQ(entry->string("X_Vendor Key"), "kept");
    EXPECT_EQ(entry->string("Name", "Desktop Action New"), "New");
    // The repeated group merges into the first, leaving two groups; its five lines are Name,
    // Name[de], Exec, X_Vendor Key and Type.
    ASSERT_EQ(entry->groups().size(), 2u);
    EXPECT_EQ(entry->groups()[0].lines.size(), 5u) << "each key once, where it first stood";
}

TEST(DesktopEntryTest, TypedReads) {
    // One entry exercises escapes, booleans, lists and locale matching together.
    const auto entry = DesktopEntry::parse(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Foo\n"
        "Name[zh_CN]=福\n"
        "Name[zh]=福气\n"
        "Name[sr@latin]=Fu\n"
        "Name[sr]=Фу\n"
        "Name[de_DE@euro]=Euro-Foo\n"
        "Icon = foo-icon\n"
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
    ASSERT_EQ(entry->groups().size(), 2u);
    // Groups keep the order in which they first appear in the file.
    EXPECT_EQ(entry->groups()[0].name, "Desktop Entry");
    EXPECT_EQ(entry->groups()[1].name, "Desktop Action X");
    EXPECT_EQ(entry->type(), "Application");
    EXPECT_EQ(entry->string("Icon"), "foo-icon") << "blanks around = belong to neither side";
    EXPECT_EQ(entry->string("Comment"), "a b\tc\nd\\e");
    const auto& lines = entry->groups()[0].lines;
    const auto comment = std::find_if(lines.begin(), lines.end(), [](const auto& line) { return line.key == "Comment"; });
    ASSERT_NE(comment, lines.end());
    EXPECT_EQ(comment->value, "a\\sb\\tc\\nd\\\\e") << "lines keep the value as written";
    EXPECT_EQ(entry->string("Broken"), std::nullopt) << "an unknown escape is malformed";
    EXPECT_EQ(entry->string("Missing"), std::nullopt);
    EXPECT_EQ(entry->string("Name", "Desktop Action X"), "Action");
    EXPECT_EQ(entry->string("Name", "No Such Group"), std::nullopt);
    EXPECT_TRUE(entry->hidden());
    // NoDisplay is written "True", which reads as no boolean, so noDisplay() falls back to false.
    EXPECT_EQ(entry->boolean("NoDisplay"), std::nullopt) << "only true and false are booleans";
    EXPECT_FALSE(entry->noDisplay());
    EXPECT_EQ(entry->boolean("Terminal"), false);
    // Semicolons split lists. The empty item between two of them is dropped, \; keeps a semicolon
    // inside an item, and a trailing separator adds nothing.
    EXPECT_EQ(entry->list("Categories"), (Arguments{"Utility", "Text;Tools", "Other"}));
    // Each doubled backslash in the file decodes to one backslash, which must not then escape the
    // semicolon after it.
    EXPECT_EQ(entry->list("Paths"), (Arguments{"C:\\", "D:\\"})) << "an escaped backslash before a separator";

    struct Locale {
        std::string locale;
        std::string name;
    };
    // Missing forms fall back to shorter ones: zh_TW to Name[zh], sr_RS@latin to Name[sr@latin],
    // de_AT to the plain Name. The part after a dot is ignored, so de_DE.UTF-8@euro finds
    // Name[de_DE@euro]. An empty locale or C gives the plain Name.
    const std::vector<Locale> locales{
        {"zh_CN.UTF-8", "福"}, {"zh_CN", "福"},          {"zh_TW", "福气"},       {"zh", "福气"},
        {"sr_RS@latin", "Fu"}, {"de_DE.UTF-8@euro", "Euro-Foo"}, {"de_AT", "Foo"}, {"", "Foo"},
        {"C", "Foo"},
        {"sr_RS", "Фу"},  // without the modifier, never the @latin value
    };
    for (const auto& c : locales) {
        EXPECT_EQ(entry->localeString("Name", c.locale), c.name) << c.locale;
    }

    // Lines ended by CRLF keep no "\r" in their values, localised or not.
    const auto crlf = DesktopEntry::parse("[Desktop Entry]\r\nName=A\r\nName[de]=B\r\n");
    ASSERT_TRUE(crlf.has_value());
    EXPECT_EQ(crlf->string("Name"), "A");
    EXPECT_EQ(crlf->localeString("Name", "de_DE"), "B");
}

// Only the exact lowercase words count; anything else reads as nothing, which hidden() treats as
// false.
TEST(DesktopEntryTest, BooleansAreOnlyTrueOrFalse) {
    struct Case {
        std::string value;
        std::optional<bool> read;
    };
    const std::vector<Case> cases{
        {"true", true}, {"false", false}, {"1", std::nullopt}, {"yes", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse("[Desktop Entry]\nHidden=" + c.value + "\n");
        ASSERT_TRUE(entry.has_value()) << c.value;
        EXPECT_EQ(entry->boolean("Hidden"), c.read) << c.value;
        EXPECT_EQ(entry->hidden(), c.read.value_or(false)) << c.value;
    }
}

// Without OnlyShowIn, an entry is shown unless NotShowIn names one of the session's desktops. With
// OnlyShowIn, it is shown only if one is named there, so an empty session list hides it.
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

// Double quotes group an argument, and inside them a backslash escapes only a quote, $, ` or
// another backslash. A field code is removed from its argument, and the argument is dropped when
// nothing is left. %% is a literal percent.
TEST(DesktopEntryTest, ExecQuotingAndFieldCodes) {
    struct Case {
        std::string exec;  // string escapes already decoded
        std::optional<Arguments> arguments;
    };
    // Rejected: unknown codes, codes in quotes, shell characters outside quotes, unescaped $ or `
    // inside quotes, single quotes, tabs, quotes touching other text, and an empty command, an
    // empty first argument or a field code as the program.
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
        {"foo \"\"", Arguments{"foo", ""}},  // an empty quoted argument is an argument
        {"foo a  b ", Arguments{"foo", "a", "b"}},
        // Flatpak's file markers hold no reserved character: they stay as text.
        {"/usr/bin/flatpak run --command=fx org.example.Fx @@u %u @@",
         Arguments{"/usr/bin/flatpak", "run", "--command=fx", "org.example.Fx", "@@u", "@@"}},
        {"foo %d %D %n %N %v %m", Arguments{"foo"}},
        {"foo %x", std::nullopt},
        {"foo %", std::nullopt},
        {"foo \"%U\"", std::nullopt},
        {"foo; rm -rf ~", std::nullopt},
        {"foo $HOME", std::nullopt},
        {"foo `id`", std::nullopt},
        {"foo | rm", std::nullopt},
        {"foo ~/file", std::nullopt},
        {"sh -c \"$x\"", std::nullopt},  // a shell expands $ and ` inside double quotes too
        {"sh -c \"`id`\"", std::nullopt},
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
    // An entry without Exec gives nothing, not an empty argument list.
    EXPECT_EQ(DesktopEntry::parse("[Desktop Entry]\nName=x\n")->exec(), std::nullopt);

    struct Line {
        std::string exec;  // as written in the file
        std::optional<Arguments> arguments;
    };
    const std::vector<Line> lines{
        // A literal backslash in quotes is four in the file, a literal $ or ` is \\$ or \\`.
        {R"(sh -c "echo \\"hi\\" \\$HOME \\\\ \\`x\\`")", Arguments{"sh", "-c", "echo \"hi\" $HOME \\ `x`"}},
        {R"(my\sapp x)", Arguments{"my", "app", "x"}},  // \s is a blank by then, so it separates
        {R"(foo "\\n")", std::nullopt},  // \\n is \n by then, no escape of the quoting rules
        {R"(foo "\$HOME")", std::nullopt},  // \$ is no string escape
        {"", std::nullopt},
    };
    for (const auto& c : lines) {
        const auto written = DesktopEntry::parse("[Desktop Entry]\nExec=" + c.exec + "\n");
        ASSERT_TRUE(written.has_value()) << c.exec;
        EXPECT_EQ(written->exec(), c.arguments) << c.exec;
    }
}

// A bare name is looked up folder by folder, skipping relative, missing and empty entries and
// files that cannot be run. An absolute name is checked as given, and a relative path with a slash
// finds nothing. Each case runs through both the string and the folder-list form.
TEST(DesktopEntryTest, FindsProgramsOnThePath) {
    test::TempDir tmp;
    test::writeScript(tmp / "bin" / "tool", "exit 0\n");
    test::writeFile(tmp / "bin" / "plain", "not executable");
    test::writeScript(tmp / "later" / "plain", "exit 0\n");
    // The search string opens with a relative entry and holds an empty one between two colons,
    // both of which the lookup must pass over.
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
    // The same folders as a list, including the relative and empty entries, which the list form
    // must skip as well.
    const std::vector<std::filesystem::path> folders{"relative", tmp / "missing", "", tmp / "bin", tmp / "later"};
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_entry::findProgram(c.program, path), c.found) << c.program;
        EXPECT_EQ(desktop_entry::findProgram(c.program, folders), c.found) << c.program << " in a folder list";
    }
    // A folder of the list is taken whole, ":" and all.
    test::writeScript(tmp / "odd:name" / "odd", "exit 0\n");
    EXPECT_EQ(desktop_entry::findProgram("odd", std::vector<std::filesystem::path>{tmp / "odd:name"}),
              tmp / "odd:name" / "odd");
    // Desktop names split on colons with empty parts dropped.
    EXPECT_EQ(desktop_entry::splitDesktops("ubuntu::GNOME:"), (Arguments{"ubuntu", "GNOME"}));

    // TryExec tells whether the app is installed at all.
    const auto withTryExec = [](const std::string& tryExec) {
        return *DesktopEntry::parse("[Desktop Entry]\nName=x\n" + (tryExec.empty() ? "" : "TryExec=" + tryExec + "\n"));
    };
    // Without TryExec an entry counts as installed; with it, the program must be found and be
    // runnable.
    EXPECT_TRUE(withTryExec("").installed(path));
    EXPECT_TRUE(withTryExec("tool").installed(path));
    EXPECT_FALSE(withTryExec("nothing").installed(path));
    EXPECT_FALSE(withTryExec((tmp / "bin" / "plain").string()).installed(path));
    EXPECT_TRUE(desktop_entry::splitDesktops("").empty());
}

// Slashes in the relative path become dashes. Names not ending in .desktop, a bare .desktop and
// paths that climb with .. give no ID.
TEST(DesktopEntryTest, DesktopFileIDsJoinSubfoldersWithDashes) {
    struct Case {
        std::filesystem::path relative;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {"org.example.App.desktop", "org.example.App.desktop"},
        {"kde/konsole.desktop", "kde-konsole.desktop"},
        {"readme.txt", std::nullopt},
        {".desktop", std::nullopt},
        {"../x.desktop", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_entry::desktopFileID(c.relative), c.id) << c.relative;
    }
}

// withKey rewrites the key's last line in the main group in place, with spacing and indent
// normalised, and deletes earlier copies. Otherwise it adds the key after the group's last key
// line, ahead of trailing blanks and comments. withoutKey deletes the key's lines from every
// Desktop Entry block. Other groups, comments, CRLF endings and a byte-order mark are left as they
// were.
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
        {"a key given twice: the last replaced, the earlier gone",
         DesktopEntry::withKey("[Desktop Entry]\nHidden=true\nName=Foo\nHidden=false\n", "Hidden", "true"),
         "[Desktop Entry]\nName=Foo\nHidden=true\n"},
        {"every line of a key given twice removed",
         DesktopEntry::withoutKey("[Desktop Entry]\nHidden=true\n[Desktop Entry]\nHidden=true\nName=Foo\n", "Hidden"),
         "[Desktop Entry]\n[Desktop Entry]\nName=Foo\n"},
        {"added after a byte-order mark",
         DesktopEntry::withKey("\xEF\xBB\xBF[Desktop Entry]\nName=Foo\n", "Hidden", "true"),
         "\xEF\xBB\xBF[Desktop Entry]\nName=Foo\nHidden=true\n"},
        {"removed after a byte-order mark",
         DesktopEntry::withoutKey("\xEF\xBB\xBF[Desktop Entry]\nHidden=true\nName=Foo\n", "Hidden"),
         "\xEF\xBB\xBF[Desktop Entry]\nName=Foo\n"},
        {"replaced when indented", DesktopEntry::withKey("[Desktop Entry]\n  Hidden=false\n", "Hidden", "true"),
         "[Desktop Entry]\nHidden=true\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
        // Each edited text must still parse as an entry.
        EXPECT_TRUE(DesktopEntry::parse(c.result).has_value()) << c.what;
    }
}

// readFile follows a symlink to a regular file, but returns nothing for a FIFO, a directory, a
// missing path or a file over maxFileBytes.
TEST(DesktopEntryTest, ReadsOnlySmallRegularFiles) {
    test::TempDir tmp;
    const std::string good = "[Desktop Entry]\nName=Foo\n";
    test::writeFile(tmp / "good.desktop", good);
    std::filesystem::create_symlink(tmp / "good.desktop", tmp / "link.desktop");
    // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the
    // reader opened it instead of turning it away.
    ASSERT_EQ(::mkfifo((tmp / "fifo.desktop").c_str(), 0600), 0);
    // Comment is uncapped, so this file is valid by content and exceeds maxFileBytes by size
    // alone.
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
