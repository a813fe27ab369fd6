/*
 * Tests DiskScanner against a temporary folder tree built by test::DiskTree. Each test lays out
 * app bundles and sized places under ~/Library, scans, and checks the returned AppDiskUsage
 * entries. A place is tied to an app through the fields of the app's AppSpec, and a leftover that
 * matches no app goes to the entry with id "orphan". The tests also pin down the order of entries
 * and items, the folding of small leftovers, the advice attached to items, progress reports,
 * stopping through a stop token, symlinks, and unreadable folders simulated by
 * FakeDiskUsageReader.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "disk/DiskFixtures.h"
#include "kit/disk/DiskAdvisor.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeDiskUsageReader.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Category = DiskItem::Category;
using Confidence = DiskItem::Confidence;
using test::AppSpec;
using test::entry;
using test::itemAt;

class DiskScannerTest : public testing::Test {
protected:
    // English is set before every test because several expectations compare literal localized
    // strings, such as the orphan entry's name, advice details and progress labels like "Installed
    // files: Alpha".
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }

    // The entry holding an item at ~/Library/`relative`; null when none does.
    static const AppDiskUsage* owner(const std::vector<AppDiskUsage>& usage, const std::string& relative) {
        // Walks the entries in order and returns the first one that holds the place. A place
        // wrongly listed in two entries would therefore only ever be seen in the earlier one.
        for (const auto& app : usage) {
            if (itemAt(app, relative)) return &app;
        }
        return nullptr;
    }

    // Each test gets a fresh tree. Tests add bundles with tree.app and sized folders with
    // tree.place, then read the result through tree.scan.
    test::DiskTree tree;
};

// Each case names a place under ~/Library and the entry expected to hold it. An empty owner means
// no entry may hold it: Apple-prefixed places and Application Support names matching several apps
// or no app are skipped rather than put in the orphan entry. Unmatched containers and caches do go
// to the orphan entry.
TEST_F(DiskScannerTest, TiesLibraryPlacesToAppsByIdentifierAndName) {
    const auto apps = tree.folders.applications();
    // The third AppSpec value matters for matching. For Widget it is "widgetd", which is what ties
    // Application Support/widgetd to net.widget.tool.
    tree.app(apps, "Example App.app", {"com.example.App", "Example App", "ExampleApp"});
    tree.app(apps, "Notes Pro.app", {"org.notes.pro", "Notes Pro", std::nullopt});
    tree.app(apps, "Widget.app", {"net.widget.tool", "Widget", "widgetd"});
    tree.app(apps, "Shared A.app", {"com.a.shared", "Shared", std::nullopt});
    tree.app(apps, "Shared B.app", {"com.b.shared", "Shared", std::nullopt});
    tree.app(apps, "Abc.app", {"com.abc.x", "Abc", std::nullopt});
    // A bundle one level down, in Utilities, is still found; Caches/com.deep.app must reach it.
    tree.app(apps / "Utilities", "Deep.app", {"com.deep.app", "Deep", std::nullopt});
    // Bundles in the user's own Applications folder count too, so Containers/com.user.mine must be
    // tied to Mine.
    tree.app(tree.folders.userApplications(), "Mine.app", {"com.user.mine", "Mine", std::nullopt});

    struct Case {
        std::string place;        // below ~/Library
        std::string owner;        // entry id; "" when the place is in no entry
        // The defaults fit the most common case below, a container tied with certainty.
        Category category = Category::container;
        Confidence confidence = Confidence::definite;
    };
    // The cases show the matching rules. Container and cache names match an identifier whatever
    // its letter case (com.example.app goes to com.example.App), even after a leading prefix
    // ending in a dot. Group containers may also start with "group.". In Application Support,
    // "Notes" and "Example App Data" are only probable ties to their apps, while "Abcdef" (letters
    // running on past Abc) ties to nothing.
    const std::vector<Case> cases{
        {"Containers/com.example.app", "com.example.App"},
        {"Containers/ABCDE12345.com.example.App", "com.example.App"},
        {"Containers/com.user.mine", "com.user.mine"},
        {"Containers/XYZ.orgchart", "orphan"},
        {"Containers/ABCDE12345.io.other.app", "orphan"},
        {"Containers/com.apple.mail", ""},
        {"Group Containers/group.com.example.app", "com.example.App", Category::groupContainer},
        {"Group Containers/ABCDE12345.net.widget.tool", "net.widget.tool", Category::groupContainer},
        {"Group Containers/group.io.other", "orphan", Category::groupContainer},
        {"Caches/org.notes.pro", "org.notes.pro", Category::cache},
        {"Caches/com.deep.app", "com.deep.app", Category::cache},
        {"Caches/com.gone.app", "orphan", Category::cache},
        {"Caches/com.apple.Safari", "", Category::cache},
        {"Caches/.hidden-tool", "orphan", Category::cache},
        {"Application Support/Example App", "com.example.App", Category::appSupport},
        {"Application Support/widgetd", "net.widget.tool", Category::appSupport},
        {"Application Support/Tool", "net.widget.tool", Category::appSupport},
        {"Application Support/Abc", "com.abc.x", Category::appSupport},
        {"Application Support/Notes", "org.notes.pro", Category::appSupport, Confidence::probable},
        {"Application Support/Example App Data", "com.example.App", Category::appSupport, Confidence::probable},
        {"Application Support/Shared", "", Category::appSupport},
        {"Application Support/Shared Things", "", Category::appSupport},
        {"Application Support/Abcdef", "", Category::appSupport},
        {"Application Support/Unrelated", "", Category::appSupport},
        {"Application Support/com.apple.TextEdit", "", Category::appSupport},
    };
    // Each place is given content, because an empty place is skipped (see com.notes.empty); the
    // EXPECT_GT on bytes below relies on this.
    for (const auto& c : cases) tree.place(c.place);
    fs::create_directories(tree.library("Containers/com.notes.empty"));  // empty: ignored
    // This bundle has no identifier, so it must not show up in the id list checked below.
    tree.app(apps, "NoID.app", {std::nullopt, "NoID", std::nullopt});

    const auto usage = tree.scan();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const AppDiskUsage* found = owner(usage, c.place);
        if (c.owner.empty()) {
            // The streamed message is built only when the check fails, which is when found is
            // non-null, so found->id is never read through a null pointer.
            EXPECT_EQ(found, nullptr) << "in " << found->id;
            continue;
        }
        // ASSERT rather than EXPECT, so the dereferences that follow never run on a null entry.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.owner);
        const DiskItem* item = itemAt(*found, c.place);
        EXPECT_EQ(item->path, tree.library(c.place).string());
        EXPECT_EQ(item->category, c.category);
        EXPECT_EQ(item->confidence, c.confidence);
        EXPECT_GT(item->bytes, 0);
    }
    EXPECT_EQ(owner(usage, "Containers/com.notes.empty"), nullptr);

    // Every app with an identifier, each starting with its bundle; NoID is left out.
    std::vector<std::string> ids;
    for (const auto& app : usage) {
        // The orphan entry has no bundle, so only app entries are checked for a leading bundle
        // item.
        if (app.isOrphan) continue;
        ids.push_back(app.id);
        ASSERT_FALSE(app.items.empty());
        EXPECT_EQ(app.items.front().category, Category::bundle);
        EXPECT_EQ(app.items.front().path, *app.bundlePath);
        // Bundle items carry no advice.
        EXPECT_FALSE(app.items.front().advice);
    }
    // Sorted first, because entries come in size order, which this test does not control.
    std::sort(ids.begin(), ids.end());
    // Both Shared apps appear even though the Shared folder went to neither of them. An identified
    // app gets an entry even when that entry holds only its bundle.
    EXPECT_EQ(ids, (std::vector<std::string>{"com.a.shared", "com.abc.x", "com.b.shared", "com.deep.app",
                                             "com.example.App", "com.user.mine", "net.widget.tool",
                                             "org.notes.pro"}));
    const AppDiskUsage* example = entry(usage, "com.example.App");
    EXPECT_EQ(example->name, "Example App");
    EXPECT_EQ(example->bundlePath, (apps / "Example App.app").string());
    // Application Support/Example App Data was a probable tie, so the entry reports probable
    // items.
    EXPECT_TRUE(example->hasProbableItems());
    const AppDiskUsage* orphan = entry(usage, "orphan");
    ASSERT_NE(orphan, nullptr);
    EXPECT_TRUE(orphan->isOrphan);
    // The orphan entry's English name, which the SetUp language choice makes stable.
    EXPECT_EQ(orphan->name, "Unattributed (leftovers & tool caches)");
    EXPECT_FALSE(orphan->bundleID);
    EXPECT_FALSE(orphan->bundlePath);
}

// Places are created in the reverse of the expected order, all of equal size. The check therefore
// shows that items follow the bundle in folder order (Containers, Group Containers, Caches,
// Application Support), not in creation or size order.
TEST_F(DiskScannerTest, ItemsOfAnAppComeInTheOrderOfTheFolders) {
    tree.app(tree.folders.applications(), "Example.app", {"com.example.app", "Example", std::nullopt});
    for (const char* place : {"Application Support/Example", "Caches/com.example.app",
                              "Group Containers/group.com.example.app", "Containers/com.example.app"}) {
        tree.place(place, 1);
    }
    // A minimum of 1 drops the empty orphan entry, leaving only the app.
    const auto usage = tree.scan(1);
    ASSERT_EQ(usage.size(), 1u);
    std::vector<Category> categories;
    for (const auto& item : usage[0].items) categories.push_back(item.category);
    EXPECT_EQ(categories, (std::vector<Category>{Category::bundle, Category::container, Category::groupContainer,
                                                 Category::cache, Category::appSupport}));
}

// Entries are sorted by total, largest first, and equal totals keep their order. Mid (a bundle of
// 1 plus a cache of 2) outranks the twins, and the orphan, tied with them, comes last.
TEST_F(DiskScannerTest, LargestFirstAndEqualTotalsKeepTheirOrder) {
    const auto apps = tree.folders.applications();
    tree.app(apps, "Big.app", {"com.big", "Big", std::nullopt, 5});
    tree.app(apps, "Twin A.app", {"com.twin.a", "Twin A", std::nullopt, 1});
    tree.app(apps, "Twin B.app", {"com.twin.b", "Twin B", std::nullopt, 1});
    tree.app(apps, "Mid.app", {"com.mid", "Mid", std::nullopt, 1});
    tree.place("Caches/com.mid", 2);
    // A leftover as large as Twin B's bundle, byte for byte.
    fs::copy(apps / "Twin B.app", tree.library("Caches/com.copy"), fs::copy_options::recursive);

    const auto usage = tree.scan();
    std::vector<std::string> order;
    for (const auto& app : usage) order.push_back(app.id);
    // These ASSERTs confirm the ties really hold on disk; without them, the order check that
    // follows would prove nothing about tie handling.
    ASSERT_EQ(entry(usage, "com.twin.a")->total(), entry(usage, "com.twin.b")->total());
    ASSERT_EQ(entry(usage, "orphan")->total(), entry(usage, "com.twin.b")->total());
    EXPECT_EQ(order, (std::vector<std::string>{"com.big", "com.mid", "com.twin.a", "com.twin.b", "orphan"}));
}

// The scan argument acts as a minimum total for the orphan entry. It is kept when its total equals
// the minimum and dropped at one byte more.
TEST_F(DiskScannerTest, TheUnattributedEntryNeedsItsMinimum) {
    tree.place("Caches/com.gone.small", 1);
    tree.place("Containers/com.gone.large", 3);
    tree.place("Group Containers/group.gone", 1);
    tree.place("Caches/another.small", 1);
    const AppDiskUsage* orphan = nullptr;
    // With no apps installed, the orphan entry is the only one.
    const auto all = tree.scan(0);
    ASSERT_EQ(all.size(), 1u);
    orphan = &all[0];
    const int64_t leftovers = orphan->total();

    // Largest first; equal sizes in the order found: Containers, Group
    // Containers, then Caches, each folder in name order.
    std::vector<std::string> order;
    for (const auto& item : orphan->items) order.push_back(fs::path(item.path).filename().string());
    // com.gone.large (3 units) comes first. Then come the three 1-unit leftovers: group.gone from
    // Group Containers, then the two Caches places in name order.
    EXPECT_EQ(order, (std::vector<std::string>{"com.gone.large", "group.gone", "another.small", "com.gone.small"}));
    // Only the two Caches items count as cache bytes; the container and the group container do
    // not.
    EXPECT_EQ(orphan->cacheBytes(), orphan->items[2].bytes + orphan->items[3].bytes);

    EXPECT_EQ(tree.scan(leftovers).size(), 1u);
    EXPECT_TRUE(tree.scan(leftovers + 1).empty());
}

// Thousands of leftovers would make thousands of rows: beyond the largest
// ones, each folder's smaller leftovers become one item for that folder.
TEST_F(DiskScannerTest, SmallLeftoversAreFoldedIntoOneItemPerFolder) {
    // The number of leftovers listed one by one before folding begins.
    const size_t listed = DiskScanner::listedLeftovers;
    // Exactly listedLeftovers places of 2 units, larger than every other place, fill the listed
    // slots. Numbering from 1000 keeps the names the same width.
    for (size_t k = 0; k < listed; ++k) tree.place("Caches/big" + std::to_string(1000 + k), 2);
    // These 1-unit places fall beyond the listed ones, so Caches folds five of them and Containers
    // folds three.
    for (int k = 0; k < 5; ++k) tree.place("Caches/small" + std::to_string(k), 1);
    for (int k = 0; k < 3; ++k) tree.place("Containers/tiny" + std::to_string(k), 1);
    const auto usage = tree.scan(0);
    const AppDiskUsage* orphan = entry(usage, "orphan");
    ASSERT_NE(orphan, nullptr);
    // The listed big items plus one folded item each for Caches and Containers.
    ASSERT_EQ(orphan->items.size(), listed + 2);

    const DiskItem* caches = nullptr;
    const DiskItem* containers = nullptr;
    int64_t listedBytes = 0;
    for (const auto& item : orphan->items) {
        // A folded item's path is the folder it folds, not any place inside it.
        if (item.path == tree.library("Caches").string()) caches = &item;
        if (item.path == tree.library("Containers").string()) containers = &item;
        // Every item that is not folded must be one of the big places.
        if (!item.isFolded()) {
            EXPECT_TRUE(fs::path(item.path).filename().string().starts_with("big")) << item.path;
            listedBytes += item.bytes;
        }
    }
    ASSERT_NE(caches, nullptr);
    ASSERT_NE(containers, nullptr);
    // The disk size of one 1-unit place; folded byte counts are checked as multiples of it.
    const int64_t oneBlock = DiskScanner::allocatedSize(tree.library("Caches/small0"));
    EXPECT_EQ(caches->foldedCount, 5);
    EXPECT_EQ(caches->bytes, 5 * oneBlock);
    EXPECT_EQ(caches->category, DiskItem::Category::cache);
    // The advice of what they fold, so they count in the advice's totals and filters.
    ASSERT_TRUE(caches->advice);
    // The folded item carries the advice that the lone cache small0 would get.
    EXPECT_EQ(caches->advice, DiskAdvisor::advice(tree.library("Caches/small0").string(), DiskItem::Category::cache, {}));
    ASSERT_TRUE(containers->advice);
    // Unknown leftover containers fold into an item that needs review.
    EXPECT_EQ(containers->advice->level, DiskAdvice::Level::review);
    EXPECT_EQ(containers->foldedCount, 3);
    EXPECT_EQ(containers->bytes, 3 * oneBlock);
    EXPECT_EQ(containers->category, DiskItem::Category::container);
    // Nothing is lost: the entry's total still counts every leftover.
    EXPECT_EQ(orphan->total(), listedBytes + caches->bytes + containers->bytes);
    // The folded Containers item keeps the container category, so it stays out of cache bytes.
    EXPECT_EQ(orphan->cacheBytes(), listedBytes + caches->bytes);
    // Still largest first.
    for (size_t i = 1; i < orphan->items.size(); ++i) EXPECT_GE(orphan->items[i - 1].bytes, orphan->items[i].bytes);
}

// A folded item counts where the places it folds would: it carries their
// advice, and where they differ the most careful of it.
TEST_F(DiskScannerTest, AFoldedItemCarriesTheAdviceOfWhatItFolds) {
    struct Case {
        std::string name;
        std::vector<std::string> small;  // folded places in Caches
        DiskAdvice::Level level;
        std::string adviceOf;            // the folded place whose advice the item carries
    };
    // When all folded places share a level, the item carries the advice of the first in name
    // order. When the levels differ, the review advice wins over the safe ones.
    const std::vector<Case> cases{
        {"all safe", {"a-updater", "b-updater", "c-updater"}, DiskAdvice::Level::safe, "a-updater"},
        {"safe and check", {"a-updater", "b-updater", "unknowncache"}, DiskAdvice::Level::review, "unknowncache"},
        {"all check", {"com.gone.one", "com.gone.two"}, DiskAdvice::Level::review, "com.gone.one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own tree, so the Caches places of different cases never mix.
        test::DiskTree local;
        // Larger Containers places fill every listed slot, so each Caches place in the case is
        // folded.
        for (size_t k = 0; k < DiskScanner::listedLeftovers; ++k) local.place("Containers/big" + std::to_string(k), 2);
        for (const auto& name : c.small) local.place("Caches/" + name, 1);
        const auto usage = local.scan(0);
        const AppDiskUsage* orphan = entry(usage, "orphan");
        ASSERT_NE(orphan, nullptr);
        const auto folded = std::find_if(orphan->items.begin(), orphan->items.end(),
                                         [&](const DiskItem& item) { return item.path == local.library("Caches").string(); });
        ASSERT_NE(folded, orphan->items.end());
        // foldedCount is int64_t, hence the cast from the vector size.
        EXPECT_EQ(folded->foldedCount, static_cast<int64_t>(c.small.size()));
        ASSERT_TRUE(folded->advice);
        EXPECT_EQ(folded->advice->level, c.level);
        EXPECT_EQ(folded->advice,
                  DiskAdvisor::advice(local.library("Caches/" + c.adviceOf).string(), DiskItem::Category::cache, {}));
    }
}

// With a minimum of zero the orphan entry is made even when it is empty; with a minimum of 1 it is
// dropped.
TEST_F(DiskScannerTest, WithNoMinimumAnEmptyUnattributedEntryIsMade) {
    const auto usage = tree.scan(0);
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_TRUE(usage[0].isOrphan);
    EXPECT_TRUE(usage[0].items.empty());
    EXPECT_EQ(usage[0].total(), 0);
    EXPECT_TRUE(tree.scan(1).empty());
}

// Info.plist files held in memory, so a bundle can be an empty folder.
class MemoryPlistReader final : public PlistReader {
public:
    // Looks up the exact path with a linear search. Any file not listed reads as absent.
    std::optional<PlistValue> read(const fs::path& file) const override {
        for (const auto& [path, value] : files) {
            if (path == file) return value;
        }
        return std::nullopt;
    }
    // Pairs of Info.plist path and contents, filled in by the test before scanning.
    std::vector<std::pair<fs::path, PlistValue>> files;
};

// Home is set to root, so the user's Applications folder is the same folder as /Applications. The
// single entry shows Empty.app is listed once, and its 0-byte bundle item is kept despite the
// minimum of 1.
TEST_F(DiskScannerTest, BundlesAreFoundOnceAndKeptWhateverTheirSize) {
    // The user's Applications folder is /Applications itself.
    Folders folders = tree.folders;
    folders.home = folders.root;
    const fs::path empty = folders.applications() / "Empty.app";
    fs::create_directories(empty);
    MemoryPlistReader plists;
    plists.files.emplace_back(empty / "Contents" / "Info.plist",
                              PlistValue::dictionary({{"CFBundleIdentifier", PlistValue::string("com.empty")},
                                                      {"CFBundleName", PlistValue::string("Empty")}}));
    // Scans directly, so the in-memory plist reader is used; nullptr is passed for the progress
    // callback.
    const auto usage = DiskScanner(folders, plists).scan(DiskScanner::Options(false, 1), nullptr);
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].id, "com.empty");
    ASSERT_EQ(usage[0].items.size(), 1u);
    EXPECT_EQ(usage[0].items[0].bytes, 0);
}

// Bundles in the system Applications folder, and their places, are left out unless asked for. When
// included, the entry holds the bundle and the container.
TEST_F(DiskScannerTest, SystemAppsOnlyWhenAsked) {
    tree.app(tree.folders.systemApplications(), "Clock.app", {"com.apple.clock", "Clock", std::nullopt});
    tree.place("Containers/com.apple.clock");
    EXPECT_TRUE(tree.scan(1).empty());
    const auto usage = tree.scan(1, true);
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].items.size(), 2u);
}

// The two identifiers differ only in letter case, so the container could match either app. It goes
// to the app found later, the one in the user's Applications folder.
TEST_F(DiskScannerTest, ASharedIdentifierGoesToTheLaterApp) {
    tree.app(tree.folders.applications(), "Dup.app", {"com.dup.App", "Dup", std::nullopt});
    tree.app(tree.folders.userApplications(), "Dup.app", {"com.dup.app", "Dup", std::nullopt});
    tree.place("Containers/com.dup.app");
    // The name Dup belongs to both apps, so this place is tied to neither and the later app ends
    // up with just two items.
    tree.place("Application Support/Dup");  // a name of two apps ties nothing
    const auto usage = tree.scan(1);
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(entry(usage, "com.dup.App")->items.size(), 1u);
    const AppDiskUsage* later = entry(usage, "com.dup.app");
    ASSERT_EQ(later->items.size(), 2u);
    EXPECT_EQ(later->items[1].path, tree.library("Containers/com.dup.app").string());
}

// Developer and Android, directly in ~/Library, go to the app with that exact identifier. They are
// knownData, tied with certainty, and carry no advice.
TEST_F(DiskScannerTest, ToolDataFoldersGoToTheirToolByExactIdentifier) {
    const auto apps = tree.folders.applications();
    tree.app(apps, "Xcode.app", {"com.apple.dt.Xcode", "Xcode", std::nullopt});
    tree.app(apps, "Studio.app", {"com.google.android.studio", "Android Studio", std::nullopt});
    tree.place("Developer", 2);
    tree.place("Android", 1);
    auto usage = tree.scan(1);
    const DiskItem* developer = itemAt(*entry(usage, "com.apple.dt.Xcode"), "Developer");
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->category, Category::knownData);
    EXPECT_EQ(developer->confidence, Confidence::definite);
    EXPECT_FALSE(developer->advice);
    ASSERT_NE(itemAt(*entry(usage, "com.google.android.studio"), "Android"), nullptr);

    // Another letter case is another identifier here.
    fs::remove_all(apps / "Xcode.app");
    tree.app(apps, "Xcode.app", {"com.apple.dt.xcode", "Xcode", std::nullopt});
    usage = tree.scan(1);
    // The lower-case identifier does not match, so Developer is not tied to this app.
    EXPECT_EQ(itemAt(*entry(usage, "com.apple.dt.xcode"), "Developer"), nullptr);
}

// Advice follows the place as well as the entry. Application Support/Google is only a probable tie
// to Chrome and needs review, while Caches/Google in the orphan entry gets Chrome's own safe
// advice.
TEST_F(DiskScannerTest, AdviceIsAttachedAndNeverCallsBrowserDataACache) {
    tree.app(tree.folders.applications(), "Google Chrome.app", {"com.google.Chrome", "Google Chrome", std::nullopt});
    tree.place("Application Support/Google");  // profiles and saved logins
    tree.place("Caches/Google");
    tree.place("Caches/com.google.Chrome");
    tree.place("Containers/com.google.Chrome");
    tree.place("Caches/Homebrew");
    const auto usage = tree.scan(0);
    const AppDiskUsage* chrome = entry(usage, "com.google.Chrome");
    const AppDiskUsage* orphan = entry(usage, "orphan");
    ASSERT_NE(chrome, nullptr);
    ASSERT_NE(orphan, nullptr);

    struct Case {
        const AppDiskUsage* entry;
        std::string place;
        DiskAdvice::Level level;
        std::string detail;
        // Only the Homebrew case expects a command; for the others the advice's command must be
        // empty.
        std::optional<std::string> command = std::nullopt;
    };
    const std::vector<Case> cases{
        {chrome, "Application Support/Google", DiskAdvice::Level::review,
         "Possibly an app's settings or data directory; check before deleting."},
        {chrome, "Caches/com.google.Chrome", DiskAdvice::Level::safe, "Cache of an installed app; it will be rebuilt."},
        {chrome, "Containers/com.google.Chrome", DiskAdvice::Level::review,
         "A container may hold sign-in state, settings or data. Remove only after confirming the app is uninstalled "
         "and the data is not needed."},
        {orphan, "Caches/Google", DiskAdvice::Level::safe, "Chrome's cache. Quit Chrome first; it will be rebuilt."},
        {orphan, "Caches/Homebrew", DiskAdvice::Level::safe,
         "Homebrew's download cache. It will be fetched again when needed.", "brew cleanup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const DiskItem* item = itemAt(*c.entry, c.place);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->advice);
        EXPECT_EQ(item->advice->level, c.level);
        EXPECT_EQ(item->advice->detail, c.detail);
        EXPECT_EQ(item->advice->command, c.command);
    }
    EXPECT_EQ(itemAt(*chrome, "Application Support/Google")->confidence, Confidence::probable);
    // The first item is the bundle, which never carries advice.
    EXPECT_FALSE(chrome->items.front().advice);
}

// Beta has no identifier and is never reported. Caches is absent, so it adds no reports either.
TEST_F(DiskScannerTest, ProgressIsReportedPerAppAndForEveryFewChildren) {
    const auto apps = tree.folders.applications();
    tree.app(apps, "A.app", {"com.a", "Alpha", std::nullopt});
    tree.app(apps, "B.app", {std::nullopt, "Beta", std::nullopt});
    tree.app(apps, "C.app", {"com.c", "Gamma", std::nullopt});
    for (int i = 0; i < 30; ++i) fs::create_directories(tree.library("Containers/c" + std::to_string(100 + i)));
    fs::create_directories(tree.library("Group Containers/g"));
    for (int i = 0; i < 21; ++i) fs::create_directories(tree.library("Application Support/s" + std::to_string(100 + i)));

    std::vector<DiskScanner::Progress> reports;
    DiskScanner(tree.folders).scan(DiskScanner::Options(false, 0),
                                   [&](const DiskScanner::Progress& p) { reports.push_back(p); });
    // Within a folder, the fraction grows with the child's index over the folder's child count.
    // For example, c125 is child 25 of 30, in a range starting at 0.7 and 0.2 wide.
    const std::vector<std::pair<double, std::string>> expected{
        {0.0 / 4, "Installed files: Alpha"},
        {2.0 / 4, "Installed files: Gamma"},
        {0.7, "c100"},
        {0.7 + 0.2 * 25 / 30, "c125"},
        {0.7, "g"},
        {0.9, "s100"},
        {0.9 + 0.1 * 20 / 21, "s120"},
        {1.0, "Done"},
    };
    // The count must match exactly, so an extra or a missing report fails before the item-by-item
    // checks.
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(reports[i].fraction, expected[i].first);
        EXPECT_EQ(reports[i].current, expected[i].second);
    }
}

// A stop request at any point gives an empty result, and the report during which the stop was
// requested is the last report made.
TEST_F(DiskScannerTest, AStoppedScanEndsEarlyWithoutAResult) {
    const auto apps = tree.folders.applications();
    tree.app(apps, "A.app", {"com.a", "Alpha", std::nullopt});
    tree.app(apps, "B.app", {"com.b", "Beta", std::nullopt});
    tree.place("Containers/com.a");
    tree.place("Caches/leftover");
    // The unstopped scan gives three entries, so any empty result below comes from the stop.
    ASSERT_EQ(tree.scan(0).size(), 3u);

    struct Case {
        const char* name;
        std::optional<size_t> stopAtReport;  // absent: stopped before the scan starts
        std::vector<std::string> reports;    // every report made
    };
    const std::vector<Case> cases{
        {"before the start", std::nullopt, {}},
        {"while measuring bundles", 0, {"Installed files: Alpha"}},
        {"in the Library folders", 2, {"Installed files: Alpha", "Installed files: Beta", "com.a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source source;
        // No stop report is set in this case, so the stop is requested before the scan is even
        // called.
        if (!c.stopAtReport) source.request_stop();
        std::vector<std::string> reports;
        const auto usage = DiskScanner(tree.folders).scan(
            DiskScanner::Options(false, 0),
            [&](const DiskScanner::Progress& p) {
                // The stop is requested before the report is recorded. The triggering report is
                // still kept and must be the last one in the list.
                if (c.stopAtReport && reports.size() == *c.stopAtReport) source.request_stop();
                reports.push_back(p.current);
            },
            source.get_token());
        EXPECT_TRUE(usage.empty());
        EXPECT_EQ(reports, c.reports);
    }
}

// Symlinks are not followed. A link to itself, to home, to a big file, a link looping back to
// Caches, a linked container and a dangling link add nothing, and the scan still reaches
// zzz.after.
TEST_F(DiskScannerTest, LinksAreNotFollowedAndOddEntriesDoNotStopTheScan) {
    tree.app(tree.folders.applications(), "Example.app", {"com.example.app", "Example", std::nullopt});
    const fs::path gone = tree.place("Caches/com.gone.app", 1);
    // 40 blocks outside ~/Library, so following any of the links would show up in the sizes.
    test::writeBlocks(tree.tmp / "elsewhere" / "big", 40);
    fs::create_directory_symlink(gone, gone / "self");
    fs::create_directory_symlink(tree.folders.home, gone / "home");
    fs::create_symlink(tree.tmp / "elsewhere" / "big", gone / "big");
    fs::create_directory_symlink(tree.library("Caches"), tree.library("Caches/com.loop"));
    fs::create_directories(tree.library("Containers"));
    fs::create_directory_symlink(tree.tmp / "elsewhere", tree.library("Containers/com.example.app"));
    fs::create_symlink(tree.tmp / "nowhere", tree.library("Caches/dangling"));
    tree.place("Caches/zzz.after", 1);

    const auto usage = tree.scan(0);
    const AppDiskUsage* orphan = entry(usage, "orphan");
    ASSERT_NE(orphan, nullptr);
    std::vector<std::string> names;
    for (const auto& item : orphan->items) names.push_back(fs::path(item.path).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"com.gone.app", "zzz.after"}));
    // com.gone.app counts only its own data, not the 40 blocks behind its links.
    EXPECT_EQ(itemAt(*orphan, "Caches/com.gone.app")->bytes, DiskScanner::allocatedSize(gone / "data"));
    EXPECT_EQ(entry(usage, "com.example.app")->items.size(), 1u);  // the linked container measures nothing
}

// A folder that cannot be read is not an empty folder: it stays in the
// list with its size unknown, and a folder holding one counts what it can
// and says it is incomplete. (Run through the platform layer's fake, since
// root reads every folder whatever its permissions.)
TEST_F(DiskScannerTest, UnreadableFoldersCountAsUnknownNeverAsEmpty) {
    tree.app(tree.folders.applications(), "Example.app", {"com.example.app", "Example", std::nullopt});
    const fs::path container = tree.place("Containers/com.example.app", 1);
    test::writeBlocks(container / "locked" / "secret", 10);
    const fs::path locked = tree.place("Caches/com.locked", 10);
    tree.place("Caches/zzz.after", 1);
    FakeDiskUsageReader reader;
    // The fake reader reports these paths as unreadable; both hold real blocks on disk.
    reader.unreadable = {container / "locked", locked};

    const auto usage = tree.scan(0, false, reader);
    const AppDiskUsage* example = entry(usage, "com.example.app");
    const DiskItem* item = itemAt(*example, "Containers/com.example.app");
    ASSERT_NE(item, nullptr);
    // The container counts its readable data but not the locked folder's 10 blocks.
    EXPECT_EQ(item->bytes, DiskScanner::allocatedSize(container / "data"));
    EXPECT_FALSE(item->sizeKnown);
    // Only the data figures become unknown; the app and cache figures stay known.
    EXPECT_FALSE(example->totalKnown());
    EXPECT_FALSE(example->dataBytesKnown());
    EXPECT_TRUE(example->appBytesKnown());
    EXPECT_TRUE(example->cacheBytesKnown());

    const AppDiskUsage* orphan = entry(usage, "orphan");
    ASSERT_NE(orphan, nullptr);
    ASSERT_EQ(orphan->items.size(), 2u);
    const DiskItem* unknown = itemAt(*orphan, "Caches/com.locked");
    ASSERT_NE(unknown, nullptr) << "listed, not dropped as empty";
    // The unreadable place is kept with 0 bytes and an unknown size.
    EXPECT_EQ(unknown->bytes, 0);
    EXPECT_FALSE(unknown->sizeKnown);
    EXPECT_TRUE(itemAt(*orphan, "Caches/zzz.after")->sizeKnown);
    // One cache of unknown size makes the entry's cache bytes unknown.
    EXPECT_FALSE(orphan->cacheBytesKnown());
}

// Beyond the listed leftovers, a folded item of places one of which could
// not be read in full is itself of unknown size.
TEST_F(DiskScannerTest, AFoldedItemKnowsWhenOneOfItsPlacesCouldNotBeRead) {
    // Places of 3 units fill the listed slots, so small and tiny are folded.
    for (size_t k = 0; k < DiskScanner::listedLeftovers; ++k) tree.place("Caches/big" + std::to_string(1000 + k), 3);
    const fs::path small = tree.place("Caches/small", 1);
    test::writeBlocks(small / "locked" / "x", 1);
    tree.place("Containers/tiny", 1);
    FakeDiskUsageReader reader;
    reader.unreadable = {small / "locked"};
    const AppDiskUsage* orphan = nullptr;
    const auto usage = tree.scan(0, false, reader);
    orphan = entry(usage, "orphan");
    ASSERT_NE(orphan, nullptr);
    for (const auto& item : orphan->items) {
        if (item.path == tree.library("Caches").string()) {
            // small held the unreadable folder, so the folded Caches item's size is unknown.
            EXPECT_FALSE(item.sizeKnown);
        } else if (item.path == tree.library("Containers").string()) {
            // Nothing under Containers was unreadable, so its folded item is known.
            EXPECT_TRUE(item.sizeKnown);
        }
    }
    // One folded item of unknown size makes the whole entry's total unknown.
    EXPECT_FALSE(orphan->totalKnown());
}

}  // namespace
}  // namespace quarn
