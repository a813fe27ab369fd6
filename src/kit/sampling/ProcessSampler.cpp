#include "kit/sampling/ProcessSampler.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "BuildConfig.h"
#include "kit/support/SpareRoom.h"

namespace quarn {
namespace {

constexpr double maxCPUPercent = 3200;

// Last path component, else the short name, else "pid N".
std::string displayName(std::string_view path, const std::string& shortName, int32_t pid) {
    if (!path.empty()) {
        const size_t slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!last.empty()) return std::string(last);
    }
    if (!shortName.empty()) return shortName;
    return "pid " + std::to_string(pid);
}

// A share that is not a number counts as 0, then the range of 0 to 32 cores.
double clampedCPU(double percent) {
    if (!std::isfinite(percent)) return 0;
    return std::clamp(percent, 0.0, maxCPUPercent);
}

// The growth of a counter since its baseline; a counter that went back gives 0.
uint64_t growth(uint64_t value, uint64_t baseline) { return value >= baseline ? value - baseline : 0; }

}  // namespace

ProcessSampler::ProcessSampler()
    : ProcessSampler(ProcessSource::system(), CommandRunner::system(), build::psPath, build::topPath) {}

ProcessSampler::ProcessSampler(const ProcessSource& source, const CommandRunner& runner, std::string psProgram,
                               std::string topProgram)
    : source_(source),
      tableReader_(source.tableReader()),
      psBridge_(std::make_unique<PSBridge>(runner, std::move(psProgram))),
      topBridge_(std::make_unique<TopBridge>(runner, std::move(topProgram))) {}

std::vector<ProcessSample> ProcessSampler::sample(uint64_t now) {
    const double dt =
        previousTimestamp_ != 0 && now > previousTimestamp_ ? static_cast<double>(now - previousTimestamp_) / 1e9 : 0;
    previousTimestamp_ = now;

    tableReader_->read(table_);
    // Both readers are asked whenever a process needs them; each then decides
    // whether to run its tool. Where the table gave every process's usage
    // (other users' processes included, as /proc does), neither runs.
    static const PSBridge::Map noPSFigures;
    static const std::shared_ptr<const TopBridge::Map> noTopFigures = std::make_shared<const TopBridge::Map>();
    const bool fallbackNeeded = std::any_of(table_.begin(), table_.end(), [](const ProcessRecord& record) {
        return record.entry.pid > 0 && !readDirectly(record);
    });
    const PSBridge::Map& ps = fallbackNeeded ? psBridge_->values(now) : noPSFigures;
    const std::shared_ptr<const TopBridge::Map> top = fallbackNeeded ? topBridge_->footprints(now) : noTopFigures;

    std::vector<ProcessSample> samples;
    samples.reserve(table_.size());
    for (const ProcessRecord& record : table_) {
        const ProcessEntry& entry = record.entry;
        if (entry.pid <= 0) continue;
        ProcessSample& sample = samples.emplace_back();
        sample.key = ProcKey{entry.pid, entry.startSecond};
        sample.ppid = entry.ppid;
        sample.uid = entry.uid;
        sample.state = entry.state;

        const std::string& path = cachedPath(sample.key, entry.shortName, record.unchanged);
        if (!path.empty()) sample.path = path;
        sample.name = displayName(path, entry.shortName, entry.pid);

        if (readDirectly(record)) {
            const ResourceUsage& usage = *record.usage;
            sample.footprint = usage.footprint;
            sample.rss = usage.resident;
            sample.source = MetricSource::footprint;
            auto [baseline, isNew] = baselines_.try_emplace(sample.key);
            if (dt > 0 && !isNew) {
                sample.cpuPercent =
                    static_cast<double>(growth(usage.cpuTimeNanos, baseline->second.ticks)) / (dt * 1e9) * 100;
                if (usage.energyNanojoules >= baseline->second.energy) {
                    sample.energyWatts =
                        static_cast<double>(usage.energyNanojoules - baseline->second.energy) / dt / 1e9;
                }
            }
            baseline->second = Baseline{usage.cpuTimeNanos, usage.energyNanojoules};
        } else {
            if (const auto it = top->find(entry.pid); it != top->end()) {
                sample.footprint = it->second;
                sample.source = MetricSource::top;
            }
            if (const auto it = ps.find(entry.pid); it != ps.end()) {
                sample.rss = it->second.rss;
                sample.cpuPercent = it->second.cpu;
                if (!sample.footprint) sample.source = MetricSource::psRSS;
            }
        }
        sample.cpuPercent = clampedCPU(sample.cpuPercent);
    }

    countSharedPagesOnce(samples, now);

    const std::size_t limit = samples.size() * 3 + 64;
    if (baselines_.size() > limit || pathCache_.size() > limit || shares_.size() > limit) {
        std::unordered_set<ProcKey> seen;
        seen.reserve(samples.size());
        for (const auto& sample : samples) seen.insert(sample.key);
        std::erase_if(baselines_, [&](const auto& item) { return !seen.contains(item.first); });
        std::erase_if(pathCache_, [&](const auto& item) { return !seen.contains(item.first); });
        std::erase_if(shares_, [&](const auto& item) { return !seen.contains(item.first); });
        spare_room::shrinkBuckets(baselines_);
        spare_room::shrinkBuckets(pathCache_);
        spare_room::shrinkBuckets(shares_);
    }
    // The table's storage, sized by the largest pass, gives back the room of a burst.
    spare_room::shrinkVector(table_);
    spare_room::shrinkVector(members_);
    families_.shrink();
    return samples;
}

