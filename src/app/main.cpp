// The program Quarn: one instance per user, the appearance override, the
// shared model, the shell (main window, status item, menu commands).
#include <QApplication>

#include <memory>
#include <utility>

#include "app/model/AppModel.h"
#include "app/model/CrashReporter.h"
#include "app/model/ModelServices.h"
#include "app/model/NotificationManager.h"
#include "app/present/common/Appearance.h"
#include "app/ui/icons/IconWorker.h"
#include "app/ui/components/Palette.h"
#include "app/ui/menubar/MenuBarTray.h"
#include "app/ui/shell/AppShell.h"
#include "app/ui/shell/SingleInstance.h"
#include "app/ui/UpdaterController.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/SessionBus.h"
#include "platform/StopSignals.h"

namespace {

// Crash capture through the shared reporter; stored reports go out on the
// model's utility pool.
class CrashCapture final : public quarn::CrashHandling {
public:
    CrashCapture(std::shared_ptr<quarn::TelemetryClient> telemetry, std::shared_ptr<quarn::Executor> utility)
        : telemetry_(std::move(telemetry)), utility_(std::move(utility)) {}
    void install() override { quarn::CrashReporter::shared().install(); }
    void uploadPending() override {
        if (!telemetry_ || !utility_) return;
        auto utility = utility_;
        quarn::CrashReporter::shared().uploadPending(
            *telemetry_, [utility](std::function<void()> job) { utility->post(std::move(job)); });
    }

private:
    std::shared_ptr<quarn::TelemetryClient> telemetry_;
    std::shared_ptr<quarn::Executor> utility_;
};

}  // namespace

int main(int argc, char** argv) {
    // Started again by itself to decode app icons: that alone, offscreen.
    if (quarn::icon_worker::requested(argc, argv)) return quarn::icon_worker::run(argc, argv);
    // A peer that closes a socket or pipe early must not end the app.
    quarn::stop_signals::ignoreBrokenPipe();
    // Before Qt touches D-Bus (platform theme, status item, notifications):
    // without a session bus to find, use none rather than start one that
    // would stay behind after the app quits.
    quarn::session_bus::keepFromStartingOne();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarn"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarn"));
    QApplication::setDesktopFileName(QStringLiteral("quarn"));

    quarn::SingleInstance instance(quarn::SingleInstance::runtimeFolder());
    if (!instance.claim()) return 0;

    quarn::ModelServices services = quarn::ModelServices::system();
    const auto environment = services.environment;
    quarn::Palette::apply(app, quarn::appearance::fromEnvironment(environment->value("QUARN_APPEARANCE")));
    services.notifier = std::shared_ptr<quarn::PressureNotifier>(&quarn::NotificationManager::shared(),
                                                                 [](quarn::PressureNotifier*) {});
    services.crashes = std::make_shared<CrashCapture>(services.telemetry, services.utilityExecutor);

    quarn::AppModel model(std::move(services));
    quarn::AppShell shell(model, quarn::ShellHooks::standard(), quarn::UpdaterController::shared());
    shell.setReportWindow(!environment->value("QUARN_TEST_REPORT_WINDOW").value_or("").empty());
    QObject::connect(&instance, &quarn::SingleInstance::raiseRequested, &shell, &quarn::AppShell::showMainWindow);
    shell.launch(quarn::MenuBarTray::available());

    const int result = QApplication::exec();
    model.shutdown();
    return result;
}
