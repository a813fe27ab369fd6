// The Store's reads for the app's history pages: growth, energy, one
// instance's curve and identity, the machine timeline, the swap trend,
// pressure incidents, software changes and the store's own figures.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kit/store/HistorySQL.h"
#include "kit/store/Store.h"
#include "kit/text/Fmt.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

constexpr int64_t secondsPerHour = 3'600;
constexpr int64_t secondsPerDay = 86'400;

// Growth reads samples below this many days, hourly rows from it on.
constexpr int64_t growthHourlyFromDays = 15;
// A growth row needs a point this recent: a process gone for longer is no news.
constexpr int64_t growthFreshSeconds = 3'600;
// The machine timeline averages whole hours from this many days on.
constexpr int64_t timelineHourlyFromDays = 3;
// Pressure rows at most this far apart belong to one incident.
constexpr int64_t incidentGapSeconds = 300;
// The top processes of an incident are read until this long after its last row.
constexpr int64_t incidentTailSeconds = 60;
// A swap trend never covers less than this many hours.
constexpr double swapTrendMinimumHours = 0.05;

// Stored values beyond a field's width are never written by this system;
// a damaged file clamps instead of wrapping.
int32_t toInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
uint32_t toUInt32(int64_t value) {
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

// now − count × unit, held at the ends of the 64-bit range.
int64_t secondsBefore(int64_t now, int64_t count, int64_t unit) {
    int64_t span = 0;
    int64_t bound = 0;
    if (__builtin_mul_overflow(count, unit, &span) || __builtin_sub_overflow(now, span, &bound)) {
        return count > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return bound;
}

// a − b, held at the ends of the 64-bit range.
int64_t saturatedDifference(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return difference;
}

// A decimal number as the collector writes its timings; anything else
// (including an infinity or NaN) is no figure.
std::optional<double> parseDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The measured points of one instance in a growth window.
struct PointSpan {
    int64_t firstTS = 0;      // Unix seconds of the earliest point
    int64_t lastTS = 0;       // Unix seconds of the latest point
    int64_t count = 0;        // points
    int64_t firstMemory = 0;  // bytes at firstTS
    int64_t lastMemory = 0;   // bytes at lastTS
    int64_t minMemory = 0;    // bytes
    int64_t maxMemory = 0;    // bytes

    void add(int64_t ts, int64_t memory) {
        if (count == 0 || ts < firstTS) {
            firstTS = ts;
            firstMemory = memory;
        }
        if (count == 0 || ts >= lastTS) {
            lastTS = ts;
            lastMemory = memory;
        }
        minMemory = count == 0 ? memory : std::min(minMemory, memory);
        maxMemory = count == 0 ? memory : std::max(maxMemory, memory);
        ++count;
    }
    int64_t growth() const { return saturatedDifference(lastMemory, firstMemory); }
};

// Figures per instance gathered in one scan, found by instance id. A scan
// meets every instance once a tick for days, so the lookup is an
// open-addressing table with a power-of-two mask rather than a node map.
template <typename Figures>
class InstanceTable {
public:
    InstanceTable() : slots_(std::size_t{1} << initialBits, 0) {}

    Figures& operator[](int64_t id) {
        std::size_t at = slotOf(id);
        while (slots_[at] != 0) {
            auto& entry = entries_[slots_[at] - 1];
            if (entry.first == id) return entry.second;
            at = (at + 1) & (slots_.size() - 1);
        }
        entries_.emplace_back(id, Figures{});
        slots_[at] = static_cast<uint32_t>(entries_.size());
        if (entries_.size() * 2 > slots_.size()) grow();
        return entries_.back().second;
    }
    // (instance id, figures) in the order the instances were first met.
    const std::vector<std::pair<int64_t, Figures>>& entries() const { return entries_; }

private:
    static constexpr int initialBits = 10;

    // Fibonacci hashing: the top bits of the id times 2^64 / golden ratio.
    std::size_t slotOf(int64_t id) const {
        return static_cast<std::size_t>((static_cast<uint64_t>(id) * 0x9e3779b97f4a7c15ULL) >> (64 - bits_));
    }
    void grow() {
        ++bits_;
        slots_.assign(slots_.size() * 2, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t at = slotOf(entries_[i].first);
            while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = static_cast<uint32_t>(i + 1);
        }
    }

    int bits_ = initialBits;       // slots_ holds 2^bits_ slots
    std::vector<uint32_t> slots_;  // 1 + index into entries_; 0 is empty
    std::vector<std::pair<int64_t, Figures>> entries_;
};

// The growth_points(spans, instance id, time, memory) aggregate adds each
// point to the span of its instance in the table bound as its first
// argument, and answers nothing itself. A week holds a million points:
// handed over one by one as result rows, each would cost a return from
// SQLite and a locked call per column, together more than the scan itself.
using GrowthSpans = InstanceTable<PointSpan>;
constexpr const char* growthSpansType = "quarn.growth.spans";
constexpr const char* growthPointsFunction = "growth_points";

void addGrowthPoint(sqlite3_context* context, int, sqlite3_value** arguments) {
    // The table is looked up by its type name once per statement, then kept
    // in the aggregate's own slot.
    auto** slot = static_cast<GrowthSpans**>(sqlite3_aggregate_context(context, sizeof(GrowthSpans*)));
    if (slot == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (*slot == nullptr) *slot = static_cast<GrowthSpans*>(sqlite3_value_pointer(arguments[0], growthSpansType));
    GrowthSpans* spans = *slot;
    if (spans == nullptr) {
        sqlite3_result_error(context, "growth_points needs the spans of Store::growth", -1);
        return;
    }
    try {
        (*spans)[sqlite3_value_int64(arguments[1])].add(sqlite3_value_int64(arguments[2]),
                                                        sqlite3_value_int64(arguments[3]));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void endGrowthPoints(sqlite3_context* context) { sqlite3_result_null(context); }

// The power drawn by one instance's samples, or by one app's.
struct PowerSums {
    double watts = 0;  // sum of the samples' power, watts
    double peak = 0;   // highest power of one sample, watts
    double cpu = 0;    // sum of the samples' CPU, percent of one core
    int64_t count = 0;

    void add(double sampleWatts, double sampleCPU) {
        watts += sampleWatts;
        peak = count == 0 ? sampleWatts : std::max(peak, sampleWatts);
        cpu += sampleCPU;
        ++count;
    }
    void add(const PowerSums& other) {
        watts += other.watts;
        peak = count == 0 ? other.peak : std::max(peak, other.peak);
        cpu += other.cpu;
        count += other.count;
    }
};

InstanceDetail readInstance(const Row& row) {
    return InstanceDetail{row.integer(0),    toInt32(row.integer(1)), row.integer(2),    row.text(3),
                          row.textOrNil(4),  row.textOrNil(5),        row.textOrNil(6),  row.textOrNil(7),
                          row.textOrNil(8),  toInt32(row.integer(9)), toUInt32(row.integer(10)),
                          row.integer(11),   row.integer(12)};
}

GrowthRow growthRow(InstanceDetail instance, const PointSpan& span) {
    return GrowthRow{instance.id,
                     instance.pid,
                     instance.startedAt,
                     std::move(instance.name),
                     std::move(instance.path),
                     std::move(instance.bundleID),
                     std::move(instance.launchdLabel),
                     std::move(instance.kind),
                     std::move(instance.attributionName),
                     instance.uid,
                     span.firstTS,
                     span.lastTS,
                     span.count,
                     span.firstMemory,
                     span.lastMemory,
                     span.minMemory,
                     span.maxMemory};
}

// The average of the values present, as SQL's AVG takes it: NULLs pass,
// no value at all gives 0.
struct RealMean {
    double sum = 0;
    int64_t count = 0;

    void add(const std::optional<double>& value) {
        if (!value) return;
        sum += *value;
        ++count;
    }
    double mean() const { return count > 0 ? sum / static_cast<double>(count) : 0; }
};

// The same for byte counts, truncated to whole bytes; the sum is held at
// the ends of the 64-bit range rather than wrapping.
struct ByteMean {
    int64_t sum = 0;
    int64_t count = 0;

    void add(const std::optional<int64_t>& value) {
        if (!value) return;
        if (__builtin_add_overflow(sum, *value, &sum)) {
            sum = *value > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        }
        ++count;
    }
    int64_t mean() const { return count > 0 ? sum / count : 0; }
};

// The machine rows of one timeline bucket.
struct MachineBucket {
    int64_t start = 0;  // Unix seconds
    RealMean cpu;
    ByteMean memUsed;
    ByteMean swapUsed;
    std::optional<int64_t> pressure;  // highest level
    RealMean procs;
    RealMean load1;

    void add(const Row& row) {
        cpu.add(row.doubleOrNil(1));
        memUsed.add(row.intOrNil(2));
        swapUsed.add(row.intOrNil(3));
        if (const auto level = row.intOrNil(4)) pressure = std::max(pressure.value_or(*level), *level);
        procs.add(row.doubleOrNil(5));
        load1.add(row.doubleOrNil(6));
    }
    MachinePoint point() const {
        return MachinePoint{start,           cpu.mean(),   memUsed.mean(), swapUsed.mean(), toInt32(pressure.value_or(0)),
                            procs.mean(), load1.mean()};
    }
};

// One high-pressure machine row of an incident.
struct PressureRow {
    int64_t ts = 0;        // Unix seconds
    int32_t pressure = 0;  // 2 warning, 4 critical
    int64_t swap = 0;      // swap in use, bytes
    int64_t memory = 0;    // used memory, bytes
};

Incident incidentOf(const std::vector<PressureRow>& run) {
    Incident incident;
    incident.start = run.front().ts;
    incident.end = run.back().ts;
    incident.minutes = std::max<int64_t>(saturatedDifference(incident.end, incident.start) / 60 + 1, 1);
    for (const auto& row : run) {
        incident.peakPressure = std::max(incident.peakPressure, row.pressure);
        incident.maxSwap = std::max(incident.maxSwap, row.swap);
        incident.maxMemory = std::max(incident.maxMemory, row.memory);
    }
    return incident;
}

}  // namespace

void Store::addQueryFunctions(Database& db) {
    const int status = sqlite3_create_function_v2(db.handle(), growthPointsFunction, 4, SQLITE_UTF8, nullptr,
                                                  nullptr, addGrowthPoint, endGrowthPoints, nullptr);
    if (status != SQLITE_OK) throw DBError::exec(growthPointsFunction, db.lastMessage());
}

// --- Process history ---

std::vector<GrowthRow> Store::growth(int64_t days, int64_t limit) {
    const int64_t now = clock_.nowSeconds();
    const int64_t window = std::clamp<int64_t>(days, 1, 180);
    const char* points = window < growthHourlyFromDays ? history_sql::growthSamples : history_sql::growthHours;

    // One pass over the window's points along the table's key; the
    // per-instance figures are gathered into this table by growth_points
    // rather than grouped by SQLite, which would sort the whole window (a
    // million rows for a week) first.
    GrowthSpans spans;
    {
        Statement scan = db().prepare(points);
        scan.bind({SQLValue::integer(now - window * secondsPerDay)});
        if (sqlite3_bind_pointer(scan.rawHandle(), 2, &spans, growthSpansType, nullptr) != SQLITE_OK) {
            throw DBError::step(db().lastMessage());
        }
        while (scan.step()) {
        }
    }

    std::vector<std::pair<int64_t, PointSpan>> fresh;
    for (const auto& [id, span] : spans.entries()) {
        if (span.lastTS >= now - growthFreshSeconds) fresh.emplace_back(id, span);
    }
    std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
        const int64_t growthA = a.second.growth();
        const int64_t growthB = b.second.growth();
        return growthA != growthB ? growthA > growthB : a.first < b.first;
    });

    std::vector<GrowthRow> rows;
    if (limit <= 0) return rows;
    Statement identity = db().prepare(history_sql::instanceIdentity);
    for (const auto& [id, span] : fresh) {
        identity.bind({SQLValue::integer(id)});
        if (identity.step()) rows.push_back(growthRow(readInstance(identity.row()), span));
        identity.reset();
        if (static_cast<int64_t>(rows.size()) >= limit) break;
    }
    return rows;
}

std::vector<EnergyUsage> Store::energyUsage(int64_t hours, int64_t limit) {
    const int64_t now = clock_.nowSeconds();
    const int64_t window = std::clamp<int64_t>(hours, 1, 24);

    // A day of samples is summed per instance in one pass by time, and only
    // those sums meet the instance rows; SQLite would sort the day first.
    InstanceTable<PowerSums> perInstance;
    {
        Statement scan = db().prepare(history_sql::powerSamples);
        scan.bind({SQLValue::integer(now - window * secondsPerHour)});
        while (scan.step()) {
            const Row row = scan.row();
            perInstance[row.integer(0)].add(row.real(1), row.real(2));
        }
    }

    struct App {
        std::optional<std::string> kind;  // greatest kind text of its instances
        PowerSums power;
    };
    std::unordered_map<std::string, App> apps;
    Statement owner = db().prepare(history_sql::instanceOwner);
    for (const auto& [id, power] : perInstance.entries()) {
        owner.bind({SQLValue::integer(id)});
        if (owner.step()) {
            const Row row = owner.row();
            App& app = apps[row.text(0)];
            const auto kind = row.textOrNil(1);
            if (kind && (!app.kind || *kind > *app.kind)) app.kind = kind;
            app.power.add(power);
        }
        owner.reset();
    }

    std::vector<EnergyUsage> usage;
    for (const auto& [name, app] : apps) {
        const auto count = static_cast<double>(app.power.count);
        usage.push_back(EnergyUsage{name, name, app.kind, app.power.watts / 60.0, app.power.watts / count,
                                    app.power.peak, app.power.cpu / count, app.power.count});
    }
    std::sort(usage.begin(), usage.end(), [](const EnergyUsage& a, const EnergyUsage& b) {
        return a.energyWh != b.energyWh ? a.energyWh > b.energyWh : a.key < b.key;
    });
    usage.resize(std::min(usage.size(), static_cast<std::size_t>(std::max<int64_t>(limit, 0))));
    return usage;
}

std::vector<SeriesPoint> Store::series(int64_t instanceID, int64_t hours) {
    const int64_t bound = secondsBefore(clock_.nowSeconds(), hours, secondsPerHour);
    const char* sql = hours > 24 ? history_sql::seriesHours : history_sql::seriesSamples;
    std::vector<SeriesPoint> points;
    db().query(sql, {SQLValue::integer(instanceID), SQLValue::integer(bound)},
               [&](const Row& row) { points.push_back(SeriesPoint{row.integer(0), row.integer(1), row.real(2)}); });
    return points;
}

std::optional<InstanceDetail> Store::instanceDetail(int64_t id) {
    std::optional<InstanceDetail> detail;
    db().query(history_sql::instanceIdentity, {SQLValue::integer(id)},
               [&](const Row& row) { detail = readInstance(row); });
    return detail;
}

// --- Machine ---

std::vector<MachinePoint> Store::machineTimeline(int64_t days) {
    const int64_t now = clock_.nowSeconds();
    const int64_t window = std::clamp<int64_t>(days, 1, 30);
    const int64_t width = window < timelineHourlyFromDays ? 1 : secondsPerHour;
    std::vector<MachinePoint> points;
    std::optional<MachineBucket> bucket;
    db().query(history_sql::timelineRows, {SQLValue::integer(now - window * secondsPerDay)}, [&](const Row& row) {
        const int64_t start = row.integer(0) / width * width;
        if (bucket && bucket->start != start) points.push_back(bucket->point());
        if (!bucket || bucket->start != start) bucket = MachineBucket{start, {}, {}, {}, {}, {}, {}};
        bucket->add(row);
    });
    if (bucket) points.push_back(bucket->point());
    return points;
}

std::optional<MachineSample> Store::latestMachine() {
    std::optional<MachineSample> latest;
    db().query(history_sql::latestMachine, {}, [&](const Row& row) {
        MachineSample m;
        m.ts = row.integer(0);
        m.cpuBusy = row.real(1);
        m.load1 = row.real(2);
        m.load5 = row.real(3);
        m.load15 = row.real(4);
        m.memTotal = row.integer(5);
        m.memFree = row.integer(6);
        m.memActive = row.integer(7);
        m.memInactive = row.integer(8);
        m.memWired = row.integer(9);
        m.memCompressed = row.integer(10);
        m.swapUsed = row.integer(11);
        m.swapTotal = row.integer(12);
        m.pressure = toInt32(row.integer(13));
        m.processCount = row.integer(14);
        m.memApp = row.integer(15);
        m.memCached = row.integer(16);
        m.memSpeculative = row.integer(17);
        m.memAvailable = row.integer(18);
        latest = m;
    });
    return latest;
}

std::optional<SwapTrend> Store::swapTrend(int64_t hours) {
    const std::vector<SQLValue> bound = {
        SQLValue::integer(secondsBefore(clock_.nowSeconds(), std::max<int64_t>(hours, 1), secondsPerHour))};
    std::optional<int64_t> firstSwap;
    std::optional<int64_t> lastSwap;
    db().query(history_sql::swapFirst, bound, [&](const Row& row) { firstSwap = row.intOrNil(0); });
    db().query(history_sql::swapLast, bound, [&](const Row& row) { lastSwap = row.intOrNil(0); });
    SwapTrend trend;
    db().query(history_sql::swapSpan, bound, [&](const Row& row) {
        trend.pressureMax = toInt32(row.integer(0));
        trend.from = row.integer(1);
        trend.to = row.integer(2);
        trend.samples = row.integer(3);
    });
    if (!firstSwap || !lastSwap || trend.samples < 2) return std::nullopt;
    trend.delta = saturatedDifference(*lastSwap, *firstSwap);
    trend.hours =
        std::max(static_cast<double>(saturatedDifference(trend.to, trend.from)) / 3600.0, swapTrendMinimumHours);
    return trend;
}

std::vector<Incident> Store::incidents(int64_t days, int64_t limit) {
    const int64_t bound = secondsBefore(clock_.nowSeconds(), std::max<int64_t>(days, 1), secondsPerDay);
    std::vector<std::vector<PressureRow>> runs;
    db().query(history_sql::pressureRows, {SQLValue::integer(bound)}, [&](const Row& row) {
        const PressureRow pressure{row.integer(0), toInt32(row.integer(1)), row.integer(2), row.integer(3)};
        if (runs.empty() || saturatedDifference(pressure.ts, runs.back().back().ts) > incidentGapSeconds) {
            runs.emplace_back();
        }
        runs.back().push_back(pressure);
    });

    const auto kept = static_cast<std::size_t>(std::clamp<int64_t>(limit, 0, static_cast<int64_t>(runs.size())));
    std::vector<Incident> result;
    result.reserve(kept);
    Statement top = db().prepare(history_sql::incidentTop);
    for (auto run = runs.end() - static_cast<std::ptrdiff_t>(kept); run != runs.end(); ++run) {
        Incident incident = incidentOf(*run);
        const int64_t tail = incident.end > std::numeric_limits<int64_t>::max() - incidentTailSeconds
                                 ? std::numeric_limits<int64_t>::max()
                                 : incident.end + incidentTailSeconds;
        top.bind({SQLValue::integer(incident.start), SQLValue::integer(tail)});
        while (top.step()) {
            const Row row = top.row();
            incident.top.push_back(
                IncidentProcess{toInt32(row.integer(0)), row.text(1), row.textOrNil(2), row.integer(3)});
        }
        top.reset();
        result.push_back(std::move(incident));
    }
    std::reverse(result.begin(), result.end());
    return result;
}

std::vector<AppChange> Store::appChanges(int64_t days) {
    const std::string firstDay = Fmt::day(secondsBefore(clock_.nowSeconds(), days, secondsPerDay));
    std::vector<AppChange> changes;
    db().query(history_sql::appChangesSince, {SQLValue::text(firstDay)}, [&](const Row& row) {
        changes.push_back(
            AppChange{row.text(0), row.text(1), row.text(2), row.textOrNil(3), row.text(4), row.textOrNil(5)});
    });
    return changes;
}

// --- Bookkeeping ---

SelfStats Store::selfStats() {
    const auto countOf = [&](const char* sql) { return db().scalarInt(sql).value_or(0); };
    SelfStats stats;
    stats.dbSize = db().fileSize();
    stats.sampleRows = countOf(history_sql::countSamples);
    stats.instanceRows = countOf(history_sql::countInstances);
    stats.machineRows = countOf(history_sql::countMachineRows);
    db().query(history_sql::oldestMachineRow, {}, [&](const Row& row) { stats.firstSampleTS = row.intOrNil(0); });

    const auto figure = [&](const char* key) {
        const auto value = meta(key);
        return value ? parseDouble(*value) : std::nullopt;
    };
    const auto count = [&](const char* key) {
        const auto value = meta(key);
        return value ? text::parseInt64(*value) : std::nullopt;
    };
    stats.tickMsLast = figure("tick_ms_last");
    stats.tickMsAvg = figure("tick_ms_avg");
    stats.tickMsMedian = figure("tick_ms_median");
    stats.tickCPUMsMedian = figure("tick_cpu_ms_median");
    stats.samplesLast = count("samples_last");
    stats.lastFlush = count("agent_last_flush");
    stats.tickInterval = figure("tick_interval_s");
    return stats;
}

std::vector<std::pair<std::string, int64_t>> Store::statistics() {
    std::vector<std::pair<std::string, int64_t>> counts;
    for (const auto& count : history_sql::tableCounts) {
        counts.emplace_back(count.table, db().scalarInt(count.sql).value_or(0));
    }
    return counts;
}

}  // namespace quarn
