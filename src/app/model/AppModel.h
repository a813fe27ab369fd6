// The app's one model: every page, the tray panel, the footer and the menu
// commands receive this one instance. It owns the model's parts, each a
// small object with its own change signals, and pages include only the
// parts they read:
//   live()      the latest live sample, the verdict, the roster's selection, the machine's heat
//   history()   what was read from the history store, the collector's status, the self cost
//   inspector() startup items, Docker, disk use per app
//   actions()   the user's actions on processes, the collector, notes and startup items
//   settings()  the language, notifications, privacy switches, first run, the menu-bar figure
// Here remain the start-up, the live loop that drives the parts, the
// shutdown and the toast. Nothing blocks the GUI thread: sampling runs on
// the live executor, history reads on the history executor, actions and
// scans on the pools; results come back as plain values and are published
// by the part that holds them. Operations never fail to their caller:
// outcomes become published state and toasts.
#pragma once

#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarn {

class HistoryState;
class InspectorState;
class LiveState;
class ModelActions;
class SettingsState;
struct ModelCore;
struct ModelServices;

class AppModel : public QObject {
    Q_OBJECT

public:
    // A short message at the bottom of the main window.
    struct Toast {
        QUuid id;              // new for every toast, so an equal text still restarts the animation
        std::string text;      // already localised
        bool isError = false;  // the message reports a failure
    };

    using Done = std::function<void()>;

    // Timings of the live loop and maintenance, seconds.
    static constexpr double livePauseSeconds = 2.0;
    static constexpr double dockerIntervalSeconds = 30.0;
    static constexpr double toastSeconds = 2.8;

    // Creation: initial state, the settings (language, onboarding flag,
    // telemetry mirrors) and QUARN_DAYS. Nothing blocks: the legacy
    // clean-up is queued on the utility executor.
    explicit AppModel(ModelServices services, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The once-only start-up; later calls do nothing.
    void start();
    bool isStarted() const { return started_; }
    // At quit: stops the loop and every timer, lets the live and history
    // executors finish their current job for at most `wait`, and ends the
    // pools without waiting on a hung program.
    void shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

    LiveState& live() { return *live_; }
    const LiveState& live() const { return *live_; }
    HistoryState& history() { return *history_; }
    const HistoryState& history() const { return *history_; }
    InspectorState& inspector() { return *inspector_; }
    const InspectorState& inspector() const { return *inspector_; }
    ModelActions& actions() { return *actions_; }
    SettingsState& settings() { return *settings_; }
    const SettingsState& settings() const { return *settings_; }

    const std::optional<Toast>& toast() const { return toast_; }
    // A toast, cleared 2.8 s later when the toast then shown has the same text.
    void showToast(const std::string& text, bool isError = false);

    const ModelServices& services() const;

signals:
    void toastChanged();

private:
    void liveLoopStep();
    void maintenanceTick(Done done);

    // Declared first, so it outlives the parts, which share it.
    std::unique_ptr<ModelCore> core_;
    std::unique_ptr<SettingsState> settings_;
    std::unique_ptr<LiveState> live_;
    std::unique_ptr<HistoryState> history_;
    std::unique_ptr<InspectorState> inspector_;
    std::unique_ptr<ModelActions> actions_;

    std::optional<Toast> toast_;
    bool started_ = false;
    std::optional<double> lastDockerScan_;  // monotonic seconds; absent: never
};

}  // namespace quarn
