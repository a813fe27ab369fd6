#include "app/model/AppModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "kit/analysis/Diagnoser.h"
#include "kit/store/DBError.h"
#include "kit/support/Log.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/TextUtil.h"

namespace quarn {

namespace {

constexpr int64_t growthLimit = 80;
constexpr int64_t swapTrendHours = 6;
constexpr double secondsPerDay = 86'400.0;
constexpr int64_t impactMaxDays = 14;

// The text a failure shows: the store's localised description, else what
// the exception says.
std::string describe(const std::exception_ptr& failure) {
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
        if (!error.file().empty()) return {error.file(), error.message()};
        return {{}, error.description()};
    } catch (...) {
        return {{}, describe(failure)};
    }
}

// A read's value, or the text of its failure.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    bool missing = false;  // there was no store to read
};

}  // namespace

// The live executor's side: the sampler, built on that thread at first use.
struct AppModel::LiveActor {
    std::function<std::unique_ptr<LiveSampling>()> make;
    std::unique_ptr<LiveSampling> sampler;

    LiveSampling& get() {
        if (!sampler) sampler = make();
        return *sampler;
    }
};

// The history executor's side: the store, opened on that thread.
struct AppModel::HistoryActor {
    std::function<std::unique_ptr<HistorySource>()> open;
    std::unique_ptr<HistorySource> store;
    bool attempted = false;            // an open was tried
    std::atomic<bool> isOpen{false};   // mirrors `store` for the GUI thread

    // Opens the store when it is not open; the failure, or nothing.
    std::optional<HistoryOpenFailure> ensureOpen() {
        if (store) return std::nullopt;
        attempted = true;
        if (!open) return HistoryOpenFailure{{}, "no history store configured"};
        try {
            store = open();
        } catch (...) {
            return describeOpen(std::current_exception());
        }
        if (!store) return HistoryOpenFailure{{}, "no history store configured"};
        isOpen = true;
        return std::nullopt;
    }

    // A read on the open store. Whichever history job comes first opens it;
    // after a failed open only a refresh tries again.
    template <typename Read>
    auto read(Read readOperation) -> Outcome<decltype(readOperation(*store))> {
        Outcome<decltype(readOperation(*store))> outcome;
        if (!store && !attempted) ensureOpen();
        if (!store) {
            outcome.missing = true;
            return outcome;
        }
        try {
            outcome.value = readOperation(*store);
        } catch (...) {
            outcome.error = describe(std::current_exception());
        }
        return outcome;
    }
};

// One resource-usage reading of a process.
struct AppModel::UsageReading {
    uint64_t cpu = 0;        // user + system CPU time, nanoseconds
    int64_t footprint = 0;   // physical footprint, bytes
    double t = 0;            // monotonic seconds of the reading
};

// What the last step of a history refresh reads on the history thread.
struct AppModel::SelfReadings {
    AgentInstaller::Status status;      // the collector's state
    std::optional<UsageReading> app;    // this program
    std::optional<UsageReading> agent;  // the collector, when the status has a PID
    std::optional<SelfStats> stats;     // absent when the read failed
};

// The windows one history refresh reads with, fixed at its start.
struct AppModel::RefreshRun {
    int64_t growthDays = 0;
    int64_t timelineDays = 0;
    Done done;
};

// ---- Creation and start-up ----

AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      live_(std::make_shared<LiveActor>()),
      history_(std::make_shared<HistoryActor>()) {
    live_->make = services_.makeLiveSampler;
    history_->open = services_.openHistory;

    // The earlier product's job and data: launchctl and file moves, so off this thread.
    if (services_.utilityExecutor) {
        services_.utilityExecutor->post([collector = services_.collector, migrate = services_.migrateLegacyData] {
            if (collector) collector->removeLegacyAgentIfNeeded();
            if (migrate) migrate();
        });
    }
    if (services_.defaults) {
        setAsideUnreadableSettings(*services_.defaults);
        if (services_.configureLanguage) services_.configureLanguage(*services_.defaults);
        showOnboarding_ = !services_.defaults->boolFor(onboardingDoneKey).value_or(false);
    }
    language_ = L10n::language();
    if (services_.telemetry) {
        telemetryEnabled_ = services_.telemetry->telemetryEnabled();
        crashReportsEnabled_ = services_.telemetry->crashReportsEnabled();
    }
    readQuarnDays();
}

AppModel::~AppModel() { shutdown(); }

