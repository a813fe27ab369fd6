/*
 * Keeps the model's copy of the history store's data and sends every store access to the history
 * executor through HistoryActor, which owns the store and opens it on first use. A refresh is a
 * chain of steps. Step 0 opens or reopens the store. Steps 1 to 6 each read one list and publish
 * it on the GUI thread before the next one starts. A final job gathers the collector status and
 * the self-cost readings that finishRefresh publishes. A failed step shows its error and ends that
 * refresh, while the side loads (timeline window, series, energy) publish only what succeeds and
 * set no error. Outcome carries each read's value, error text or missing store back across
 * threads.
 */
#include "app/model/HistoryState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "app/model/HistorySource.h"
#include "app/model/LiveState.h"
#include "app/model/ModelCore.h"
#include "kit/store/DBError.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {

namespace {

// Row cap passed to growth() in step 1 of each refresh.
constexpr int64_t growthLimit = 80;
// Hours of swap data step 5 asks for; unlike the other windows it never changes.
constexpr int64_t swapTrendHours = 6;
// loadSeries turns a growth instance's age into whole days with this, then caps that impact window
// at impactMaxDays.
constexpr double secondsPerDay = 86'400.0;
constexpr int64_t impactMaxDays = 14;

// The text a failure shows: the store's localised description, else what
// the exception says.
std::string describe(const std::exception_ptr& failure) {
    // Rethrowing recovers the exception's type from the exception_ptr. DBError is tried first, any
    // other std::exception falls back to what(), and anything else to a fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const DBError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// The file and the reason of a failed open: the store names both.
HistoryOpenFailure describeOpen(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DBError& error) {
        // Only a DBError that names a file is split into file and message. One without a file
        // keeps its full description as the reason, so openAttempted shows it without the "Could
        // not open" prefix.
        if (!error.file().empty()) return {error.file(), error.message()};
        return {{}, error.description()};
    } catch (...) {
        // Failures that are not store errors never carry a path.
        return {{}, describe(failure)};
    }
}

// A read's value, or the text of its failure.
template <typename T>
struct Outcome {
    // Set only when the read returned. A thrown read leaves it empty and fills error, and a
    // missing store leaves both empty. For a read that itself returns std::optional (swapTrend)
    // this holds an optional inside an optional, so an absent trend still counts as a success.
    std::optional<T> value;
    std::string error;
    bool missing = false;  // there was no store to read
};

}  // namespace

// The history executor's side: the store, opened on that thread.
struct HistoryState::HistoryActor {
    // Factory taken from the services. It may be empty, which ensureOpen reports as a failure
    // instead of calling it.
    std::function<std::unique_ptr<HistorySource>()> open;
    std::unique_ptr<HistorySource> store;
    bool attempted = false;           // an open was tried
    std::atomic<bool> isOpen{false};  // mirrors `store` for the GUI thread

    // Opens the store when it is not open; the failure, or nothing.
    std::optional<HistoryOpenFailure> ensureOpen() {
        // An open store is never reopened, so calling this at the start of every refresh costs
        // nothing once an open has succeeded.
        if (store) return std::nullopt;
        // Set before the attempt, so read() never retries on its own after a failure.
        // refreshHistory's step 0 calls ensureOpen directly and is the only retry path.
        attempted = true;
        if (!open) return HistoryOpenFailure{{}, "no history store configured"};
        try {
            store = open();
        } catch (...) {
            // A throwing factory leaves store empty and isOpen false.
            return describeOpen(std::current_exception());
        }
        // A factory that returns null counts as unconfigured and gets the same text as a missing
        // factory.
        if (!store) return HistoryOpenFailure{{}, "no history store configured"};
        isOpen = true;
        return std::nullopt;
    }

