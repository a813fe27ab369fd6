/*
 * Checks the disk page presenter that lists apps by disk use. It covers the summary line, the
 * header and body during and after scans, the scan note's age against a fake clock, the cells of
 * each row, unreadable and shared items, and the menu, reveal path and environment selection.
 * Helpers build apps whose id is also their name, with a bundle path under /Applications. They
 * also build a leftovers entry that holds one item only when given bytes. The fixture sets English
 * before and after every test, since some tests switch to Chinese.
 */
#include <gtest/gtest.h>

#include "app/present/disk/DiskPresenter.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeClock.h"

namespace quarn {
namespace {

constexpr int64_t MB = 1024 * 1024;

// Items default to definite confidence; only the probable row test lowers it.
DiskItem item(std::string path, int64_t bytes, DiskItem::Category category,
              DiskItem::Confidence confidence = DiskItem::Confidence::definite) {
    DiskItem made;
    made.path = std::move(path);
    made.bytes = bytes;
    made.category = category;
    made.confidence = confidence;
    return made;
}

AppDiskUsage app(std::string id, std::vector<DiskItem> items) {
    AppDiskUsage usage;
    usage.id = id;
    usage.name = id;
    usage.bundlePath = "/Applications/" + id + ".app";
    usage.items = std::move(items);
    return usage;
}

// Zero bytes give a leftovers entry with no items at all.
AppDiskUsage leftovers(int64_t bytes) {
    AppDiskUsage usage;
    usage.id = AppDiskUsage::orphanID;
    usage.name = "Unattributed";
    usage.isOrphan = true;
    if (bytes > 0) usage.items = {item("/home/u/.cache/pnpm", bytes, DiskItem::Category::knownData)};
    return usage;
}

class DiskPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(DiskPresenterTest, SummaryAddsLeftoversOnlyWhenTheyHoldAByte) {
    const auto editor = app("Editor", {item("/A/Editor.app", 300 * MB, DiskItem::Category::bundle)});
    const struct {
        const char* name;
        std::vector<AppDiskUsage> usage;
        const char* expected;
    } cases[] = {
        {"apps only", {editor}, "Apps 300 MB"},
        {"leftovers of zero bytes", {editor, leftovers(0)}, "Apps 300 MB"},
        {"apps and leftovers", {editor, leftovers(150 * MB)}, "Apps 300 MB \u00B7 Leftovers 150 MB"},
        {"only leftovers", {leftovers(2 * MB)}, "Apps \u2014 \u00B7 Leftovers 2 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskPresenter::summary(c.usage), c.expected) << c.name;
}

TEST_F(DiskPresenterTest, HeaderShowsProgressOnlyWhileAScanRunsAndBodyFollowsResults) {
    const std::vector<AppDiskUsage> none;
    const std::vector<AppDiskUsage> some{app("Editor", {item("/A/Editor.app", 3 * MB, DiskItem::Category::bundle)})};
    // The scan at 9,990 is 10 seconds before now and reads "just now". Its 4.6-second duration is
    // shown as "5 s".
    const double now = 10'000;
    const struct {
        const char* name;
        DiskPageInput input;
        bool progress;
        bool rescan;
        const char* summary;
        const char* note;
        DiskBody body;
    } cases[] = {
        {"nothing yet", {&none, false, 0, "", std::nullopt, 0}, false, true, "", "", DiskBody::empty},
        {"first scan", {&none, true, 0.4, "Editor", std::nullopt, 0}, true, false, "", "", DiskBody::scanning},
        {"rescan keeps the table", {&some, true, 0.7, "Mail", 9'000, 5}, true, false, "", "", DiskBody::table},
        {"results", {&some, false, 1, "Mail", 9'990, 4.6}, false, true, "Apps 3 MB",
         "Scanned just now, took 5 s", DiskBody::table},
        {"results without a scan time", {&some, false, 1, "", std::nullopt, 0}, false, true, "Apps 3 MB", "",
         DiskBody::table},
        {"scan found nothing", {&none, false, 1, "", 9'990, 3}, false, true, "", "", DiskBody::empty},
    };
    for (const auto& c : cases) {
        const auto header = DiskPresenter::header(c.input, now);
        EXPECT_EQ(header.showProgress, c.progress) << c.name;
        EXPECT_EQ(header.rescanEnabled, c.rescan) << c.name;
        EXPECT_EQ(header.summary, c.summary) << c.name;
        EXPECT_EQ(header.scanNote, c.note) << c.name;
        EXPECT_EQ(DiskPresenter::body(c.input), c.body) << c.name;
        // Progress and current name are compared only where progress shows.
        if (c.progress) {
            EXPECT_DOUBLE_EQ(header.progress, c.input.progress) << c.name;
            EXPECT_EQ(header.current, c.input.current) << c.name;
        }
    }
}

TEST_F(DiskPresenterTest, ScanNoteAgesWithTheClock) {
    FakeClock clock(1'700'000'000.9);
    const double scannedAt = clock.now();  // the fraction is dropped before the age is taken
    const struct {
        double after;
        // The steps add up: 0 and 59 seconds read "just now", one more second (60) reads "1 min",
        // and 300 seconds read "5 min". At 3,900 seconds (65 minutes) the note reads "1 hr". The
        // 12.4-second duration shows as "12 s".
        const char* expected;
    } steps[] = {
        {0, "Scanned just now, took 12 s"},
        {59, "Scanned just now, took 12 s"},
        {1, "Scanned 1 min ago, took 12 s"},
        {240, "Scanned 5 min ago, took 12 s"},
        {3600, "Scanned 1 hr ago, took 12 s"},
    };
    for (const auto& step : steps) {
        clock.advance(step.after);
        EXPECT_EQ(DiskPresenter::scanNote(scannedAt, 12.4, clock.now()), step.expected) << step.after;
    }
}

TEST_F(DiskPresenterTest, RowCellsShowDashesForEmptyFiguresAndMarkLeftoversAndProbableItems) {
    // The total is 10 + 2 = 12 MB. The empty data column shows the em dash, and items counts the
    // two entries.
    const auto bundleAndCache = app("Editor", {item("/A/Editor.app", 10 * MB, DiskItem::Category::bundle),
                                               item("/C/editor", 2 * MB, DiskItem::Category::cache)});
    auto cells = DiskPresenter::row(bundleAndCache);
    EXPECT_EQ(cells.total, "12 MB");
    EXPECT_EQ(cells.bundle, "10 MB");
    EXPECT_EQ(cells.data, "\u2014");
    EXPECT_EQ(cells.cache, "2 MB");
    EXPECT_EQ(cells.items, "2");
    EXPECT_EQ(cells.symbol, "app.fill");
    EXPECT_EQ(cells.leftoverBadge, "");
    EXPECT_FALSE(cells.probableMarker);

    // One probable item marks the row, and its help mentions matching by name.
    const auto probable = app("Tool", {item("/S/Tool", 5 * MB, DiskItem::Category::appSupport,
                                            DiskItem::Confidence::probable)});
    cells = DiskPresenter::row(probable);
    EXPECT_EQ(cells.cache, "\u2014");
    EXPECT_EQ(cells.data, "5 MB");
    EXPECT_TRUE(cells.probableMarker);
    EXPECT_NE(cells.probableHelp.find("matched by name"), std::string::npos);

    // Empty leftovers count "0" items, show the dash as the total, and use an orange folder symbol
    // with the leftover badge.
    cells = DiskPresenter::row(leftovers(0));
    EXPECT_EQ(cells.items, "0");
    EXPECT_EQ(cells.total, "\u2014");
    EXPECT_EQ(cells.symbol, "questionmark.folder");
    EXPECT_EQ(cells.symbolTint, Tint::orange);
    EXPECT_EQ(cells.leftoverBadge, "Leftover");

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_NE(DiskPresenter::row(leftovers(0)).leftoverBadge, "Leftover");
    EXPECT_NE(DiskPresenter::columnHeaders().front(), "App");
}

// A place that could not be read in full makes every figure that counts it a
// lower bound, and one of which nothing could be read is unknown: never the
// dash of an empty figure.
TEST_F(DiskPresenterTest, FiguresThatLeaveOutUnreadablePlacesSayWhatTheyAre) {
    auto locked = item("/home/u/.local/share/editor", 0, DiskItem::Category::appSupport);
    locked.sizeKnown = false;
    auto partial = item("/home/u/.cache/editor", 3 * MB, DiskItem::Category::cache);
    partial.sizeKnown = false;
    // The total is 10 + 0 + 3 = 13 MB as a lower bound. Data holds only the locked item, so it
    // reads "Unknown"; cache holds the partial item, so it reads "≥ 3 MB".
    const auto editor = app("Editor", {item("/usr/bin/editor", 10 * MB, DiskItem::Category::bundle), locked, partial});
    const auto cells = DiskPresenter::row(editor);
    EXPECT_EQ(cells.total, "≥ 13 MB");
    EXPECT_EQ(cells.bundle, "10 MB");
    EXPECT_EQ(cells.data, "Unknown");
    EXPECT_EQ(cells.cache, "≥ 3 MB");
    EXPECT_EQ(DiskPresenter::summary({editor}), "Apps ≥ 13 MB");

    auto orphan = leftovers(0);
    orphan.items = {locked};
    // Leftovers holding only the locked item read "Unknown", not the dash of empty leftovers.
    EXPECT_EQ(DiskPresenter::summary({app("Viewer", {item("/usr/bin/viewer", MB, DiskItem::Category::bundle)}),
                                          orphan}),
              "Apps 1 MB · Leftovers Unknown");

    L10n::setLanguage(AppLanguage::chinese, false);
    // The second argument decides between unknown and the empty dash when the size is 0.
    EXPECT_EQ(DiskPresenter::sizeText(0, false), "未知");
    EXPECT_EQ(DiskPresenter::sizeText(0, true), "—");
}

// UXTerm's package is XTerm's: its row says so where it would show dashes
// as if nothing were known, in both languages.
TEST_F(DiskPresenterTest, AnAppWhosePackageAnotherAppCountsSaysWhich) {
    auto shared = item("/usr/bin/uxterm", 0, DiskItem::Category::bundle);
    shared.countedUnder = "XTerm";
    // The shared item has 0 bytes, so the total and data are both the 1 MB config item. The narrow
    // column gets the short form, while bundleText gives the longer "Shared with" form.
    const auto uxterm = app("UXTerm", {shared, item("/home/u/.config/uxterm", MB, DiskItem::Category::appSupport)});
    auto cells = DiskPresenter::row(uxterm);
    EXPECT_EQ(cells.bundle, "With XTerm");  // the column is narrow; its help says it in full
    EXPECT_EQ(cells.bundleHelp, "Installed in one package with XTerm, whose row counts the package's files.");
    EXPECT_EQ(cells.total, "1 MB");
    EXPECT_EQ(cells.data, "1 MB");
    EXPECT_EQ(DiskPresenter::bundleText(uxterm), "Shared with XTerm");
    // The owning app shows its own size and no help text.
    const auto xterm = DiskPresenter::row(app("XTerm", {item("/usr/bin/xterm", 2 * MB, DiskItem::Category::bundle)}));
    EXPECT_EQ(xterm.bundle, "2 MB");
    EXPECT_EQ(xterm.bundleHelp, "");
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(DiskPresenter::row(uxterm).bundle, "随 XTerm");
    EXPECT_EQ(DiskPresenter::bundleText(uxterm), "与 XTerm 共用");
}

TEST_F(DiskPresenterTest, MenuAndRevealFollowTheEntryUnderTheClick) {
    auto bundled = app("Editor", {item("/C/editor", 2 * MB, DiskItem::Category::cache)});
    auto unbundled = app("Tool", {item("/S/Tool", 5 * MB, DiskItem::Category::appSupport)});
    unbundled.bundlePath.reset();
    auto empty = app("Ghost", {});
    empty.bundlePath.reset();
    const std::vector<AppDiskUsage> usage{bundled, unbundled, empty};

    // The menu has entries only for an id present in the list; an unknown id or no selection gives
    // none.
    EXPECT_EQ(DiskPresenter::menuTitles(usage, "Editor"), std::vector<std::string>{"Show in File Manager"});
    EXPECT_TRUE(DiskPresenter::menuTitles(usage, "gone").empty());
    EXPECT_TRUE(DiskPresenter::menuTitles(usage, std::nullopt).empty());

    // Reveal uses the bundle path when there is one and otherwise the item's path. An entry with
    // neither gives nothing to reveal.
    EXPECT_EQ(DiskPresenter::revealPath(bundled), "/Applications/Editor.app");
    EXPECT_EQ(DiskPresenter::revealPath(unbundled), "/S/Tool");
    EXPECT_EQ(DiskPresenter::revealPath(empty), std::nullopt);
}

TEST_F(DiskPresenterTest, EnvironmentSelectsAnyNonEmptyValueUnchecked) {
    // An empty string counts as no selection. Any other value comes back as given, and no list of
    // apps is passed to check it against.
    EXPECT_EQ(DiskPresenter::environmentSelection(std::nullopt), std::nullopt);
    EXPECT_EQ(DiskPresenter::environmentSelection(std::string()), std::nullopt);
    EXPECT_EQ(DiskPresenter::environmentSelection(std::string("com.example.none")), "com.example.none");
}

}  // namespace
}  // namespace quarn