void AppModel::setAsideUnreadableSettings(UserDefaults& defaults) {
    if (!defaults.unreadable()) return;
    const std::optional<std::filesystem::path> aside = defaults.setAside();
    if (!aside) {
        // Nothing is written over them either: changes last until the app quits.
        Log::error("Settings cannot be read and could not be moved aside; changes to them are not saved");
        return;
    }
    Log::warn("Settings could not be read; kept as " + aside->string() + ", starting with new settings");
    // Whatever the user had chosen is lost; only off is safe for these two.
    defaults.set(TelemetryClient::telemetryEnabledKey, false);
    defaults.set(TelemetryClient::crashReportsEnabledKey, false);
}

void AppModel::readQuarnDays() {
    if (!services_.environment) return;
    const std::optional<std::string> raw = services_.environment->value("QUARN_DAYS");
    if (!raw) return;
    // An optional "+" or "-" and ASCII digits only, within the signed 64-bit range.
    if (const std::optional<int64_t> days = text::parseInt64(*raw)) timelineDays_ = *days;
}

void AppModel::start() {
    if (started_ || stopped_) return;
    started_ = true;

    if (services_.utilityExecutor && services_.collector) {
        services_.utilityExecutor->post([collector = services_.collector] {
            const std::optional<std::filesystem::path> agent = collector->agentBinaryPath();
            if (!agent) return;
            // An entry that starts another build's agent counts too: the
            // upgrade points it at this one.
            const AgentInstaller::Status status = collector->status();
            if (status.installed || status.hasEntry()) collector->ensureCurrent(agent->string());
        });
    }
    loadStartupItems();
    loadDockerSummary();
    if (services_.crashes) {
        services_.crashes->install();
        if (services_.utilityExecutor) services_.utilityExecutor->post([crashes = services_.crashes] {
            crashes->uploadPending();
        });
    }
    refreshRemoteConfig([this] {
        if (!services_.notifier) return;
        QPointer<AppModel> self(this);
        services_.notifier->isAuthorized([self](bool authorized) {
            if (self && !self->stopped_) self->setNotificationsAuthorized(authorized);
        });
    });

    // The store is opened by the history thread's first job.
    runThen(*services_.historyExecutor, [history = history_] { return history->ensureOpen(); },
            [this](std::optional<HistoryOpenFailure> failure) { openAttempted(std::move(failure)); });

    liveLoopStep();
}

void AppModel::openAttempted(std::optional<HistoryOpenFailure> failure) {
    historyUnavailable_ = failure.has_value();
    if (!failure) {
        if (!historyOpenFailure_) return;
        historyOpenFailure_.reset();
        emit historyErrorChanged();
        return;
    }
    lastOpenAttempt_ = monotonicSeconds();
    const std::string described =
        failure->path.empty() ? failure->reason
                              : "Could not open the history database " + failure->path + ": " + failure->reason;
    historyError_ = L10n::tf("Cannot open database: %@", described);
    historyOpenFailure_ = std::move(failure);
    emit historyErrorChanged();
}

void AppModel::shutdown(std::chrono::milliseconds wait) {
    if (stopped_) return;
    stopped_ = true;
    if (services_.scheduler) services_.scheduler->cancelAll();
    // A running disk scan ends at its next check; nobody waits for it.
    diskStop_.request_stop();
    // Live and history share the wait: each may finish its current job.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto remaining = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    if (services_.liveExecutor) services_.liveExecutor->shutdown(remaining());
    if (services_.historyExecutor) services_.historyExecutor->shutdown(remaining());
    // Actions and scans run programs with their own time-outs; nobody waits on them.
    if (services_.actionExecutor) services_.actionExecutor->shutdown(std::chrono::milliseconds(0));
    if (services_.utilityExecutor) services_.utilityExecutor->shutdown(std::chrono::milliseconds(0));
}

bool AppModel::hasHistory() const { return history_->isOpen; }

double AppModel::monotonicSeconds() const {
    return static_cast<double>(services_.clock->uptimeNanoseconds()) / 1e9;
}

// ---- Selections and page-written state ----

void AppModel::setSelectedGroupID(std::optional<std::string> id) {
    if (id == selectedGroupID_) return;
    selectedGroupID_ = std::move(id);
    emit selectedGroupIDChanged();
}

std::optional<AppGroup> AppModel::selectedGroup() const {
    if (!selectedGroupID_) return std::nullopt;
    for (const AppGroup& group : groups_) {
        if (group.id == *selectedGroupID_) return group;
    }
    return std::nullopt;
}

