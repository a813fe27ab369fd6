// The disk scan of a Linux home: the desktop entries' apps measured by their
// installed files, their folders in the XDG places and the Flatpak and snap
// data tied to them by name, the leftovers, and the desktop's own folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "disk/DiskFixtures.h"
#include "kit/disk/DesktopAppFiles.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeDiskUsageReader.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Category = DiskItem::Category;
using Confidence = DiskItem::Confidence;
using Level = DiskAdvice::Level;
using test::entry;

// Each test gets a fresh DiskTree, so fixtures never carry over between tests. SetUp picks English
// because the expected names and detail texts are English.
class DiskScannerLinuxHomeTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }

    // A Flatpak app installed for the user, with its exported entry.
    void flatpak(const std::string& id, const std::string& name, int blocks) const {
        // The deployment is laid out as app/<id>/<arch>/<branch>/<commit>, with a hidden .ref file
        // whose block the app's figure must include.
        const fs::path deployed = tree.folders.userFlatpak() / "app" / id / "x86_64" / "stable" / "abc123";
        test::writeBlocks(deployed / "files" / "bin" / "run", blocks);
        test::writeBlocks(deployed / ".ref", 1);
        // The relative link current points at the branch folder. The exported entry starts the app
        // through flatpak run.
        fs::create_directory_symlink("x86_64/stable", tree.folders.userFlatpak() / "app" / id / "current");
        test::writeFile(tree.folders.userFlatpak() / "exports" / "share" / "applications" / (id + ".desktop"),
                        "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/usr/bin/flatpak run " + id +
                            "\n");
    }

    // A snap mounted under the root's /snap, with its entry.
    void snap(const std::string& snapName, const std::string& name, int blocks) const {
        // Revision 42 holds the snap's files, including a hidden file under meta that must be
        // counted.
        const fs::path revision = tree.folders.snaps() / snapName / "42";
        test::writeBlocks(revision / "usr" / "lib" / snapName, blocks);
        test::writeBlocks(revision / "meta" / ".hidden-but-real", 1);
        fs::create_directory_symlink("42", tree.folders.snaps() / snapName / "current");
        // The entry id joins the snap name twice with an underscore, so fx gives fx_fx.desktop.
        // Its Exec starts the snap's launcher with a field code.
        tree.desktopEntry(snapName + "_" + snapName + ".desktop", name, "/snap/bin/" + snapName + " %U");
    }

    // The entry holding an item at ~/`relative`; null when none does.
    const AppDiskUsage* owner(const std::vector<AppDiskUsage>& usage, const fs::path& relative) const {
        // Returns the first entry holding an item at exactly this path, searching every entry.
        const std::string path = (tree.folders.home / relative).string();
        for (const auto& app : usage) {
            for (const auto& item : app.items) {
                if (item.path == path) return &app;
            }
        }
        return nullptr;
    }
    // Uses the same exact-path search as owner but returns the item itself.
    const DiskItem* item(const std::vector<AppDiskUsage>& usage, const fs::path& relative) const {
        const std::string path = (tree.folders.home / relative).string();
        for (const auto& app : usage) {
            for (const auto& found : app.items) {
                if (found.path == path) return &found;
            }
        }
        return nullptr;
    }

    // Expected sizes come from the scanner's own allocated-size measure, so they match whatever
    // the file system allocates.
    int64_t size(const fs::path& path) const { return DiskScanner::allocatedSize(path); }

    test::DiskTree tree;
};