void ProcessSampler::countSharedPagesOnce(std::vector<ProcessSample>& samples, uint64_t now) {
    // The samples follow the table's rows, less rows without a PID.
    members_.clear();
    std::size_t row = 0;
    for (const ProcessSample& sample : samples) {
        while (table_[row].entry.pid <= 0) ++row;
        const ProcessRecord& record = table_[row++];
        const bool holdsMemory = readDirectly(record) && sample.footprint.value_or(0) > 0;
        members_.push_back({sample.key.pid, sample.ppid, sample.name, record.entry.shortName, holdsMemory});
    }
    families_.group(members_);

    row = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        while (table_[row].entry.pid <= 0) ++row;
        const ProcessRecord& record = table_[row++];
        ProcessSample& sample = samples[index];
        const std::size_t familySize = families_.familySize(index);
        if (!members_[index].holdsMemory || familySize < 2) {
            // Alone: its whole footprint is its own. A share read before is
            // kept for when it forks again, as one whose family changed: a
            // process that forks now and then is read at most every 30 s.
            if (!shares_.empty()) {
                if (const auto kept = shares_.find(sample.key); kept != shares_.end()) kept->second.familySize = 0;
            }
            continue;
        }
        auto [it, isNew] = shares_.try_emplace(sample.key);
        Share& share = it->second;
        const int64_t footprint = *sample.footprint;
        if (!isNew && !record.unchanged) share.changed = true;
        const bool moved = share.changed || share.familySize != familySize;
        const bool rested = now >= share.readAt && now - share.readAt >= shareRereadNanoseconds;
        if (isNew || (moved && rested)) {
            share = Share{source_.proportionalFootprint(sample.key.pid), footprint, now, familySize, false};
        }
        if (!share.bytes) continue;
        // Memory gained or freed since the read is the process's own.
        sample.footprint = std::clamp<int64_t>(*share.bytes + (footprint - share.footprintAtRead), 0, footprint);
    }
}

const std::string& ProcessSampler::cachedPath(const ProcKey& key, const std::string& shortName, bool unchanged) {
    auto [it, isNew] = pathCache_.try_emplace(key);
    CachedPath& cached = it->second;
    // A path that could not be read stays "" and is not tried again for this
    // instance, until the instance runs another program. Every pass checks
    // every instance, so one unchanged since the previous pass needs none.
    if (isNew || cached.shortName != shortName || (!unchanged && runsAnotherProgram(key.pid, cached))) {
        // The identity first: an exec between the two reads then shows as a
        // changed identity on the next pass, never as a stale path kept.
        cached.executable = source_.executableIdentity(key.pid);
        cached.path = source_.executablePath(key.pid).value_or(std::string());
        cached.shortName = shortName;
    }
    return cached.path;
}

bool ProcessSampler::runsAnotherProgram(int32_t pid, const CachedPath& cached) const {
    // Without a known identity (another user's process) the short name is
    // all there is to go by.
    if (!cached.executable) return false;
    const auto current = source_.executableIdentity(pid);
    return current && *current != *cached.executable;
}

std::vector<ProcessSampler::KernelProcess> ProcessSampler::kernelProcesses() {
    std::vector<ProcessEntry> entries;
    ProcessSource::system().processTable(entries);
    std::vector<KernelProcess> processes;
    processes.reserve(entries.size());
    for (auto& entry : entries) {
        if (entry.pid <= 0) continue;
        processes.push_back(
            {entry.pid, entry.ppid, entry.uid, std::move(entry.shortName), entry.startSecond, entry.state});
    }
    return processes;
}

std::optional<std::string> ProcessSampler::path(int32_t pid) {
    auto path = ProcessSource::system().executablePath(pid);
    if (path && path->empty()) return std::nullopt;
    return path;
}

std::optional<ProcessSampler::RUsage> ProcessSampler::rusage(int32_t pid) {
    const auto usage = ProcessSource::system().resourceUsage(pid);
    if (!usage) return std::nullopt;
    return RUsage{usage->footprint, usage->resident, usage->userTimeNanos, usage->systemTimeNanos,
                  usage->energyNanojoules};
}

int32_t ProcessSampler::threadCount(int32_t pid) { return ProcessSource::system().threadCount(pid).value_or(0); }

std::optional<std::string> ProcessSampler::workingDirectory(int32_t pid) {
    auto directory = ProcessSource::system().workingDirectory(pid);
    if (directory && directory->empty()) return std::nullopt;
    return directory;
}

std::optional<std::vector<std::string>> ProcessSampler::arguments(int32_t pid) {
    auto arguments = ProcessSource::system().arguments(pid);
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::vector<std::string> ProcessSampler::openFilePaths(int32_t pid, int32_t limit) {
    if (limit <= 0) return {};
    return ProcessSource::system().openFilePaths(pid, static_cast<std::size_t>(limit));
}

}  // namespace quarn
