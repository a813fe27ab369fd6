/*
 * Tests the plain records behind a disk scan: the raw-string forms of advice levels, item
 * categories and confidences, their localized labels, and the equality and hashing of DiskAdvice.
 * It also checks how AppDiskUsage adds its items' bytes into app, cache and data figures, and how
 * it tracks whether each figure was read in full. Rows build DiskItem values with the item and
 * unknown helpers and wrap them in an AppDiskUsage. TearDown puts the language back to English
 * after the label test switches it.
 */
#include <gtest/gtest.h>

#include "kit/disk/AppDiskUsage.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

using Category = DiskItem::Category;
using Confidence = DiskItem::Confidence;

class DiskRecordsTest : public testing::Test {
protected:
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_F(DiskRecordsTest, RawValuesRoundTrip) {
    // The lists follow allCases in order, so each index checks rawValue and fromRaw for the same
    // case.
    const std::vector<std::string_view> levels{"safe", "review", "keep"};
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(disk_advice_level::rawValue(disk_advice_level::allCases[i]), levels[i]);
        EXPECT_EQ(disk_advice_level::fromRaw(levels[i]), disk_advice_level::allCases[i]);
    }
    const std::vector<std::string_view> categories{"bundle", "container", "groupContainer",
                                                   "appSupport", "cache", "knownData"};
    for (size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(disk_item_category::rawValue(disk_item_category::allCases[i]), categories[i]);
        EXPECT_EQ(disk_item_category::fromRaw(categories[i]), disk_item_category::allCases[i]);
    }
    EXPECT_EQ(disk_item_confidence::fromRaw("definite"), Confidence::definite);
    EXPECT_EQ(disk_item_confidence::fromRaw("probable"), Confidence::probable);
    // fromRaw is case-sensitive, and all three kinds reject the empty string and near-misses such
    // as group_container or likely.
    for (const char* raw : {"", "Safe", "KEEP", "group_container", "Bundle", "likely"}) {
        EXPECT_FALSE(disk_advice_level::fromRaw(raw)) << raw;
        EXPECT_FALSE(disk_item_category::fromRaw(raw)) << raw;
        EXPECT_FALSE(disk_item_confidence::fromRaw(raw)) << raw;
    }
}

// Linux has no Application Support folder: that category's places are an
// app's settings, data and state folders, labelled as such in either language.
TEST_F(DiskRecordsTest, LabelsFollowTheLanguage) {
    struct Case {
        Category category;
        std::string english;
        std::string chinese;
    };
    const std::vector<Case> cases{
        {Category::bundle, "Installed files", "已安装文件"},
        {Category::container, "Container", "容器"},
        {Category::groupContainer, "Group container", "群组容器"},
        {Category::appSupport, "App data", "应用数据"},
        {Category::cache, "Cache", "缓存"},
        {Category::knownData, "Tool data", "工具数据"},
    };
    L10n::setLanguage(AppLanguage::english, false);
    for (const auto& c : cases) EXPECT_EQ(disk_item_category::label(c.category), c.english);
    EXPECT_EQ(disk_advice_level::label(DiskAdvice::Level::safe), "Safe to delete");
    EXPECT_EQ(disk_advice_level::label(DiskAdvice::Level::review), "Check first");
    EXPECT_EQ(disk_advice_level::label(DiskAdvice::Level::keep), "Keep");

    // Read again after the switch: labels are looked up on every read.
    L10n::setLanguage(AppLanguage::chinese, false);
    for (const auto& c : cases) EXPECT_EQ(disk_item_category::label(c.category), c.chinese);
    EXPECT_EQ(disk_advice_level::label(DiskAdvice::Level::keep), "保留");
}

