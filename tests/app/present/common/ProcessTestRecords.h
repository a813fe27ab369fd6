// Small builders of processes and app groups for the process-view presenter tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/analysis/AppGroup.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn::test {

// The key pairs the pid with 1,000,000 plus the pid, so distinct pids give distinct keys. A
// footprint sets the source to footprint and its absence sets it to unavailable. Every process is
// attributed to the same example app.
inline EnrichedProcess process(int32_t pid, std::string name, std::optional<int64_t> footprint = std::nullopt,
                               uint32_t uid = 501) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'000'000 + pid};
    p.sample.name = std::move(name);
    p.sample.footprint = footprint;
    p.sample.uid = uid;
    p.sample.state = 3;
    p.sample.source = footprint ? MetricSource::footprint : MetricSource::unavailable;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = "com.example.app";
    p.attribution.display = "Example";
    return p;
}

// For each process, its footprint is added to the group's footprint; only a process without one
// adds its resident size to rssFallback, so no process is counted in both totals.
inline AppGroup group(std::string id, std::string name, std::vector<EnrichedProcess> processes) {
    AppGroup g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.kind = Attribution::Kind::app;
    g.processes = std::move(processes);
    for (const auto& p : g.processes) {
        if (p.sample.footprint) g.footprint += *p.sample.footprint;
        else if (p.sample.rss) g.rssFallback += *p.sample.rss;
    }
    return g;
}

}  // namespace quarn::test
