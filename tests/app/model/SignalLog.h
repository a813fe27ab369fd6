// Records which of the model's change signals fire, in order.
#pragma once

#include <QObject>

#include <string>
#include <utility>
#include <vector>

#include "app/model/AppModel.h"

namespace quarn::test {

class SignalLog {
public:
    explicit SignalLog(AppModel& model) {
        using Change = void (AppModel::*)();
        const std::vector<std::pair<const char*, Change>> watched = {
            {"groups", &AppModel::groupsChanged},
            {"processesByPid", &AppModel::processesByPidChanged},
            {"machine", &AppModel::machineChanged},
            {"verdict", &AppModel::verdictChanged},
            {"swapTrend", &AppModel::swapTrendChanged},
            {"processCount", &AppModel::processCountChanged},
            {"lastSampleAt", &AppModel::lastSampleAtChanged},
            {"sampleMs", &AppModel::sampleMsChanged},
            {"sampleCPUMs", &AppModel::sampleCPUMsChanged},
            {"suspicious", &AppModel::suspiciousChanged},
            {"growth", &AppModel::growthChanged},
            {"timeline", &AppModel::timelineChanged},
            {"incidents", &AppModel::incidentsChanged},
            {"appChanges", &AppModel::appChangesChanged},
            {"agentStatus", &AppModel::agentStatusChanged},
            {"dbStats", &AppModel::dbStatsChanged},
            {"dbSize", &AppModel::dbSizeChanged},
            {"selfUsage", &AppModel::selfUsageChanged},
            {"historyError", &AppModel::historyErrorChanged},
            {"lastHistoryAt", &AppModel::lastHistoryAtChanged},
            {"docker", &AppModel::dockerChanged},
            {"series", &AppModel::seriesChanged},
            {"impactTimeline", &AppModel::impactTimelineChanged},
            {"selectedGrowthID", &AppModel::selectedGrowthIDChanged},
            {"selectedGroupID", &AppModel::selectedGroupIDChanged},
            {"toast", &AppModel::toastChanged},
            {"heat", &AppModel::heatChanged},
        };
        for (const auto& [name, change] : watched) {
            QObject::connect(&model, change, &context_, [this, label = std::string(name)] { names.push_back(label); });
        }
    }

    void clear() { names.clear(); }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& entry : names) n += entry == name ? 1 : 0;
        return n;
    }

    std::vector<std::string> names;

private:
    QObject context_;
};

}  // namespace quarn::test
