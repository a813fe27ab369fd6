// The user's actions on processes, the collector, notes and startup items,
// the disk scan and the notification permission. The blocking part of each
// runs on the action pool (scans on the utility pool); the outcome comes
// back to the GUI thread as published state and a toast.
#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "app/model/AppModel.h"
#include "kit/telemetry/TelemetryClient.h"

namespace quarn {

namespace {

// How long a single stop, a quit and a restart without launchd wait before SIGKILL.
constexpr double stopWaitSeconds = 5.0;
// How long a batch stop waits before SIGKILL.
constexpr double batchWaitSeconds = 4.0;
// The pause after removing the collector, giving its process time to end.
constexpr double uninstallSettleSeconds = 0.5;
// How often a running disk scan's progress is copied into the model.
constexpr double diskPollSeconds = 0.2;
// An unforced disk scan within this many seconds of one that found something is skipped.
constexpr double diskCacheSeconds = 600.0;

using Failure = std::optional<std::string>;

// The text the user sees for a failed action: every error of the kit carries
// its localised description as what().
std::string describe(const std::exception_ptr& failure) {
    // Rethrowing is how the stored exception's type is found: a std::exception gives its what(),
    // anything else the fallback text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return L10n::t("unknown error");
    }
}

// Runs a blocking call; its failure's text, or nothing.
template <typename Call>
Failure attempt(Call call) {
    // The worker never lets an exception escape: an empty result means the call returned, a text
    // means it threw.
    try {
        call();
        return std::nullopt;
    } catch (...) {
        return describe(std::current_exception());
    }
}

// launchd knows agents and daemons by the label their attribution carries;
// other owners have no job to kickstart.
std::optional<std::string> launchdLabel(const EnrichedProcess& process) {
    // An agent or daemon with an empty key gets no label either, so a restart of it only stops it.
    const Attribution::Kind kind = process.attribution.kind;
    if (kind != Attribution::Kind::agent && kind != Attribution::Kind::daemon) return std::nullopt;
    if (process.attribution.key.empty()) return std::nullopt;
    return process.attribution.key;
}

// The detail stored with the action event: a process "foo" with PID 42 gives "foo pid 42".
std::string pidDetail(const EnrichedProcess& process) {
    return process.name() + " pid " + std::to_string(process.pid());
}

// Notes are keyed by PID, not by name: PID 42 gives "pid:42", so a new process reusing that PID
// sees the same note.
std::string noteKey(const EnrichedProcess& process) { return "pid:" + std::to_string(process.pid()); }

}  // namespace

// Shared by one disk scan's worker (writes) and the model's poll (reads).
struct AppModel::DiskScanProgress {
    // Held through a shared_ptr by both the worker's callback and the poll chain, so it lives
    // until the last of them lets go.
    std::mutex lock;
    DiskScanner::Progress value;  // the scanner's latest report; guarded by `lock`
};

// ---- Process actions ----

void AppModel::terminate(const EnrichedProcess& process, bool restart, Done done) {
    // After shutdown the action is dropped outright and `done` is never called.
    if (stopped_) return;
    const std::optional<std::string> label = restart ? launchdLabel(process) : std::nullopt;
    // Without a launchd job a restart can only stop the process; the user
    // is told what happened, not what was asked.
    const bool restarts = restart && label.has_value();
    // The worker lambda copies the PID, the name, the label and the controller pointer, and does
    // not capture `this`, so nothing of the model is touched off the GUI thread.
    runThen(*services_.actionExecutor,
            [controller = services_.processes, pid = process.pid(), name = process.name(), restart, label] {
                return attempt([&] {
                    // A missing controller becomes an ordinary failure toast rather than a null
                    // dereference.
                    if (!controller) throw std::runtime_error("no process controller");
                    if (restart) {
                        controller->restart(pid, name, label);
                    } else {
                        controller->terminate(pid, name, stopWaitSeconds);
                    }
                });
            },
            [this, restarts, name = process.name(), detail = pidDetail(process),
             done = std::move(done)](Failure failure) mutable {
                // Restart asked for a process with no label: `restarts` is false, so the event is
                // recorded as "terminate" and the toast says "Stopped", matching what the
                // controller was given.
                concludeProcessAction(failure, restarts ? "restart" : "terminate", detail,
                                      L10n::tf(restarts ? "Restarted %@" : "Stopped %@", name), false,
                                      std::move(done));
            });
}

