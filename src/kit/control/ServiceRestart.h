// What a restart of a process does to the user's service it runs in, as
// the service's manager answered when asked (ProcessController::
// restartedService). The menus and alerts say what the answer says, and
// the restart does what they said.
#pragma once

#include <optional>
#include <string>

namespace quarn {

struct ServiceRestart {
    // The service a restart restarts as a whole: its manager named the
    // process as the service's main process.
    std::optional<std::string> service;
    // The service /proc places the process in as its main process, when its
    // manager did not answer (in time): whether a restart of the service
    // would bring the process back is not known, so a restart only stops
    // the process, and the manager may still start it again.
    std::optional<std::string> unanswered;

    friend bool operator==(const ServiceRestart&, const ServiceRestart&) = default;
};

}  // namespace quarn
