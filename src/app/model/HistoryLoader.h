// The history-loading actor: owns the app's long-lived connection to the
// history database and runs every read and write the app makes on it.
// Created (the store opened) and used only on the history executor's thread.
// Before each job it opens the file again when it changed under the store
// (see Store::change), as the collector does; a reopen that fails is that
// job's error, and the next job tries again.
#pragma once

#include <filesystem>
#include <memory>

#include "app/model/HistorySource.h"
#include "kit/store/Store.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

namespace quarn {

class HistoryLoader final : public HistorySource {
public:
    static constexpr int64_t energyLimit = 30;
    static constexpr int64_t incidentLimit = 30;

    // Opens the store at `path`; throws what the store throws.
    explicit HistoryLoader(const std::filesystem::path& path, const Clock& clock = Clock::system(),
                           const Folders& folders = Folders::current());
    explicit HistoryLoader(std::unique_ptr<Store> store, const Clock& clock = Clock::system());

    std::vector<GrowthRow> growth(int64_t days, int64_t limit) override;
    std::optional<SwapTrend> swapTrend(int64_t hours) override;
    std::vector<MachinePoint> timeline(int64_t days) override;
    std::vector<EnergyUsage> energyUsage(int64_t hours) override;
    std::vector<Incident> incidents(int64_t days) override;
    std::vector<AppChange> appChanges(int64_t days) override;
    std::vector<SeriesPoint> series(int64_t instanceID, int64_t hours) override;
    HistoryStatistics statistics() override;
    SelfStats selfStats() override;
    std::optional<Note> note(const std::string& key) override;
    void saveNote(const std::string& key, const std::string& title, const std::string& body) override;
    void recordAction(const std::string& kind, const std::string& detail) noexcept override;

    Store& store() { return *store_; }

private:
    // The store, opened again first when its file changed under it.
    Store& current();

    std::unique_ptr<Store> store_;
    const Clock& clock_;
};

}  // namespace quarn
