/*
 * Carries out the user's actions on processes, the collector, notes and startup items. Each
 * blocking call runs on the action executor, and its result comes back to the GUI thread to be
 * shown as a toast. Failures are caught as exceptions and turned into their text by attempt. A
 * successful process action is recorded in the history store before its toast, and then a fresh
 * live sample is taken. Startup changes reload the startup list, and collector changes read the
 * agent's status back before telling the user anything.
 */
#include "app/model/ModelActions.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

#include "app/model/ActionRules.h"
#include "app/model/HistorySource.h"
#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelCore.h"
#include "app/model/NoteKey.h"
#include "kit/startup/StartupController.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// How long a single stop, a quit and a restart without launchd wait before SIGKILL.
constexpr double stopWaitSeconds = 5.0;
// How long a batch stop waits before SIGKILL: the 5 seconds its confirmation promises.
constexpr double batchWaitSeconds = 5.0;
// The pause after removing the collector, giving its process time to end.
constexpr double uninstallSettleSeconds = 0.5;

using Failure = std::optional<std::string>;

// The text the user sees for a failed action: every error of the kit carries
// its localised description as what().
std::string describe(const std::exception_ptr& failure) {
    // Rethrowing is the only way to reach the stored exception; anything not derived from
    // std::exception gets a generic localised text.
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
    // An exception of any type thrown by the call becomes text instead of escaping the executor's
    // task.
    try {
        call();
        return std::nullopt;
    } catch (...) {
        return describe(std::current_exception());
    }
}

// Example: a process named foo with PID 42 gives "foo pid 42", the detail recorded with the
// action.
std::string pidDetail(const EnrichedProcess& process) {
    return process.name() + " pid " + std::to_string(process.pid());
}

}  // namespace

ModelActions::ModelActions(ModelCore& core, LiveState& live, HistoryState& history, InspectorState& inspector)
    : core_(core), live_(live), history_(history), inspector_(inspector) {}

// A toast is dropped when the model has no toast sink.
void ModelActions::showToast(const std::string& text, bool isError) {
    if (core_.toast) core_.toast(text, isError);
}

// ---- Process actions ----

void ModelActions::terminate(const EnrichedProcess& process, bool restart, Done done) {
    if (core_.stopped) return;
    // The restart label is worked out on the GUI thread before the call is posted; a plain stop
    // carries none.
    const std::optional<std::string> label = restart ? action_rules::restartLabel(process) : std::nullopt;
    struct Outcome {
        Failure failure;
        bool restarted = false;  // by launchd or the user's service manager, not only stopped
    };
    core_.runThen(
        this, *core_.services.actionExecutor,
        // The sample's key, not its PID alone: should the process have
        // ended since, a later one holding the PID is refused, not hit.
        [controller = core_.services.processes, key = process.sample.key, name = process.name(), restart, label,
         process] {
            Outcome outcome;
            outcome.failure = attempt([&] {
                if (!controller) throw std::runtime_error("no process controller");
                if (!restart) {
                    controller->terminate(key, name, stopWaitSeconds);
                    return;
                }
                // Without a launchd job or a service a restart can only
                // stop the process; the user is told what happened, not
                // what was asked.
                const bool managed = action_rules::restartsAgain(process, controller->userService(key.pid).has_value());
                controller->restart(key, name, label);
                outcome.restarted = managed;
            });
            return outcome;
        },
        [this, name = process.name(), detail = pidDetail(process), done = std::move(done)](Outcome outcome) mutable {
            const bool restarted = outcome.restarted;
            // Both the recorded kind and the toast follow what happened: a restart of an unmanaged
            // process is logged and shown as a stop.
            concludeProcessAction(outcome.failure, restarted ? "restart" : "terminate", detail,
                                  L10n::tf(restarted ? "Restarted %@" : "Stopped %@", name), false, std::move(done));
        });
}

void ModelActions::restartedService(const EnrichedProcess& process, QObject* receiver,
                                    std::function<void(ServiceRestart)> result) {
    if (core_.stopped || !result) return;
    // hasReceiver separates a caller that passed no receiver, whose result is always delivered,
    // from one whose receiver has since been destroyed; the QPointer then reads null and the
    // result is dropped.
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> target(receiver);
    core_.runThen(
        this, *core_.services.actionExecutor,
        [controller = core_.services.processes, pid = process.pid()]() -> ServiceRestart {
            // Without a controller the answer is a default ServiceRestart.
            if (!controller) return {};
            return controller->restartedService(pid);
        },
        [hasReceiver, target, result = std::move(result)](ServiceRestart answer) {
            if (hasReceiver && !target) return;
            result(std::move(answer));
        });
}

