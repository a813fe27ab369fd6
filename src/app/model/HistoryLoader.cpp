#include "app/model/HistoryLoader.h"

namespace quarn {

HistoryLoader::HistoryLoader(const std::filesystem::path& path, const Clock& clock, const Folders& folders)
    : store_(std::make_unique<Store>(path, clock, folders)), clock_(clock) {}

HistoryLoader::HistoryLoader(std::unique_ptr<Store> store, const Clock& clock)
    : store_(std::move(store)), clock_(clock) {}

std::vector<GrowthRow> HistoryLoader::growth(int64_t days, int64_t limit) { return store_->growth(days, limit); }

std::optional<SwapTrend> HistoryLoader::swapTrend(int64_t hours) { return store_->swapTrend(hours); }

std::vector<MachinePoint> HistoryLoader::timeline(int64_t days) { return store_->machineTimeline(days); }

std::vector<EnergyUsage> HistoryLoader::energyUsage(int64_t hours) {
    return store_->energyUsage(hours, energyLimit);
}

std::vector<Incident> HistoryLoader::incidents(int64_t days) { return store_->incidents(days, incidentLimit); }

std::vector<AppChange> HistoryLoader::appChanges(int64_t days) { return store_->appChanges(days); }

std::vector<SeriesPoint> HistoryLoader::series(int64_t instanceID, int64_t hours) {
    return store_->series(instanceID, hours);
}

HistoryStatistics HistoryLoader::statistics() {
    HistoryStatistics result;
    result.tables = store_->statistics();
    result.fileSize = store_->db().fileSize();
    return result;
}

SelfStats HistoryLoader::selfStats() { return store_->selfStats(); }

std::optional<Note> HistoryLoader::note(const std::string& key) { return store_->note(key); }

void HistoryLoader::saveNote(const std::string& key, const std::string& title, const std::string& body) {
    Note note;
    note.key = key;
    note.title = title;
    note.body = body;
    note.source = "manual";
    note.updatedAt = clock_.nowSeconds();
    store_->saveNote(note);
}

void HistoryLoader::recordAction(const std::string& kind, const std::string& detail) noexcept {
    store_->insertEvent(clock_.nowSeconds(), kind, detail);
}

}  // namespace quarn
