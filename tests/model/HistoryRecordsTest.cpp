/*
 * Checks values derived from history rows: GrowthRow's memory delta, its span with a one-minute
 * floor, its per-day rate and its display name, AppChange's id and kind label, and SelfStats'
 * database growth per day with a one-hour floor.
 */
#include <gtest/gtest.h>

#include "kit/model/AppChange.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/SelfStats.h"
#include "platform/fakes/FakeClock.h"

namespace quarn {
namespace {

constexpr int64_t MiB = 1024 * 1024;

// A 30 s span counts as 60 s, so 1 MiB over it is 1440 MiB a day. Over a full day, a drop from 100
// to 90 MiB gives exactly -10 MiB a day.
TEST(GrowthRowTest, RateUsesASpanOfAtLeastOneMinute) {
    GrowthRow row;
    row.firstTS = 1'700'000'000;
    row.lastTS = row.firstTS + 30;
    row.firstMemory = 100 * MiB;
    row.lastMemory = 101 * MiB;
    EXPECT_EQ(row.delta(), MiB);
    EXPECT_EQ(row.span(), 60.0);
    EXPECT_DOUBLE_EQ(row.ratePerDay(), 1440.0 * MiB);

    row.lastTS = row.firstTS + 86'400;
    row.lastMemory = 90 * MiB;
    EXPECT_DOUBLE_EQ(row.ratePerDay(), -10.0 * MiB);
}

// An owner name wins only when it is non-empty; an empty one falls back to the process name.
TEST(GrowthRowTest, DisplayNamePrefersANonEmptyOwnerName) {
    GrowthRow row;
    row.name = "mds_stores";
    EXPECT_EQ(row.displayName(), "mds_stores");
    row.attributionName = "";
    EXPECT_EQ(row.displayName(), "mds_stores");
    row.attributionName = "Spotlight";
    EXPECT_EQ(row.displayName(), "Spotlight");
}

// The id joins date, kind and path with dashes. Only added and removed get labels; other kinds
// show as written.
TEST(AppChangeTest, IdentityAndKindLabel) {
    const AppChange added{"2024-05-01", "added", "/Applications/A.app", std::nullopt, "A", "1.0"};
    const AppChange removed{"2024-05-01", "removed", "/Applications/A.app", std::nullopt, "A", "1.0"};
    EXPECT_EQ(added.id(), "2024-05-01-added-/Applications/A.app");
    EXPECT_NE(added.id(), removed.id());
    EXPECT_EQ(added.kindLabel(), "New");
    EXPECT_EQ(removed.kindLabel(), "Removed");
    AppChange odd = added;
    odd.kind = "renamed";
    EXPECT_EQ(odd.kindLabel(), "renamed");
}

// Growth is dbSize over the time since the first sample, counted as at least an hour. After 600 s,
// 24 MiB counts as one hour, so 24 × 24 MiB a day; after two days it is 12 MiB a day.
TEST(SelfStatsTest, BytesPerDayCountsAtLeastOneHour) {
    const FakeClock clock(1'700'000'000.0);
    SelfStats stats;
    stats.dbSize = 24 * MiB;
    EXPECT_EQ(stats.bytesPerDay(clock), 0);  // no machine row yet
    stats.firstSampleTS = 1'700'000'000 - 600;
    EXPECT_EQ(stats.bytesPerDay(clock), 24 * 24 * MiB);
    stats.firstSampleTS = 1'700'000'000 - 2 * 86'400;
    EXPECT_EQ(stats.bytesPerDay(clock), 12 * MiB);
}

}  // namespace
}  // namespace quarn
