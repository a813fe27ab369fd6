/*
 * Checks the pane that shows one app's disk use. It covers which items each advice filter shows
 * and in what order, the safe and review totals and their summary, the badges, rows and menus of
 * single items, the chips, and the notes for shared packages, folded items and leftovers. The item
 * helper attaches advice only when given a level. The fixture sets English before and after every
 * test, because several tests switch to Chinese midway. The mixed app holds three items of 4 MB,
 * so the order among equal sizes is visible.
 */
#include <gtest/gtest.h>

#include "app/present/disk/DiskDetailPresenter.h"
#include "app/present/disk/DiskPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

constexpr int64_t MB = 1024 * 1024;
using Level = DiskAdvice::Level;

// Advice, when attached, always has the detail "Because." and an optional command.
DiskItem item(std::string path, int64_t bytes, DiskItem::Category category, std::optional<Level> level = std::nullopt,
              std::optional<std::string> command = std::nullopt) {
    DiskItem made;
    made.path = std::move(path);
    made.bytes = bytes;
    made.category = category;
    if (level) made.advice = DiskAdvice{*level, "Because.", std::move(command)};
    return made;
}

// Reduces items to their paths, so the order shown can be compared as a list.
std::vector<std::string> paths(const std::vector<DiskItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.path);
    return out;
}

class DiskDetailPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }

    static AppDiskUsage mixed() {
        AppDiskUsage usage;
        usage.id = "com.example.editor";
        usage.name = "Editor";
        usage.bundleID = "com.example.editor";
        // Scanner order; equal sizes must keep it under every filter.
        usage.items = {
            item("/c/first", 4 * MB, DiskItem::Category::cache, Level::safe),
            item("/a/Editor.app", 50 * MB, DiskItem::Category::bundle),
            item("/c/second", 4 * MB, DiskItem::Category::cache, Level::safe, "rm -rf ~/x"),
            item("/d/container", 20 * MB, DiskItem::Category::container, Level::review),
            item("/d/keep", 4 * MB, DiskItem::Category::appSupport, Level::keep),
        };
        return usage;
    }
};

// Under all, items run largest first: 50, 20, then the three 4 MB items in scanner order (first,
// second, keep). Safe and review show only their own level, so the kept item and the unadvised
// bundle appear only under all. The safe total is 4 + 4 = 8 MB. The heading counts all five items.
TEST_F(DiskDetailPresenterTest, FilterKeepsTheStableSizeOrderAndShowsKeepAndUnadvisedOnlyUnderAll) {
    const DiskDetailPresenter pane(mixed());
    const struct {
        AdviceFilter filter;
        std::vector<std::string> expected;
    } cases[] = {
        {AdviceFilter::all, {"/a/Editor.app", "/d/container", "/c/first", "/c/second", "/d/keep"}},
        {AdviceFilter::safe, {"/c/first", "/c/second"}},
        {AdviceFilter::review, {"/d/container"}},
    };
    for (const auto& c : cases) {
        // The filter's raw value names the failing case.
        EXPECT_EQ(paths(pane.shownItems(c.filter)), c.expected) << advice_filter::rawValue(c.filter);
    }
    EXPECT_EQ(pane.safeTotal(), 8 * MB);
    EXPECT_EQ(pane.reviewTotal(), 20 * MB);
    EXPECT_EQ(pane.detailsHeading(), "Details (5)");
}

TEST_F(DiskDetailPresenterTest, PickerChoicesInOrder) {
    std::vector<std::string> labels;
    std::vector<std::string> raws;
    // The order of allCases is the picker's order; review's label reads "Check".
    for (const auto filter : advice_filter::allCases) {
        labels.push_back(advice_filter::label(filter));
        raws.emplace_back(advice_filter::rawValue(filter));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"All", "Safe", "Check"}));
    EXPECT_EQ(raws, (std::vector<std::string>{"all", "safe", "review"}));
    EXPECT_EQ(DiskDetailPresenter::filterTitle(), "Filter");
}

