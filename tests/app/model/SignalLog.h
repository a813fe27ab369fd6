// Records which of the model's change signals fire, in order.
#pragma once

#include <QObject>

#include <string>
#include <utility>
#include <vector>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"

namespace quarn::test {

// Hooks a lambda to each listed no-argument change signal of the live, history and inspector
// states and of the model. Each emission appends that signal's short label to names, so a test can
// check both how often and in what order signals fired.
class SignalLog {
public:
    // Every change signal of every part of the model, in one log.
    explicit SignalLog(AppModel& model) {
        // The labels are the strings tests pass to count(); for example, showing a toast twice
        // gives count("toast") == 2.
        watch(model.live(), {
                                {"groups", &LiveState::groupsChanged},
                                {"processesByPid", &LiveState::processesByPidChanged},
                                {"machine", &LiveState::machineChanged},
                                {"verdict", &LiveState::verdictChanged},
                                {"swapTrend", &LiveState::swapTrendChanged},
                                {"processCount", &LiveState::processCountChanged},
                                {"lastSampleAt", &LiveState::lastSampleAtChanged},
                                {"sampleMs", &LiveState::sampleMsChanged},
                                {"sampleCPUMs", &LiveState::sampleCPUMsChanged},
                                {"suspicious", &LiveState::suspiciousChanged},
                                {"selectedGroupID", &LiveState::selectedGroupIDChanged},
                                {"heat", &LiveState::heatChanged},
                            });
        watch(model.history(), {
                                   {"growth", &HistoryState::growthChanged},
                                   {"timeline", &HistoryState::timelineChanged},
                                   {"incidents", &HistoryState::incidentsChanged},
                                   {"appChanges", &HistoryState::appChangesChanged},
                                   {"agentStatus", &HistoryState::agentStatusChanged},
                                   {"dbStats", &HistoryState::dbStatsChanged},
                                   {"dbSize", &HistoryState::dbSizeChanged},
                                   {"selfUsage", &HistoryState::selfUsageChanged},
                                   {"historyError", &HistoryState::historyErrorChanged},
                                   {"lastHistoryAt", &HistoryState::lastHistoryAtChanged},
                                   {"series", &HistoryState::seriesChanged},
                                   {"impactTimeline", &HistoryState::impactTimelineChanged},
                                   {"selectedGrowthID", &HistoryState::selectedGrowthIDChanged},
                               });
        watch(model.inspector(), {{"docker", &InspectorState::dockerChanged}});
        watch(model, {{"toast", &AppModel::toastChanged}});
    }

    // Empties the log so a test can look only at what a later step fires; the connections stay in
    // place.
    void clear() { names.clear(); }
    // Counts exact matches with a linear scan, so a label that was never logged, or is misspelled,
    // gives 0 rather than an error.
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& entry : names) n += entry == name ? 1 : 0;
        return n;
    }

    // One entry per emission, in firing order, with repeats kept.
    std::vector<std::string> names;

private:
    // Part is deduced from the state passed in, and every member pointer must be a signal of that
    // same class that takes no arguments.
    template <typename Part>
    void watch(Part& part, const std::vector<std::pair<const char*, void (Part::*)()>>& changes) {
        for (const auto& [name, change] : changes) {
            // context_ is the connection's context object, so destroying the log disconnects these
            // lambdas before any later emission can reach a dead this.
            QObject::connect(&part, change, &context_, [this, label = std::string(name)] { names.push_back(label); });
        }
    }

    // Declared after names, so it is destroyed first and the connections are cut before the vector
    // goes away.
    QObject context_;
};

}  // namespace quarn::test
