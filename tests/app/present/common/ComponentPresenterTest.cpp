// The memory bar's parts, the kind badge and the memory text.
#include <gtest/gtest.h>

#include "app/present/common/KindBadgePresenter.h"
#include "app/present/common/MemoryBarPresenter.h"

namespace quarn {
namespace {

constexpr int64_t GiB = 1024LL * 1024 * 1024;

// The segments come out in a fixed order with ids 0 to 4, each with its own tint and title.
TEST(MemoryBarPresenterTest, FivePartsInOrder) {
    MachineSample m;
    m.memApp = 1;
    m.memWired = 2;
    m.memCompressed = 3;
    m.memCached = 4;
    m.memFree = 5;
    // Speculative memory has no segment of its own: it is added to free memory, so 5 + 6 gives the
    // last value, 11.
    m.memSpeculative = 6;
    const auto segments = MemoryBarPresenter::segments(m);
    ASSERT_EQ(segments.size(), 5u);
    const std::pair<double, Tint> expected[] = {
        {1, Tint::blue}, {2, Tint::orange}, {3, Tint::purple}, {4, Tint::green}, {11, Tint::gray}};
    const char* titles[] = {"App memory", "Wired", "Compressed", "Cached (reclaimable)", "Free"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(segments[i].id, static_cast<int64_t>(i));
        EXPECT_DOUBLE_EQ(segments[i].value, expected[i].first);
        EXPECT_EQ(segments[i].tint, expected[i].second);
        EXPECT_EQ(segments[i].title, titles[i]);
    }
    // The help text joins the title and the formatted size with a full-width colon (U+FF1A).
    EXPECT_EQ(MemoryBarPresenter::help(segments[4]), "Free\uFF1A11 bytes");
}

// widths scales each value by width/total and clamps the result at zero. A total of zero or less
// is treated as one byte. For example, 4 GiB of 16 GiB across 400 points gives 100.
TEST(MemoryBarPresenterTest, WidthsAreSharesOfTheTotal) {
    struct Case {
        const char* name;
        std::vector<double> values;
        int64_t total;
        double width;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"shares", {4.0 * GiB, 2.0 * GiB, 0, 6.0 * GiB, 4.0 * GiB}, 16 * GiB, 400, {100, 50, 0, 150, 100}},
        {"total of 0 measures against 1 byte", {2, 0, 1, 0, 0}, 0, 100, {200, 0, 100, 0, 0}},
        {"negative total too", {1, 0, 0, 0, 0}, -5, 10, {10, 0, 0, 0, 0}},
        {"never negative", {-4, 1, 0, 0, 0}, 2, 10, {0, 5, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<MemorySegment> segments;
        for (double v : c.values) segments.push_back({0, v, Tint::gray, ""});
        const auto widths = MemoryBarPresenter::widths(segments, c.total, c.width);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], c.expected[i]) << c.name << " " << i;
    }
}

// Each attribution kind maps to a fixed tint, and the badge label is the same text that
// attribution_kind::label returns.
TEST(KindBadgePresenterTest, KindColoursAndMemoryMark) {
    const std::pair<Attribution::Kind, Tint> kinds[] = {{Attribution::Kind::app, Tint::blue},
                                                        {Attribution::Kind::agent, Tint::purple},
                                                        {Attribution::Kind::daemon, Tint::orange},
                                                        {Attribution::Kind::system, Tint::secondary},
                                                        {Attribution::Kind::unknown, Tint::red}};
    for (const auto& [kind, tint] : kinds) {
        const auto badge = KindBadgePresenter::kind(kind);
        EXPECT_EQ(badge.tint, tint);
        EXPECT_EQ(badge.label, attribution_kind::label(kind));
    }
    // In English the agent kind is labelled "User service", not with its enum name.
    EXPECT_EQ(KindBadgePresenter::kind(Attribution::Kind::agent).label, "User service");

    AppGroup group;
    group.footprint = 2048;
    // With no RSS fallback, the text is the footprint alone (2048 reads "2 KB") and carries no
    // mark.
    EXPECT_FALSE(KindBadgePresenter::memory(group).approximate);
    EXPECT_EQ(KindBadgePresenter::memory(group).text, "2 KB");
    // A process counted in rssFallback marks the figure as approximate and adds help text saying
    // why.
    group.rssFallback = 1;
    const auto marked = KindBadgePresenter::memory(group);
    EXPECT_TRUE(marked.approximate);
    EXPECT_EQ(marked.help, "Some processes only expose RSS, not footprint");
    AppGroup empty;
    // A default group with no footprint reads as an em dash.
    EXPECT_EQ(KindBadgePresenter::memory(empty).text, "\u2014");
}

}  // namespace
}  // namespace quarn
