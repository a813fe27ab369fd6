// What the settings page needs besides the model: the desktop (file
// manager, URLs), the update check, the program's version, the history
// files' locations and the wall clock. system() wires the running program;
// widget tests hand in fakes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/DesktopServices.h"

namespace quarn {

struct SettingsViewServices {
    std::shared_ptr<DesktopServices> desktop;
    std::function<void()> checkForUpdates;     // the app's manual update check
    bool updateFeed = false;                   // the build names a feed for that check
    std::optional<std::string> bundleVersion;  // the program's version; absent when the build has none
    std::string databasePath;                  // the history database
    std::string logFile;                       // the collector's agent.log
    std::string dataFolder;                    // the folder of the database, PID file and logs
    std::function<double()> now;               // wall clock, Unix seconds

    static SettingsViewServices system();
};

}  // namespace quarn
