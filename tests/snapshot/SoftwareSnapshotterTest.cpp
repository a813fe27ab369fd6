// The software inventory over small trees, and the day-to-day diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "kit/snapshot/DpkgDatabase.h"
#include "kit/snapshot/SandboxedApps.h"
#include "kit/snapshot/SoftwareSnapshotter.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A minimal XML property list carrying the three bundle keys the scan reads for name, identifier
// and version.
std::string infoPlist(const std::string& name, const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>" + name + "</string>"
           "<key>CFBundleIdentifier</key><string>" + id + "</string>"
           "<key>CFBundleShortVersionString</key><string>" + version + "</string>"
           "</dict></plist>\n";
}

// Wraps arbitrary keys in a plist dict, the shape of a launchd job file.
std::string jobPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Converts Unix seconds to file_clock through from_sys, so a row's mtime can be compared with an
// exact number such as 1,700,000,000.
void setModified(const fs::path& path, int64_t unixSeconds) {
    const auto stamp = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
    fs::last_write_time(path, stamp);
}

// Names only, in row order, so one assertion checks both content and sort order.
std::vector<std::string> names(const std::vector<AppSnapshotRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name);
    return out;
}

// Finds a row by its path string, or returns nullptr, which is why callers assert non-null before
// dereferencing.
const AppSnapshotRow* rowAt(const std::vector<AppSnapshotRow>& rows, const fs::path& path) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.path == path.string(); });
    return found == rows.end() ? nullptr : &*found;
}

// Each test gets a fresh temporary directory with Folders rooted under it, so a scan sees only
// what that test writes.
class ScanTest : public testing::Test {
protected:
    // Info.plist goes under Contents, with the identifier "com.example." plus the name.
    void app(const fs::path& bundle, const std::string& name, const std::string& version) {
        test::writeFile(bundle / "Contents" / "Info.plist", infoPlist(name, "com.example." + name, version));
    }

    test::TempDir tmp;
    // Members are built in declaration order, so tmp exists before folders asks for its path;
    // swapping the two lines would read an unbuilt member.
    Folders folders = Folders::under(tmp.path());
};

// Three bundles cover the cases: one with plist facts and a set mtime, one nested under Utilities
// in the system folder (so the scan descends into subfolders), and one with no Info.plist at all.
TEST_F(ScanTest, AppRowsCarryTheBundleFactsAndTheFolderSource) {
    const fs::path editor = folders.applications() / "Editor.app";
    app(editor, "Editor", "2.1");
    setModified(editor, 1'700'000'000);
    app(folders.systemApplications() / "Utilities" / "Clock.app", "Clock", "1.0");
    fs::create_directories(folders.userApplications() / "Bare.app");

    const auto rows = SoftwareSnapshotter(folders).scan();

    ASSERT_EQ(rows.size(), 3u);
    const auto* row = rowAt(rows, editor);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Editor");
    EXPECT_EQ(row->bundleID, "com.example.Editor");
    EXPECT_EQ(row->version, "2.1");
    EXPECT_EQ(row->mtime, 1'700'000'000);
    EXPECT_EQ(row->source, "applications");
    const auto* clock = rowAt(rows, folders.systemApplications() / "Utilities" / "Clock.app");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->source, "system");
    // A bundle without Info.plist is named after its folder.
    const auto* bare = rowAt(rows, folders.userApplications() / "Bare.app");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->name, "Bare");
    // The per-user applications folder reports the same "applications" source as the shared one.
    EXPECT_EQ(bare->source, "applications");
    EXPECT_FALSE(bare->version);
}

// When two folder sources resolve to one directory, the bundle appears once and keeps the source
// of the folder scanned first.
TEST_F(ScanTest, ABundleReachedTwiceIsListedOnceWithTheFirstSource) {
    // A home folder that is the root makes ~/Applications and /Applications one folder.
    folders.home = folders.root;
    app(folders.applications() / "Shared.app", "Shared", "1");
    const auto rows = SoftwareSnapshotter(folders).scan();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].source, "applications");
}