    // A read on the open store. Whichever history job comes first opens it;
    // after a failed open only a refresh tries again.
    template <typename Read>
    auto read(Read readOperation) -> Outcome<decltype(readOperation(*store))> {
        Outcome<decltype(readOperation(*store))> outcome;
        // The open's result is dropped here: a failure shows only as missing, and the GUI learns
        // the reason from openAttempted during a refresh.
        if (!store && !attempted) ensureOpen();
        if (!store) {
            outcome.missing = true;
            return outcome;
        }
        try {
            // Any exception, store error or not, becomes text, so nothing propagates into the
            // executor.
            outcome.value = readOperation(*store);
        } catch (...) {
            outcome.error = describe(std::current_exception());
        }
        return outcome;
    }
};

// What the last step of a history refresh reads on the history thread.
struct HistoryState::SelfReadings {
    AgentInstaller::Status status;                // the collector's state
    std::optional<SelfCostMeter::Reading> app;    // this program
    std::optional<SelfCostMeter::Reading> agent;  // the collector, when the status has a PID
    std::optional<SelfStats> stats;               // absent when the read failed
};

// The windows one history refresh reads with, fixed at its start.
struct HistoryState::RefreshRun {
    // Copied from growthDays_ and timelineDays_ when the refresh starts, so a window changed
    // mid-refresh cannot mix two windows across the steps.
    int64_t growthDays = 0;
    int64_t timelineDays = 0;
    // Called when the chain ends, whether by success, by a failed step or by a missing store.
    Done done;
};

HistoryState::HistoryState(ModelCore& core, LiveState& live)
    : core_(core), live_(live), history_(std::make_shared<HistoryActor>()) {
    // Only the factory is stored here; the open itself runs later on the history thread.
    history_->open = core_.services.openHistory;
    readQuarnDays();
}

HistoryState::~HistoryState() = default;

void HistoryState::readQuarnDays() {
    if (!core_.services.environment) return;
    const std::optional<std::string> raw = core_.services.environment->value("QUARN_DAYS");
    // A missing variable, or text that does not parse, keeps the default window of 7 days; a
    // parsed value is used without clamping.
    if (!raw) return;
    // An optional "+" or "-" and ASCII digits only, within the signed 64-bit range.
    if (const std::optional<int64_t> days = text::parseInt64(*raw)) timelineDays_ = *days;
}

// Reads the atomic, so this is false until an open on the history thread has succeeded.
bool HistoryState::hasHistory() const { return history_->isOpen; }

void HistoryState::openAtStart() {
    // The open's result comes back to the GUI thread through openAttempted, which sets
    // historyUnavailable_ and the error text.
    core_.runThen(
        this, *core_.services.historyExecutor, [history = history_] { return history->ensureOpen(); },
        [this](std::optional<HistoryOpenFailure> failure) { openAttempted(std::move(failure)); });
}

bool HistoryState::refreshDue(double now) const {
    // The comparison is strict: with the 60-second interval, a refresh finished at 100 is due at
    // 160.5 but not at 160.
    const auto due = [now](const std::optional<double>& last) { return !last || now - *last > historyIntervalSeconds; };
    // Without a store the open is retried once per history interval, not every tick.
    const bool waitingToReopen = historyUnavailable_ && !due(lastOpenAttempt_);
    // Example: the last refresh finished at 100, the store is unavailable and the last failed open
    // was at 130. At 161 the refresh itself is due, but 161-130=31 is not over 60, so it waits
    // until after 190. lastHistoryDone_ moves only when a refresh completes, and that needs a
    // store.
    return due(lastHistoryDone_) && !waitingToReopen;
}

void HistoryState::openAttempted(std::optional<HistoryOpenFailure> failure) {
    // setTimelineDays, loadSeries and loadEnergyUsage check this flag before they read.
    historyUnavailable_ = failure.has_value();
    if (!failure) {
        // A success that follows a success emits nothing. historyError_ is left as is here;
        // finishRefresh clears it when the next refresh completes.
        if (!historyOpenFailure_) return;
        historyOpenFailure_.reset();
        emit historyErrorChanged();
        return;
    }
    // Only failures stamp the time, which is what lets refreshDue limit reopen attempts to one per
    // interval.
    lastOpenAttempt_ = core_.monotonicSeconds();
    const std::string described = failure->path.empty()
                                      ? failure->reason
                                      : "Could not open the history database " + failure->path + ": " + failure->reason;
    // The whole described text fills the %@ placeholder of the localised template.
    historyError_ = L10n::tf("Cannot open database: %@", described);
    historyOpenFailure_ = std::move(failure);
    emit historyErrorChanged();
}

