// Small builders shared by the store tests: processes, machine samples and
// direct reads of the database file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"
#include "kit/model/MachineSample.h"
#include "kit/store/Database.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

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
    p.attribution = Attribution{Attribution::Kind::system, "system", "System", std::nullopt, {}};
    return p;
}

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

// An integer query result, -1 when there is no row.
inline int64_t count(Database& db, const std::string& sql) { return db.scalarInt(sql).value_or(-1); }

}  // namespace quarn::test