// In code-point order "9.1" sorts after "10.0" because '9' > '1', so the last entry is 9.1. A cask
// with no version folders still gets a row, and the dot-folder gets none.
TEST_F(ScanTest, HomebrewRowsTakeTheLastVersionInCodePointOrder) {
    const fs::path prefix = folders.root / "opt" / "homebrew";
    fs::create_directories(prefix / "Caskroom" / "viewer" / "9.1");
    fs::create_directories(prefix / "Caskroom" / "viewer" / "10.0");
    fs::create_directories(prefix / "Caskroom" / "empty");
    fs::create_directories(prefix / "Caskroom" / ".metadata");
    fs::create_directories(prefix / "Cellar" / "wget" / "1.21.4");
    // The first prefix that exists wins, even when the other has more.
    fs::create_directories(folders.root / "usr" / "local" / "Cellar" / "other" / "1");

    const auto rows = SoftwareSnapshotter(folders).scan();

    ASSERT_EQ(names(rows), (std::vector<std::string>{"empty", "viewer", "wget"}));
    // The row path is the package folder, not the version folder, and Homebrew rows carry mtime 0
    // and no bundle identifier.
    EXPECT_FALSE(rows[0].version);
    EXPECT_EQ(rows[0].source, "homebrew-cask");
    EXPECT_EQ(rows[1].version, "9.1");
    EXPECT_EQ(rows[1].path, (prefix / "Caskroom" / "viewer").string());
    EXPECT_EQ(rows[1].mtime, 0);
    EXPECT_FALSE(rows[1].bundleID);
    EXPECT_EQ(rows[2].version, "1.21.4");
    EXPECT_EQ(rows[2].source, "homebrew");
}

// With no /opt/homebrew prefix, the scan reads Cellar under usr/local.
TEST_F(ScanTest, HomebrewFallsBackToUsrLocal) {
    fs::create_directories(folders.root / "usr" / "local" / "Cellar" / "jq" / "1.7");
    const auto rows = SoftwareSnapshotter(folders).scan();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, (folders.root / "usr" / "local" / "Cellar" / "jq").string());
}

