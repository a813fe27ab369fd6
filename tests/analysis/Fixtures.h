// Small builders for the processes, samples and groups the analysis tests judge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"

namespace quarn::test {

// Binary units: expected text shows MiB as "MB" and GiB as "GB", so 20 * MiB reads "20 MB".
inline constexpr int64_t MiB = 1024 * 1024;
inline constexpr int64_t GiB = 1024 * MiB;

// A process with a footprint (measured from its own usage), owned by an app
// named after it unless changed.
struct ProcessBuilder {
    EnrichedProcess process;

    // Every builder starts with the same start second, parent 500, user 501 and state 3, so two
    // builders differ only in PID and name until a setter changes them. The owner is an app keyed
    // "com.example." plus the name and shown by the name.
    explicit ProcessBuilder(int32_t pid, std::string name = "proc") {
        process.sample.key = ProcKey{pid, 1'700'000'000};
        process.sample.ppid = 500;
        process.sample.uid = 501;
        process.sample.name = name;
        process.sample.state = 3;
        process.sample.source = MetricSource::footprint;
        process.attribution = Attribution{Attribution::Kind::app, "com.example." + name, name, std::nullopt, {}};
    }
    // Passing std::nullopt clears the figure; the metric source is left as it was.
    ProcessBuilder& footprint(std::optional<int64_t> bytes) {
        process.sample.footprint = bytes;
        return *this;
    }
    ProcessBuilder& rss(std::optional<int64_t> bytes) {
        process.sample.rss = bytes;
        return *this;
    }
    // Clears both figures and marks the source unavailable, so the process counts with no memory
    // at all.
    ProcessBuilder& noMemory() {
        process.sample.footprint.reset();
        process.sample.rss.reset();
        process.sample.source = MetricSource::unavailable;
        return *this;
    }
    ProcessBuilder& source(MetricSource source) {
        process.sample.source = source;
        return *this;
    }
    ProcessBuilder& cpu(double percent) {
        process.sample.cpuPercent = percent;
        return *this;
    }
    ProcessBuilder& energy(double watts) {
        process.sample.energyWatts = watts;
        return *this;
    }
    ProcessBuilder& started(int64_t second) {
        process.sample.key.startedAt = second;
        return *this;
    }
    ProcessBuilder& parent(int32_t ppid) {
        process.sample.ppid = ppid;
        return *this;
    }
    ProcessBuilder& user(uint32_t uid) {
        process.sample.uid = uid;
        return *this;
    }
    ProcessBuilder& path(std::optional<std::string> value) {
        process.sample.path = std::move(value);
        return *this;
    }
    ProcessBuilder& cwd(std::optional<std::string> value) {
        process.sample.cwd = std::move(value);
        return *this;
    }
    ProcessBuilder& state(int32_t value) {
        process.sample.state = value;
        return *this;
    }
    // Replaces the whole attribution, so any bundle path set before is lost; call bundle() after
    // this, not before.
    ProcessBuilder& owner(Attribution::Kind kind, std::string key, std::string display,
                          std::vector<std::string> evidence = {}) {
        process.attribution = Attribution{kind, std::move(key), std::move(display), std::nullopt, std::move(evidence)};
        return *this;
    }
    ProcessBuilder& bundle(std::string path) {
        process.attribution.bundlePath = std::move(path);
        return *this;
    }
    // Converts by copy, so one builder can seed several processes, which the tests then change one
    // by one.
    operator EnrichedProcess() const { return process; }
};

// Keeps the input order, so tests can compare against an exact PID list.
inline std::vector<int32_t> pidsOf(const std::vector<EnrichedProcess>& processes) {
    std::vector<int32_t> pids;
    for (const auto& process : processes) pids.push_back(process.pid());
    return pids;
}

}  // namespace quarn::test
