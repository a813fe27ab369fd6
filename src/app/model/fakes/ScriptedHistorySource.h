// A history source that answers from its fields and fails the reads a test
// names (with a DBError carrying `failureMessage`). Every call is logged by
// name, in order.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/model/HistorySource.h"
#include "kit/store/DBError.h"

namespace quarn {

// Each read goes through enter() before it answers, so naming it in `failing` makes that read
// throw after it is logged. The answer fields are returned by value, so a test may change them
// between calls.
class ScriptedHistorySource final : public HistorySource {
public:
    // Logs `days` as the argument. `limit` is neither logged nor applied, so all of growthRows
    // come back whatever limit is asked.
    std::vector<GrowthRow> growth(int64_t days, int64_t limit) override {
        enter("growth", days);
        static_cast<void>(limit);
        return growthRows;
    }
    std::optional<SwapTrend> swapTrend(int64_t hours) override {
        enter("swapTrend", hours);
        return trend;
    }
    std::vector<MachinePoint> timeline(int64_t days) override {
        enter("timeline", days);
        return timelinePoints;
    }
    std::vector<EnergyUsage> energyUsage(int64_t hours) override {
        enter("energyUsage", hours);
        return energy;
    }
    std::vector<Incident> incidents(int64_t days) override {
        enter("incidents", days);
        return incidentList;
    }
    std::vector<AppChange> appChanges(int64_t days) override {
        enter("appChanges", days);
        return changes;
    }
    // Logs the instance ID rather than the hours, which are ignored. An instance with no entry in
    // seriesByInstance gets an empty series, not a failure.
    std::vector<SeriesPoint> series(int64_t instanceID, int64_t hours) override {
        enter("series", instanceID);
        static_cast<void>(hours);
        const auto found = seriesByInstance.find(instanceID);
        return found == seriesByInstance.end() ? std::vector<SeriesPoint>{} : found->second;
    }
    // Reads that take no argument log 0 in `arguments`.
    HistoryStatistics statistics() override {
        enter("statistics", 0);
        return stats;
    }
    SelfStats selfStats() override {
        enter("selfStats", 0);
        return self;
    }
    // Logs 0, not the key. A key missing from `notes` gives an empty optional.
    std::optional<Note> note(const std::string& key) override {
        enter("note", 0);
        const auto found = notes.find(key);
        if (found == notes.end()) return std::nullopt;
        return found->second;
    }
    // The failure check runs before storing, so a failing saveNote leaves `notes` untouched. A
    // later note() with the same key returns what was saved here, and a second save under one key
    // replaces the first.
    void saveNote(const std::string& key, const std::string& title, const std::string& body) override {
        enter("saveNote", 0);
        notes[key] = Note{key, title, body, "manual", 0};
    }
    // Bypasses enter(): it is logged in `calls` but not in `arguments`, and it never throws, which
    // the noexcept requires. Once an action is recorded, `calls` and `arguments` differ in length.
    void recordAction(const std::string& kind, const std::string& detail) noexcept override {
        calls.push_back("recordAction");
        actions.emplace_back(kind, detail);
    }

    // Answers
    std::vector<GrowthRow> growthRows;
    std::optional<SwapTrend> trend;
    std::vector<MachinePoint> timelinePoints;
    std::vector<EnergyUsage> energy;
    std::vector<Incident> incidentList;
    std::vector<AppChange> changes;
    // Looked up by series(); a missing instance ID reads as an empty series.
    std::map<int64_t, std::vector<SeriesPoint>> seriesByInstance;
    HistoryStatistics stats;
    SelfStats self;
    std::map<std::string, Note> notes;

    // Failures: the names of the reads that throw.
    std::set<std::string> failing;
    std::string failureMessage = "database disk image is malformed";

    // What was asked
    std::vector<std::string> calls;                          // operation names, in order
    // One entry per enter() call, so it holds every read but no recorded actions.
    std::vector<std::pair<std::string, int64_t>> arguments;  // (operation, first argument)
    std::vector<std::pair<std::string, std::string>> actions;  // recorded (kind, detail)

private:
    // Logs before checking `failing`, so a read that throws still appears in both logs.
    void enter(const std::string& name, int64_t argument) {
        calls.push_back(name);
        arguments.emplace_back(name, argument);
        if (failing.count(name)) throw DBError::step(failureMessage);
    }
};

// Hands the model a source the test keeps a hold of.
class SharedHistorySource final : public HistorySource {
public:
    // Every method forwards unchanged to target_. The shared pointer keeps the target alive for as
    // long as either the model or the test holds it.
    explicit SharedHistorySource(std::shared_ptr<HistorySource> target) : target_(std::move(target)) {}
    std::vector<GrowthRow> growth(int64_t days, int64_t limit) override { return target_->growth(days, limit); }
    std::optional<SwapTrend> swapTrend(int64_t hours) override { return target_->swapTrend(hours); }
    std::vector<MachinePoint> timeline(int64_t days) override { return target_->timeline(days); }
    std::vector<EnergyUsage> energyUsage(int64_t hours) override { return target_->energyUsage(hours); }
    std::vector<Incident> incidents(int64_t days) override { return target_->incidents(days); }
    std::vector<AppChange> appChanges(int64_t days) override { return target_->appChanges(days); }
    std::vector<SeriesPoint> series(int64_t id, int64_t hours) override { return target_->series(id, hours); }
    HistoryStatistics statistics() override { return target_->statistics(); }
    SelfStats selfStats() override { return target_->selfStats(); }
    std::optional<Note> note(const std::string& key) override { return target_->note(key); }
    void saveNote(const std::string& key, const std::string& title, const std::string& body) override {
        target_->saveNote(key, title, body);
    }
    void recordAction(const std::string& kind, const std::string& detail) noexcept override {
        target_->recordAction(kind, detail);
    }

private:
    std::shared_ptr<HistorySource> target_;
};

}  // namespace quarn