// Only plists with a Label become rows. The label becomes name and bundle identifier, and Program,
// when present, becomes the version. A file with only ProgramArguments keeps no version.
TEST_F(ScanTest, LaunchdRowsNeedALabel) {
    const fs::path agents = folders.userLaunchAgents();
    test::writeFile(agents / "com.example.sync.plist",
                    jobPlist("<key>Label</key><string>com.example.sync</string>"
                             "<key>Program</key><string>/opt/sync/bin/syncd</string>"));
    test::writeFile(agents / "com.example.args.plist",
                    jobPlist("<key>Label</key><string>com.example.args</string>"
                             "<key>ProgramArguments</key><array><string>/bin/args</string></array>"));
    test::writeFile(agents / "nolabel.plist", jobPlist("<key>Program</key><string>/bin/x</string>"));
    // An unparsable file, a label-less job, an array root and the upper-case .PLIST extension all
    // yield no row; the last has a Label, so the extension match decides it.
    test::writeFile(agents / "broken.plist", "not a property list");
    test::writeFile(agents / "upper.PLIST", jobPlist("<key>Label</key><string>upper</string>"));
    test::writeFile(agents / "array.plist", "<plist version=\"1.0\"><array/></plist>");
    test::writeFile(folders.libraryLaunchDaemons() / "com.example.daemon.plist",
                    jobPlist("<key>Label</key><string>com.example.daemon</string>"));
    setModified(agents / "com.example.sync.plist", 1'650'000'000);

    const auto rows = SoftwareSnapshotter(folders).scan();

    ASSERT_EQ(names(rows), (std::vector<std::string>{"com.example.args", "com.example.daemon", "com.example.sync"}));
    EXPECT_FALSE(rows[0].version);
    EXPECT_EQ(rows[0].bundleID, "com.example.args");
    // Files in the library daemon folder are tagged "launchdaemon", those in the user agent folder
    // "launchagent".
    EXPECT_EQ(rows[1].source, "launchdaemon");
    EXPECT_EQ(rows[2].source, "launchagent");
    EXPECT_EQ(rows[2].version, "/opt/sync/bin/syncd");
    EXPECT_EQ(rows[2].mtime, 1'650'000'000);
    EXPECT_EQ(rows[2].path, (agents / "com.example.sync.plist").string());
}

TEST_F(ScanTest, NothingInstalledGivesAnEmptyInventory) {
    EXPECT_TRUE(SoftwareSnapshotter(folders).scan().empty());
}

// Names compare case-insensitively with digit runs by value, so item9 precedes Item10. The two
// equal "Tool" names keep scan order, with apps ahead of Homebrew.
TEST_F(ScanTest, RowsAreSortedByNameStably) {
    // Two rows named "Tool": the app comes before the Homebrew formula.
    app(folders.applications() / "Tool.app", "Tool", "1");
    app(folders.applications() / "zeta.app", "zeta", "1");
    app(folders.applications() / "Item10.app", "Item10", "1");
    app(folders.applications() / "item9.app", "item9", "1");
    fs::create_directories(folders.root / "opt" / "homebrew" / "Cellar" / "Tool" / "2");
    fs::create_directories(folders.root / "opt" / "homebrew" / "Cellar" / "alpha" / "2");

    const auto rows = SoftwareSnapshotter(folders).scan();

    EXPECT_EQ(names(rows), (std::vector<std::string>{"alpha", "item9", "Item10", "Tool", "Tool", "zeta"}));
    EXPECT_EQ(rows[3].source, "applications");
    EXPECT_EQ(rows[4].source, "homebrew");
}

// Zoom and zoom are neither less than the other, so equal names rely on the stable sort. file010
// against file9 compares 10 with 9 by value.
TEST(NameOrderTest, CaseIgnoredAndDigitsByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"apple", "Banana", true},  {"Banana", "apple", false}, {"file9", "file10", true},
        {"file10", "file9", false}, {"file010", "file9", false}, {"Zoom", "zoom", false},
        {"zoom", "Zoom", false},    {"ab", "abc", true},         {"abc", "ab", false},
        {"v2.10", "v2.9", false},   {"", "a", true},             {"99", "100", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoftwareSnapshotter::nameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

// A diff input row named after the path stem, with bundle identifier "id." plus that name; the
// source defaults to applications.
AppSnapshotRow item(const std::string& path, std::optional<std::string> version, int64_t mtime = 0,
                    const std::string& source = "applications") {
    AppSnapshotRow row;
    row.path = path;
    row.name = fs::path(path).stem().string();
    row.bundleID = "id." + row.name;
    row.version = std::move(version);
    row.mtime = mtime;
    row.source = source;
    return row;
}

// The fields of a diff entry the table compares; the defaulted equality lets whole vectors be
// compared in one assertion.
struct Change {
    std::string kind;
    std::string path;
    std::optional<std::string> detail;
    friend bool operator==(const Change&, const Change&) = default;
};

// gtest calls this to print a Change on failure; a missing detail prints as "(none)".
void PrintTo(const Change& change, std::ostream* out) {
    *out << change.kind << " " << change.path << " " << change.detail.value_or("(none)");
}

// Runs diff with a fixed day, checks every entry carries that day, and keeps kind, path and
// detail.
std::vector<Change> changes(const std::vector<AppSnapshotRow>& previous, const std::vector<AppSnapshotRow>& current) {
    std::vector<Change> out;
    for (const auto& change : SoftwareSnapshotter::diff(previous, current, "2024-05-01")) {
        EXPECT_EQ(change.day, "2024-05-01");
        out.push_back({change.kind, change.path, change.detail});
    }
    return out;
}

TEST(DiffTest, KindsAndDetails) {
    // A base modification time for the rewrite cases, which offset it by 3600, 3601, 7200 or −7200
    // seconds.
    constexpr int64_t T = 1'700'000'000;
    const std::string rewritten = "Files rewritten (same version)";
    struct Case {
        const char* name;
        std::vector<AppSnapshotRow> previous;
        std::vector<AppSnapshotRow> current;
        std::vector<Change> expected;
    };
    // Rules shown by the cases: a version change reads "old → new", with "?" for a missing old
    // version, and a vanished version reports nothing. A same-version mtime more than 3600 s later
    // reports a rewrite, but only for the applications source. A previous mtime of 0 or a
    // later-earlier time reports nothing. Output lists current order first, then removals in
    // previous order, and a repeated previous path keeps its later row.
    const std::vector<Case> cases = {
        {"new path is added with its version", {}, {item("/A.app", "1.0")}, {{"added", "/A.app", "1.0"}}},
        {"added without a version", {}, {item("/A.app", std::nullopt)}, {{"added", "/A.app", std::nullopt}}},
        {"version change", {item("/A.app", "1.2")}, {item("/A.app", "1.3")}, {{"updated", "/A.app", "1.2 \u2192 1.3"}}},
        {"version appears", {item("/A.app", std::nullopt)}, {item("/A.app", "2")}, {{"updated", "/A.app", "? \u2192 2"}}},
        {"version disappears", {item("/A.app", "2")}, {item("/A.app", std::nullopt)}, {}},
        {"rewritten after exactly an hour", {item("/A.app", "1", T)}, {item("/A.app", "1", T + 3600)}, {}},
        {"rewritten after an hour and a second", {item("/A.app", "1", T)}, {item("/A.app", "1", T + 3601)},
         {{"updated", "/A.app", rewritten}}},
        {"rewritten without versions", {item("/A.app", std::nullopt, T)}, {item("/A.app", std::nullopt, T + 7200)},
         {{"updated", "/A.app", rewritten}}},
        {"rewritten system app", {item("/S.app", "1", T, "system")}, {item("/S.app", "1", T + 7200, "system")}, {}},
        {"rewritten Homebrew row", {item("/c/x", "1", T, "homebrew")}, {item("/c/x", "1", T + 7200, "homebrew")}, {}},
        {"unknown previous time", {item("/A.app", "1", 0)}, {item("/A.app", "1", T)}, {}},
        {"time moved back", {item("/A.app", "1", T)}, {item("/A.app", "1", T - 7200)}, {}},
        {"removed with its version", {item("/A.app", "3")}, {}, {{"removed", "/A.app", "3"}}},
        {"identical inventories", {item("/A.app", "1", T), item("/B.app", std::nullopt)},
         {item("/A.app", "1", T), item("/B.app", std::nullopt)}, {}},
        {"current order first, then removed in previous order",
         {item("/Z.app", "1"), item("/Gone2.app", std::nullopt), item("/Gone1.app", "1")},
         {item("/New.app", "1"), item("/Z.app", "2")},
         {{"added", "/New.app", "1"}, {"updated", "/Z.app", "1 \u2192 2"}, {"removed", "/Gone2.app", std::nullopt},
          {"removed", "/Gone1.app", "1"}}},
        {"a later previous row of a path wins", {item("/A.app", "1"), item("/A.app", "2")}, {item("/A.app", "2")}, {}},
    };
    // The case name is printed on failure to identify which table entry broke.
    for (const auto& c : cases) {
        EXPECT_EQ(changes(c.previous, c.current), c.expected) << c.name;
    }
}

// Entries carry name and bundle identifier from their rows; the added New comes before the removed
// Old.
TEST(DiffTest, ChangesCarryTheItemsNamesAndIdentifiers) {
    const auto found = SoftwareSnapshotter::diff({item("/Old.app", "1")}, {item("/New.app", "1")}, "2024-05-01");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "New");
    EXPECT_EQ(found[0].bundleID, "id.New");
    EXPECT_EQ(found[1].name, "Old");
    EXPECT_EQ(found[1].bundleID, "id.Old");
}

// With no previous rows, every current row is reported as added, whatever its source or version.
TEST(DiffTest, AgainstAnEmptyPreviousInventoryEverythingIsAdded) {
    const std::vector<AppSnapshotRow> current = {item("/A.app", "1"), item("/B.app", std::nullopt),
                                                 item("/c/x", "2", 0, "homebrew")};
    const auto found = changes({}, current);
    ASSERT_EQ(found.size(), 3u);
    for (const auto& change : found) EXPECT_EQ(change.kind, "added");
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The Linux sources of the inventory: the Debian package database, Flatpak
// installations and snaps, under a temporary root.
class LinuxInventoryTest : public testing::Test {
protected:
    // Lays out one deployment: metadata under a commit folder, an optional desktop file and
    // metainfo, plus "active" pointing at the commit and "current" pointing at x86_64/stable.
    void flatpak(const fs::path& installation, const std::string& id, const std::string& name,
                 const std::optional<std::string>& metainfo) {
        const fs::path deployed = installation / "app" / id / "x86_64" / "stable" / "0123456789abcdef0123456789";
        test::writeFile(deployed / "metadata", "[Application]\nname=" + id + "\ncommand=run\n");
        // An empty name writes no desktop file, so the row falls back to the application id as its
        // name.
        if (!name.empty()) {
            test::writeFile(deployed / "export" / "share" / "applications" / (id + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=run\n");
        }
        // Without metainfo, the expected version is the first 12 characters of the commit folder,
        // as Notes shows below.
        if (metainfo) test::writeFile(deployed / "files" / "share" / "metainfo" / (id + ".metainfo.xml"), *metainfo);
        fs::create_directory_symlink("0123456789abcdef0123456789", deployed.parent_path() / "active");
        fs::create_directory_symlink("x86_64/stable", installation / "app" / id / "current");
    }
    // A snap revision folder "42" holding meta/snap.yaml, with "current" linked to it.
    void snap(const std::string& folder, const std::string& yaml) {
        test::writeFile(folders.snaps() / folder / "42" / "meta" / "snap.yaml", yaml);
        fs::create_directory_symlink("42", folders.snaps() / folder / "current");
    }

    test::TempDir tmp;
    Folders folders = Folders::under(tmp.path());
};

// The HalfRemoved folder without a deployment, the snap bin launcher and a snap.yaml lacking name
// and version test what is skipped or defaulted.
TEST_F(LinuxInventoryTest, ReadsInstalledPackagesFlatpaksAndSnaps) {
    test::writeFile(folders.dpkgDatabase() / "status", test::fixture("snapshot/dpkg-status"));
    flatpak(folders.systemFlatpak(), "org.example.Paint", "Paint",
            "<component><releases>\n  <release version=\"3.2\" date=\"2024-01-01\"/>\n"
            "  <release version=\"3.1\"/></releases></component>");
    flatpak(folders.userFlatpak(), "org.example.Notes", "", std::nullopt);
    test::writeFile(folders.systemFlatpak() / "app" / "org.example.HalfRemoved" / "readme", "no deployment");
    snap("fx", "name: fx\nversion: '121.0'\nsummary: a browser\napps:\n  fx:\n    command: fx\n");
    snap("bare", "summary: no name or version\n");
    test::writeFile(folders.snaps() / "bin" / "fx", "launcher");

    const auto rows = SoftwareSnapshotter(folders).scan();
    struct Expected {
        std::string name;
        std::optional<std::string> version;
        std::string source;
        fs::path path;
    };
    const fs::path info = folders.dpkgDatabase() / "info";
    // Sorted case-insensitively, so org.example.Notes precedes Paint. The nameless snap is named
    // after its folder. zlib1g is named without architecture although its list file carries
    // ":amd64", while libc6 appears once per architecture.
    const std::vector<Expected> expected{
        {"bare", std::nullopt, "snap", folders.snaps() / "bare"},
        {"editor", "2:9.0.1378-2", "dpkg", info / "editor.list"},
        {"fx", "121.0", "snap", folders.snaps() / "fx"},
        {"held", "3.1", "dpkg", info / "held.list"},
        {"libc6:amd64", "2.36-9", "dpkg", info / "libc6:amd64.list"},
        {"libc6:i386", "2.36-9", "dpkg", info / "libc6:i386.list"},
        {"org.example.Notes", "0123456789ab", "flatpak", folders.userFlatpak() / "app" / "org.example.Notes"},
        {"Paint", "3.2", "flatpak", folders.systemFlatpak() / "app" / "org.example.Paint"},
        {"zlib1g", "1:1.2.13", "dpkg", info / "zlib1g:amd64.list"},
    };
    // The names are printed on a count mismatch so the differing rows are visible.
    ASSERT_EQ(rows.size(), expected.size()) << testing::PrintToString(names(rows));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].version, expected[i].version) << rows[i].name;
        EXPECT_EQ(rows[i].source, expected[i].source) << rows[i].name;
        EXPECT_EQ(rows[i].path, expected[i].path.string()) << rows[i].name;
    }
    // A dpkg row's identifier is the package name; a Flatpak row's is the application id.
    EXPECT_EQ(rowAt(rows, info / "editor.list")->bundleID, "editor");
    EXPECT_EQ(rowAt(rows, folders.systemFlatpak() / "app" / "org.example.Paint")->bundleID, "org.example.Paint");
}

// Two scans of changed dpkg status files diff to one update, one addition and one removal, with
// the removal last as in the diff rules.
TEST_F(LinuxInventoryTest, AChangedPackageListGivesInstallsUpdatesAndRemovals) {
    const auto stanza = [](const char* name, const char* version) {
        return fmt::format("Package: {}\nStatus: install ok installed\nArchitecture: amd64\nVersion: {}\n\n", name,
                           version);
    };
    const fs::path status = folders.dpkgDatabase() / "status";
    test::writeFile(status, stanza("editor", "1.0") + stanza("libold", "2.0") + stanza("shell", "5.1"));
    const auto monday = SoftwareSnapshotter(folders).scan();
    test::writeFile(status, stanza("editor", "1.1") + stanza("shell", "5.1") + stanza("viewer", "0.3"));
    const auto tuesday = SoftwareSnapshotter(folders).scan();

    const auto changes = SoftwareSnapshotter::diff(monday, tuesday, "2024-03-05");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, "updated");
    EXPECT_EQ(changes[0].name, "editor");
    EXPECT_EQ(changes[0].detail, "1.0 \u2192 1.1");
    EXPECT_EQ(changes[1].kind, "added");
    EXPECT_EQ(changes[1].name, "viewer");
    EXPECT_EQ(changes[1].detail, "0.3");
    EXPECT_EQ(changes[2].kind, "removed");
    EXPECT_EQ(changes[2].name, "libold");
    EXPECT_EQ(changes[2].detail, "2.0");
}

// Only *.list files are searched, so the path named solely in editor.md5sums gets no owner. The
// owner of libc6:amd64.list is reported without its architecture.
TEST_F(LinuxInventoryTest, FindsWhichPackageInstalledAFile) {
    const fs::path info = folders.dpkgDatabase() / "info";
    test::writeFile(info / "editor.list", "/.\n/usr\n/usr/bin/editor\n/usr/share/applications/editor.desktop\n");
    test::writeFile(info / "libc6:amd64.list", "/usr/lib/x86_64-linux-gnu/libc.so.6\n");
    test::writeFile(info / "editor.md5sums", "/usr/share/applications/other.desktop\n");
    const auto owners = DpkgDatabase(folders).owners(
        {"/usr/share/applications/editor.desktop", "/usr/lib/x86_64-linux-gnu/libc.so.6",
         "/usr/share/applications/other.desktop", "/usr"});
    EXPECT_EQ(owners.at("/usr/share/applications/editor.desktop"), "editor");
    EXPECT_EQ(owners.at("/usr/lib/x86_64-linux-gnu/libc.so.6"), "libc6");
    EXPECT_FALSE(owners.contains("/usr/share/applications/other.desktop")) << "only file lists count";
    EXPECT_EQ(owners.at("/usr"), "editor");
}

// files() keeps the path lines of a package's lists, dropping the blank line and "not a path". For
// libc6 it joins both architecture lists, amd64 then i386.
TEST_F(LinuxInventoryTest, ListsThePathsAPackageInstalled) {
    const fs::path info = folders.dpkgDatabase() / "info";
    test::writeFile(info / "editor.list", "/.\n/usr\n/usr/bin/editor\n\nnot a path\n");
    test::writeFile(info / "libc6:amd64.list", "/usr/lib/x86_64-linux-gnu/libc.so.6\n");
    test::writeFile(info / "libc6:i386.list", "/usr/lib/i386-linux-gnu/libc.so.6\n");
    test::writeFile(info / "libc6-dev.list", "/usr/include/stdio.h\n");
    test::writeFile(folders.dpkgDatabase() / "status", "outside info/\n");
    const DpkgDatabase database(folders);
    struct Case {
        std::string package;
        std::vector<std::string> expected;
    };
    // A missing package, an empty name, a name leading out of info/ and an architecture-qualified
    // name all give no paths.
    const std::vector<Case> cases{
        {"editor", {"/.", "/usr", "/usr/bin/editor"}},
        {"libc6", {"/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/i386-linux-gnu/libc.so.6"}},
        {"gone", {}},
        {"", {}},
        {"../status", {}},
        {"libc6:amd64", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(database.files(c.package), c.expected) << c.package;
}

// One installed amd64 stanza, ended by the blank line that separates stanzas.
std::string stanza(const std::string& name, const std::string& version) {
    return fmt::format("Package: {}\nStatus: install ok installed\nArchitecture: amd64\nVersion: {}\n\n", name, version);
}

std::size_t countOf(const std::vector<AppSnapshotRow>& rows, const std::string& source) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.source == source; }));
}