TEST_F(DiskDetailPresenterTest, AdviceSummaryAppearsForSafeOrReviewItemsOnly) {
    // The counts are worded as "1 item" and "2 items". With no safe item the safe size is the em
    // dash and its count is "0 items". Items that are only unadvised or kept give no summary at
    // all.
    EXPECT_TRUE(DiskDetailPresenter(mixed()).adviceSummary().has_value());
    const auto full = *DiskDetailPresenter(mixed()).adviceSummary();
    EXPECT_EQ(full.safeLabel, "About 8 MB safe to delete");
    EXPECT_EQ(full.safeCount, "2 items");
    EXPECT_EQ(full.reviewLabel, "Check first 20 MB");
    EXPECT_EQ(full.reviewCount, "1 item");

    AppDiskUsage onlyReview = mixed();
    onlyReview.items = {item("/d/container", 20 * MB, DiskItem::Category::container, Level::review)};
    const auto review = *DiskDetailPresenter(onlyReview).adviceSummary();
    EXPECT_EQ(review.safeLabel, "About \u2014 safe to delete");
    EXPECT_EQ(review.safeCount, "0 items");
    EXPECT_TRUE(DiskDetailPresenter(onlyReview).shownItems(AdviceFilter::safe).empty());
    EXPECT_EQ(DiskDetailPresenter(onlyReview).detailsHeading(), "Details (1)");

    AppDiskUsage noAdvice = mixed();
    noAdvice.items = {item("/a/Editor.app", 5 * MB, DiskItem::Category::bundle),
                      item("/d/keep", 4 * MB, DiskItem::Category::appSupport, Level::keep)};
    EXPECT_FALSE(DiskDetailPresenter(noAdvice).adviceSummary().has_value());
}

TEST_F(DiskDetailPresenterTest, BadgesUseTheLevelLabelsAndTints) {
    const struct {
        Level level;
        const char* english;
        Tint tint;
    } cases[] = {
        {Level::safe, "Safe to delete", Tint::green},
        {Level::review, "Check first", Tint::orange},
        {Level::keep, "Keep", Tint::secondary},
    };
    for (const auto& c : cases) {
        const auto badge = DiskDetailPresenter::badge(c.level);
        EXPECT_EQ(badge.text, c.english);
        EXPECT_EQ(badge.tint, c.tint);
    }
    L10n::setLanguage(AppLanguage::chinese, false);
    // In Chinese the badge text follows the level's localized label and differs from the English
    // one.
    EXPECT_EQ(DiskDetailPresenter::badge(Level::safe).text, disk_advice_level::label(Level::safe));
    EXPECT_NE(DiskDetailPresenter::badge(Level::safe).text, "Safe to delete");
}

TEST_F(DiskDetailPresenterTest, RowAdviceTextAndMenuDependOnTheCommand) {
    const auto withCommand = item("/c/second", 4 * MB, DiskItem::Category::cache, Level::safe, "rm -rf ~/x");
    // The row name is the last path component, so "/c/second" gives "second". With a command, the
    // advice text and a second menu entry both name it, and that entry's payload is the bare
    // command.
    auto row = DiskDetailPresenter::row(withCommand);
    EXPECT_EQ(row.name, "second");
    EXPECT_EQ(row.categoryLabel, "Cache");
    EXPECT_EQ(row.size, "4 MB");
    EXPECT_EQ(row.adviceText, "Because. Suggested command: rm -rf ~/x");
    ASSERT_TRUE(row.badge.has_value());
    const auto menu = DiskDetailPresenter::menu(withCommand);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].title, "Show in File Manager");
    EXPECT_EQ(menu[0].payload, "/c/second");
    EXPECT_EQ(menu[1].title, "Copy suggested command: rm -rf ~/x");
    EXPECT_EQ(menu[1].payload, "rm -rf ~/x");

    const auto detailOnly = item("/d/container", 20 * MB, DiskItem::Category::container, Level::review);
    // Without a command, the text is the detail alone and the menu has only the reveal entry;
    // without advice, there is no badge and the text is empty.
    EXPECT_EQ(DiskDetailPresenter::row(detailOnly).adviceText, "Because.");
    EXPECT_EQ(DiskDetailPresenter::menu(detailOnly).size(), 1u);

    const auto bare = item("/a/Editor.app", 5 * MB, DiskItem::Category::bundle);
    row = DiskDetailPresenter::row(bare);
    EXPECT_FALSE(row.badge.has_value());
    EXPECT_EQ(row.adviceText, "");

    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(DiskDetailPresenter::row(item("/s/x", 1, DiskItem::Category::appSupport)).categoryLabel, "应用数据");
}