void AppModel::setSelectedGrowthID(std::optional<int64_t> id) {
    if (id == selectedGrowthID_) return;
    selectedGrowthID_ = id;
    emit selectedGrowthIDChanged();
}

std::optional<GrowthRow> AppModel::selectedGrowth() const {
    if (!selectedGrowthID_) return std::nullopt;
    for (const GrowthRow& row : growth_) {
        if (row.id == *selectedGrowthID_) return row;
    }
    return std::nullopt;
}

void AppModel::setSelectedDiskID(std::optional<std::string> id) {
    if (id == selectedDiskID_) return;
    selectedDiskID_ = std::move(id);
    emit selectedDiskIDChanged();
}

void AppModel::setLanguage(AppLanguage language) {
    if (language == language_) return;
    language_ = language;
    emit languageChanged();
}

void AppModel::setNotificationsAuthorized(bool authorized) {
    if (authorized == notificationsAuthorized_) return;
    notificationsAuthorized_ = authorized;
    emit notificationsAuthorizedChanged();
}

void AppModel::setCrashReportsEnabled(bool enabled) {
    if (enabled == crashReportsEnabled_) return;
    crashReportsEnabled_ = enabled;
    emit crashReportsEnabledChanged();
}

void AppModel::setShowOnboarding(bool show) {
    if (show == showOnboarding_) return;
    showOnboarding_ = show;
    emit showOnboardingChanged();
}

// ---- Toasts ----

void AppModel::showToast(const std::string& text, bool isError) {
    toast_ = Toast{QUuid::createUuid(), text, isError};
    emit toastChanged();
    if (!services_.scheduler || stopped_) return;
    QPointer<AppModel> self(this);
    services_.scheduler->schedule(toastSeconds, [self, text] {
        if (!self || !self->toast_ || self->toast_->text != text) return;
        self->toast_.reset();
        emit self->toastChanged();
    });
}

// ---- Live loop and maintenance ----

void AppModel::liveLoopStep() {
    if (stopped_) return;
    refreshLive(false, [this] {
        maintenanceTick([this] {
            if (stopped_ || !services_.scheduler) return;
            QPointer<AppModel> self(this);
            services_.scheduler->schedule(livePauseSeconds, [self] {
                if (self) self->liveLoopStep();
            });
        });
    });
}

void AppModel::refreshLive(bool deep, Done done) {
    if (stopped_) return;
    if (deep) lastSuspiciousScan_ = monotonicSeconds();
    runThen(*services_.liveExecutor, [live = live_, deep] { return live->get().sample(deep); },
            [this, deep, done = std::move(done)](LiveOutput output) mutable {
                publishLive(std::move(output));
                if (deep) {
                    runSuspiciousScan(std::move(done));
                } else {
                    finish(done);
                }
            });
}

void AppModel::publishLive(LiveOutput output) {
    // Taken by value and moved in: the groups hold every process, copied on each tick otherwise.
    groups_ = std::move(output.groups);
    appIcons_ = std::move(output.appIcons);
    emit groupsChanged();
    processesByPid_.clear();
    for (const AppGroup& group : groups_) {
        for (const EnrichedProcess& process : group.processes) processesByPid_.insert_or_assign(process.pid(), process);
    }
    emit processesByPidChanged();
    machine_ = std::move(output.machine);
    emit machineChanged();
    publishVerdict();
    processCount_ = output.processCount;
    emit processCountChanged();
    sampleMs_ = output.sampleMs;
    emit sampleMsChanged();
    sampleCPUMs_ = output.sampleCPUMs;
    emit sampleCPUMsChanged();
    lastSampleAt_ = output.date;
    emit lastSampleAtChanged();
    liveBaseline_ = output.cpuBaseline;

    if (machine_->pressure > 1 && services_.notifier) {
        services_.notifier->maybeNotifyPressure(verdict_ ? verdict_->headline : std::string(),
                                                machine_->pressureLabel());
    }
}

void AppModel::publishVerdict() {
    if (!machine_) return;
    verdict_ = Diagnoser::verdict(*machine_, groups_, swapTrend_);
    emit verdictChanged();
}

void AppModel::runSuspiciousScan(Done done) {
    runThen(*services_.liveExecutor, [live = live_] { return live->get().findSuspicious(); },
            [this, done = std::move(done)](std::vector<Suspicion> found) {
                suspicious_ = std::move(found);
                emit suspiciousChanged();
                finish(done);
            });
}