// Whatever the package database and the app folders hold, an inventory
// keeps a bounded number of rows of sane length.
TEST_F(LinuxInventoryTest, RowsPerSourceAndTheirTextsAreBounded) {
    std::string status;
    // Zero-padded names keep file order equal to name order, so p00000 is the first stanza
    // written.
    for (std::size_t i = 0; i < SoftwareSnapshotter::maxRowsPerSource + 10; ++i) {
        status += stanza(fmt::format("p{:05}", i), "1.0");
    }
    test::writeFile(folders.dpkgDatabase() / "status", status);
    const auto many = SoftwareSnapshotter(folders).scan();
    // The dpkg rows stop at the per-source cap, and the first stanza is among those kept.
    EXPECT_EQ(countOf(many, "dpkg"), SoftwareSnapshotter::maxRowsPerSource);
    EXPECT_TRUE(rowAt(many, folders.dpkgDatabase() / "info" / "p00000.list"));

    // A version of two-byte characters is cut at the start of one.
    std::string longVersion = "1.";
    while (longVersion.size() <= SoftwareSnapshotter::maxTextBytes) longVersion += "\u00e9";
    // A name one byte over the bound should drop its package entirely, as the expected names show.
    const std::string longName(SoftwareSnapshotter::maxTextBytes + 1, 'n');
    test::writeFile(folders.dpkgDatabase() / "status", stanza("editor", longVersion) + stanza(longName, "1.0") +
                                                            stanza("shell", "5.1"));
    // A version four times the bound is expected to be cut to exactly the bound.
    snap("fx", "name: fx\nversion: '" + std::string(SoftwareSnapshotter::maxTextBytes * 4, '9') + "'\n");
    // A label over the bound drops the job, while an over-long Program only shortens the version.
    test::writeFile(folders.userLaunchAgents() / "long.plist",
                    jobPlist("<key>Label</key><string>" + std::string(SoftwareSnapshotter::maxTextBytes + 1, 'l') +
                             "</string>"));
    test::writeFile(folders.userLaunchAgents() / "sane.plist",
                    jobPlist("<key>Label</key><string>com.example.sane</string><key>Program</key><string>/" +
                             std::string(SoftwareSnapshotter::maxTextBytes + 10, 'p') + "</string>"));
    const auto rows = SoftwareSnapshotter(folders).scan();
    EXPECT_EQ(names(rows), (std::vector<std::string>{"com.example.sane", "editor", "fx", "shell"}));
    const auto* editor = rowAt(rows, folders.dpkgDatabase() / "info" / "editor.list");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->version, longVersion.substr(0, SoftwareSnapshotter::maxTextBytes));
    EXPECT_EQ(editor->version->size() % 2, 0u) << "1. and whole two-byte characters";
    EXPECT_EQ(rowAt(rows, folders.snaps() / "fx")->version->size(), SoftwareSnapshotter::maxTextBytes);
    EXPECT_EQ(rowAt(rows, folders.userLaunchAgents() / "sane.plist")->version->size(),
              SoftwareSnapshotter::maxTextBytes);
}

