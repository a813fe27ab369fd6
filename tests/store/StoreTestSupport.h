// Small builders shared by the store tests: processes, machine samples,
// direct reads of the database file and writes into its log's index.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"
#include "kit/model/MachineSample.h"
#include "kit/store/Database.h"
#include "platform/LocalTime.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

// Typed as int64_t so products such as 16 * 1024 * MiB are computed in 64 bits; the same product
// of int literals would overflow a 32-bit int.
inline constexpr int64_t MiB = 1024 * 1024;

// A process of `memory` bytes footprint (absent: no footprint).
inline EnrichedProcess process(int32_t pid, int64_t startedAt, std::optional<int64_t> footprint = 64 * MiB,
                               double cpu = 0, double watts = 0) {
    EnrichedProcess p;
    p.sample.key = ProcKey{pid, startedAt};
    p.sample.ppid = 1;
    p.sample.uid = 501;
    p.sample.name = "proc" + std::to_string(pid);
    p.sample.path = "/usr/bin/proc" + std::to_string(pid);
    p.sample.footprint = footprint;
    p.sample.rss = footprint;
    p.sample.cpuPercent = cpu;
    p.sample.energyWatts = watts;
    p.sample.source = footprint ? MetricSource::footprint : MetricSource::unavailable;
    // Every built process gets the same system attribution, so tests that group by attribution see
    // them all together.
    p.attribution = Attribution{Attribution::Kind::system, "system", "System", std::nullopt, {}};
    return p;
}

// Only the timestamp varies, so samples built for different times differ in nothing else.
inline MachineSample machineAt(int64_t ts) {
    MachineSample m;
    m.ts = ts;
    m.cpuBusy = 12.5;
    m.load1 = 1.5;
    m.memTotal = 16 * 1024 * MiB;
    m.memFree = 1024 * MiB;
    m.memActive = 4096 * MiB;
    m.pressure = 1;
    m.processCount = 3;
    return m;
}

// --- Rows written straight into the tables, NULLs included, for the queries. ---

// An instance row; absent fields are stored as NULL.
struct InstanceRow {
    // With these defaults every optional column is NULL and first_seen equals last_seen; tests set
    // only the fields a query looks at.
    int64_t pid = 100;
    int64_t startedAt = 1'600'000'000;
    std::string name = "proc";
    std::optional<std::string> path = std::nullopt;
    std::optional<std::string> bundleID = std::nullopt;
    std::optional<std::string> launchdLabel = std::nullopt;
    std::optional<std::string> kind = std::nullopt;
    std::optional<std::string> attributionName = std::nullopt;
    std::optional<int64_t> parentPID = std::nullopt;
    std::optional<int64_t> uid = std::nullopt;
    int64_t firstSeen = 1'600'000'000;
    int64_t lastSeen = 1'600'000'000;
};

// Inserts the row and returns its id.
inline int64_t addInstance(Database& db, const InstanceRow& row) {
    auto insert = db.prepare(
        "INSERT INTO instance (pid, started_at, name, path, bundle_id, launchd_label, attribution_kind, "
        "attribution_name, parent_pid, uid, first_seen, last_seen) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // The bind list must stay in the column order of the INSERT, since each value lands on its ?N
    // placeholder by position.
    insert.bind({SQLValue::integer(row.pid), SQLValue::integer(row.startedAt), SQLValue::text(row.name),
                 SQLValue::optText(row.path), SQLValue::optText(row.bundleID), SQLValue::optText(row.launchdLabel),
                 SQLValue::optText(row.kind), SQLValue::optText(row.attributionName),
                 SQLValue::optInt(row.parentPID), SQLValue::optInt(row.uid), SQLValue::integer(row.firstSeen),
                 SQLValue::integer(row.lastSeen)});
    insert.step();
    // The returned id is what addSample and addHourly take as their instance argument.
    return insert.lastInsertRowID();
}

inline void addSample(Database& db, int64_t ts, int64_t instance, std::optional<int64_t> footprint,
                      std::optional<int64_t> rss = std::nullopt, double cpu = 0, double energy = 0) {
    auto insert = db.prepare(
        "INSERT INTO sample (ts, instance_id, footprint, rss, cpu, energy, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)");
    insert.bind({SQLValue::integer(ts), SQLValue::integer(instance), SQLValue::optInt(footprint),
                 SQLValue::optInt(rss), SQLValue::real(cpu), SQLValue::real(energy)});
    insert.step();
}

// An hourly row of one sample whose averages are the given ones.
inline void addHourly(Database& db, int64_t hour, int64_t instance, std::optional<double> fpAvg,
                      std::optional<double> rssAvg = std::nullopt, std::optional<double> cpuAvg = std::nullopt) {
    auto insert = db.prepare(
        "INSERT INTO hourly (hour, instance_id, n, fp_min, fp_avg, fp_max, rss_avg, cpu_avg, cpu_max, energy_avg, "
        "energy_max) VALUES (?1, ?2, 1, NULL, ?3, NULL, ?4, ?5, ?5, 0, 0)");
    insert.bind({SQLValue::integer(hour), SQLValue::integer(instance), SQLValue::optDouble(fpAvg),
                 SQLValue::optDouble(rssAvg), SQLValue::optDouble(cpuAvg)});
    insert.step();
}

// A machine row; absent fields are stored as NULL.
struct MachineRow {
    int64_t ts = 0;
    std::optional<double> cpu = 10.0;
    std::optional<double> load1 = 1.0;
    std::optional<double> load5 = 0.5;
    std::optional<double> load15 = 0.25;
    std::optional<int64_t> memTotal = 16 * 1024 * MiB;
    std::optional<int64_t> memFree = 1024 * MiB;
    std::optional<int64_t> memActive = 4096 * MiB;
    std::optional<int64_t> memInactive = 2048 * MiB;
    std::optional<int64_t> memWired = 1024 * MiB;
    std::optional<int64_t> memCompressed = 512 * MiB;
    std::optional<int64_t> swapUsed = 0;
    std::optional<int64_t> swapTotal = 2048 * MiB;
    std::optional<int64_t> pressure = 1;
    std::optional<int64_t> procs = 400;
    std::optional<int64_t> memApp = 3072 * MiB;
    std::optional<int64_t> memCached = 2048 * MiB;
    std::optional<int64_t> memSpeculative = 64 * MiB;
    // In these defaults memAvailable equals memApp plus memSpeculative (3072 + 64 MiB).
    std::optional<int64_t> memAvailable = 3136 * MiB;
};

inline void addMachine(Database& db, const MachineRow& row) {
    auto insert = db.prepare(
        "INSERT OR REPLACE INTO machine (ts, cpu, load1, load5, load15, mem_total, mem_free, mem_active, "
        "mem_inactive, mem_wired, mem_compressed, swap_used, swap_total, pressure, procs, mem_app, mem_cached, "
        "mem_speculative, mem_available) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    insert.bind({SQLValue::integer(row.ts), SQLValue::optDouble(row.cpu), SQLValue::optDouble(row.load1),
                 SQLValue::optDouble(row.load5), SQLValue::optDouble(row.load15), SQLValue::optInt(row.memTotal),
                 SQLValue::optInt(row.memFree), SQLValue::optInt(row.memActive), SQLValue::optInt(row.memInactive),
                 SQLValue::optInt(row.memWired), SQLValue::optInt(row.memCompressed), SQLValue::optInt(row.swapUsed),
                 SQLValue::optInt(row.swapTotal), SQLValue::optInt(row.pressure), SQLValue::optInt(row.procs),
                 SQLValue::optInt(row.memApp), SQLValue::optInt(row.memCached), SQLValue::optInt(row.memSpeculative),
                 SQLValue::optInt(row.memAvailable)});
    insert.step();
}

