// What the process views (the roster, its inspector, the sheets and the
// process menus) need besides the model: the manageability check, the
// per-process readings, the desktop, the wall clock and the time texts.
// system() wires the running machine; widget tests hand in fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/present/process/ManageCheck.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/pages/process/ProcessFactsPort.h"

namespace quarn {

class AppModel;

struct ProcessViewServices {
    ManageCheck canManage;
    // The user's service whose main process the process of this PID is,
    // which its manager restarts as a whole; absent: none is known.
    std::function<std::optional<std::string>(int32_t pid)> inUserService;
    bool runsInUserService(int32_t pid) const { return userService(pid).has_value(); }
    std::optional<std::string> userService(int32_t pid) const {
        return inUserService ? inUserService(pid) : std::nullopt;
    }
    std::shared_ptr<ProcessFactsPort> facts;
    std::shared_ptr<DesktopServices> desktop;
    std::function<double()> now;                      // wall clock, Unix seconds
    uint32_t ownUID = 0;                              // the app's effective user ID
    std::function<std::string(double)> timeOfDay;     // "10:04:05" in the user's locale
    std::function<std::string(int64_t)> dateAndTime;  // abbreviated date and short time

    // The running system, with the model's own process controller for the check.
    static ProcessViewServices system(const AppModel& model);
    // The user-service lookup of the model's process controller; absent without one.
    static std::function<std::optional<std::string>(int32_t pid)> userServiceCheck(const AppModel& model);
    // The locale of the interface language: Chinese when it is Chinese, else the system's.
    static std::string localTimeOfDay(double unixSeconds);
    static std::string localDateAndTime(int64_t unixSeconds);
};

}  // namespace quarn