void HistoryState::setSelectedGrowthID(std::optional<int64_t> id) {
    // Compared as optionals, so clearing an already empty selection emits nothing.
    if (id == selectedGrowthID_) return;
    selectedGrowthID_ = id;
    emit selectedGrowthIDChanged();
}

std::optional<GrowthRow> HistoryState::selectedGrowth() const {
    if (!selectedGrowthID_) return std::nullopt;
    // Linear scan over at most growthLimit rows; if ids repeat, the first match wins.
    for (const GrowthRow& row : growth_) {
        if (row.id == *selectedGrowthID_) return row;
    }
    return std::nullopt;
}

// ---- History ----

void HistoryState::refreshHistory(Done done) {
    // A stopped core starts nothing, and done is not called.
    if (core_.stopped) return;
    auto run = std::make_shared<RefreshRun>();
    run->growthDays = growthDays_;
    run->timelineDays = timelineDays_;
    run->done = std::move(done);

    // Step 0: the store, opened again when an earlier attempt failed. With
    // no store the collector's state is still read: it needs none.
    struct Opened {
        // Set means the store is still closed. The status is read only in that case, because with
        // an open store the final step reads it.
        std::optional<HistoryOpenFailure> failure;
        std::optional<AgentInstaller::Status> status;
    };
    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, collector = core_.services.collector] {
            Opened opened;
            opened.failure = history->ensureOpen();
            if (opened.failure && collector) opened.status = collector->status();
            return opened;
        },
        [this, run](Opened opened) {
            const bool failed = opened.failure.has_value();
            openAttempted(std::move(opened.failure));
            // With an open store the chain goes on to the reads; the return only ends this
            // callback.
            if (!failed) return historyStep(run, 1);
            // Without a store the collector's status is still published, so the collector's state
            // can show even when history cannot.
            if (opened.status) {
                agentStatus_ = std::move(opened.status);
                emit agentStatusChanged();
            }
            // The chain ends here without touching lastHistoryDone_, so refreshDue keeps reporting
            // a refresh as due, held back only by the reopen interval.
            ModelCore::finish(run->done);
        });
}

