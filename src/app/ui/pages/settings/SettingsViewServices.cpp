/*
 * Builds the settings page's services for the running program from the shared UpdaterController,
 * the build configuration and Paths, while tests supply their own.
 */
#include "app/ui/pages/settings/SettingsViewServices.h"

#include <chrono>
#include <string_view>

#include "app/ui/UpdaterController.h"
#include "kit/support/Paths.h"
#include "BuildConfig.h"

namespace quarn {

SettingsViewServices SettingsViewServices::system() {
    SettingsViewServices services;
    services.desktop = DesktopServices::system();
    // The lambda looks up the shared controller on each call instead of holding it from this point
    // on.
    services.checkForUpdates = [] { UpdaterController::shared().checkForUpdates(); };
    services.updateFeed = UpdaterController::shared().hasFeed();
    if (!std::string_view(build::version).empty()) services.bundleVersion = std::string(build::version);
    services.databasePath = Paths::databaseURL().string();
    services.logFile = Paths::agentLogURL().string();
    services.dataFolder = Paths::supportDirectory().string();
    // Seconds since the epoch as a double, so fractions of a second are kept.
    services.now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    return services;
}

}  // namespace quarn