// An integer query result, -1 when there is no row.
inline int64_t count(Database& db, const std::string& sql) { return db.scalarInt(sql).value_or(-1); }

// The first 136 bytes of the log's index: its header's two copies of 48
// bytes, and the fold counts at 96 and 128.
using IndexBytes = std::array<unsigned char, 136>;

inline IndexBytes readIndex(const std::filesystem::path& shm) {
    IndexBytes bytes{};
    // The checks are EXPECT, not ASSERT, so a failed open or short read is recorded and the
    // function still returns, with zeros wherever nothing was read.
    const int fd = ::open(shm.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return bytes;
}

inline void writeIndex(const std::filesystem::path& shm, const IndexBytes& bytes) {
    // O_WRONLY without O_CREAT needs the file to exist already. Only the first 136 bytes are
    // overwritten, and the rest of the file is left as it was.
    const int fd = ::open(shm.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

inline uint32_t wordAt(const IndexBytes& bytes, std::size_t at) {
    uint32_t value = 0;
    // memcpy reads the word at any offset without an alignment requirement, in the host's byte
    // order.
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

inline void setWord(IndexBytes& bytes, std::size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, sizeof value); }

// Both copies of the header set to the first, with its checksum made right
// as SQLite makes it (two running sums over pairs of words), or left as it is.
inline void copyHeader(IndexBytes& bytes, bool checksumRight) {
    // The loop runs five times (at = 0, 8, …, 32), covering bytes 0 to 39; each sum wraps modulo
    // 2^32. If only the word at 0 is 1 and the rest are zero, s1 and s2 go 1,1 then 2,3 then 5,8
    // then 13,21, ending at 34 and 55.
    if (checksumRight) {
        uint32_t s1 = 0;
        uint32_t s2 = 0;
        for (std::size_t at = 0; at < 40; at += 8) {
            s1 += wordAt(bytes, at) + s2;
            s2 += wordAt(bytes, at + 4) + s1;
        }
        // The sums go into the last two words of the first copy. With checksumRight false the old
        // words at 40 and 44 stay, so the header may no longer match its checksum.
        setWord(bytes, 40, s1);
        setWord(bytes, 44, s2);
    }
    // The copy runs after the checksum is written, so bytes 48 to 95 become an exact duplicate of
    // the first copy, checksum included.
    std::memcpy(bytes.data() + 48, bytes.data(), 48);
}

// Runs a test in a time zone of its own and restores the previous one.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        // An empty but set TZ is kept as an empty string, which the destructor sets back, so only
        // a TZ that was truly absent is unset again.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // The zone is reloaded after every change to TZ, here and in the destructor.
        localtime::reloadTimeZone();
    }
    ~TimeZoneScope() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        localtime::reloadTimeZone();
    }
    // Copying is deleted so that the restore in the destructor runs once per scope.
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace quarn::test