void AppModel::setPaused(const EnrichedProcess& process, bool paused, Done done) {
    if (stopped_) return;
    runThen(*services_.actionExecutor,
            [controller = services_.processes, pid = process.pid(), name = process.name(), paused] {
                return attempt([&] {
                    if (!controller) throw std::runtime_error("no process controller");
                    if (paused) {
                        controller->pause(pid, name);
                    } else {
                        controller->resume(pid, name);
                    }
                });
            },
            [this, paused, name = process.name(), detail = pidDetail(process),
             done = std::move(done)](Failure failure) mutable {
                // Pause and resume share the conclusion path, so a success records "pause" or
                // "resume" and refreshes the live sample.
                concludeProcessAction(failure, paused ? "pause" : "resume", detail,
                                      L10n::tf(paused ? "Paused %@" : "Resumed %@", name), false, std::move(done));
            });
}

void AppModel::terminateAll(const std::vector<EnrichedProcess>& processes, Done done) {
    if (stopped_) return;
    // An empty list finishes at once, with no toast and no recorded event.
    if (processes.empty()) return finish(done);
    std::vector<ProcessSample> samples;
    samples.reserve(processes.size());
    // Only the plain samples go to the worker, so it holds no reference to the caller's vector.
    for (const EnrichedProcess& process : processes) samples.push_back(process.sample);
    // Counted before `samples` is moved into the worker lambda, where its size is no longer
    // reachable from here.
    const size_t requested = samples.size();
    runThen(*services_.actionExecutor,
            [controller = services_.processes, samples = std::move(samples)] {
                ProcessController::BatchOutcome outcome;
                if (controller) {
                    outcome = controller->terminateBatch(samples, batchWaitSeconds);
                } else {
                    // Without a controller every process counts as skipped: three requested give
                    // "Stopped 0 processes, 3 skipped (system or zombie)", shown as an error.
                    outcome.skipped = static_cast<int64_t>(samples.size());
                }
                return outcome;
            },
            [this, requested, done = std::move(done)](ProcessController::BatchOutcome outcome) mutable {
                // Each piece is looked up on its own; the separators are fixed.
                std::string message = L10n::tf("Stopped %d processes", outcome.terminated);
                // With 5 stopped, 2 skipped and 1 failing, the English text becomes "Stopped 5
                // processes, 2 skipped (system or zombie), 1 did not respond".
                if (outcome.skipped > 0) message += ", " + L10n::tf("%d skipped (system or zombie)", outcome.skipped);
                if (!outcome.failedPIDs.empty()) {
                    message += ", " + L10n::tf("%d did not respond", static_cast<int64_t>(outcome.failedPIDs.size()));
                }
                const std::string detail = std::to_string(requested) + " processes, " +
                                           std::to_string(outcome.terminated) + " stopped";
                // A batch never reports a failure, so its event is recorded and the live sample
                // refreshed even when nothing stopped; the toast is marked as an error only when
                // the stopped count is 0.
                concludeProcessAction(std::nullopt, "terminate_batch", detail, message, outcome.terminated == 0,
                                      std::move(done));
            });
}

void AppModel::concludeProcessAction(const Failure& failure, const std::string& kind, const std::string& detail,
                                     const std::string& message, bool isError, Done done) {
    // A refused or failed action changed nothing: no event, no new sample.
    if (failure) {
        // The failure text is already localised by describe, so it is shown as it is.
        showToast(*failure, true);
        return finish(done);
    }
    // The store's outcome is ignored: the success toast and the live refresh follow whether or not
    // the event could be written.
    runOnStore([kind, detail](HistorySource& store) { store.recordAction(kind, detail); },
               [this, message, isError, done = std::move(done)](StoreOutcome) mutable {
                   showToast(message, isError);
                   // `done` is handed on, so the caller's continuation runs only after the new
                   // live sample is in.
                   refreshLive(false, std::move(done));
               });
}

// ---- Collector ----

