// What the process views (the roster, its inspector, the sheets and the
// process menus) need besides the model: the manageability check, the
// per-process readings, the desktop, the wall clock and the time texts.
// system() wires the running machine; widget tests hand in fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/present/process/ManageCheck.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/pages/process/ProcessFactsPort.h"

namespace quarn {

class AppModel;

struct ProcessViewServices {
    ManageCheck canManage;
    // Whether the process of this PID runs in one of the user's services,
    // whose manager starts it again after a stop; absent: none is known.
    std::function<bool(int32_t pid)> inUserService;
    bool runsInUserService(int32_t pid) const { return inUserService && inUserService(pid); }
    std::shared_ptr<ProcessFactsPort> facts;
    std::shared_ptr<DesktopServices> desktop;
    std::function<double()> now;                      // wall clock, Unix seconds
    uint32_t ownUID = 0;                              // the app's effective user ID
    std::function<std::string(double)> timeOfDay;     // "10:04:05" in the user's locale
    std::function<std::string(int64_t)> dateAndTime;  // abbreviated date and short time

    // The running system, with the model's own process controller for the check.
    static ProcessViewServices system(const AppModel& model);
    // The user-service lookup of the model's process controller; absent without one.
    static std::function<bool(int32_t pid)> userServiceCheck(const AppModel& model);
    // The locale of the interface language: Chinese when it is Chinese, else the system's.
    static std::string localTimeOfDay(double unixSeconds);
    static std::string localDateAndTime(int64_t unixSeconds);
};

}  // namespace quarn