void ModelActions::setPaused(const EnrichedProcess& process, bool paused, Done done) {
    if (core_.stopped) return;
    core_.runThen(
        this, *core_.services.actionExecutor,
        [controller = core_.services.processes, key = process.sample.key, name = process.name(), paused] {
            return attempt([&] {
                if (!controller) throw std::runtime_error("no process controller");
                if (paused) {
                    controller->pause(key, name);
                } else {
                    controller->resume(key, name);
                }
            });
        },
        [this, paused, name = process.name(), detail = pidDetail(process),
         done = std::move(done)](Failure failure) mutable {
            concludeProcessAction(failure, paused ? "pause" : "resume", detail,
                                  L10n::tf(paused ? "Paused %@" : "Resumed %@", name), false, std::move(done));
        });
}

void ModelActions::terminateAll(const std::vector<EnrichedProcess>& processes, Done done) {
    if (core_.stopped) return;
    // An empty list posts nothing and finishes at once.
    if (processes.empty()) return ModelCore::finish(done);
    const size_t requested = processes.size();
    core_.runThen(
        this, *core_.services.actionExecutor,
        [controller = core_.services.processes, collector = core_.services.collector, processes] {
            // Whatever list a page hands in, a batch never takes the
            // system's processes or the collector; they count as skipped.
            const std::optional<int32_t> collectorPid = collector ? collector->runningPID() : std::nullopt;
            std::vector<ProcessSample> samples;
            samples.reserve(processes.size());
            for (const EnrichedProcess& process : processes) {
                if (action_rules::batchMayStop(process, collectorPid)) samples.push_back(process.sample);
            }
            // refused counts the processes the rules took out; they are added to the skipped count
            // whatever the controller reports.
            const auto refused = static_cast<int64_t>(processes.size() - samples.size());
            ProcessController::BatchOutcome outcome;
            // With no controller, every remaining process counts as skipped. With a controller but
            // nothing left to stop, the outcome keeps its defaults and only the refused ones are
            // skipped.
            if (controller && !samples.empty()) {
                outcome = controller->terminateBatch(samples, batchWaitSeconds);
            } else if (!controller) {
                outcome.skipped = static_cast<int64_t>(samples.size());
            }
            outcome.skipped += refused;
            return outcome;
        },
        [this, requested, done = std::move(done)](ProcessController::BatchOutcome outcome) mutable {
            // Each piece is looked up on its own; the separators are fixed.
            std::string message = outcome.terminated == 1 ? L10n::tf("Stopped %d process", outcome.terminated)
                                                          : L10n::tf("Stopped %d processes", outcome.terminated);
            if (outcome.skipped > 0) message += ", " + L10n::tf("%d skipped (system or zombie)", outcome.skipped);
            if (!outcome.failedPIDs.empty()) {
                message += ", " + L10n::tf("%d did not respond", static_cast<int64_t>(outcome.failedPIDs.size()));
            }
            // The detail counts the whole requested list, refused processes included.
            const std::string detail =
                std::to_string(requested) + " processes, " + std::to_string(outcome.terminated) + " stopped";
            // A batch has no single failure, so it is always recorded; its toast is an error only
            // when nothing was stopped.
            concludeProcessAction(std::nullopt, "terminate_batch", detail, message, outcome.terminated == 0,
                                  std::move(done));
        });
}

void ModelActions::concludeProcessAction(const Failure& failure, const std::string& kind, const std::string& detail,
                                         const std::string& message, bool isError, Done done) {
    // A refused or failed action changed nothing: no event, no new sample.
    if (failure) {
        showToast(*failure, true);
        return ModelCore::finish(done);
    }
    // The action is recorded first. The toast and the new live sample follow whatever the store
    // answers, so a missing or failing store does not hold them back.
    history_.runOnStore([kind, detail](HistorySource& store) { store.recordAction(kind, detail); },
                        [this, message, isError, done = std::move(done)](HistoryState::StoreOutcome) mutable {
                            showToast(message, isError);
                            live_.refreshLive(false, std::move(done));
                        });
}

