// A process table held in memory. Every per-PID answer is absent unless set,
// and every call is counted so tests can prove what was (not) read.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/ProcessSource.h"

namespace quarn {

struct FakeProcess {
    ProcessEntry entry;
    std::optional<std::string> path;
    std::optional<ResourceUsage> usage;
    std::optional<int32_t> threads;
    std::optional<std::string> cwd;
    std::vector<std::string> arguments;
    std::vector<std::string> openFiles;
    std::optional<std::string> userService{};  // the user's service it runs in
    std::vector<std::filesystem::path> lockedFiles = {};  // files whose FileLock it holds, by the name asked for
    std::optional<ExecutableIdentity> executable = std::nullopt;  // last, so positional initialisers keep their meaning
    bool unchanged = false;  // what the table with usage says of it: unchanged since the previous pass
    std::optional<int64_t> proportional = std::nullopt;  // its footprint by proportional share
    // The systemd unit it runs in; absent: the user's service `userService`
    // names, when that is set, else none.
    std::optional<UnitPlacement> unit = std::nullopt;
    std::map<std::string, std::string> environment = {};  // its environment, as far as it can be read
};

class FakeProcessSource final : public ProcessSource {
public:
    void add(FakeProcess process) {
        std::lock_guard lock(mutex_);
        processes_[process.entry.pid] = std::move(process);
    }
    void remove(int32_t pid) {
        std::lock_guard lock(mutex_);
        processes_.erase(pid);
    }
    // Changes a stored process in place; does nothing for an unknown PID.
    template <typename Change>
    void update(int32_t pid, Change change) {
        std::lock_guard lock(mutex_);
        if (auto it = processes_.find(pid); it != processes_.end()) change(it->second);
    }

    void processTable(std::vector<ProcessEntry>& out) const override {
        ++tableReads;
        std::lock_guard lock(mutex_);
        out.clear();
        for (const auto& [pid, process] : processes_) out.push_back(process.entry);
    }
    void processTableWithUsage(std::vector<ProcessRecord>& out) const override {
        ProcessSource::processTableWithUsage(out);
        for (auto& record : out) {
            record.unchanged = with(record.entry.pid, [](const FakeProcess& p) { return std::optional(p.unchanged); })
                                   .value_or(false);
        }
    }
    std::optional<ProcessEntry> process(int32_t pid) const override {
        ++entryReads;
        return with(pid, [](const FakeProcess& p) { return std::optional(p.entry); });
    }
    std::optional<std::string> executablePath(int32_t pid) const override {
        ++pathReads;
        return with(pid, [](const FakeProcess& p) { return p.path; });
    }
    std::optional<ExecutableIdentity> executableIdentity(int32_t pid) const override {
        ++identityReads;
        return with(pid, [](const FakeProcess& p) { return p.executable; });
    }
    std::optional<ResourceUsage> resourceUsage(int32_t pid) const override {
        ++usageReads;
        return with(pid, [](const FakeProcess& p) { return p.usage; });
    }
    std::optional<int64_t> proportionalFootprint(int32_t pid) const override {
        ++proportionalReads;
        return with(pid, [](const FakeProcess& p) { return p.proportional; });
    }
    std::optional<int32_t> threadCount(int32_t pid) const override {
        return with(pid, [](const FakeProcess& p) { return p.threads; });
    }
    std::optional<std::string> workingDirectory(int32_t pid) const override {
        ++cwdReads;
        return with(pid, [](const FakeProcess& p) { return p.cwd; });
    }
    std::vector<std::string> arguments(int32_t pid) const override {
        ++argumentReads;
        return with(pid, [](const FakeProcess& p) { return std::optional(p.arguments); }).value_or(std::vector<std::string>{});
    }
    std::vector<std::string> openFilePaths(int32_t pid, std::size_t limit) const override {
        ++openFileReads;
        auto files = with(pid, [](const FakeProcess& p) { return std::optional(p.openFiles); }).value_or(std::vector<std::string>{});
        if (files.size() > limit) files.resize(limit);
        return files;
    }

    std::optional<UnitPlacement> unitPlacement(int32_t pid) const override {
        ++unitReads;
        return with(pid, [](const FakeProcess& p) -> std::optional<UnitPlacement> {
            if (p.unit) return p.unit;
            if (p.userService) return UnitPlacement{UnitPlacement::Manager::user, *p.userService, false};
            return std::nullopt;
        });
    }

    std::optional<std::string> environmentValue(int32_t pid, std::string_view name) const override {
        return with(pid, [&](const FakeProcess& p) -> std::optional<std::string> {
            const auto it = p.environment.find(std::string(name));
            if (it == p.environment.end()) return std::nullopt;
            return it->second;
        });
    }

    bool holdsFileLock(int32_t pid, const std::filesystem::path& file) const override {
        return with(pid, [&](const FakeProcess& p) {
                   return std::optional(std::find(p.lockedFiles.begin(), p.lockedFiles.end(), file) != p.lockedFiles.end());
               }).value_or(false);
    }

    mutable std::atomic<int> tableReads{0}, entryReads{0}, pathReads{0}, identityReads{0}, usageReads{0}, cwdReads{0},
        argumentReads{0}, openFileReads{0}, proportionalReads{0}, unitReads{0};

private:
    template <typename Read>
    auto with(int32_t pid, Read read) const -> decltype(read(std::declval<const FakeProcess&>())) {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(pid);
        if (it == processes_.end()) return std::nullopt;
        return read(it->second);
    }

    mutable std::mutex mutex_;
    std::map<int32_t, FakeProcess> processes_;
};

}  // namespace quarn
