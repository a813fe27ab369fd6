/*
 * Checks DesktopAppIndex against a desktop built under a temporary root. Fixtures write scripts
 * onto the search path, desktop entries both valid and malformed, and a Flatpak install. Each test
 * then scans the Folders and checks which entries become apps, which executable paths map back to
 * them and by which MatchKind, whether the index notices folder changes, and whether one rebuild
 * stays within maxEntries and maxEntryBytes. A parameterised suite checks launchTarget's
 * unwrapping of launcher command lines on its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include "kit/attribution/DesktopAppIndex.h"
#include "platform/DesktopEntry.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Target = DesktopAppIndex::LaunchTarget;
using MatchKind = DesktopAppIndex::MatchKind;

// Builds the text of an Application entry. `more` is appended as it is after the Exec line, so it
// must carry its own newlines; e.g. entry("A", "a") is "[Desktop
// Entry]\nType=Application\nName=A\nExec=a\n".
std::string entry(std::string_view name, std::string_view exec, std::string_view more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=" + std::string(exec) + "\n" +
           std::string(more);
}

// A desktop under a temporary root: the user's and the system's entry
// folders, a Flatpak export, programs on the search path (one reached
// through a link, as Debian installs many), and entries that must not count.
class DesktopAppIndexTest : public testing::Test {
protected:
    // The body runs after every member below is initialised, so the folder paths already point
    // under tmp.
    DesktopAppIndexTest() {
        test::writeScript(bin / "editor-real", "exit 0\n");
        // A relative link, resolved from bin, so matches must use its target editor-real rather
        // than the link's name.
        fs::create_symlink("editor-real", bin / "editor");
        test::writeScript(bin / "tool", "exit 0\n");
        test::writeScript(bin / "office", "exit 0\n");
        test::writeScript(bin / "helperd", "exit 0\n");
        test::writeScript(bin / "twice-new", "exit 0\n");
        test::writeScript(bin / "viewer", "exit 0\n");

        // The same id sits in the system and the user folder, and the first test expects the
        // user's copy to be kept.
        test::writeFile(system / "editor.desktop", entry("System Editor", "editor %F"));
        test::writeFile(user / "editor.desktop",
                        entry("Editor", "editor --new-window %U",
                              "Name[zh_CN]=编辑器\nIcon=accessories-text-editor\nTryExec=editor\n"));
        test::writeFile(system / "gone.desktop", entry("Gone", "tool"));
        // It has only Hidden, with no Type or Name, yet it must still remove the system's
        // gone.desktop of the same id.
        test::writeFile(user / "gone.desktop", "[Desktop Entry]\nHidden=true\n");
        // Because it sits in a sub-folder, its id becomes kde-viewer.desktop; env and its
        // VAR=value settings come before the real program.
        test::writeFile(system / "kde" / "viewer.desktop", entry("Viewer", "env LANG=C GDK_BACKEND=x11 viewer %f"));
        // NoDisplay keeps the entry in apps() but keeps its program from ever being matched.
        test::writeFile(system / "helper.desktop", entry("Helper", "helperd", "NoDisplay=true\n"));
        // Three entries start office, and only office.desktop, which passes no option, is expected
        // to stand for it.
        test::writeFile(system / "office-writer.desktop", entry("Office Writer", "office --writer %U"));
        test::writeFile(system / "office.desktop", entry("Office", "office %U"));
        test::writeFile(system / "office-calc.desktop", entry("Office Calc", "office --calc %U"));
        // TryExec names nothing in bin, so the whole entry is dropped.
        test::writeFile(system / "missing-tool.desktop", entry("Missing", "nothing-here", "TryExec=nothing-here\n"));
        // With no Exec at all, the entry is listed by id but has no executable to match.
        test::writeFile(system / "dbus.desktop", "[Desktop Entry]\nType=Application\nName=Activated\n");
        // Read as the desktops read it: a byte-order mark, and the last of a key given twice.
        test::writeFile(system / "twice.desktop", "\xEF\xBB\xBF" + entry("Twice", "tool", "Exec=twice-new\n"));
        // A snap launcher behind env; the index keeps the snap name fx and no program.
        test::writeFile(system / "snap-fx_fx.desktop",
                        entry("Fx", "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/fx_fx.desktop "
                                    "/snap/bin/fx %U"));
        // The exported entry names its sandbox program through --command. The metadata below gives
        // a different default command, which only the test without --command uses.
        test::writeFile(flatpakExports / "org.example.Paint.desktop",
                        entry("Paint", "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=paint-wrapper "
                                       "--file-forwarding org.example.Paint @@u %U @@"));
        test::writeFile(folders.systemFlatpak() / "app" / "org.example.Paint" / "current" / "active" / "metadata",
                        "[Application]\nname=org.example.Paint\ncommand=paint\n");

        // Entries a careless or hostile packager could leave.
        test::writeFile(system / "injected.desktop", entry("Injected", "tool; rm -rf ~"));
        // From here on every entry is expected to stay out of apps(): a Link type, an app with no
        // Name, a name one byte over maxTextBytes, and an Exec over maxExecBytes.
        test::writeFile(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
        test::writeFile(system / "nameless.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n");
        test::writeFile(system / "long-name.desktop", entry(std::string(DesktopEntry::maxTextBytes + 1, 'n'), "tool"));
        test::writeFile(system / "long-command.desktop",
                        entry("Long", "tool" + std::string(DesktopEntry::maxExecBytes, ' ') + "x"));
        // Eight raw bytes with NULs inside, built with an explicit length so the string keeps them
        // all.
        test::writeFile(system / "binary.desktop", std::string("\x7f" "ELF\0\0\xff\xfe", 8));
        // This entry has the wrong extension, and the next is a dot-file; both must be skipped
        // although their text is valid.
        test::writeFile(system / "readme.txt", entry("Not an entry", "tool"));
        test::writeFile(system / ".hidden.desktop", entry("Hidden file", "tool"));
        // A link back to share: if the scan followed sub-folders through it, it would reach
        // applications again and again.
        fs::create_symlink("..", system / "loop");
        // A FIFO named like an entry. Opening it for reading would block while no writer exists,
        // so the scan must pass it by rather than hang.
        EXPECT_EQ(mkfifo((system / "fifo.desktop").c_str(), 0600), 0);
    }

    // Declared first, so the members after it can use its path, since members initialise in
    // declaration order.
    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    const fs::path bin = folders.root / "usr" / "bin";
    const fs::path user = folders.applicationSupport / "applications";
    const fs::path system = folders.root / "usr" / "share" / "applications";
    // Exports of the system Flatpak install; the first test expects their entries after both other
    // folders.
    const fs::path flatpakExports = folders.systemFlatpak() / "exports" / "share" / "applications";
};

TEST_F(DesktopAppIndexTest, KeepsTheFirstEntryOfEachIdAndOnlyWellFormedApplications) {
    const DesktopAppIndex index = DesktopAppIndex::scan(folders);
    std::vector<std::string> ids;
    for (const auto& app : index.apps()) ids.push_back(app.desktopID);
    // Expected order: the user folder first, then the system folder with ids in byte order, then
    // the Flatpak exports. Because '-' sorts before '.', office-calc precedes office.
    EXPECT_EQ(ids, (std::vector<std::string>{"editor.desktop", "dbus.desktop", "helper.desktop",
                                             "kde-viewer.desktop", "office-calc.desktop", "office-writer.desktop",
                                             "office.desktop", "snap-fx_fx.desktop", "twice.desktop",
                                             "org.example.Paint.desktop"}));

    const DesktopApp* editor = index.app("editor.desktop");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, "Editor") << "the user's entry wins over the system's";
    EXPECT_EQ(editor->displayName(true), "编辑器");
    EXPECT_EQ(editor->displayName(false), "Editor");
    EXPECT_EQ(editor->entryPath, (user / "editor.desktop").string());
    EXPECT_EQ(editor->icon, "accessories-text-editor");
    // executable is the canonical path reached through the link, while program keeps the name
    // written in Exec.
    EXPECT_EQ(editor->executable, fs::canonical(bin / "editor-real").string()) << "links resolved";
    EXPECT_EQ(editor->program, "editor") << "the name the entry starts it by stays";
    EXPECT_EQ(editor->launchArguments, 1);

    EXPECT_FALSE(index.app("gone.desktop")) << "Hidden deletes the system's entry";
    EXPECT_FALSE(index.app("missing-tool.desktop")) << "TryExec names no installed program";
    // dbus.desktop exists, but its executable is empty, so it can never be matched.
    EXPECT_FALSE(index.app("dbus.desktop")->executable) << "no Exec: known by id, matched by nothing";
    EXPECT_FALSE(index.app("viewer.desktop")) << "ids of sub-folders carry the folder";
    EXPECT_EQ(index.app("kde-viewer.desktop")->executable, fs::canonical(bin / "viewer").string())
        << "env and its settings are looked through";
    // office has no Name[zh_CN] key, so no chineseName is set.
    EXPECT_FALSE(index.app("office.desktop")->chineseName);
    EXPECT_FALSE(index.app("snap-fx_fx.desktop")->program) << "a snap is known by its name";
    EXPECT_EQ(index.app("twice.desktop")->program, "twice-new") << "a key given twice counts with its last value";
}

TEST_F(DesktopAppIndexTest, MatchesExecutablesToShownApps) {
    // One app's entries for two desktops, as GNOME System Monitor installs
    // them (the KDE one read first), and a program only KDE's entry starts.
    test::writeScript(bin / "gnome-system-monitor", "exit 0\n");
    test::writeScript(bin / "partitionmanager", "exit 0\n");
    test::writeFile(system / "gnome-system-monitor-kde.desktop",
                    entry("GNOME System Monitor", "gnome-system-monitor", "OnlyShowIn=KDE;\n"));
    test::writeFile(system / "gnome-system-monitor.desktop",
                    entry("System Monitor", "gnome-system-monitor", "NotShowIn=KDE;\n"));
    test::writeFile(system / "partitionmanager.desktop",
                    entry("Partition Manager", "partitionmanager", "OnlyShowIn=KDE;\n"));
    // Each case rescans with its own XDG_CURRENT_DESKTOP. Unset or GNOME picks the NotShowIn=KDE
    // entry, and KDE picks the OnlyShowIn=KDE one. X-Cinnamon:GNOME is split at the colon, so
    // GNOME still applies.
    const std::string monitor = fs::canonical(bin / "gnome-system-monitor").string();
    // Flatpak's versioned app folders lie under this canonical path. A file below it is matched by
    // folder, while /app/bin/paint-wrapper, the path inside the sandbox, is matched by program.
    const std::string paintFolder = fs::canonical(folders.systemFlatpak() / "app" / "org.example.Paint").string();
    // One row per executable. The snap rows show that /snap/fxtra does not match snap fx despite
    // the shared prefix, and the empty path matches nothing.
    struct Case {
        std::string executable;
        const char* desktopID;  // null: no app
        MatchKind kind;
        const char* desktop = nullptr;  // XDG_CURRENT_DESKTOP; null: unset
        const char* name = nullptr;     // the app's name, where the row is about it
    };
    const std::vector<Case> cases{
        {fs::canonical(bin / "editor-real").string(), "editor.desktop", MatchKind::program},
        {(bin / "editor").string(), nullptr, MatchKind::program},  // processes show the link's target
        {fs::canonical(bin / "office").string(), "office.desktop", MatchKind::program},  // the plain launch speaks for the suite
        {fs::canonical(bin / "helperd").string(), nullptr, MatchKind::program},  // NoDisplay: a helper, not an app
        {fs::canonical(bin / "tool").string(), nullptr, MatchKind::program},     // only broken entries start it
        {"/snap/fx/2201/usr/lib/fx/fx", "snap-fx_fx.desktop", MatchKind::folder},
        {"/snap/fxtra/1/bin/fxtra", nullptr, MatchKind::folder},
        {"/app/bin/paint-wrapper", "org.example.Paint.desktop", MatchKind::program},
        {paintFolder + "/x86_64/stable/abc/files/bin/paint", "org.example.Paint.desktop", MatchKind::folder},
        {"", nullptr, MatchKind::program},
        {monitor, "gnome-system-monitor.desktop", MatchKind::program, nullptr, "System Monitor"},
        {monitor, "gnome-system-monitor.desktop", MatchKind::program, "GNOME", "System Monitor"},
        {monitor, "gnome-system-monitor-kde.desktop", MatchKind::program, "KDE", "GNOME System Monitor"},
        {monitor, "gnome-system-monitor.desktop", MatchKind::program, "X-Cinnamon:GNOME", "System Monitor"},
        // Another desktop's entry names its program where no other does.
        {fs::canonical(bin / "partitionmanager").string(), "partitionmanager.desktop", MatchKind::program, "GNOME",
         "Partition Manager"},
        // Every other rule holds in any desktop.
        {fs::canonical(bin / "office").string(), "office.desktop", MatchKind::program, "KDE"},
        {fs::canonical(bin / "helperd").string(), nullptr, MatchKind::program, "KDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop ? c.desktop : "no desktop");
        // A fresh copy per case, so one row's desktop never leaks into the next.
        Folders session = folders;
        if (c.desktop) session.currentDesktops = desktop_entry::splitDesktops(c.desktop);
        const DesktopAppIndex index = DesktopAppIndex::scan(session);
        // Gives the matched app together with how it matched, or nothing.
        const auto match = index.appForExecutable(c.executable);
        if (!c.desktopID) {
            EXPECT_FALSE(match) << c.executable;
            continue;
        }
        ASSERT_TRUE(match) << c.executable;
        EXPECT_EQ(match->app->desktopID, c.desktopID) << c.executable;
        EXPECT_EQ(match->kind, c.kind) << c.executable;
        if (c.name) {
            EXPECT_EQ(match->app->name, c.name) << c.executable;
        }
    }
    // Default folders again: the Flatpak id comes from the exported entry, and the snap name from
    // its launcher path.
    const DesktopAppIndex index = DesktopAppIndex::scan(folders);
    EXPECT_EQ(index.app("org.example.Paint.desktop")->flatpakID, "org.example.Paint");
    EXPECT_EQ(index.app("snap-fx_fx.desktop")->snapName, "fx");
}

TEST_F(DesktopAppIndexTest, AFlatpakWithoutCommandOptionRunsItsMetadataCommand) {
    // Overwrites the fixture's export with a ref that carries arch and branch but no --command.
    // The sandbox program must then come from the metadata's command=paint, placed under /app/bin.
    test::writeFile(flatpakExports / "org.example.Paint.desktop",
                    entry("Paint", "/usr/bin/flatpak run org.example.Paint/x86_64/stable"));
    const auto index = DesktopAppIndex::scan(folders);
    EXPECT_EQ(index.app("org.example.Paint.desktop")->sandboxExecutable, "/app/bin/paint");
}

TEST_F(DesktopAppIndexTest, TwoFlatpaksWithTheSameSandboxProgramNameNeither) {
    // Draw also asks for paint-wrapper, so two apps claim the same sandbox path and the index must
    // name neither.
    test::writeFile(flatpakExports / "org.example.Draw.desktop",
                    entry("Draw", "/usr/bin/flatpak run --command=paint-wrapper org.example.Draw"));
    test::writeFile(folders.systemFlatpak() / "app" / "org.example.Draw" / "current" / "active" / "metadata",
                    "[Application]\nname=org.example.Draw\n");
    const auto index = DesktopAppIndex::scan(folders);
    EXPECT_FALSE(index.appForExecutable("/app/bin/paint-wrapper"));
}

TEST_F(DesktopAppIndexTest, NoticesChangedFolders) {
    // Stamps from the past, so the change below moves them whatever the
    // file system's time granularity.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // kde is listed as well, because writing into a sub-folder changes only that sub-folder's
    // stamp, not its parent's.
    for (const auto& folder : {user, system, system / "kde"}) fs::last_write_time(folder, past);
    const auto index = DesktopAppIndex::scan(folders);
    EXPECT_TRUE(index.isCurrent());
    test::writeFile(system / "kde" / "new.desktop", entry("New", "tool"));
    EXPECT_FALSE(index.isCurrent()) << "a sub-folder changed";
    // A new scan records the new stamps and is current again.
    const auto again = DesktopAppIndex::scan(folders);
    EXPECT_TRUE(again.isCurrent());
    // This user-side Flatpak export folder did not exist at scan time, so creating it must also
    // count as a change.
    fs::create_directories(folders.applicationSupport / "flatpak" / "exports" / "share" / "applications");
    EXPECT_FALSE(again.isCurrent()) << "a folder that was missing appeared";
}

// Folders filled by any program of the user cost one bounded rebuild: a
// folder reached under several names is read once, and past the names and
// bytes the rebuild allows nothing more is read.
class BoundedRebuildTest : public testing::Test {
protected:
    // Every filled entry starts tool, so each would be a valid app if it were read.
    BoundedRebuildTest() { test::writeScript(bin / "tool", "exit 0\n"); }

    // `count` small entries in `folder`, each starting tool.
    static void fill(const fs::path& folder, std::size_t count, std::string_view prefix) {
        // Names are the prefix plus a decimal index; e.g. prefix many with i 12 gives
        // many12.desktop.
        for (std::size_t i = 0; i < count; ++i) {
            test::writeFile(folder / (std::string(prefix) + std::to_string(i) + ".desktop"),
                            entry("App " + std::to_string(i), "tool"));
        }
    }

    test::TempDir tmp;
    Folders folders = Folders::under(tmp.path());
    const fs::path bin = folders.root / "usr" / "bin";
    // Outside folders.root, reached only through the links the first test adds.
    const fs::path shared = tmp / "shared" / "applications";
    // The system entry folder. A single entry here shows whether the rebuild still reached the
    // last folder.
    const fs::path later = folders.root / "usr" / "share" / "applications";
};

TEST_F(BoundedRebuildTest, AFolderReachedUnderSeveralNamesIsReadOnce) {
    // A thousand entries reached through six links: read under every name,
    // they would use up the rebuild's names before the last folder.
    fill(shared, 1000, "shared");
    // Cleared so that the data folders are only the six links and later's parent.
    folders.dataDirs.clear();
    for (int i = 0; i < 6; ++i) {
        const fs::path link = tmp / ("link" + std::to_string(i));
        // Each link points at tmp/shared, so link<i>/applications is the same folder under another
        // name.
        fs::create_directory_symlink(shared.parent_path(), link);
        folders.dataDirs.push_back(link);
    }
    // Guards the test's premise: read six times, the entries would pass maxEntries and
    // last.desktop would be lost.
    ASSERT_GT(6 * 1000u, DesktopAppIndex::maxEntries);
    folders.dataDirs.push_back(later.parent_path());
    test::writeFile(later / "last.desktop", entry("Last", "tool"));

    const auto index = DesktopAppIndex::scan(folders);
    // The 1000 shared entries are counted once, plus last.desktop.
    EXPECT_EQ(index.apps().size(), 1001u);
    EXPECT_TRUE(index.app("last.desktop"));
    // entryPath keeps the path through the link, not the canonical one.
    EXPECT_EQ(index.app("shared0.desktop")->entryPath, (tmp / "link0" / "applications" / "shared0.desktop").string())
        << "the first name it is reached by";
}

TEST_F(BoundedRebuildTest, NothingPastTheNamesOfOneRebuildIsRead) {
    // maxEntries + 10 entries in the user folder, which is read before later.
    fill(folders.applicationSupport / "applications", DesktopAppIndex::maxEntries + 10, "many");
    test::writeFile(later / "last.desktop", entry("Last", "tool"));
    const auto index = DesktopAppIndex::scan(folders);
    // Exactly maxEntries are kept; the extra ten and every folder after them go unread.
    EXPECT_EQ(index.apps().size(), DesktopAppIndex::maxEntries);
    EXPECT_FALSE(index.app("last.desktop"));
}

TEST_F(BoundedRebuildTest, EntriesPastTheBytesOfOneRebuildAreNotRead) {
    // Entries of 1 MB each, well-formed: a long comment.
    const std::size_t size = 1'000'000;
    // The number of whole entries that fit the byte budget, rounded down; e.g. a budget of
    // 20'500'000 would give 20.
    const std::size_t fitting = DesktopAppIndex::maxEntryBytes / size;
    const fs::path folder = folders.applicationSupport / "applications";
    for (std::size_t i = 0; i < fitting + 5; ++i) {
        std::string text = entry("Big " + std::to_string(i), "tool") + "Comment=";
        // The padding makes each file exactly size bytes: text.size() + (size - text.size() - 1) +
        // 1 for the newline.
        text += std::string(size - text.size() - 1, 'c') + "\n";
        // Zero-padded numbers keep the files in numeric order when sorted by name, so big000 up to
        // big{fitting-1} are the ones that fit.
        test::writeFile(folder / fmt::format("big{:03}.desktop", i), text);
    }
    test::writeFile(later / "last.desktop", entry("Last", "tool"));
    const auto index = DesktopAppIndex::scan(folders);
    // fitting big entries plus last.desktop: the five too many are skipped without ending the
    // scan.
    EXPECT_EQ(index.apps().size(), fitting + 1);
    EXPECT_TRUE(index.app("big000.desktop"));
    EXPECT_FALSE(index.app(fmt::format("big{:03}.desktop", fitting)));
    EXPECT_TRUE(index.app("last.desktop")) << "a small entry still fits what is left";
}

// name also serves as the gtest parameter name, so it must be a valid identifier.
struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    Target expected;
};

class LaunchTargetTest : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchTargetTest, LooksThroughLaunchers) {
    EXPECT_EQ(DesktopAppIndex::launchTarget(GetParam().arguments), GetParam().expected);
}

Target program(std::string name, int arguments) {
    Target target;
    target.program = std::move(name);
    target.arguments = arguments;
    return target;
}
// An empty program leaves Target::program unset, as snap run gives no program path.
Target snap(std::string program, std::string name, int arguments) {
    Target target;
    if (!program.empty()) target.program = std::move(program);
    target.snapName = std::move(name);
    target.arguments = arguments;
    return target;
}
// flatpakCommand stays empty unless the line has --command.
Target flatpak(std::string id, std::optional<std::string> command, int arguments) {
    Target target;
    target.flatpakID = std::move(id);
    target.flatpakCommand = std::move(command);
    target.arguments = arguments;
    return target;
}

// Rows to note: env drops its options, the value after -u and its VAR=value settings. sh -c is
// followed for `exec program` but not for a compound script. Interpreters, shells and the scripts
// they run give an empty Target, but luakit and a .sh called directly are programs. A Flatpak ref
// drops its arch and branch, and the @@ markers are not counted. A flatpak verb other than run is
// the program flatpak itself. Six nested env wrappers give an empty Target.
INSTANTIATE_TEST_SUITE_P(
    Lines, LaunchTargetTest,
    testing::Values(
        LaunchCase{"plain", {"/usr/bin/app", "--x"}, program("/usr/bin/app", 1)},
        LaunchCase{"env", {"env", "-u", "X", "A=1", "-i", "app"}, program("app", 0)},
        LaunchCase{"envOnly", {"/usr/bin/env", "A=1"}, Target{}},
        LaunchCase{"shellCommand", {"sh", "-c", "exec /opt/app/run --fast"}, program("/opt/app/run", 1)},
        LaunchCase{"shellScriptIsNotFollowed", {"bash", "-c", "cd /opt && ./run"}, Target{}},
        LaunchCase{"shellScript", {"sh", "/opt/app/start.sh"}, Target{}},
        LaunchCase{"interpreterWithScript", {"/usr/bin/python3", "/usr/share/app/app.py", "%U"}, Target{}},
        LaunchCase{"interpreterAlone", {"python3"}, Target{}},
        LaunchCase{"shellAlone", {"/usr/bin/bash"}, Target{}},
        LaunchCase{"versionedInterpreter", {"perl5.36"}, Target{}},
        LaunchCase{"programNamedLikeAnInterpreter", {"luakit", "%u"}, program("luakit", 1)},
        LaunchCase{"scriptNamedLikeAnInterpreter", {"/opt/ide/bin/phpstorm.sh"}, program("/opt/ide/bin/phpstorm.sh", 0)},
        LaunchCase{"pkexec", {"pkexec", "/usr/sbin/partitions"}, program("/usr/sbin/partitions", 0)},
        LaunchCase{"snapLauncher", {"/snap/bin/fx.private", "%U"}, snap("/snap/bin/fx.private", "fx", 1)},
        LaunchCase{"snapRun", {"snap", "run", "--experimental", "fx"}, snap("", "fx", 0)},
        LaunchCase{"flatpakRef", {"flatpak", "run", "org.example.App/x86_64/stable", "--new"},
                   flatpak("org.example.App", std::nullopt, 1)},
        LaunchCase{"flatpakMarkers", {"/usr/bin/flatpak", "run", "--command=tool", "org.example.App", "@@u", "@@"},
                   flatpak("org.example.App", "tool", 0)},
        LaunchCase{"flatpakWithoutApp", {"flatpak", "run", "--branch=stable"}, Target{}},
        LaunchCase{"flatpakOtherVerb", {"flatpak", "update"}, program("flatpak", 1)},
        LaunchCase{"tooManyWrappers", {"env", "env", "env", "env", "env", "env", "app"}, Target{}},
        LaunchCase{"nothing", {}, Target{}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quarn
