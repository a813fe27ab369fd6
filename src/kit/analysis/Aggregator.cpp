#include "kit/analysis/Aggregator.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "kit/model/MetricSource.h"
#include "kit/text/L10n.h"

namespace quarn::Aggregator {
namespace {

int64_t memoryOf(const EnrichedProcess& process) { return process.memory().value_or(0); }

bool isPooled(const EnrichedProcess& process) {
    return process.attribution.kind == Attribution::Kind::system && memoryOf(process) < systemPoolThreshold;
}

// The group key a process falls into, written into `out` so that one buffer
// serves the whole sample. System processes are too many to show one by
// one: the small ones share a pooled group, each large one gets a group of
// its own named after the program.
void groupKeyOf(const EnrichedProcess& process, std::string& out) {
    const auto& attribution = process.attribution;
    out.assign(attribution_kind::rawValue(attribution.kind));
    out += ':';
    if (attribution.kind != Attribution::Kind::system) {
        out += attribution.key;
    } else if (isPooled(process)) {
        out += "system:other";
    } else {
        out += "system:";
        out += process.sample.name;
    }
}

// The localised texts of the pooled group, looked up once per call.
class PoolTexts {
public:
    const std::string& display() { return lookUp().first; }
    const std::string& evidence() { return lookUp().second; }

private:
    const std::pair<std::string, std::string>& lookUp() {
        if (!texts_) texts_.emplace(T("System (other)"), T("System process; details are not readable"));
        return *texts_;
    }
    std::optional<std::pair<std::string, std::string>> texts_;
};

// The owner's display name once system owners are rewritten.
const std::string& ownerName(const EnrichedProcess& process, PoolTexts& pool) {
    if (process.attribution.kind != Attribution::Kind::system) return process.attribution.display;
    return isPooled(process) ? pool.display() : process.sample.name;
}

// A member as it is stored in its group: system owners rewritten.
EnrichedProcess memberOf(const EnrichedProcess& process, PoolTexts& pool) {
    EnrichedProcess member = process;
    auto& attribution = member.attribution;
    if (attribution.kind != Attribution::Kind::system) return member;
    attribution.bundlePath.reset();
    attribution.display = ownerName(process, pool);
    if (isPooled(process)) {
        attribution.key = "system:other";
        attribution.evidence.assign(1, pool.evidence());
    } else {
        attribution.key = "system:" + process.sample.name;
    }
    return member;
}

// One group while the sample is walked: positions of its members in the input.
struct PendingGroup {
    std::string id;
    std::vector<size_t> members;
};

AppGroup build(PendingGroup& pending, std::span<const EnrichedProcess> processes, PoolTexts& pool) {
    AppGroup group;
    group.id = std::move(pending.id);
    group.oldestStart = std::numeric_limits<int64_t>::max();
    group.newestStart = std::numeric_limits<int64_t>::min();
    for (size_t index : pending.members) {
        const auto& sample = processes[index].sample;
        if (sample.footprint) group.footprint += *sample.footprint;
        else if (sample.rss) group.rssFallback += *sample.rss;
        // Only figures read from the process's own usage are exact.
        if (sample.source == MetricSource::footprint) group.cpuPrecise += sample.cpuPercent;
        else group.cpuEstimated += sample.cpuPercent;
        group.oldestStart = std::min(group.oldestStart, sample.startedAt());
        group.newestStart = std::max(group.newestStart, sample.startedAt());
    }

    // The owner's name, kind and bundle path come from the last member in input order.
    const auto& last = processes[pending.members.back()];
    group.kind = last.attribution.kind;
    group.name = ownerName(last, pool);
    if (group.kind != Attribution::Kind::system) group.bundlePath = last.attribution.bundlePath;

    // Sorting positions rather than members copies each process only once.
    std::stable_sort(pending.members.begin(), pending.members.end(), [&](size_t a, size_t b) {
        return memoryOf(processes[a]) > memoryOf(processes[b]);
    });
    group.processes.reserve(pending.members.size());
    for (size_t index : pending.members) group.processes.push_back(memberOf(processes[index], pool));
    return group;
}

}  // namespace

std::vector<AppGroup> groups(std::span<const EnrichedProcess> processes) {
    std::unordered_map<std::string, size_t> indexByID;
    std::vector<PendingGroup> pending;  // in order of first appearance
    std::string key;
    for (size_t i = 0; i < processes.size(); ++i) {
        groupKeyOf(processes[i], key);
        auto it = indexByID.find(key);
        if (it == indexByID.end()) {
            it = indexByID.emplace(key, pending.size()).first;
            pending.push_back(PendingGroup{key, {}});
        }
        pending[it->second].members.push_back(i);
    }

    PoolTexts pool;
    std::vector<AppGroup> result;
    result.reserve(pending.size());
    for (auto& group : pending) result.push_back(build(group, processes, pool));
    std::stable_sort(result.begin(), result.end(),
                     [](const AppGroup& a, const AppGroup& b) { return a.memory() > b.memory(); });
    return result;
}

}  // namespace quarn::Aggregator
