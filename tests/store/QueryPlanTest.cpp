// How SQLite plans the history queries. A week of samples is a million rows;
// the plans below read only the rows of the window, in the order of the
// table's own key. A schema change or a rewrite that makes SQLite walk the
// (instance_id, ts) index instead (a lookup per row, seconds instead of
// milliseconds) fails here rather than in the user's app.
#include <gtest/gtest.h>

#include <string_view>

#include "kit/store/HistorySQL.h"
#include "kit/store/Store.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

// The detail lines of EXPLAIN QUERY PLAN, one string.
std::string planOf(Database& db, const char* sql) {
    std::string plan;
    const int parameters = std::string(sql).find("?2") != std::string::npos ? 2 : 1;
    std::vector<SQLValue> bind(static_cast<std::size_t>(parameters), SQLValue::integer(1'700'000'000));
    db.query(std::string("EXPLAIN QUERY PLAN ") + sql, bind, [&](const Row& row) { plan += row.text(3) + "\n"; });
    return plan;
}

TEST(QueryPlanTest, HistoryQueriesReadTheirWindowThroughTheIntendedKey) {
    test::TempDir dir;
    Store store(dir / "quarn.sqlite");
    struct Case {
        const char* name;
        const char* sql;
        std::vector<std::string> uses;
        bool sorts = false;  // a small window may be grouped in a temporary tree
    };
    namespace sql = history_sql;
    const std::vector<Case> cases = {
        {"growth from samples", sql::growthSamples, {"SEARCH sample USING PRIMARY KEY (ts>?)"}},
        {"growth from hours", sql::growthHours, {"SEARCH hourly USING PRIMARY KEY (hour>?)"}},
        {"timeline", sql::timelineRows, {"SEARCH machine USING INTEGER PRIMARY KEY (rowid>?)"}},
        {"energy", sql::powerSamples, {"SEARCH sample USING PRIMARY KEY (ts>?)"}},
        {"incident top",
         sql::incidentTop,
         {"SEARCH sample USING PRIMARY KEY (ts>? AND ts<?)", "SEARCH i USING INTEGER PRIMARY KEY (rowid=?)"},
         true},
        {"incident rows", sql::pressureRows, {"SEARCH machine USING INTEGER PRIMARY KEY (rowid>?)"}},
        {"series from samples", sql::seriesSamples, {"SEARCH sample USING INDEX idx_sample_instance (instance_id=? AND ts>?)"}},
        {"series from hours", sql::seriesHours, {"SEARCH hourly USING PRIMARY KEY (hour>?)"}},
        {"swap span", sql::swapSpan, {"SEARCH machine USING INTEGER PRIMARY KEY (rowid>?)"}},
    };
    for (const auto& c : cases) {
        const std::string plan = planOf(store.db(), c.sql);
        for (const auto& step : c.uses) EXPECT_NE(plan.find(step), std::string::npos) << c.name << ":\n" << plan;
        if (std::string_view(c.name).substr(0, 6) != "series") {
            EXPECT_EQ(plan.find("idx_sample_instance"), std::string::npos) << c.name << ":\n" << plan;
        }
        EXPECT_EQ(plan.find("SCAN sample"), std::string::npos) << c.name << ":\n" << plan;
        if (!c.sorts) {
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.name << ":\n" << plan;
        }
    }
}

}  // namespace
}  // namespace quarn
