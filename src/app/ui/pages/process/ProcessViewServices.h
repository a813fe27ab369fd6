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

#include "app/present/process/LatestRequest.h"
#include "app/present/process/ManageCheck.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/pages/process/ProcessFactsPort.h"
#include "kit/control/ServiceRestart.h"
#include "kit/model/EnrichedProcess.h"

class QObject;

namespace quarn {

class AppModel;

// Hands what a restart of a process does to its service to a continuation
// on the window's thread.
using ServiceAnswer = std::function<void(ServiceRestart answer)>;

struct ProcessViewServices {
    ManageCheck canManage;
    // The user's service whose main process the process of this PID may
    // be, as /proc tells (at once); absent: none.
    std::function<std::optional<std::string>(int32_t pid)> inUserService;
    // Asks the service's manager, off the window's thread, whether the
    // process is its service's main process, which a restart restarts with
    // the whole service; the answer comes on the window's thread unless
    // `receiver` is gone by then. Absent: inUserService is taken as it is.
    std::function<void(const EnrichedProcess&, QObject* receiver, ServiceAnswer)> askManager;
    std::optional<std::string> userService(int32_t pid) const {
        return inUserService ? inUserService(pid) : std::nullopt;
    }
    // What a restart of `process` does to its service, given to `answer`:
    // at once when /proc names none, else once the manager has answered (a
    // service's manager adopts the children whose parent ended, so /proc
    // cannot tell those from its main process).
    void restartedService(const EnrichedProcess& process, QObject* receiver, ServiceAnswer answer) const;
    // restartedService for the latest of a view's requests: begins one in
    // `requests` (held by `receiver`, which must not be null) and gives
    // `answer` the service only while that request is still the latest and
    // `receiver` is there, so that of the menus asked for in a row only the
    // last opens.
    void latestRestartedService(const EnrichedProcess& process, QObject* receiver, LatestRequest& requests,
                                ServiceAnswer answer) const;
    std::shared_ptr<ProcessFactsPort> facts;
    std::shared_ptr<DesktopServices> desktop;
    std::function<double()> now;                      // wall clock, Unix seconds
    uint32_t ownUID = 0;                              // the app's effective user ID
    std::function<std::string(double)> timeOfDay;     // "10:04:05" in the user's locale
    std::function<std::string(int64_t)> dateAndTime;  // abbreviated date and short time

    // The running system, with the model's own process controller for the check.
    static ProcessViewServices system(AppModel& model);
    // The user-service lookup of the model's process controller; absent without one.
    static std::function<std::optional<std::string>(int32_t pid)> userServiceCheck(const AppModel& model);
    // The model's confirmation by the service's manager.
    static std::function<void(const EnrichedProcess&, QObject*, ServiceAnswer)> managerCheck(AppModel& model);
    // The locale of the interface language: Chinese when it is Chinese, else the system's.
    static std::string localTimeOfDay(double unixSeconds);
    static std::string localDateAndTime(int64_t unixSeconds);
};

}  // namespace quarn
