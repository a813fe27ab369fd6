#include "app/model/HistoryLoader.h"

namespace quarn {

HistoryLoader::HistoryLoader(const std::filesystem::path& path, const Clock& clock, const Folders& folders)
    : store_(std::make_unique<Store>(path, clock, folders)), clock_(clock) {}

HistoryLoader::HistoryLoader(std::unique_ptr<Store> store, const Clock& clock)
    : store_(std::move(store)), clock_(clock) {}

Store& HistoryLoader::current() {
    // The collector opens a deleted, replaced or overwritten file again, or
    // a file whose log was deleted; so does the app, or it would read the
    // old file and save notes where nobody reads them.
    if (store_->needsReopen()) store_->reopen();
    return *store_;
}

std::vector<GrowthRow> HistoryLoader::growth(int64_t days, int64_t limit) { return current().growth(days, limit); }

std::optional<SwapTrend> HistoryLoader::swapTrend(int64_t hours) { return current().swapTrend(hours); }

std::vector<MachinePoint> HistoryLoader::timeline(int64_t days) { return current().machineTimeline(days); }

std::vector<EnergyUsage> HistoryLoader::energyUsage(int64_t hours) {
    return current().energyUsage(hours, energyLimit);
}

std::vector<Incident> HistoryLoader::incidents(int64_t days) { return current().incidents(days, incidentLimit); }

std::vector<AppChange> HistoryLoader::appChanges(int64_t days) { return current().appChanges(days); }

std::vector<SeriesPoint> HistoryLoader::series(int64_t instanceID, int64_t hours) {
    return current().series(instanceID, hours);
}

HistoryStatistics HistoryLoader::statistics() {
    Store& store = current();
    HistoryStatistics result;
    result.tables = store.statistics();
    result.fileSize = store.db().fileSize();
    return result;
}

SelfStats HistoryLoader::selfStats() { return current().selfStats(); }

std::optional<Note> HistoryLoader::note(const std::string& key) { return current().note(key); }

void HistoryLoader::saveNote(const std::string& key, const std::string& title, const std::string& body) {
    Note note;
    note.key = key;
    note.title = title;
    note.body = body;
    note.source = "manual";
    note.updatedAt = clock_.nowSeconds();
    current().saveNote(note);
}

void HistoryLoader::recordAction(const std::string& kind, const std::string& detail) noexcept {
    try {
        current().insertEvent(clock_.nowSeconds(), kind, detail);
    } catch (const std::exception&) {
        // Best effort, as the store's own write: no database, no event.
    }
}

}  // namespace quarn