void AppModel::installAgent(Done done) {
    if (stopped_) return;
    // Tells a missing collector program apart from an installer error, since the two get different
    // toasts.
    struct Installed {
        bool found = false;  // the collector's program is there
        Failure failure;     // the installer's error
    };
    runThen(*services_.actionExecutor,
            [collector = services_.collector] {
                Installed installed;
                const std::optional<std::filesystem::path> agent = collector ? collector->agentBinaryPath() : std::nullopt;
                // With no collector service or no program found, `found` stays false and install
                // is never tried.
                if (!agent) return installed;
                installed.found = true;
                installed.failure = attempt([&] { collector->install(agent->string()); });
                return installed;
            },
            [this, done = std::move(done)](Installed installed) mutable {
                if (!installed.found) {
                    showToast(L10n::t("Collector helper (QuarnAgent) not found"), true);
                    return finish(done);
                }
                if (installed.failure) {
                    showToast(*installed.failure, true);
                    return finish(done);
                }
                // The status is read again before the success toast, so the published status
                // already reflects the install when the user reads it.
                readAgentStatus([this, done = std::move(done)](const AgentInstaller::Status&) {
                    showToast(L10n::t("Collector installed; it will start at login"));
                    finish(done);
                });
            });
}

void AppModel::uninstallAgent(Done done) {
    if (stopped_) return;
    runThen(*services_.actionExecutor,
            [collector = services_.collector] {
                return attempt([&] {
                    // With no collector service the removal counts as done, and the later status
                    // read decides the toast.
                    if (collector) collector->uninstall();
                });
            },
            [this, done = std::move(done)](Failure failure) mutable {
                if (failure) {
                    showToast(*failure, true);
                    return finish(done);
                }
                // The status is read again after a pause: only what it then
                // says tells whether the collector is really gone.
                auto check = [this, done = std::move(done)]() mutable {
                    readAgentStatus([this, done = std::move(done)](const AgentInstaller::Status& status) {
                        if (status.installed || status.running) {
                            showToast(L10n::t("Collector could not be removed: it is still installed or running"),
                                      true);
                        } else {
                            showToast(L10n::t("Collector stopped"));
                        }
                        finish(done);
                    });
                };
                // Without a scheduler the status is checked at once, without the settle pause.
                if (!services_.scheduler) return check();
                QPointer<AppModel> self(this);
                services_.scheduler->schedule(uninstallSettleSeconds, [self, check = std::move(check)]() mutable {
                    // If the model is gone or stopped when the pause ends, the check and `done`
                    // are both skipped.
                    if (self && !self->stopped_) check();
                });
            });
}

void AppModel::readAgentStatus(std::function<void(const AgentInstaller::Status&)> then) {
    // Runs on the history executor; with no collector a default Status is published.
    runThen(*services_.historyExecutor,
            [collector = services_.collector] { return collector ? collector->status() : AgentInstaller::Status{}; },
            [this, then = std::move(then)](AgentInstaller::Status status) {
                // Stored and announced before `then` runs, so the caller sees the same status the
                // pages now show.
                agentStatus_ = std::move(status);
                emit agentStatusChanged();
                then(*agentStatus_);
            });
}

// ---- Notes ----

void AppModel::loadNote(const EnrichedProcess& process, QObject* receiver,
                        std::function<void(std::optional<std::string>)> result) {
    // Without a result callback there is nobody to deliver to, so the store is not read.
    if (stopped_ || !result) return;
    // Shared between the store job, which fills it, and the completion, which reads it after the
    // job ends.
    auto body = std::make_shared<std::optional<std::string>>();
    // A null receiver means deliver unconditionally; a non-null one that has since been destroyed
    // leaves its QPointer null, and the result is then dropped.
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> target(receiver);
    runOnStore(
        [key = noteKey(process), body](HistorySource& store) {
            // An absent note leaves the body empty, so the callback receives nullopt.
            if (std::optional<Note> note = store.note(key)) *body = std::move(note->body);
        },
        // A failed read is not reported: the note is simply absent.
        [body, hasReceiver, target, result = std::move(result)](StoreOutcome) {
            if (hasReceiver && !target) return;
            result(*body);
        });
}

void AppModel::saveNote(const EnrichedProcess& process, const std::string& text, Done done) {
    if (stopped_) return;
    runOnStore([key = noteKey(process), title = process.name(),
                text](HistorySource& store) { store.saveNote(key, title, text); },
               [this, done = std::move(done)](StoreOutcome outcome) {
                   // When the outcome reports `missing`, the save ends without any toast.
                   if (outcome.missing) return finish(done);
                   if (outcome.error) {
                       showToast(L10n::tf("Save failed: %@", *outcome.error), true);
                   } else {
                       showToast(L10n::t("Note saved"));
                   }
                   finish(done);
               });
}

// ---- Settings ----