TEST_F(DiskRecordsTest, AdviceComparesAndHashesAllFields) {
    const DiskAdvice base{DiskAdvice::Level::safe, "d", "cmd"};
    // Each other value differs from base in exactly one field (level, then detail, then command),
    // so every field is shown to count for equality. Hashes are checked only for the equal pair.
    const std::hash<DiskAdvice> hash;
    EXPECT_EQ(base, (DiskAdvice{DiskAdvice::Level::safe, "d", "cmd"}));
    EXPECT_EQ(hash(base), hash(DiskAdvice{DiskAdvice::Level::safe, "d", "cmd"}));
    for (const auto& other : {DiskAdvice{DiskAdvice::Level::review, "d", "cmd"},
                              DiskAdvice{DiskAdvice::Level::safe, "e", "cmd"},
                              DiskAdvice{DiskAdvice::Level::safe, "d", std::nullopt}}) {
        EXPECT_NE(base, other);
    }
}

// The path is built from the byte count, so items of different sizes have different paths.
DiskItem item(Category category, int64_t bytes, Confidence confidence = Confidence::definite) {
    return DiskItem{"/p/" + std::to_string(bytes), bytes, category, confidence, std::nullopt};
}

TEST_F(DiskRecordsTest, TotalsAreSplitIntoAppCacheAndData) {
    struct Case {
        const char* name;
        std::vector<DiskItem> items;
        int64_t total, app, cache, data;
        bool probable;
    };
    // In the every kind row, the bundle gives app 1000 and the two caches give 400 + 100 = 500.
    // Container, group container, app support and known data give 20 + 3 + 50 + 6 = 79 for data,
    // which makes 1579 in all. The one probable item sets hasProbableItems.
    const std::vector<Case> cases{
        {"no items", {}, 0, 0, 0, 0, false},
        {"bundle only", {item(Category::bundle, 700)}, 700, 700, 0, 0, false},
        {"every kind",
         {item(Category::bundle, 1000), item(Category::container, 20), item(Category::groupContainer, 3),
          item(Category::cache, 400), item(Category::appSupport, 50, Confidence::probable),
          item(Category::knownData, 6), item(Category::cache, 100)},
         1579, 1000, 500, 79, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppDiskUsage usage{"com.example.app", "Example", "com.example.app", "/Applications/Example.app", c.items, false};
        EXPECT_EQ(usage.total(), c.total);
        EXPECT_EQ(usage.appBytes(), c.app);
        EXPECT_EQ(usage.cacheBytes(), c.cache);
        EXPECT_EQ(usage.dataBytes(), c.data);
        EXPECT_EQ(usage.hasProbableItems(), c.probable);
    }
}

// Keeps the bytes read so far but marks the size as not read in full.
DiskItem unknown(Category category, int64_t bytes) {
    DiskItem place = item(category, bytes);
    place.sizeKnown = false;
    return place;
}

// A figure that includes a place which could not be read in full is only a
// lower bound; the other figures of the entry stay exact.
TEST_F(DiskRecordsTest, EachFigureKnowsWhetherAllOfItWasRead) {
    struct Case {
        const char* name;
        std::vector<DiskItem> items;
        bool total, app, cache, data;
    };
    // Container items count as data, so an unreadable container clears dataBytesKnown and
    // totalKnown but leaves the app and cache figures exact. An unreadable place of zero bytes
    // still clears its figures.
    const std::vector<Case> cases{
        {"no items", {}, true, true, true, true},
        {"all read", {item(Category::bundle, 7), item(Category::cache, 4)}, true, true, true, true},
        {"unreadable cache", {item(Category::bundle, 7), unknown(Category::cache, 0)}, false, true, false, true},
        {"unreadable data",
         {item(Category::bundle, 7), unknown(Category::appSupport, 5), item(Category::cache, 1)},
         false, true, true, false},
        {"unreadable container", {unknown(Category::container, 0)}, false, true, true, false},
        {"unreadable bundle", {unknown(Category::bundle, 3)}, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppDiskUsage usage{"demo.desktop", "Demo", "demo.desktop", "/usr/bin/demo", c.items, false};
        EXPECT_EQ(usage.totalKnown(), c.total);
        EXPECT_EQ(usage.appBytesKnown(), c.app);
        EXPECT_EQ(usage.cacheBytesKnown(), c.cache);
        EXPECT_EQ(usage.dataBytesKnown(), c.data);
    }
}

}  // namespace
}  // namespace quarn