// ---- Collector ----

void ModelActions::installAgent(Done done) {
    if (core_.stopped) return;
    struct Installed {
        bool found = false;  // the collector's program is there
        Failure failure;     // the installer's error
    };
    core_.runThen(
        this, *core_.services.actionExecutor,
        [collector = core_.services.collector] {
            Installed installed;
            // A missing collector service and a missing program both leave found false, which the
            // GUI side reports without the installer ever being called.
            const std::optional<std::filesystem::path> agent = collector ? collector->agentBinaryPath() : std::nullopt;
            if (!agent) return installed;
            installed.found = true;
            installed.failure = attempt([&] { collector->install(agent->string()); });
            return installed;
        },
        [this, done = std::move(done)](Installed installed) mutable {
            if (!installed.found) {
                showToast(L10n::t("Collector helper (QuarnAgent) not found"), true);
                return ModelCore::finish(done);
            }
            // The collector's entry came or went: the startup page shows it as it is now.
            inspector_.loadStartupItems();
            // What is shown is what the status read back says, also after a
            // failure (which removes what the install wrote).
            history_.readAgentStatus([this, failure = installed.failure,
                                      done = std::move(done)](const AgentInstaller::Status& status) {
                // An installer failure wins over the status. Otherwise a collector that is
                // installed but not running counts as an error, with the reason from its log or a
                // fallback text.
                if (failure) {
                    showToast(*failure, true);
                } else if (!status.running) {
                    showToast(L10n::tf("Collector installed, but it is not running: %@",
                                       status.lastFailure.value_or(L10n::t("it gave no reason in its log"))),
                              true);
                } else {
                    showToast(L10n::t("Collector installed; it will start at login"));
                }
                ModelCore::finish(done);
            });
        });
}

void ModelActions::uninstallAgent(Done done) {
    if (core_.stopped) return;
    core_.runThen(
        this, *core_.services.actionExecutor,
        [collector = core_.services.collector] {
            return attempt([&] {
                // Without a collector, the removal does nothing and succeeds, and the status check
                // below decides what the user is told.
                if (collector) collector->uninstall();
            });
        },
        [this, done = std::move(done)](Failure failure) mutable {
            if (failure) {
                showToast(*failure, true);
                return ModelCore::finish(done);
            }
            inspector_.loadStartupItems();
            // The status is read again after a pause: only what it then
            // says tells whether the collector is really gone.
            auto check = [this, done = std::move(done)]() mutable {
                history_.readAgentStatus([this, done = std::move(done)](const AgentInstaller::Status& status) {
                    // Either flag still being set means the removal did not take.
                    if (status.installed || status.running) {
                        showToast(L10n::t("Collector could not be removed: it is still installed or running"), true);
                    } else {
                        showToast(L10n::t("Collector stopped"));
                    }
                    ModelCore::finish(done);
                });
            };
            // Without a scheduler, the status is read at once, with no settle pause.
            if (!core_.services.scheduler) return check();
            QPointer<ModelActions> self(this);
            core_.services.scheduler->schedule(uninstallSettleSeconds, [self, check = std::move(check)]() mutable {
                // The delayed check runs only while this object is alive and the model is not
                // stopped.
                if (self && !self->core_.stopped) check();
            });
        });
}

// ---- Notes ----

void ModelActions::loadNote(const EnrichedProcess& process, QObject* receiver,
                            std::function<void(std::optional<std::string>)> result) {
    if (core_.stopped || !result) return;
    // The store callback writes the body through this shared pointer, and the GUI-side callback
    // reads it afterwards. It stays empty when neither key finds a note or when the read fails.
    auto body = std::make_shared<std::optional<std::string>>();
    const bool hasReceiver = receiver != nullptr;
    QPointer<QObject> target(receiver);
    history_.runOnStore(
        [process, body](HistorySource& store) {
            if (std::optional<Note> note = store.note(note_key::of(process))) {
                *body = std::move(note->body);
                return;
            }
            // A note kept under the PID, before notes followed the program.
            std::optional<Note> old = store.note(note_key::legacy(process));
            // The PID-keyed note is used only when legacyNoteFits accepts it for this process.
            if (old && note_key::legacyNoteFits(*old, process)) *body = std::move(old->body);
        },
        // A failed read is not reported: the note is simply absent.
        [body, hasReceiver, target, result = std::move(result)](HistoryState::StoreOutcome) {
            // As in restartedService, a destroyed receiver drops the result, while a caller that
            // passed no receiver still gets it.
            if (hasReceiver && !target) return;
            result(*body);
        });
}