void HistoryState::historyStep(const std::shared_ptr<RefreshRun>& run, int step) {
    // Runs one read on the history thread; on success publishes it and goes
    // on with the next step, on failure shows the error and ends the refresh.
    const auto readThen = [this, run, step](auto read, auto publish) {
        // The read lambda is copied into the history job and run through HistoryActor::read, which
        // catches its exceptions.
        core_.runThen(
            this, *core_.services.historyExecutor, [history = history_, read] { return history->read(read); },
            [this, run, step, publish](auto outcome) {
                if (!outcome.value) {
                    // A missing store ends the refresh without an error, because openAttempted has
                    // already reported why the store is closed.
                    if (!outcome.missing) {
                        historyError_ = outcome.error;
                        emit historyErrorChanged();
                    }
                    // Later steps do not run, so their lists keep the values from the last refresh
                    // that reached them.
                    return ModelCore::finish(run->done);
                }
                publish(std::move(*outcome.value));
                // Each step starts the next only after publishing its own result, so reads 1 to 6
                // run one at a time and in order.
                historyStep(run, step + 1);
            });
    };
    // Taken from the run, not from the members, so every step of one refresh uses the windows it
    // started with.
    const int64_t growthDays = run->growthDays;
    const int64_t timelineDays = run->timelineDays;
    switch (step) {
        case 1:
            return readThen([growthDays](HistorySource& store) { return store.growth(growthDays, growthLimit); },
                            [this](std::vector<GrowthRow> rows) {
                                growth_ = std::move(rows);
                                emit growthChanged();
                            });
        case 2:
            return readThen([timelineDays](HistorySource& store) { return store.timeline(timelineDays); },
                            [this](std::vector<MachinePoint> points) {
                                timeline_ = std::move(points);
                                emit timelineChanged();
                            });
        case 3:
            return readThen([timelineDays](HistorySource& store) { return store.incidents(timelineDays); },
                            [this](std::vector<Incident> found) {
                                incidents_ = std::move(found);
                                emit incidentsChanged();
                            });
        case 4:
            // A growth window of 0 or less still asks for one day of changes; for example,
            // growthDays 0 reads appChanges(1).
            return readThen(
                [growthDays](HistorySource& store) { return store.appChanges(std::max<int64_t>(1, growthDays)); },
                [this](std::vector<AppChange> changes) {
                    appChanges_ = std::move(changes);
                    emit appChangesChanged();
                });
        case 5:
            // An absent trend is still a successful read, so it is forwarded to LiveState as none.
            return readThen([](HistorySource& store) { return store.swapTrend(swapTrendHours); },
                            [this](std::optional<SwapTrend> trend) { live_.publishSwapTrend(std::move(trend)); });
        case 6:
            return readThen([](HistorySource& store) { return store.statistics(); },
                            [this](HistoryStatistics statistics) {
                                dbStats_ = std::move(statistics.tables);
                                emit dbStatsChanged();
                                dbSize_ = statistics.fileSize;
                                emit dbSizeChanged();
                            });
        // Step 7, reached only after the sixth read succeeds, falls through to the final job
        // below.
        default: break;
    }

    // Steps 7 and 8 do not fail: the collector's state and the readings for
    // the self-cost figures, all taken on the history thread.
    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, collector = core_.services.collector, readUsage = core_.services.readUsage,
         helpers = core_.services.helpers, ownPid = core_.services.ownPid, clock = core_.services.clock] {
            // Gives none when usage reading is not configured or fails for that PID. The CPU value
            // is user plus system time, and the timestamp is the clock's uptime in seconds; for
            // example, 2,500,000,000 ns gives 2.5.
            const auto reading = [&](int32_t pid) -> std::optional<SelfCostMeter::Reading> {
                if (!readUsage) return std::nullopt;
                const std::optional<ProcessSampler::RUsage> usage = readUsage(pid);
                if (!usage) return std::nullopt;
                return SelfCostMeter::Reading{usage->userTime + usage->systemTime, usage->footprint,
                                              static_cast<double>(clock->uptimeNanoseconds()) / 1e9};
            };
            SelfReadings readings;
            // With no collector the status stays default-constructed, so it has no pid and no
            // agent reading is taken.
            if (collector) readings.status = collector->status();
            readings.app = reading(ownPid);
            // The app's helpers are the app's cost: those running as read, those ended by their CPU time.
            if (readings.app && helpers) {
                // Helpers are added only when the app's own reading exists; a running helper whose
                // usage cannot be read adds nothing.
                const HelperProcess::Usage helped = helpers();
                readings.app->cpu += helped.endedCpuNanoseconds;
                for (const int32_t pid : helped.running) {
                    if (const auto helper = reading(pid)) {
                        readings.app->cpu += helper->cpu;
                        readings.app->footprint += helper->footprint;
                    }
                }
            }
            if (readings.status.pid) readings.agent = reading(*readings.status.pid);
            // A failed or missing selfStats read is ignored: stats stays absent and the job still
            // returns, which is why this last job cannot end the refresh early.
            if (auto stats = history->read([](HistorySource& store) { return store.selfStats(); }); stats.value) {
                readings.stats = std::move(stats.value);
            }
            return readings;
        },
        [this, run](SelfReadings readings) { finishRefresh(run, std::move(readings)); });
}