void AppModel::deepScan(Done done) {
    refreshLive(true, [this, done = std::move(done)] {
        showToast(L10n::t("Deep scan finished: attribution refined from open files"));
        finish(done);
    });
}

void AppModel::maintenanceTick(Done done) {
    // One reading of the clock decides all three, so a slow history refresh
    // does not push the Docker test back.
    const double now = monotonicSeconds();
    const auto due = [now](const std::optional<double>& last, double interval) {
        return !last || now - *last > interval;
    };

    auto docker = [this, now, due, done = std::move(done)]() mutable {
        if (!due(lastDockerScan_, dockerIntervalSeconds)) return finish(done);
        lastDockerScan_ = now;
        loadDocker(services_.scanDockerOnSchedule ? services_.scanDockerOnSchedule : services_.scanDocker,
                   std::move(done));
    };
    auto history = [this, now, due, docker = std::move(docker)]() mutable {
        // Without a store the open is retried once per history interval, not every tick.
        const bool waitingToReopen = historyUnavailable_ && !due(lastOpenAttempt_, historyIntervalSeconds);
        if (!due(lastHistoryDone_, historyIntervalSeconds) || waitingToReopen) return docker();
        refreshHistory(std::move(docker));
    };
    // The rules judge CPU figures, so they wait for a sample that has a baseline.
    if (!liveBaseline_ || !due(lastSuspiciousScan_, suspiciousIntervalSeconds)) return history();
    lastSuspiciousScan_ = now;
    runSuspiciousScan(std::move(history));
}

void AppModel::loadDockerSummary(Done done) { loadDocker(services_.scanDocker, std::move(done)); }

void AppModel::loadDocker(const std::function<DockerSummary()>& scan, Done done) {
    if (stopped_) return;
    runThen(*services_.utilityExecutor,
            [scan] { return scan ? scan() : DockerSummary{}; },
            [this, done = std::move(done)](DockerSummary summary) {
                docker_ = std::move(summary);
                emit dockerChanged();
                finish(done);
            });
}

void AppModel::refreshRemoteConfig(Done done) {
    if (stopped_) return;
    runThen(*services_.utilityExecutor,
            [telemetry = services_.telemetry] {
                if (telemetry) telemetry->hello();
                return true;
            },
            [done = std::move(done)](bool) { finish(done); });
}

// ---- History ----

void AppModel::refreshHistory(Done done) {
    if (stopped_) return;
    auto run = std::make_shared<RefreshRun>();
    run->growthDays = growthDays_;
    run->timelineDays = timelineDays_;
    run->done = std::move(done);

    // Step 0: the store, opened again when an earlier attempt failed. With
    // no store the collector's state is still read: it needs none.
    struct Opened {
        std::optional<HistoryOpenFailure> failure;
        std::optional<AgentInstaller::Status> status;
    };
    runThen(*services_.historyExecutor,
            [history = history_, collector = services_.collector] {
                Opened opened;
                opened.failure = history->ensureOpen();
                if (opened.failure && collector) opened.status = collector->status();
                return opened;
            },
            [this, run](Opened opened) {
                const bool failed = opened.failure.has_value();
                openAttempted(std::move(opened.failure));
                if (!failed) return historyStep(run, 1);
                if (opened.status) {
                    agentStatus_ = std::move(opened.status);
                    emit agentStatusChanged();
                }
                finish(run->done);
            });
}