void ModelActions::saveNote(const EnrichedProcess& process, const std::string& text, NoteSaved done) {
    if (core_.stopped) return;
    history_.runOnStore([key = note_key::of(process), title = process.name(),
                         text](HistorySource& store) { store.saveNote(key, title, text); },
                        [this, done = std::move(done)](HistoryState::StoreOutcome outcome) {
                            std::optional<std::string> failure;
                            // missing means there is no store; error carries the store's own text.
                            if (outcome.missing) {
                                // No toast, as for every action without a store; the
                                // sheet still has to say why nothing was kept.
                                failure = L10n::tf("Save failed: %@", L10n::t("the history database is not open"));
                            } else if (outcome.error) {
                                failure = L10n::tf("Save failed: %@", *outcome.error);
                                showToast(*failure, true);
                            } else {
                                showToast(L10n::t("Note saved"));
                            }
                            // done gets nullopt on success and the failure text otherwise, so the
                            // sheet can show it.
                            if (done) done(failure);
                        });
}

void ModelActions::disableStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::disable, std::move(done));
}

void ModelActions::enableStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::enable, std::move(done));
}

void ModelActions::quitStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::quit, std::move(done));
}

void ModelActions::disableAndQuitStartupItem(const StartupItem& item, Done done) {
    changeStartupItem(item, StartupChange::disableAndQuit, std::move(done));
}

void ModelActions::changeStartupItem(const StartupItem& item, StartupChange change, Done done) {
    if (core_.stopped) return;
    // Both quitting changes end the running process after any disable, and then take a new live
    // sample.
    const bool quits = change == StartupChange::quit || change == StartupChange::disableAndQuit;
    // Only the user's own agents, autostart entries and services with a
    // login switch can be changed; quitting a process is left to the
    // controllers' own checks.
    if (change != StartupChange::quit && !item.canManage()) {
        showToast(StartupController::Failure::notEditable(item.source).description(), true);
        return ModelCore::finish(done);
    }
    core_.runThen(
        this, *core_.services.actionExecutor,
        [item, change, quits, disable = core_.services.disableStartupItem, enable = core_.services.enableStartupItem,
         quit = core_.services.quitStartupItem, controller = core_.services.processes] {
            return attempt([&] {
                // The steps run in order inside one attempt, so for disableAndQuit a failing
                // disable throws before the quit is tried.
                if (change == StartupChange::disable || change == StartupChange::disableAndQuit) {
                    if (!disable) throw std::runtime_error("no startup controller");
                    disable(item);
                }
                if (change == StartupChange::enable) {
                    if (!enable) throw std::runtime_error("no startup controller");
                    enable(item);
                }
                // Quitting applies only to an item with a running PID. The item's own quit
                // function, through its service manager, is preferred, and the process controller
                // is the fallback.
                if (quits && item.runningPID) {
                    // A service is stopped through its manager.
                    if (quit) return quit(item);
                    if (!controller) throw std::runtime_error("no process controller");
                    controller->terminate(*item.runningPID, item.name(), stopWaitSeconds);
                }
            });
        },
        [this, change, quits, label = item.label, name = item.name(), done = std::move(done)](Failure failure) mutable {
            if (failure) {
                showToast(*failure, true);
                return ModelCore::finish(done);
            }
            switch (change) {
                // Login changes name the item by its label, while a plain quit names it by its
                // name.
                case StartupChange::disable: showToast(L10n::tf("Disabled at login: %@", label)); break;
                case StartupChange::enable: showToast(L10n::tf("Enabled at login: %@", label)); break;
                case StartupChange::quit: showToast(L10n::tf("Quit %@", name)); break;
                case StartupChange::disableAndQuit: showToast(L10n::tf("Disabled at login and quit: %@", label)); break;
            }
            // Without a quit, only the startup list is reloaded. After a quit, a live sample comes
            // first and the startup list is reloaded after it.
            if (!quits) return inspector_.loadStartupItems(std::move(done));
            live_.refreshLive(
                false, [this, done = std::move(done)]() mutable { inspector_.loadStartupItems(std::move(done)); });
        });
}

}  // namespace quarn