void AppModel::setTelemetryEnabled(bool enabled) {
    // The change signal fires only on a real change, while the telemetry client is told on every
    // call.
    if (enabled != telemetryEnabled_) {
        telemetryEnabled_ = enabled;
        emit telemetryEnabledChanged();
    }
    if (services_.telemetry) services_.telemetry->setTelemetryEnabled(enabled);
    // Switching on sends the install-count ping at once; switching off sends nothing.
    if (enabled) refreshRemoteConfig();
}

void AppModel::requestNotifications(std::function<void(bool)> done) {
    if (stopped_) return;
    // Without a notifier the permission is published as denied and `done` gets false straight
    // away, before this call returns.
    if (!services_.notifier) {
        setNotificationsAuthorized(false);
        if (done) done(false);
        return;
    }
    QPointer<AppModel> self(this);
    services_.notifier->request([self, done = std::move(done)](bool granted) {
        // A grant arriving after the model was destroyed or stopped is dropped, and `done` is then
        // never called.
        if (!self || self->stopped_) return;
        self->setNotificationsAuthorized(granted);
        if (done) done(granted);
    });
}

// ---- Startup items ----

void AppModel::loadStartupItems(Done done) {
    if (stopped_) return;
    runThen(*services_.utilityExecutor,
            [scan = services_.scanStartupItems] { return scan ? scan() : std::vector<StartupItem>{}; },
            [this, done = std::move(done)](std::vector<StartupItem> items) {
                // The scanned list replaces the old one whole; a missing scanner gives an empty
                // list.
                startupItems_ = std::move(items);
                emit startupItemsChanged();
                finish(done);
            });
}

void AppModel::disableStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::disable, std::move(done));
}

void AppModel::enableStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::enable, std::move(done));
}

void AppModel::quitStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::quit, std::move(done));
}

void AppModel::disableAndQuitStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::disableAndQuit, std::move(done));
}

void AppModel::changeStartupItem(const StartupItem& item, StartupChange change, Done done) {
    if (stopped_) return;
    // Both quit variants stop the running process after the login entry is handled.
    const bool quits = change == StartupChange::quit || change == StartupChange::disableAndQuit;
    // Only the user's own agents can be changed; quitting a process is
    // left to the process controller's own checks.
    if (change != StartupChange::quit && item.scope != StartupScope::userAgent) {
        // Disable, enable and disable-and-quit of anything but a user agent are refused here,
        // before any work is queued.
        showToast(L10n::t("Only your own login entries and services can be changed here."), true);
        return finish(done);
    }
    runThen(*services_.actionExecutor,
            [item, change, quits, disable = services_.disableStartupItem, enable = services_.enableStartupItem,
             controller = services_.processes] {
                return attempt([&] {
                    // The entry is disabled before its process is stopped, so a failing disable
                    // throws before anything is killed.
                    if (change == StartupChange::disable || change == StartupChange::disableAndQuit) {
                        if (!disable) throw std::runtime_error("no startup controller");
                        disable(item);
                    }
                    if (change == StartupChange::enable) {
                        if (!enable) throw std::runtime_error("no startup controller");
                        enable(item);
                    }
                    // A quit of an item with no running PID does nothing and still counts as
                    // success, toasting "Quit" with its name.
                    if (quits && item.runningPID) {
                        if (!controller) throw std::runtime_error("no process controller");
                        controller->terminate(*item.runningPID, item.name(), stopWaitSeconds);
                    }
                });
            },
            [this, change, quits, label = item.label, name = item.name(),
             done = std::move(done)](Failure failure) mutable {
                if (failure) {
                    showToast(*failure, true);
                    return finish(done);
                }
                switch (change) {
                case StartupChange::disable:
                    showToast(L10n::tf("Disabled at login: %@", label));
                    break;
                case StartupChange::enable:
                    showToast(L10n::tf("Enabled at login: %@", label));
                    break;
                case StartupChange::quit:
                    showToast(L10n::tf("Quit %@", name));
                    break;
                case StartupChange::disableAndQuit:
                    showToast(L10n::tf("Disabled at login and quit: %@", label));
                    break;
                }
                // After a quit the live sample is refreshed first, then the startup items are
                // reloaded, so both show the process gone.
                if (!quits) return loadStartupItems(std::move(done));
                refreshLive(false, [this, done = std::move(done)]() mutable { loadStartupItems(std::move(done)); });
            });
}