// Of a status file past the bound, only the whole stanzas within it count.
TEST_F(LinuxInventoryTest, OnlyTheStartOfAnOversizedStatusFileIsRead) {
    const std::string first = stanza("first", "1.0");
    const std::string cutThrough = "Package: cut\nStatus: install ok installed\nVersion: 1.2.3\n\n";
    // A description that runs until the bound falls inside "1.2.3".
    const std::size_t cutAt = cutThrough.find("1.2") + 3;
    const std::string longest = "Package: longest\nStatus: install ok installed\nVersion: 2\nDescription: x\n ";
    // first + longest + filler + "\n\n" + cutAt sums to maxStatusBytes. The read then ends inside
    // the cut stanza's version, so that stanza and everything after it are dropped.
    const std::size_t filler = DpkgDatabase::maxStatusBytes - first.size() - longest.size() - 2 - cutAt;
    test::writeFile(folders.dpkgDatabase() / "status",
                    first + longest + std::string(filler, 'x') + "\n\n" + cutThrough + stanza("after", "1.0"));
    const auto packages = DpkgDatabase(folders).installed(SoftwareSnapshotter::maxRowsPerSource);
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].name, "first");
    EXPECT_EQ(packages[1].name, "longest");
}

// Every Flatpak or snap listing reads a bounded number of bytes: apps past
// what one listing may read keep no version from their metainfo.
TEST_F(LinuxInventoryTest, FlatpakMetadataIsReadWithinItsBytes) {
    // Each metainfo is 100 bytes short of the per-file bound, so one file is read whole while the
    // listing's budget is used up.
    const std::string bigRelease =
        "<release version=\"2.0\"/>" + std::string(SandboxedApps::maxMetadataBytes - 100, ' ');
    // The number of such files one listing's bytes can hold; the loop writes one more than that.
    const std::size_t fitting = SandboxedApps::maxListingBytes / bigRelease.size();
    for (std::size_t i = 0; i <= fitting; ++i) {
        flatpak(folders.userFlatpak(), fmt::format("org.example.App{}", i), "", bigRelease);
    }
    const auto rows = SandboxedApps(folders).flatpakRows();
    ASSERT_EQ(rows.size(), fitting + 1);
    EXPECT_EQ(rows.front().version, "2.0");
    // The final row no longer had listing bytes left for its metainfo, so it falls back to the
    // commit prefix.
    EXPECT_EQ(rows.back().version, "0123456789ab") << "past the listing's bytes: the deployed commit";
}