// One scan must place every folder in the XDG places under the app it belongs to, matched by any
// name the app goes by. It must leave the desktop's own folders and unmatched settings out, and
// gather unmatched caches and sandbox data under the single orphan entry.
TEST_F(DiskScannerLinuxHomeTest, TiesTheXdgFoldersToDesktopAppsByTheirNames) {
    // Text Editor: started as edit-text, a link to the program its package installed.
    const fs::path editor = tree.program("edit-text-real");
    // edit-text is a relative link in the same folder, so the program gives two names: one as
    // started and one as resolved.
    fs::create_symlink("edit-text-real", editor.parent_path() / "edit-text");
    // The package lists only the real program, which also gives the editor its package name
    // editor-pkg.
    tree.package("editor-pkg", {editor});
    tree.desktopEntry("org.example.Editor.desktop", "Text Editor", "edit-text %F");
    tree.program("demoapp");
    tree.desktopEntry("demoapp.desktop", "Demo App", "demoapp");
    tree.program("font-viewer");
    tree.desktopEntry("org.example.Fonts.desktop", "Fonts", "font-viewer");
    tree.program("dconf-editor");
    tree.desktopEntry("ca.desrt.dconf-editor.desktop", "dconf Editor", "dconf-editor");
    tree.program("office");
    tree.desktopEntry("office.desktop", "Office", "office %U");
    // Both office entries start the same program, so they fold into one app, office.desktop. The
    // writer entry's id still names folders of that app.
    tree.desktopEntry("office-writer.desktop", "Office Writer", "office --writer %U");
    tree.program("helperd");
    // NoDisplay=true marks a helper: it gets no entry of its own, and its cache falls to orphan.
    tree.desktopEntry("helper.desktop", "Helper", "helperd", "NoDisplay=true\n");
    flatpak("org.example.Paint", "Paint", 1);
    snap("fx", "Fx", 1);

    struct Case {
        std::string place;     // below the home folder
        std::string owner;     // entry id; "" when the place is in no entry
        Category category = Category::cache;
        Confidence confidence = Confidence::definite;
    };
    // Each row names a folder below home, the entry expected to hold it (orphan for leftovers,
    // empty for none), and its category and confidence, which default to cache and definite. Rows
    // matched only through part of the app's name, such as its first word, are probable.
    const std::vector<Case> cases{
        {".cache/demoapp", "demoapp.desktop"},
        {".config/demoapp", "demoapp.desktop", Category::appSupport},
        {".local/share/demoapp", "demoapp.desktop", Category::appSupport},
        {".local/state/demoapp", "demoapp.desktop", Category::appSupport},
        {".cache/org.example.Editor", "org.example.Editor.desktop"},           // the desktop file id
        {".config/org.example.Editor.desktop", "org.example.Editor.desktop", Category::appSupport},
        {".config/Editor", "org.example.Editor.desktop", Category::appSupport},  // its last component
        {".config/edit-text", "org.example.Editor.desktop", Category::appSupport},  // the program as started
        {".local/share/edit-text-real", "org.example.Editor.desktop", Category::appSupport},  // ... as resolved
        {".local/share/editor-pkg", "org.example.Editor.desktop", Category::appSupport},      // its package
        {".cache/Text", "org.example.Editor.desktop", Category::cache, Confidence::probable},  // first word
        {".config/Text Editor Plugins", "org.example.Editor.desktop", Category::appSupport, Confidence::probable},
        {".config/office", "office.desktop", Category::appSupport},
        {".cache/office-writer", "office.desktop"},  // the id of an entry folded into the app
        {".var/app/org.example.Paint", "org.example.Paint.desktop", Category::container},
        {"snap/fx", "fx_fx.desktop", Category::container},
        // No installed app: leftovers where they are caches or sandboxed data...
        {".cache/orphanthing", "orphan"},
        {".var/app/org.gone.App", "orphan", Category::container},
        {"snap/gone", "orphan", Category::container},
        {".cache/helperd", "orphan"},  // helpers and services are not apps
        // ... and left out where they may be anybody's settings and data.
        {".config/unknownthing", ""},
        {".local/share/unknownthing", ""},
        // The desktop's own folders, whatever the apps are called.
        {".local/share/fonts", ""},
        {".config/dconf", ""},
        {".config/fontconfig", ""},
        {".local/share/keyrings", ""},
        {".local/share/Trash", ""},
        {".local/share/Quarn", ""},
        {".cache/ibus", ""},
        // Shared caches among the leftovers, with their own advice.
        {".cache/thumbnails", "orphan"},
        {".cache/fontconfig", "orphan"},
        {".cache/mesa_shader_cache", "orphan"},
        {".cache/pip", "orphan"},
        {".npm/_cacache", "orphan"},
    };
    // Each place gets a one-block data file, so the item's bytes can be checked against that file.
    for (const auto& c : cases) tree.home(c.place);
    fs::create_directories(tree.folders.home / ".cache" / "empty");  // empty: ignored

    const auto usage = tree.scan(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const AppDiskUsage* found = owner(usage, c.place);
        if (c.owner.empty()) {
            // The streamed message is evaluated only when the check fails, that is when found is
            // not null, so it names the entry that wrongly holds the place.
            EXPECT_EQ(found, nullptr) << "in " << found->id;
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.owner);
        const DiskItem* placeItem = item(usage, c.place);
        // A non-null found means an item with this exact path exists, so item cannot return null
        // here.
        EXPECT_EQ(placeItem->category, c.category);
        EXPECT_EQ(placeItem->confidence, c.confidence);
        // The place's bytes must equal its one data file exactly, and the size must be marked as
        // read in full.
        EXPECT_EQ(placeItem->bytes, size(tree.folders.home / c.place / "data"));
        EXPECT_TRUE(placeItem->sizeKnown);
    }
    EXPECT_EQ(owner(usage, ".cache/empty"), nullptr);

    std::vector<std::string> ids;
    for (const auto& app : usage) ids.push_back(app.id);
    // The ids are sorted so the check ignores the order of entries in the scan.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"ca.desrt.dconf-editor.desktop", "demoapp.desktop", "fx_fx.desktop",
                                             "office.desktop", "org.example.Editor.desktop",
                                             "org.example.Fonts.desktop", "org.example.Paint.desktop", "orphan"}))
        << "one entry per program, helpers left out";
    const AppDiskUsage* demo = entry(usage, "demoapp.desktop");
    EXPECT_EQ(demo->name, "Demo App");
    EXPECT_EQ(demo->bundleID, "demoapp.desktop");
    std::vector<Category> categories;
    for (const auto& placeItem : demo->items) categories.push_back(placeItem.category);
    // The bundle item comes first, then the cache, then the three appSupport places.
    EXPECT_EQ(categories, (std::vector<Category>{Category::bundle, Category::cache, Category::appSupport,
                                                 Category::appSupport, Category::appSupport}));
    // The editor holds the probable rows .cache/Text and .config/Text Editor Plugins, while all of
    // demoapp's places match its exact names.
    EXPECT_TRUE(entry(usage, "org.example.Editor.desktop")->hasProbableItems());
    EXPECT_FALSE(demo->hasProbableItems());
}

