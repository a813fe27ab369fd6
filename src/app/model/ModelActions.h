// The user's actions: stopping, restarting, pausing processes, installing
// and removing the collector, notes on a program, and changing startup
// items. The blocking part of each runs on the action pool; the outcome
// comes back to the GUI thread as a toast and as state published by the
// other parts (a new live sample, the startup items, the collector's
// status). An action never fails to its caller; its optional `done` is
// called on the GUI thread once it has published everything it publishes.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/control/ServiceRestart.h"

namespace quarn {

struct EnrichedProcess;
class HistoryState;
class InspectorState;
class LiveState;
struct ModelCore;
struct StartupItem;

class ModelActions : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    // A note save's outcome: absent when it was kept, else why not (localised).
    using NoteSaved = std::function<void(const std::optional<std::string>& failure)>;

    ModelActions(ModelCore& core, LiveState& live, HistoryState& history, InspectorState& inspector);
    ModelActions(const ModelActions&) = delete;
    ModelActions& operator=(const ModelActions&) = delete;

    void terminate(const EnrichedProcess& process, bool restart, Done done = {});
    // The user's service a restart of the process restarts as a whole, as
    // the service's manager answers off the GUI thread
    // (ProcessController::restartedService), given to `result` on the GUI
    // thread; none for any other process and without a process
    // controller. Dropped when `receiver` is gone by then.
    void restartedService(const EnrichedProcess& process, QObject* receiver,
                          std::function<void(ServiceRestart)> result);
    void setPaused(const EnrichedProcess& process, bool paused, Done done = {});
    void terminateAll(const std::vector<EnrichedProcess>& processes, Done done = {});

    void installAgent(Done done = {});
    void uninstallAgent(Done done = {});

    // The note on the process's program, given to `result` on the GUI
    // thread; absent without a note, on a failed read or without a history
    // store. Dropped when `receiver` is gone by then.
    void loadNote(const EnrichedProcess& process, QObject* receiver,
                  std::function<void(std::optional<std::string>)> result);
    // Keeps the text as the note on the process's program. A failed save
    // shows "Save failed: %@"; `done` gets the reason, also when there is
    // no history store (which shows no toast).
    void saveNote(const EnrichedProcess& process, const std::string& text, NoteSaved done = {});

    void disableStartupItem(const StartupItem& item, Done done = {});
    void enableStartupItem(const StartupItem& item, Done done = {});
    void quitStartupItem(const StartupItem& item, Done done = {});
    void disableAndQuitStartupItem(const StartupItem& item, Done done = {});

private:
    enum class StartupChange { disable, enable, quit, disableAndQuit };

    // After a process action: the event (with a store), the toast, a new live sample.
    void concludeProcessAction(const std::optional<std::string>& failure, const std::string& kind,
                               const std::string& detail, const std::string& message, bool isError, Done done);
    void changeStartupItem(const StartupItem& item, StartupChange change, Done done);
    void showToast(const std::string& text, bool isError = false);

    ModelCore& core_;
    LiveState& live_;
    HistoryState& history_;
    InspectorState& inspector_;
};

}  // namespace quarn