TEST_F(LinuxInventoryTest, AStopEndsTheScanWithNoRows) {
    test::writeFile(folders.dpkgDatabase() / "status", stanza("editor", "1.0"));
    int asked = 0;
    // The callback returns true on its fourth call, and the scan then returns no rows at all, not
    // the rows gathered so far.
    EXPECT_EQ(SoftwareSnapshotter(folders).scan([&] { return ++asked > 3; }).size(), 0u);
    EXPECT_EQ(asked, 4) << "asked before each source, up to the stop";
    EXPECT_EQ(SoftwareSnapshotter(folders).scan([] { return false; }).size(), 1u);
}

TEST(LinuxInventoryParsingTest, ReadsVersionsFromMetainfoAndSnapYaml) {
    // The version attribute is taken from the release tag, with either quote style and across line
    // breaks.
    EXPECT_EQ(SandboxedApps::metainfoVersion("<releases><release date='2024' version='1.2'/></releases>"), "1.2");
    EXPECT_EQ(SandboxedApps::metainfoVersion("<releases>\n<release\n  version=\"7\">"), "7");
    EXPECT_FALSE(SandboxedApps::metainfoVersion("<releases></releases>"));
    // An attribute named subversion must not match version.
    EXPECT_FALSE(SandboxedApps::metainfoVersion("<release date=\"2024\" subversion=\"2\"/>"));
    // Quotes around a value are removed; indented keys and keys that merely start with the name do
    // not match.
    EXPECT_EQ(SandboxedApps::yamlValue("name: fx\nversion: \"1.0\"\n", "version"), "1.0");
    EXPECT_FALSE(SandboxedApps::yamlValue("apps:\n  fx:\n    version: 2\n", "version")) << "only top-level keys";
    EXPECT_FALSE(SandboxedApps::yamlValue("versions: 3\n", "version"));
}