// The advice on each scanned place depends on its owner and its kind: the entry's app is
// installed, a vendor's app is or is not installed, a shared cache is known, or the place is a
// leftover.
TEST_F(DiskScannerLinuxHomeTest, AdviceFollowsWhoOwnsThePlaceAndWhatItIs) {
    tree.program("demoapp");
    tree.desktopEntry("demoapp.desktop", "Demo App", "demoapp");
    tree.program("google-chrome");
    tree.desktopEntry("google-chrome.desktop", "Google Chrome", "google-chrome %U");
    // google-chrome is installed as a program with an entry, while no Firefox entry exists, so
    // mozilla gets the vendor-missing text.
    for (const char* place : {".cache/demoapp", ".config/demoapp", ".cache/orphanthing", ".cache/org.gone.Tool",
                              ".cache/mozilla", ".cache/google-chrome", ".cache/thumbnails", ".cache/fontconfig",
                              ".cache/mesa_shader_cache", ".cache/nvidia", ".cache/pip", ".npm/_cacache",
                              ".var/app/org.gone.App"}) {
        tree.home(place);
    }
    const auto usage = tree.scan(0);

    struct Case {
        std::string place;
        Level level;
        std::string detail;
        std::optional<std::string> command = std::nullopt;
    };
    const std::vector<Case> cases{
        {".cache/demoapp", Level::safe, "Cache of an installed app; it will be rebuilt."},
        {".config/demoapp", Level::review, "Possibly an app's settings or data directory; check before deleting."},
        {".cache/orphanthing", Level::review,
         "Unknown cache, possibly left by an uninstalled app. Check before deleting."},
        {".cache/org.gone.Tool", Level::review,
         "Cache of what looks like an uninstalled app (org.gone.tool). Safe to delete if you no longer use it."},
        {".cache/mozilla", Level::review,
         "Looks like Firefox's cache, but Firefox is not installed. Safe to delete if you no longer use it."},
        {".cache/google-chrome", Level::safe, "Chrome's cache. Quit Chrome first; it will be rebuilt."},
        {".cache/thumbnails", Level::safe,
         "Thumbnails of your pictures, videos and documents. They are made again when needed."},
        {".cache/fontconfig", Level::safe, "The font list cache. It is rebuilt when needed.", "fc-cache -r"},
        {".cache/mesa_shader_cache", Level::safe,
         "Graphics shaders compiled by the Mesa driver. They are compiled again when needed."},
        {".cache/nvidia", Level::safe,
         "Graphics shaders compiled by the NVIDIA driver. They are compiled again when needed."},
        {".cache/pip", Level::safe, "pip's package download cache. It will be fetched again when needed.",
         "pip cache purge"},
        {".npm/_cacache", Level::safe, "npm's package cache. It will be fetched again when needed.",
         "npm cache clean --force"},
        {".var/app/org.gone.App", Level::review,
         "A container may hold sign-in state, settings or data. Remove only after confirming the app is "
         "uninstalled and the data is not needed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const DiskItem* found = item(usage, c.place);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->advice);
        EXPECT_EQ(found->advice->level, c.level);
        EXPECT_EQ(found->advice->detail, c.detail);
        EXPECT_EQ(found->advice->command, c.command);
    }
    // The vendor folder that matches an installed entry lands in that entry, not among the
    // orphans.
    EXPECT_EQ(owner(usage, ".cache/google-chrome")->id, "google-chrome.desktop");
    // items.front() is the bundle item, which carries no advice.
    EXPECT_FALSE(entry(usage, "demoapp.desktop")->items.front().advice) << "never advice on the app's own files";
}

// Each app's installed files form one bundle item. A file listed several times, reached through a
// link, or shared by entries of one package is counted once, under the first app that claims it.
TEST_F(DiskScannerLinuxHomeTest, AnAppsInstalledFilesAreItsBundleEachCountedOnce) {
    // Text Editor's package: its program, a data file listed twice (and
    // once more through a link), folders, a link and a name no longer there.
    const fs::path editor = tree.program("edit-text", 2);
    const fs::path share = tree.folders.root / "usr" / "share" / "edit-text";
    test::writeBlocks(share / "syntax.db", 5);
    fs::create_symlink("syntax.db", share / "syntax-link");
    fs::create_directory_symlink(share, tree.folders.root / "share-alias");
    // The list mixes folders, a duplicate, the same file through a folder link, a file link and a
    // missing path. Only edit-text and syntax.db may add bytes.
    tree.package("editor-pkg", {tree.folders.root / "usr", share, editor, share / "syntax.db", share / "syntax.db",
                                tree.folders.root / "share-alias" / "syntax.db", share / "syntax-link",
                                share / "removed"});
    tree.desktopEntry("org.example.Editor.desktop", "Text Editor", "edit-text %F", "Name[zh_CN]=文本编辑器\n");
    // Two programs of one package: its files count for the first app only,
    // and the other's row says under which.
    tree.package("x11-apps", {tree.program("xclock", 3), tree.program("xeyes", 3)});
    tree.desktopEntry("xclock.desktop", "Clock", "xclock");
    tree.desktopEntry("xeyes.desktop", "Eyes", "xeyes");
    // A wrapper script and the program it runs, in one package: the program
    // counts it, though the wrapper's entry comes first.
    const fs::path xterm = tree.program("xterm", 2);
    const fs::path uxterm = editor.parent_path() / "uxterm";
    // The wrapper runs xterm, so the package's bytes count for xterm's entry even though
    // debian-uxterm.desktop is read first.
    test::writeScript(uxterm, "exec xterm -class UXTerm \"$@\"\n");
    tree.package("xterm", {uxterm, xterm});
    tree.desktopEntry("debian-uxterm.desktop", "UXTerm", "uxterm");
    tree.desktopEntry("debian-xterm.desktop", "XTerm", "xterm", "Name[zh_CN]=X 终端\n");
    // A program of no package, and an app whose entry starts a script.
    const fs::path demo = tree.program("demoapp", 4);
    tree.desktopEntry("demoapp.desktop", "Demo App", "demoapp");
    // Exec starts an interpreter on a script that belongs to no package, so the expected bundle is
    // the desktop file itself, at that file's size.
    tree.desktopEntry("script.desktop", "Script Tool", "python3 /opt/tool.py");
    // One app's entries for two desktops (KDE's read first): the one this
    // session's desktop shows (none is named here) names the app.
    const fs::path monitor = tree.program("gnome-system-monitor", 2);
    tree.desktopEntry("gnome-system-monitor-kde.desktop", "GNOME System Monitor", "gnome-system-monitor",
                      "OnlyShowIn=KDE;\n");
    // Only the NotShowIn=KDE entry appears in the results, as gnome-system-monitor.desktop with
    // the program's size.
    tree.desktopEntry("gnome-system-monitor.desktop", "System Monitor", "gnome-system-monitor", "NotShowIn=KDE;\n");
    flatpak("org.example.Paint", "Paint", 6);
    snap("fx", "Fx", 7);

    struct Case {
        std::string id;
        std::string bundlePath;
        int64_t bytes;
        std::optional<std::string> countedUnder = std::nullopt;
    };
    // A Flatpak's bundle is its canonical app folder under the user installation; a snap's bundle
    // is its folder under snaps, left as given.
    const fs::path paint = tree.folders.userFlatpak() / "app" / "org.example.Paint";
    const std::vector<Case> cases{
        {"org.example.Editor.desktop", fs::canonical(editor).string(), size(editor) + size(share / "syntax.db")},
        {"xclock.desktop", fs::canonical(editor.parent_path() / "xclock").string(),
         2 * size(editor.parent_path() / "xclock")},
        {"xeyes.desktop", fs::canonical(editor.parent_path() / "xeyes").string(), 0, "Clock"},
        {"debian-uxterm.desktop", fs::canonical(uxterm).string(), 0, "XTerm"},
        {"debian-xterm.desktop", fs::canonical(xterm).string(), size(xterm) + size(uxterm)},
        {"demoapp.desktop", fs::canonical(demo).string(), size(demo)},
        {"gnome-system-monitor.desktop", fs::canonical(monitor).string(), size(monitor)},
        {"script.desktop", (tree.folders.applicationSupport / "applications" / "script.desktop").string(),
         size(tree.folders.applicationSupport / "applications" / "script.desktop")},
        // Hidden files of a deployment or a snap are part of the app.
        {"org.example.Paint.desktop", fs::canonical(paint).string(),
         quarn::fs::measureAllocation(paint, quarn::fs::HiddenEntries::counted).bytes},
        {"fx_fx.desktop", (tree.folders.snaps() / "fx").string(),
         quarn::fs::measureAllocation(tree.folders.snaps() / "fx", quarn::fs::HiddenEntries::counted).bytes},
    };
    std::vector<DiskScanner::Progress> reports;
    // The scan runs in Chinese so that the progress texts and the recorded Chinese names are
    // checked. The tree has no leftovers, so with a 1-byte minimum no orphan entry appears and the
    // result count equals the number of rows.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto usage = DiskScanner(tree.folders).scan(DiskScanner::Options(false, 1),
                                                      [&](const DiskScanner::Progress& p) { reports.push_back(p); });
    ASSERT_EQ(usage.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const AppDiskUsage* app = entry(usage, c.id);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->bundlePath, c.bundlePath);
        // Nothing in this tree lies in the XDG places, so each entry holds only its bundle item.
        ASSERT_EQ(app->items.size(), 1u);
        EXPECT_EQ(app->items[0].category, Category::bundle);
        EXPECT_EQ(app->items[0].path, c.bundlePath);
        EXPECT_EQ(app->appBytes(), c.bytes);
        EXPECT_TRUE(app->appBytesKnown());
        EXPECT_EQ(app->items[0].countedUnder, c.countedUnder);
    }
    // The sharing app is named in the language in use when shown.
    const AppDiskUsage& wrapper = *entry(usage, "debian-uxterm.desktop");
    // The sharing app's Chinese name is stored with the item, so filesCountedUnder can give either
    // language later, as the last line shows after switching back.
    EXPECT_EQ(wrapper.items[0].countedUnderChinese, "X 终端");
    EXPECT_EQ(wrapper.filesCountedUnder(), "X 终端");
    EXPECT_EQ(entry(usage, "xeyes.desktop")->filesCountedUnder(), "Clock");
    // appBytes must exceed the scanner's allocatedSize of the same folder, which shows the hidden
    // files are included in the app's figure.
    EXPECT_GT(entry(usage, "org.example.Paint.desktop")->appBytes(), size(paint)) << "hidden files count";
    // Scanned in Chinese, the results keep both names, so they read in
    // either language without another scan.
    EXPECT_EQ(entry(usage, "org.example.Editor.desktop")->displayName(), "文本编辑器");
    EXPECT_EQ(entry(usage, "org.example.Editor.desktop")->name, "Text Editor");
    EXPECT_EQ(entry(usage, "org.example.Editor.desktop")->chineseName, "文本编辑器");
    EXPECT_EQ(entry(usage, "demoapp.desktop")->name, "Demo App");
    // Every app is reported once as it is measured, then the end.
    std::vector<std::string> bundleReports;
    for (const auto& report : reports) {
        // Bundle progress lines begin with the bundle category's Chinese label, and there is one
        // line per app measured.
        if (report.current.starts_with("已安装文件")) bundleReports.push_back(report.current);
    }
    EXPECT_EQ(bundleReports.size(), cases.size());
    // The last report closes the scan.
    EXPECT_EQ(reports.back().current, "完成");
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(wrapper.filesCountedUnder(), "XTerm");
}