void AppModel::historyStep(const std::shared_ptr<RefreshRun>& run, int step) {
    // Runs one read on the history thread; on success publishes it and goes
    // on with the next step, on failure shows the error and ends the refresh.
    const auto readThen = [this, run, step](auto read, auto publish) {
        runThen(*services_.historyExecutor, [history = history_, read] { return history->read(read); },
                [this, run, step, publish](auto outcome) {
                    if (!outcome.value) {
                        if (!outcome.missing) {
                            historyError_ = outcome.error;
                            emit historyErrorChanged();
                        }
                        return finish(run->done);
                    }
                    publish(std::move(*outcome.value));
                    historyStep(run, step + 1);
                });
    };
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
        return readThen(
            [growthDays](HistorySource& store) { return store.appChanges(std::max<int64_t>(1, growthDays)); },
            [this](std::vector<AppChange> changes) {
                appChanges_ = std::move(changes);
                emit appChangesChanged();
            });
    case 5:
        return readThen([](HistorySource& store) { return store.swapTrend(swapTrendHours); },
            [this](std::optional<SwapTrend> trend) {
                swapTrend_ = std::move(trend);
                emit swapTrendChanged();
                publishVerdict();
            });
    case 6:
        return readThen([](HistorySource& store) { return store.statistics(); },
                        [this](HistoryStatistics statistics) {
                            dbStats_ = std::move(statistics.tables);
                            emit dbStatsChanged();
                            dbSize_ = statistics.fileSize;
                            emit dbSizeChanged();
                        });
    default:
        break;
    }

    // Steps 7 and 8 do not fail: the collector's state and the readings for
    // the self-cost figures, all taken on the history thread.
    runThen(*services_.historyExecutor,
            [history = history_, collector = services_.collector, readUsage = services_.readUsage,
             ownPid = services_.ownPid, clock = services_.clock] {
                const auto reading = [&](int32_t pid) -> std::optional<UsageReading> {
                    if (!readUsage) return std::nullopt;
                    const std::optional<ProcessSampler::RUsage> usage = readUsage(pid);
                    if (!usage) return std::nullopt;
                    return UsageReading{usage->userTime + usage->systemTime, usage->footprint,
                                        static_cast<double>(clock->uptimeNanoseconds()) / 1e9};
                };
                SelfReadings readings;
                if (collector) readings.status = collector->status();
                readings.app = reading(ownPid);
                if (readings.status.pid) readings.agent = reading(*readings.status.pid);
                if (auto stats = history->read([](HistorySource& store) { return store.selfStats(); }); stats.value) {
                    readings.stats = std::move(stats.value);
                }
                return readings;
            },
            [this, run](SelfReadings readings) { finishRefresh(run, std::move(readings)); });
}

void AppModel::finishRefresh(const std::shared_ptr<RefreshRun>& run, SelfReadings readings) {
    agentStatus_ = readings.status;
    emit agentStatusChanged();
    selfUsage_ = measureSelfCost(readings);
    emit selfUsageChanged();
    lastHistoryAt_ = services_.clock->now();
    lastHistoryDone_ = monotonicSeconds();
    emit lastHistoryAtChanged();
    if (historyError_) {
        historyError_.reset();
        emit historyErrorChanged();
    }
    finish(run->done);
}

AppModel::SelfUsage AppModel::measureSelfCost(const SelfReadings& readings) {
    SelfUsage usage;
    usage.agentPid = readings.status.pid;
    usage.stats = readings.stats;
    const auto footprint = [](int64_t bytes) -> std::optional<uint64_t> {
        if (bytes < 0) return std::nullopt;
        return static_cast<uint64_t>(bytes);
    };
    // Percent of one core from the oldest kept reading to this one; none
    // before the window spans the minimum, and none when the counter went
    // back (another process under the PID): that is no difference at all.
    const auto percent = [](uint64_t cpu, double t, uint64_t oldCPU, double oldT) -> std::optional<double> {
        const double elapsed = t - oldT;
        if (elapsed < selfCostMinimumSeconds || cpu < oldCPU) return std::nullopt;
        return static_cast<double>(cpu - oldCPU) / (elapsed * 1e9) * 100.0;
    };

    if (const auto& app = readings.app) {
        usage.appFootprint = footprint(app->footprint);
        appUsageHistory_.emplace_back(app->cpu, app->t);
        std::erase_if(appUsageHistory_, [&](const auto& entry) { return app->t - entry.second > selfCostWindowSeconds; });
        const auto& oldest = appUsageHistory_.front();
        usage.appCPU = percent(app->cpu, app->t, oldest.first, oldest.second);
    }
    if (const auto& agent = readings.agent; agent && readings.status.pid) {
        const int32_t pid = *readings.status.pid;
        usage.agentFootprint = footprint(agent->footprint);
        agentUsageHistory_.push_back(AgentUsage{agent->cpu, pid, agent->t});
        std::erase_if(agentUsageHistory_,
                      [&](const AgentUsage& entry) { return agent->t - entry.t > selfCostWindowSeconds; });
        const AgentUsage& oldest = agentUsageHistory_.front();
        if (oldest.agentPid == pid) usage.agentCPU = percent(agent->cpu, agent->t, oldest.cpu, oldest.t);
    }
    return usage;
}