// A release tag that never ends, repeated: each is looked at once. Read
// from every "<release " again, 32 MiB of them would take hours.
TEST(LinuxInventoryParsingTest, MetainfoCostsItsSizeHoweverItRepeatsReleaseTags) {
    std::string repeated;
    // 3,800,000 copies of the 9-byte tag make 34,200,000 bytes, above 32 MiB = 33,554,432.
    for (int i = 0; i < 3'800'000; ++i) repeated += "<release ";
    ASSERT_GT(repeated.size(), 32u << 20);
    EXPECT_FALSE(SandboxedApps::metainfoVersion(repeated));
    EXPECT_FALSE(SandboxedApps::metainfoVersion(repeated + ">"));
    // Once a tag closes, the scan goes on to the next release tag, and the first one with a
    // version attribute gives the result.
    EXPECT_EQ(SandboxedApps::metainfoVersion(repeated + "><release version=\"2.0\"/>"), "2.0");
    EXPECT_EQ(SandboxedApps::metainfoVersion("<release date=\"1\"><release version=\"3\">"), "3");
}

// One real read of this machine's package database.
TEST(LinuxInventoryMachineTest, ReadsThisMachinesPackageDatabase) {
    const Folders machine = Folders::fromEnvironment();
    // Machines without a Debian package database skip, not fail.
    if (!fs::exists(machine.dpkgDatabase() / "status")) GTEST_SKIP() << "no Debian package database here";
    const DpkgDatabase database(machine);
    const auto packages = database.installed(SoftwareSnapshotter::maxRowsPerSource);
    ASSERT_FALSE(packages.empty());
    const auto dpkg = std::find_if(packages.begin(), packages.end(), [](const auto& p) { return p.name == "dpkg"; });
    ASSERT_NE(dpkg, packages.end()) << "dpkg lists itself";
    EXPECT_FALSE(dpkg->version.empty());
    // The list file derived for the dpkg package must exist, and the same database must name dpkg
    // as owner of its own binary.
    EXPECT_TRUE(fs::exists(database.listFile(*dpkg))) << database.listFile(*dpkg);
    EXPECT_EQ(database.owners({"/usr/bin/dpkg"}).at("/usr/bin/dpkg"), "dpkg");
}

}  // namespace
}  // namespace quarn