void HistoryState::finishRefresh(const std::shared_ptr<RefreshRun>& run, SelfReadings readings) {
    // Published even when it equals the previous status.
    agentStatus_ = readings.status;
    emit agentStatusChanged();
    selfUsage_ = selfCost_.measure(readings.status.pid, readings.app, readings.agent, readings.stats);
    emit selfUsageChanged();
    // Wall-clock time is kept for display and monotonic time for refreshDue; only a refresh that
    // gets this far moves either one.
    lastHistoryAt_ = core_.services.clock->now();
    lastHistoryDone_ = core_.monotonicSeconds();
    emit lastHistoryAtChanged();
    // An error left by a failed open or by an earlier failed step is cleared only here, by a
    // refresh that completed every step.
    if (historyError_) {
        historyError_.reset();
        emit historyErrorChanged();
    }
    ModelCore::finish(run->done);
}

void HistoryState::setTimelineDays(int64_t days, Done done) {
    if (days != timelineDays_) {
        timelineDays_ = days;
        emit timelineDaysChanged();
    }
    // The new window is kept and published even when nothing is read; the next refresh reads with
    // it through RefreshRun.
    if (historyUnavailable_ || core_.stopped) return ModelCore::finish(done);
    readTimelineWindow(days, std::move(done));
}

void HistoryState::readTimelineWindow(int64_t days, Done done) {
    // Each list is published when its own read succeeds; a failure keeps it.
    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, days] {
            // The timeline is read first, then the incidents. The incidents read runs even when
            // the timeline read failed, and neither failure sets historyError_.
            return history->read([days](HistorySource& store) { return store.timeline(days); });
        },
        [this, days, done = std::move(done)](Outcome<std::vector<MachinePoint>> points) mutable {
            if (points.value) {
                timeline_ = std::move(*points.value);
                emit timelineChanged();
            }
            // done moves into this nested callback, which is why the enclosing lambda is mutable;
            // it runs after the incidents read.
            core_.runThen(
                this, *core_.services.historyExecutor,
                [history = history_, days] {
                    return history->read([days](HistorySource& store) { return store.incidents(days); });
                },
                [this, done = std::move(done)](Outcome<std::vector<Incident>> found) {
                    if (found.value) {
                        incidents_ = std::move(*found.value);
                        emit incidentsChanged();
                    }
                    ModelCore::finish(done);
                });
        });
}

void HistoryState::changeGrowthDays(int64_t days, Done done) {
    if (days != growthDays_) {
        growthDays_ = days;
        emit growthDaysChanged();
    }
    // Rows in the new window may not contain the selected id, so the selection and its series are
    // cleared before the refresh reads growth again.
    setSelectedGrowthID(std::nullopt);
    series_.clear();
    emit seriesChanged();
    // refreshHistory copies growthDays_ into its run, so the new window is used from step 1.
    refreshHistory(std::move(done));
}

