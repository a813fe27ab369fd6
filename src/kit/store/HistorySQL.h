// The statements of the history queries. They live here, apart from the
// Store, so that tests can ask SQLite how each one is planned: the history
// tables hold millions of rows, and a plan that walks the wrong index turns
// a query of milliseconds into one of seconds.
#pragma once

namespace quarn::history_sql {

// --- Process history ---

// Every measured sample point from ?1 on, handed to the growth_points
// gatherer bound to ?2 (see Store::growth): one pass along the table's own
// key (ts first) that never leaves SQLite per row. The (instance_id, ts)
// index would have to look each row up in the table again to reach the
// memory figures.
inline constexpr const char* growthSamples =
    "SELECT growth_points(?2, instance_id, ts, memory) FROM "
    "(SELECT instance_id, ts, COALESCE(footprint, rss) AS memory FROM sample WHERE ts >= ?1) "
    "WHERE memory IS NOT NULL";

// Every measured hourly point from ?1 on, the same way; the hour's average
// memory in whole bytes.
inline constexpr const char* growthHours =
    "SELECT growth_points(?2, instance_id, hour, memory) FROM "
    "(SELECT instance_id, hour, CAST(COALESCE(fp_avg, rss_avg) AS INTEGER) AS memory FROM hourly "
    "WHERE hour >= ?1) WHERE memory IS NOT NULL";

inline constexpr const char* instanceIdentity =
    "SELECT id, pid, started_at, name, path, bundle_id, launchd_label, attribution_kind, attribution_name, "
    "parent_pid, uid, first_seen, last_seen FROM instance WHERE id = ?1";

// Samples drawing power from ?1 on, along the table's key.
inline constexpr const char* powerSamples =
    "SELECT instance_id, energy, cpu FROM sample WHERE ts >= ?1 AND energy > 0 ORDER BY ts";

// The name an instance's energy is filed under (the owner's display name,
// else the process name) and its attribution kind.
inline constexpr const char* instanceOwner =
    "SELECT COALESCE(NULLIF(attribution_name, ''), name), attribution_kind FROM instance WHERE id = ?1";

inline constexpr const char* seriesSamples =
    "SELECT ts, COALESCE(footprint, rss), cpu FROM sample INDEXED BY idx_sample_instance "
    "WHERE instance_id = ?1 AND ts >= ?2 ORDER BY ts";

inline constexpr const char* seriesHours =
    "SELECT hour, CAST(COALESCE(fp_avg, rss_avg) AS INTEGER), cpu_avg FROM hourly "
    "WHERE hour >= ?2 AND instance_id = ?1 ORDER BY hour";

// --- Machine ---

// Machine rows from ?1 on, in time order, with the timeline's used memory
// (built from the active pages, not the app memory). The rows are averaged
// into buckets as they come: grouping them in SQL would sort a month of
// rows that are already in order.
inline constexpr const char* timelineRows =
    "SELECT ts, cpu, mem_active + mem_wired + mem_compressed, swap_used, pressure, procs, load1 "
    "FROM machine WHERE ts >= ?1 ORDER BY ts";

inline constexpr const char* latestMachine =
    "SELECT ts, cpu, load1, load5, load15, mem_total, mem_free, mem_active, mem_inactive, mem_wired, "
    "mem_compressed, swap_used, swap_total, pressure, procs, COALESCE(mem_app, mem_active), "
    "COALESCE(mem_cached, mem_inactive), COALESCE(mem_speculative, 0), COALESCE(mem_available, mem_free + mem_inactive) "
    "FROM machine ORDER BY ts DESC LIMIT 1";

inline constexpr const char* swapFirst = "SELECT swap_used FROM machine WHERE ts >= ?1 ORDER BY ts LIMIT 1";
inline constexpr const char* swapLast = "SELECT swap_used FROM machine WHERE ts >= ?1 ORDER BY ts DESC LIMIT 1";
inline constexpr const char* swapSpan =
    "SELECT MAX(pressure), MIN(ts), MAX(ts), COUNT(*) FROM machine WHERE ts >= ?1";

// High-pressure rows from ?1 on, in time order.
inline constexpr const char* pressureRows =
    "SELECT ts, pressure, swap_used, COALESCE(mem_app, mem_active) + mem_wired + mem_compressed "
    "FROM machine WHERE ts >= ?1 AND pressure >= 2 ORDER BY ts";

// The five instances with the largest memory between ?1 and ?2. The samples
// of the window are read by time; "+instance_id" keeps the grouping from
// walking the whole (instance_id, ts) index instead.
inline constexpr const char* incidentTop =
    "SELECT i.pid, i.name, i.attribution_name, s.memory FROM "
    "(SELECT instance_id, MAX(COALESCE(footprint, rss)) AS memory FROM sample "
    "WHERE ts >= ?1 AND ts <= ?2 AND COALESCE(footprint, rss) IS NOT NULL GROUP BY +instance_id) AS s "
    "CROSS JOIN instance AS i ON i.id = s.instance_id "
    "ORDER BY s.memory DESC, s.instance_id LIMIT 5";

inline constexpr const char* appChangesSince =
    "SELECT day, kind, path, bundle_id, name, detail FROM app_change WHERE day >= ?1 "
    "ORDER BY day DESC, name, kind, path";

// --- Bookkeeping ---

inline constexpr const char* oldestMachineRow = "SELECT MIN(ts) FROM machine";

inline constexpr const char* countInstances = "SELECT COUNT(*) FROM instance";
inline constexpr const char* countSamples = "SELECT COUNT(*) FROM sample";
inline constexpr const char* countMachineRows = "SELECT COUNT(*) FROM machine";

// Row counts, in the order the settings page lists them.
struct TableCount {
    const char* table;
    const char* sql;
};
inline constexpr TableCount tableCounts[] = {
    {"instance", countInstances},
    {"sample", countSamples},
    {"hourly", "SELECT COUNT(*) FROM hourly"},
    {"daily", "SELECT COUNT(*) FROM daily"},
    {"machine", countMachineRows},
    {"app_snapshot", "SELECT COUNT(*) FROM app_snapshot"},
    {"app_change", "SELECT COUNT(*) FROM app_change"},
    {"event", "SELECT COUNT(*) FROM event"},
    {"note", "SELECT COUNT(*) FROM note"},
};

}  // namespace quarn::history_sql