// ---- Disk scan ----

void AppModel::scanDisk(bool force, Done done) {
    if (stopped_) return;
    // A second request during a scan finishes at once and does not start another.
    if (diskScanning_) return finish(done);
    // The last results stand for a while, unless they were empty.
    const double startedAt = monotonicSeconds();
    // Results found 300 s ago stand, and an unforced request just finishes; after 600 s, or when
    // the last scan found nothing, the scan runs again.
    if (!force && diskScanEnded_ && !diskUsage_.empty() && startedAt - *diskScanEnded_ < diskCacheSeconds) {
        return finish(done);
    }

    diskScanning_ = true;
    emit diskScanningChanged();
    const std::string preparing = L10n::t("Preparing…");
    // Progress is reset and published before the worker starts, so the pages never show the
    // previous scan's figures.
    diskProgress_ = 0;
    emit diskProgressChanged();
    diskCurrent_ = preparing;
    emit diskCurrentChanged();

    auto progress = std::make_shared<DiskScanProgress>();
    progress->value = DiskScanner::Progress{0, preparing};
    // A fresh stop source for each scan; its token goes to the worker, and the old source no
    // longer reaches it.
    diskStop_ = std::stop_source();
    // The run number ties each poll chain to one scan: a poll left over from an earlier scan sees
    // a different number and ends.
    const uint64_t run = ++diskScanRun_;
    scheduleDiskPoll(progress, run);

    runThen(*services_.utilityExecutor,
            [scan = services_.scanDisk, progress, stop = diskStop_.get_token()] {
                if (!scan) return std::vector<AppDiskUsage>{};
                const DiskScanner::Options options(false, DiskScanner::appMinimumOrphanBytes);
                return scan(
                    options,
                    [progress](const DiskScanner::Progress& report) {
                        // Called on the scan's thread; the report is only copied under the lock,
                        // and the GUI thread picks it up on its next poll.
                        std::lock_guard lock(progress->lock);
                        progress->value = report;
                    },
                    stop);
            },
            [this, startedAt, done = std::move(done)](std::vector<AppDiskUsage> found) {
                // diskScanning_ false ends the poll.
                diskUsage_ = std::move(found);
                emit diskUsageChanged();
                // The wall-clock time is for display, while the monotonic end time below drives
                // the 600 s cache test.
                diskScannedAt_ = services_.clock->now();
                emit diskScannedAtChanged();
                const double endedAt = monotonicSeconds();
                diskScanEnded_ = endedAt;
                diskScanDuration_ = endedAt - startedAt;
                emit diskScanDurationChanged();
                diskScanning_ = false;
                emit diskScanningChanged();

                // A selected app that the new results no longer contain is deselected, so the
                // selection never points at a missing row.
                if (selectedDiskID_ &&
                    std::none_of(diskUsage_.begin(), diskUsage_.end(),
                                 [this](const AppDiskUsage& usage) { return usage.id == *selectedDiskID_; })) {
                    setSelectedDiskID(std::nullopt);
                }
                finish(done);
            });
}

void AppModel::scheduleDiskPoll(const std::shared_ptr<DiskScanProgress>& progress, uint64_t run) {
    if (!services_.scheduler) return;
    QPointer<AppModel> self(this);
    services_.scheduler->schedule(diskPollSeconds, [self, progress, run] {
        // The chain ends when the model is gone or stopped, when the scan has finished, or when a
        // newer scan has started.
        if (!self || self->stopped_ || !self->diskScanning_ || self->diskScanRun_ != run) return;
        DiskScanner::Progress latest;
        {
            // The value is copied under the lock and published outside it, so signal handlers
            // never run while the worker is blocked.
            std::lock_guard lock(progress->lock);
            latest = progress->value;
        }
        self->publishDiskProgress(latest.fraction, latest.current);
        // Reschedules itself, giving one poll every 0.2 s for as long as the same scan runs.
        self->scheduleDiskPoll(progress, run);
    });
}

void AppModel::publishDiskProgress(double fraction, const std::string& current) {
    // Signals fire only for changed values, so a stalled scan emits nothing on each poll.
    if (fraction != diskProgress_) {
        diskProgress_ = fraction;
        emit diskProgressChanged();
    }
    if (current != diskCurrent_) {
        diskCurrent_ = current;
        emit diskCurrentChanged();
    }
}

}  // namespace quarn