void HistoryState::loadSeries(const GrowthRow& row, int64_t hours, Done done) {
    // When the store is unavailable or the core stopped, nothing is selected or read, but done
    // still runs.
    if (historyUnavailable_ || core_.stopped) return ModelCore::finish(done);
    setSelectedGrowthID(row.id);
    if (hours != seriesHours_) {
        seriesHours_ = hours;
        emit seriesHoursChanged();
    }
    // Each call takes a new number. The guard below checks both the id and this number, so
    // selecting another row, or reloading the same row, drops the older replies.
    const uint64_t request = ++seriesRequest_;
    // A reply for a row that is no longer selected (or for an older request) is dropped.
    const auto current = [this, id = row.id, request] { return selectedGrowthID_ == id && seriesRequest_ == request; };

    // Age counts from startedAt when it is positive, otherwise from the first sample.
    const int64_t start = row.startedAt > 0 ? row.startedAt : row.firstTS;
    const double age = static_cast<double>(core_.services.clock->nowSeconds() - start);
    // Whole days of age rounded up, plus one, kept within 1 to 14. Example: 129,600 s is 1.5 days,
    // which rounds up to 2, plus one gives 3. An age of 30 days gives 31, clamped to 14. A start
    // slightly in the future gives 0 plus one, so 1.
    const int64_t days =
        std::clamp<int64_t>(static_cast<int64_t>(std::ceil(age / secondsPerDay)) + 1, 1, impactMaxDays);

    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, id = row.id, hours] {
            return history->read([id, hours](HistorySource& store) { return store.series(id, hours); });
        },
        [this, current, days, done = std::move(done)](Outcome<std::vector<SeriesPoint>> points) mutable {
            // A stale reply still calls done, but it publishes nothing and skips the timeline
            // read.
            if (!current()) return ModelCore::finish(done);
            // A failed series read keeps the previous series_.
            if (points.value) {
                series_ = std::move(*points.value);
                emit seriesChanged();
            }
            core_.runThen(
                this, *core_.services.historyExecutor,
                [history = history_, days] {
                    return history->read([days](HistorySource& store) { return store.timeline(days); });
                },
                [this, current, done = std::move(done)](Outcome<std::vector<MachinePoint>> around) {
                    // The guard runs again because another selection may have started while the
                    // timeline was being read.
                    if (!current()) return ModelCore::finish(done);
                    // Unlike the other lists, a failed read here empties the impact timeline
                    // rather than keeping the old one.
                    impactTimeline_ = around.value ? std::move(*around.value) : std::vector<MachinePoint>{};
                    emit impactTimelineChanged();
                    ModelCore::finish(done);
                });
        });
}

void HistoryState::runOnStore(std::function<void(HistorySource&)> work, std::function<void(StoreOutcome)> then) {
    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, work = std::move(work)] {
            // Wrapping work in a read that returns true reuses the open-once and catch logic; a
            // value present means work finished without throwing.
            const Outcome<bool> ran = history->read([&work](HistorySource& store) {
                work(store);
                return true;
            });
            StoreOutcome outcome;
            outcome.missing = ran.missing;
            // error stays absent both on success and when the store is missing, so callers tell
            // the three cases apart by missing and error.
            if (!ran.value && !ran.missing) outcome.error = ran.error;
            return outcome;
        },
        [then = std::move(then)](StoreOutcome outcome) {
            // An empty then is allowed, and the outcome is dropped.
            if (then) then(std::move(outcome));
        });
}

void HistoryState::readAgentStatus(std::function<void(const AgentInstaller::Status&)> then) {
    // Without a collector a default status is published and passed on.
    core_.runThen(
        this, *core_.services.historyExecutor,
        [collector = core_.services.collector] { return collector ? collector->status() : AgentInstaller::Status{}; },
        [this, then = std::move(then)](AgentInstaller::Status status) {
            agentStatus_ = std::move(status);
            emit agentStatusChanged();
            then(*agentStatus_);
        });
}

void HistoryState::loadEnergyUsage(std::optional<int64_t> hours, Done done) {
    // None keeps the current window, so a call without hours reads with energyHours_ as it stands.
    if (hours && *hours != energyHours_) {
        energyHours_ = *hours;
        emit energyHoursChanged();
    }
    if (historyUnavailable_ || core_.stopped) return ModelCore::finish(done);
    // The window is captured now, so a later change to energyHours_ does not alter this read. A
    // failed read keeps the previous list and sets no error.
    core_.runThen(
        this, *core_.services.historyExecutor,
        [history = history_, window = energyHours_] {
            return history->read([window](HistorySource& store) { return store.energyUsage(window); });
        },
        [this, done = std::move(done)](Outcome<std::vector<EnergyUsage>> usage) {
            if (usage.value) {
                energyUsage_ = std::move(*usage.value);
                emit energyUsageChanged();
            }
            ModelCore::finish(done);
        });
}

}  // namespace quarn