void AppModel::setTimelineDays(int64_t days, Done done) {
    if (days != timelineDays_) {
        timelineDays_ = days;
        emit timelineDaysChanged();
    }
    if (historyUnavailable_ || stopped_) return finish(done);
    readTimelineWindow(days, std::move(done));
}

void AppModel::readTimelineWindow(int64_t days, Done done) {
    // Each list is published when its own read succeeds; a failure keeps it.
    runThen(*services_.historyExecutor,
            [history = history_, days] {
                return history->read([days](HistorySource& store) { return store.timeline(days); });
            },
            [this, days, done = std::move(done)](Outcome<std::vector<MachinePoint>> points) mutable {
                if (points.value) {
                    timeline_ = std::move(*points.value);
                    emit timelineChanged();
                }
                runThen(*services_.historyExecutor,
                        [history = history_, days] {
                            return history->read([days](HistorySource& store) { return store.incidents(days); });
                        },
                        [this, done = std::move(done)](Outcome<std::vector<Incident>> found) {
                            if (found.value) {
                                incidents_ = std::move(*found.value);
                                emit incidentsChanged();
                            }
                            finish(done);
                        });
            });
}

void AppModel::changeGrowthDays(int64_t days, Done done) {
    if (days != growthDays_) {
        growthDays_ = days;
        emit growthDaysChanged();
    }
    setSelectedGrowthID(std::nullopt);
    series_.clear();
    emit seriesChanged();
    refreshHistory(std::move(done));
}

void AppModel::loadSeries(const GrowthRow& row, int64_t hours, Done done) {
    if (historyUnavailable_ || stopped_) return finish(done);
    setSelectedGrowthID(row.id);
    if (hours != seriesHours_) {
        seriesHours_ = hours;
        emit seriesHoursChanged();
    }
    const uint64_t request = ++seriesRequest_;
    // A reply for a row that is no longer selected (or for an older request) is dropped.
    const auto current = [this, id = row.id, request] {
        return selectedGrowthID_ == id && seriesRequest_ == request;
    };

    const int64_t start = row.startedAt > 0 ? row.startedAt : row.firstTS;
    const double age = static_cast<double>(services_.clock->nowSeconds() - start);
    const int64_t days = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(age / secondsPerDay)) + 1, 1, impactMaxDays);

    runThen(*services_.historyExecutor,
            [history = history_, id = row.id, hours] {
                return history->read([id, hours](HistorySource& store) { return store.series(id, hours); });
            },
            [this, current, days, done = std::move(done)](Outcome<std::vector<SeriesPoint>> points) mutable {
                if (!current()) return finish(done);
                if (points.value) {
                    series_ = std::move(*points.value);
                    emit seriesChanged();
                }
                runThen(*services_.historyExecutor,
                        [history = history_, days] {
                            return history->read([days](HistorySource& store) { return store.timeline(days); });
                        },
                        [this, current, done = std::move(done)](Outcome<std::vector<MachinePoint>> around) {
                            if (!current()) return finish(done);
                            impactTimeline_ = around.value ? std::move(*around.value) : std::vector<MachinePoint>{};
                            emit impactTimelineChanged();
                            finish(done);
                        });
            });
}

void AppModel::runOnStore(std::function<void(HistorySource&)> work, std::function<void(StoreOutcome)> then) {
    runThen(*services_.historyExecutor,
            [history = history_, work = std::move(work)] {
                const Outcome<bool> ran = history->read([&work](HistorySource& store) {
                    work(store);
                    return true;
                });
                StoreOutcome outcome;
                outcome.missing = ran.missing;
                if (!ran.value && !ran.missing) outcome.error = ran.error;
                return outcome;
            },
            [then = std::move(then)](StoreOutcome outcome) {
                if (then) then(std::move(outcome));
            });
}

void AppModel::loadEnergyUsage(std::optional<int64_t> hours, Done done) {
    if (hours && *hours != energyHours_) {
        energyHours_ = *hours;
        emit energyHoursChanged();
    }
    if (historyUnavailable_ || stopped_) return finish(done);
    runThen(*services_.historyExecutor,
            [history = history_, window = energyHours_] {
                return history->read([window](HistorySource& store) { return store.energyUsage(window); });
            },
            [this, done = std::move(done)](Outcome<std::vector<EnergyUsage>> usage) {
                if (usage.value) {
                    energyUsage_ = std::move(*usage.value);
                    emit energyUsageChanged();
                }
                finish(done);
            });
}

}  // namespace quarn
