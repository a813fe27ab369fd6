// What the model reads and writes in the history database. HistoryLoader
// is the real one over a Store; tests hand the model a scripted one. Every
// call comes from the history executor's one thread. Reads throw the
// store's errors (DBError) unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/model/AppChange.h"
#include "kit/model/EnergyUsage.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/Incident.h"
#include "kit/model/MachinePoint.h"
#include "kit/model/Note.h"
#include "kit/model/SelfStats.h"
#include "kit/model/SeriesPoint.h"
#include "kit/model/SwapTrend.h"

namespace quarn {

// Row counts per table and the database file's size.
struct HistoryStatistics {
    std::vector<std::pair<std::string, int64_t>> tables;  // (table name, row count), in the store's order
    int64_t fileSize = 0;                                 // bytes of the database file; 0 when unreadable
};

class HistorySource {
public:
    virtual ~HistorySource() = default;

    virtual std::vector<GrowthRow> growth(int64_t days, int64_t limit) = 0;
    virtual std::optional<SwapTrend> swapTrend(int64_t hours) = 0;
    virtual std::vector<MachinePoint> timeline(int64_t days) = 0;
    // At most 30 apps.
    virtual std::vector<EnergyUsage> energyUsage(int64_t hours) = 0;
    // At most 30 incidents.
    virtual std::vector<Incident> incidents(int64_t days) = 0;
    virtual std::vector<AppChange> appChanges(int64_t days) = 0;
    virtual std::vector<SeriesPoint> series(int64_t instanceID, int64_t hours) = 0;
    virtual HistoryStatistics statistics() = 0;
    virtual SelfStats selfStats() = 0;
    virtual std::optional<Note> note(const std::string& key) = 0;
    // Stores a note with source "manual", stamped now.
    virtual void saveNote(const std::string& key, const std::string& title, const std::string& body) = 0;
    // Records a user action as an event; never throws.
    virtual void recordAction(const std::string& kind, const std::string& detail) noexcept = 0;
};

}  // namespace quarn