// Links inside a place add nothing, and a linked folder among the places is skipped. A reader that
// cannot read part of a place leaves a lower-bound size marked as unknown.
TEST_F(DiskScannerLinuxHomeTest, SymlinksStayInsideAndUnreadableFoldersAreUnknown) {
    tree.program("demoapp");
    tree.desktopEntry("demoapp.desktop", "Demo App", "demoapp");
    const fs::path cache = tree.home(".cache/demoapp", 1);
    // The 40 blocks outside the place are reachable only through links, so any count through them
    // would show up in the size.
    test::writeBlocks(tree.tmp / "elsewhere" / "big", 40);
    fs::create_symlink(tree.tmp / "elsewhere" / "big", cache / "big-link");
    fs::create_directory_symlink(tree.tmp / "elsewhere", cache / "folder-link");
    fs::create_directory_symlink(tree.tmp / "elsewhere", tree.folders.cache / "linked-out");
    const fs::path data = tree.home(".local/share/demoapp", 1);
    test::writeBlocks(data / "private" / "db", 10);
    const fs::path orphan = tree.home(".cache/lockedthing", 3);
    FakeDiskUsageReader reader;
    // The fake reader reports these paths as unreadable: part of the app's data folder, and the
    // whole orphan cache.
    reader.unreadable = {data / "private", orphan};

    const auto usage = tree.scan(0, false, reader);
    const DiskItem* cacheItem = item(usage, ".cache/demoapp");
    ASSERT_NE(cacheItem, nullptr);
    EXPECT_EQ(cacheItem->bytes, size(cache / "data")) << "links add nothing";
    EXPECT_TRUE(cacheItem->sizeKnown);
    EXPECT_EQ(item(usage, ".cache/linked-out"), nullptr) << "a linked folder measures nothing";

    const DiskItem* dataItem = item(usage, ".local/share/demoapp");
    ASSERT_NE(dataItem, nullptr);
    EXPECT_EQ(dataItem->bytes, size(data / "data"));
    // The 10 blocks in private are not counted, so bytes equals the readable data file and the
    // size is marked unknown.
    EXPECT_FALSE(dataItem->sizeKnown);
    EXPECT_FALSE(entry(usage, "demoapp.desktop")->dataBytesKnown());
    EXPECT_TRUE(entry(usage, "demoapp.desktop")->cacheBytesKnown());

    const DiskItem* locked = item(usage, ".cache/lockedthing");
    ASSERT_NE(locked, nullptr) << "an unreadable leftover is listed, not taken for empty";
    // The unreadable leftover has 0 bytes, but its size is unknown.
    EXPECT_EQ(locked->bytes, 0);
    EXPECT_FALSE(locked->sizeKnown);
    EXPECT_EQ(owner(usage, ".cache/lockedthing")->id, "orphan");

    // However small what could be read, an unreadable leftover may be of any
    // size: the leftovers are listed whatever the minimum.
    const auto atMinimum = tree.scan(DiskScanner::appMinimumOrphanBytes, false, reader);
    ASSERT_NE(entry(atMinimum, "orphan"), nullptr);
    EXPECT_FALSE(entry(atMinimum, "orphan")->totalKnown());
    reader.unreadable.erase(orphan);
    EXPECT_EQ(entry(tree.scan(DiskScanner::appMinimumOrphanBytes, false, reader), "orphan"), nullptr);
}