// The table's column, the pane's chip and the pane's own rows name the
// installed files alike, in both languages.
TEST_F(DiskDetailPresenterTest, InstalledFilesAreNamedAlikeInTheTableChipAndRows) {
    // For each language, the bundle label is header 2 of six in the table, chip 1 of four in the
    // pane, and the category of the bundle row.
    for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        const std::string label = disk_item_category::label(DiskItem::Category::bundle);
        EXPECT_EQ(label, language == AppLanguage::english ? "Installed files" : "已安装文件");
        const auto headers = DiskPresenter::columnHeaders();
        ASSERT_EQ(headers.size(), 6u);
        EXPECT_EQ(headers[2], label);
        const auto chips = DiskDetailPresenter(mixed()).chips();
        ASSERT_EQ(chips.size(), 4u);
        EXPECT_EQ(chips[1].title, label);
        EXPECT_EQ(DiskDetailPresenter::row(mixed().items.at(1)).categoryLabel, label);
    }
}

// An unreadable place with 0 bytes reads "Unknown"; one with bytes read reads as a lower bound.
// Chips: the total is 82 + 0 + 2 = 84, data is 20 + 4 + 0 = 24 and cache is 4 + 4 + 2 = 10, all
// lower bounds. Installed files stay an exact 50 MB because no bundle item is unreadable.
TEST_F(DiskDetailPresenterTest, UnreadablePlacesShowTheirSizeAsUnknownOrAsALowerBound) {
    AppDiskUsage usage = mixed();
    auto locked = item("/h/.local/share/editor", 0, DiskItem::Category::appSupport, Level::review);
    locked.sizeKnown = false;
    auto partial = item("/h/.cache/editor", 2 * MB, DiskItem::Category::cache, Level::safe);
    partial.sizeKnown = false;
    usage.items.push_back(locked);
    usage.items.push_back(partial);
    EXPECT_EQ(DiskDetailPresenter::row(locked).size, "Unknown");
    EXPECT_EQ(DiskDetailPresenter::row(partial).size, "≥ 2 MB");
    const auto chips = DiskDetailPresenter(usage).chips();
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0].value, "≥ 84 MB");  // Total
    EXPECT_EQ(chips[1].value, "50 MB");         // Installed files
    EXPECT_EQ(chips[2].value, "≥ 24 MB");  // Data
    EXPECT_EQ(chips[3].value, "≥ 10 MB");  // Cache
    const auto summary = DiskDetailPresenter(usage).adviceSummary();
    ASSERT_TRUE(summary);
    // Safe is 4 + 4 + 2 = 10 MB, a lower bound because of the partial cache. Review is the 20 MB
    // container plus the locked item, so "≥ 20 MB".
    EXPECT_EQ(summary->safeLabel, "About ≥ 10 MB safe to delete");
    EXPECT_EQ(summary->reviewLabel, "Check first ≥ 20 MB");

    AppDiskUsage onlyLocked;
    onlyLocked.items = {locked};
    // With only the locked item, nothing of the review size is known, so the label says "Unknown".
    EXPECT_EQ(DiskDetailPresenter(onlyLocked).adviceSummary()->reviewLabel, "Check first Unknown");
}

