#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/DesktopEntry.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Arguments = std::vector<std::string>;

constexpr std::string_view editorEntry =
    "# written by a packager\n"
    "\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Text Editor\n"
    "Name[zh_CN]=文本编辑器\n"
    "Name[de]=Texteditor\n"
    "Name[sr@latin]=Uređivač\n"
    "Name[sr]=Уређивач\n"
    "Comment=Edit\\stext\\nfiles\n"
    "Exec=editor --new-window %U\n"
    "TryExec = editor\n"
    "Icon=accessories-text-editor\n"
    "NoDisplay=false\n"
    "OnlyShowIn=GNOME;Unity;\n"
    "Keywords=text;plain\\;rich;;\n"
    "\n"
    "[Desktop Action new-window]\n"
    "Name=New Window\n"
    "Exec=editor --new-window\n";

TEST(DesktopEntryTest, ReadsGroupsKeysAndTypedValues) {
    const auto entry = DesktopEntry::parse(editorEntry);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->groups().size(), 2u);
    EXPECT_EQ(entry->groups()[1].name, "Desktop Action new-window");
    EXPECT_EQ(entry->type(), "Application");
    EXPECT_EQ(entry->tryExec(), "editor") << "blanks around '=' are ignored";
    EXPECT_EQ(entry->icon(), "accessories-text-editor");
    EXPECT_EQ(entry->string(DesktopEntry::mainGroup, "Comment"), "Edit text\nfiles");
    EXPECT_EQ(entry->raw(DesktopEntry::mainGroup, "Comment"), "Edit\\stext\\nfiles");
    EXPECT_FALSE(entry->noDisplay());
    EXPECT_FALSE(entry->hidden());
    EXPECT_EQ(entry->onlyShowIn(), (Arguments{"GNOME", "Unity"}));
    EXPECT_EQ(entry->strings(DesktopEntry::mainGroup, "Keywords"), (Arguments{"text", "plain;rich"}));
    EXPECT_EQ(entry->string("Desktop Action new-window", "Name"), "New Window");
    EXPECT_FALSE(entry->string(DesktopEntry::mainGroup, "Missing"));
    EXPECT_EQ(entry->execArguments(), (Arguments{"editor", "--new-window"}));
}

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* expected;
};

class DesktopEntryLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(DesktopEntryLocaleTest, PicksTheMostSpecificName) {
    const auto entry = DesktopEntry::parse(editorEntry);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(GetParam().locale), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DesktopEntryLocaleTest,
    testing::Values(LocaleCase{"none", "", "Text Editor"}, LocaleCase{"chinese", "zh_CN", "文本编辑器"},
                    LocaleCase{"chineseWithEncoding", "zh_CN.UTF-8", "文本编辑器"},
                    LocaleCase{"otherChineseFallsBack", "zh_TW", "Text Editor"},
                    LocaleCase{"countryFallsBackToLanguage", "de_AT", "Texteditor"},
                    LocaleCase{"modifierKept", "sr_RS@latin", "Uređivač"},
                    LocaleCase{"languageWithoutModifier", "sr_RS", "Уређивач"},
                    LocaleCase{"unknown", "fr_FR", "Text Editor"}),
    [](const auto& p) { return std::string(p.param.name); });

struct MalformedCase {
    const char* name;
    std::string text;
};

class DesktopEntryMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(DesktopEntryMalformedTest, RefusesTheWholeFile) { EXPECT_FALSE(DesktopEntry::parse(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(
    Files, DesktopEntryMalformedTest,
    testing::Values(MalformedCase{"empty", ""}, MalformedCase{"onlyComments", "# nothing\n\n"},
                    MalformedCase{"keyBeforeGroup", "Name=x\n[Desktop Entry]\n"},
                    MalformedCase{"otherGroupFirst", "[Desktop Action x]\nName=x\n[Desktop Entry]\nName=y\n"},
                    MalformedCase{"repeatedGroup", "[Desktop Entry]\nName=a\n[Desktop Entry]\nExec=evil\n"},
                    MalformedCase{"repeatedKey", "[Desktop Entry]\nExec=good\nExec=evil\n"},
                    MalformedCase{"lineWithoutEquals", "[Desktop Entry]\nName\n"},
                    MalformedCase{"keyWithUnderscore", "[Desktop Entry]\nMy_Key=x\n"},
                    MalformedCase{"keyWithBlankInside", "[Desktop Entry]\nName [de]=x\n"},
                    MalformedCase{"emptyLocale", "[Desktop Entry]\nName[]=x\n"},
                    MalformedCase{"openGroupHeader", "[Desktop Entry\nName=x\n"},
                    MalformedCase{"bracketInGroupName", "[Desktop Entry]\n[a[b]\n"},
                    MalformedCase{"invalidUTF8", "[Desktop Entry]\nName=\xff\xfe\n"},
                    MalformedCase{"nulInside", std::string("[Desktop Entry]\nName=a\0b\n", 24)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DesktopEntryTest, AcceptsLocaleVariantsAndCarriageReturns) {
    const auto entry = DesktopEntry::parse("[Desktop Entry]\r\nName=A\r\nName[de]=B\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "A");
    EXPECT_EQ(entry->name("de"), "B");
}

struct BooleanCase {
    const char* text;
    std::optional<bool> expected;
};

TEST(DesktopEntryTest, BooleansAreOnlyTrueOrFalse) {
    const BooleanCase cases[] = {{"true", true}, {"false", false}, {"1", std::nullopt},
                                 {"True", std::nullopt}, {"yes", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse(std::string("[Desktop Entry]\nHidden=") + c.text + "\n");
        ASSERT_TRUE(entry) << c.text;
        EXPECT_EQ(entry->boolean(DesktopEntry::mainGroup, "Hidden"), c.expected) << c.text;
        EXPECT_EQ(entry->hidden(), c.expected.value_or(false)) << c.text;
    }
}

struct ExecCase {
    const char* name;
    const char* exec;  // the value as written in the file
    std::optional<Arguments> expected;
};

class DesktopEntryExecTest : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExecTest, SplitsArgumentsAndDropsFieldCodes) {
    const auto entry = DesktopEntry::parse(std::string("[Desktop Entry]\nExec=") + GetParam().exec + "\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->execArguments(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopEntryExecTest,
    testing::Values(
        ExecCase{"plain", "/usr/bin/app --flag", Arguments{"/usr/bin/app", "--flag"}},
        ExecCase{"fieldCodesAlone", "app %f %F %u %U %i %c %k", Arguments{"app"}},
        ExecCase{"oldFieldCodes", "app %d %D %n %N %v %m", Arguments{"app"}},
        ExecCase{"fieldCodeInsideAnArgument", "app --file=%f", Arguments{"app", "--file="}},
        ExecCase{"percentLiteral", "app 100%%", Arguments{"app", "100%"}},
        ExecCase{"quotedBlank", "\"/opt/My App/run\" %U", Arguments{"/opt/My App/run"}},
        ExecCase{"quotedEscapes", R"(sh -c "echo \\"hi\\" \\$HOME \\\\ \\`x\\`")",
                 Arguments{"sh", "-c", "echo \"hi\" $HOME \\ `x`"}},
        ExecCase{"quotedFieldCodeIsText", "app \"%u\"", Arguments{"app", "%u"}},
        ExecCase{"emptyQuotedArgumentKept", "app \"\"", Arguments{"app", ""}},
        ExecCase{"doubleBlanks", "app   a  b ", Arguments{"app", "a", "b"}},
        ExecCase{"escapedBlankIsAnArgumentBlank", "my\\sapp x", Arguments{"my", "app", "x"}},
        ExecCase{"unterminatedQuote", "app \"open", std::nullopt},
        ExecCase{"unknownFieldCode", "app %x", std::nullopt},
        ExecCase{"lonePercent", "app %", std::nullopt},
        ExecCase{"unquotedPipe", "app | rm -rf ~", std::nullopt},
        ExecCase{"unquotedDollar", "app $HOME", std::nullopt},
        ExecCase{"unquotedSemicolon", "app;reboot", std::nullopt},
        ExecCase{"unquotedBacktick", "app `id`", std::nullopt},
        ExecCase{"singleQuotes", "sh -c 'app'", std::nullopt},
        ExecCase{"unquotedTilde", "app ~/file", std::nullopt},
        ExecCase{"dollarInsideQuotes", "sh -c \"$x\"", std::nullopt},
        ExecCase{"badEscapeInsideQuotes", R"(app "\\n")", std::nullopt},
        ExecCase{"empty", "", Arguments{}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DesktopEntryTest, FlatpakLaunchLinesSplitWhenTheirMarkersAreQuotedAway) {
    // Flatpak writes @@u and @@ around the file arguments: "@" is no reserved
    // character, so the line splits; the marker arguments stay as text.
    const auto arguments = desktop_entry::splitExec("/usr/bin/flatpak run --command=fx org.example.Fx @@u %u @@");
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, (Arguments{"/usr/bin/flatpak", "run", "--command=fx", "org.example.Fx", "@@u", "@@"}));
}

TEST(DesktopEntryTest, ShownInFollowsOnlyShowInAndNotShowIn) {
    const auto only = DesktopEntry::parse("[Desktop Entry]\nOnlyShowIn=GNOME;XFCE;\n");
    const auto not_ = DesktopEntry::parse("[Desktop Entry]\nNotShowIn=KDE;\n");
    const auto any = DesktopEntry::parse("[Desktop Entry]\nName=x\n");
    ASSERT_TRUE(only && not_ && any);
    EXPECT_TRUE(only->shownIn({"ubuntu", "GNOME"}));
    EXPECT_FALSE(only->shownIn({"KDE"}));
    EXPECT_FALSE(only->shownIn({}));
    EXPECT_FALSE(not_->shownIn({"KDE"}));
    EXPECT_TRUE(not_->shownIn({"GNOME"}));
    EXPECT_TRUE(any->shownIn({}));
}

TEST(DesktopEntryTest, DesktopFileIDsJoinSubfoldersWithDashes) {
    EXPECT_EQ(desktop_entry::desktopFileID("org.example.App.desktop"), "org.example.App.desktop");
    EXPECT_EQ(desktop_entry::desktopFileID("kde/konsole.desktop"), "kde-konsole.desktop");
    EXPECT_FALSE(desktop_entry::desktopFileID("readme.txt"));
    EXPECT_FALSE(desktop_entry::desktopFileID(".desktop"));
    EXPECT_FALSE(desktop_entry::desktopFileID("../x.desktop"));
}

TEST(DesktopEntryTest, ReadsOnlySmallRegularFiles) {
    test::TempDir tmp;
    test::writeFile(tmp / "app.desktop", "[Desktop Entry]\nName=App\n");
    EXPECT_EQ(DesktopEntry::readFile(tmp / "app.desktop")->name(), "App");
    EXPECT_FALSE(DesktopEntry::readFile(tmp / "missing.desktop"));
    std::filesystem::create_directories(tmp / "folder.desktop");
    EXPECT_FALSE(DesktopEntry::readFile(tmp / "folder.desktop"));
    ASSERT_EQ(mkfifo((tmp / "fifo.desktop").c_str(), 0600), 0);
    EXPECT_FALSE(DesktopEntry::readFile(tmp / "fifo.desktop")) << "a FIFO would block the reader";
    test::writeFile(tmp / "huge.desktop",
                    "[Desktop Entry]\nComment=" + std::string(DesktopEntry::maxFileBytes, 'x') + "\n");
    EXPECT_FALSE(DesktopEntry::readFile(tmp / "huge.desktop"));
}

TEST(DesktopEntryTest, FindsProgramsOnTheSearchPathOnly) {
    test::TempDir tmp;
    test::writeScript(tmp / "bin" / "tool", "exit 0\n");
    test::writeFile(tmp / "other" / "tool", "not executable");
    test::writeScript(tmp / "later" / "tool", "exit 0\n");
    const std::vector<std::filesystem::path> path{tmp / "other", "relative", tmp / "bin", tmp / "later"};
    EXPECT_EQ(desktop_entry::findProgram("tool", path), tmp / "bin" / "tool");
    EXPECT_EQ(desktop_entry::findProgram((tmp / "later" / "tool").string(), path), tmp / "later" / "tool");
    EXPECT_FALSE(desktop_entry::findProgram("missing", path));
    EXPECT_FALSE(desktop_entry::findProgram("bin/tool", path)) << "relative paths are not looked up";
    EXPECT_FALSE(desktop_entry::findProgram((tmp / "other" / "tool").string(), path));
    EXPECT_FALSE(desktop_entry::findProgram("", path));
}

}  // namespace
}  // namespace quarn