// An XDG variable may point anywhere, even at the home folder itself: a
// place that holds another is not walked, so nothing counts twice.
TEST_F(DiskScannerLinuxHomeTest, APlaceHoldingAnotherIsNotWalked) {
    // stray lies directly in the home folder and would be found only if home were walked as the
    // config place.
    tree.home(".cache/orphanthing", 2);
    tree.home("stray", 1);
    Folders folders = tree.folders;
    // config is set to the home folder, which holds the cache place, so it is not walked. state is
    // a relative path and adds no item here.
    folders.config = folders.home;
    folders.state = "relative/state";
    const auto usage = DiskScanner(folders).scan(DiskScanner::Options(false, 0), nullptr);
    // The scan must give exactly one entry with one item: the orphan cache.
    ASSERT_EQ(usage.size(), 1u);
    ASSERT_EQ(usage[0].items.size(), 1u);
    EXPECT_EQ(usage[0].items[0].path, (tree.folders.cache / "orphanthing").string());
}

// On a merged /usr, paths under /usr/bin, /usr/sbin, /usr/lib and /usr/lib64 are asked for under
// both names, the given one first. libexec, share, /opt, and a path that only begins with /lib,
// such as /library, keep their one name.
TEST(DesktopAppFilesTest, APathInAMergedUsrIsAskedForUnderBothNames) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"/usr/bin/sleep", {"/usr/bin/sleep", "/bin/sleep"}},
        {"/bin/sleep", {"/bin/sleep", "/usr/bin/sleep"}},
        {"/usr/sbin/tool", {"/usr/sbin/tool", "/sbin/tool"}},
        {"/usr/lib/x86_64-linux-gnu/app/app", {"/usr/lib/x86_64-linux-gnu/app/app", "/lib/x86_64-linux-gnu/app/app"}},
        {"/usr/lib64/ld.so", {"/usr/lib64/ld.so", "/lib64/ld.so"}},
        {"/usr/libexec/helper", {"/usr/libexec/helper"}},
        {"/usr/share/app/run", {"/usr/share/app/run"}},
        {"/opt/app/bin/app", {"/opt/app/bin/app"}},
        {"/library/x", {"/library/x"}},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(DesktopAppFiles::listedNames(path), expected) << path;
}

}  // namespace
}  // namespace quarn