TEST_F(DiskDetailPresenterTest, AnAppWhosePackageAnotherAppCountsSaysWhich) {
    AppDiskUsage uxterm;
    uxterm.id = uxterm.name = "UXTerm";
    auto shared = item("/usr/bin/uxterm", 0, DiskItem::Category::bundle);
    shared.countedUnder = "XTerm";
    uxterm.items = {shared};
    const DiskDetailPresenter pane(uxterm);
    // Where another app counts the package, the installed-files chip and the row say whom it is
    // shared with instead of a size. An app with no such item has an empty note.
    EXPECT_EQ(pane.chips()[1].value, "Shared with XTerm");
    EXPECT_EQ(DiskDetailPresenter::row(shared).size, "Shared with XTerm");
    EXPECT_EQ(pane.sharedFilesNote(), "Installed in one package with XTerm, whose row counts the package's files.");
    EXPECT_EQ(DiskDetailPresenter(mixed()).sharedFilesNote(), "");
    // The pane was built in English, yet its note comes out in Chinese, so the text follows the
    // language at the time of the call.
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(DiskDetailPresenter::row(shared).size, "与 XTerm 共用");
    EXPECT_EQ(pane.sharedFilesNote(), "与 XTerm 同属一个软件包，该软件包的文件计入它那一行。");
    // An owner with a Chinese name is named by it in Chinese.
    shared.countedUnderChinese = "X 终端";
    uxterm.items = {shared};
    EXPECT_EQ(DiskDetailPresenter::row(shared).size, "与 X 终端 共用");
    EXPECT_EQ(DiskDetailPresenter(uxterm).chips()[1].value, "与 X 终端 共用");
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(DiskDetailPresenter::row(shared).size, "Shared with XTerm");
}

TEST_F(DiskDetailPresenterTest, FoldedItemIsNamedByItsCountAndRevealsItsFolder) {
    auto folded = item("/home/me/Library/Caches", 300 * MB, DiskItem::Category::cache);
    // The count 199,900 appears without a thousands separator in the row name. The folded row
    // keeps its folder as the path, has no badge, and its only menu entry reveals that folder.
    folded.foldedCount = 199'900;
    const auto row = DiskDetailPresenter::row(folded);
    EXPECT_EQ(row.name, "199900 smaller items");
    EXPECT_EQ(row.path, "/home/me/Library/Caches");
    EXPECT_EQ(row.categoryLabel, "Cache");
    EXPECT_FALSE(row.badge);
    const auto menu = DiskDetailPresenter::menu(folded);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].payload, "/home/me/Library/Caches");
}

// The leftovers entry has a badge, a non-empty note and an empty subtitle. An app has neither
// badge nor note, and its subtitle is its bundle ID.
TEST_F(DiskDetailPresenterTest, LeftoversEntryHasItsBadgeAndNoteAndAppsHaveNeither) {
    AppDiskUsage orphan;
    orphan.id = AppDiskUsage::orphanID;
    orphan.name = "Unattributed";
    orphan.isOrphan = true;
    const DiskDetailPresenter orphanPane(orphan);
    EXPECT_EQ(orphanPane.leftoverBadge(), "Leftover");
    EXPECT_FALSE(orphanPane.leftoversNote().empty());
    EXPECT_EQ(orphanPane.subtitle(), "");

    const DiskDetailPresenter appPane(mixed());
    EXPECT_EQ(appPane.leftoverBadge(), "");
    EXPECT_EQ(appPane.leftoversNote(), "");
    EXPECT_EQ(appPane.subtitle(), "com.example.editor");
    EXPECT_EQ(appPane.probableNote(), "");
    const auto chips = appPane.chips();
    ASSERT_EQ(chips.size(), 4u);
    // Chips of the mixed app: the total is 50 + 20 + 4 + 4 + 4 = 82, installed files 50, data 20 +
    // 4 = 24 and cache 4 + 4 = 8.
    EXPECT_EQ(chips[0].value, "82 MB");
    EXPECT_EQ(chips[1].value, "50 MB");
    EXPECT_EQ(chips[2].value, "24 MB");
    EXPECT_EQ(chips[3].value, "8 MB");
}

}  // namespace
}  // namespace quarn
