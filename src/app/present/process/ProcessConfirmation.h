// The alert that confirms stopping or restarting one process.
#pragma once

#include <optional>
#include <string>

#include "kit/control/ServiceRestart.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct ProcessConfirmation {
    std::string title;        // "Restart this process?", "Stop this process?", or the stop-only restart's title
    std::string message;      // "%@ · pid %d\nOwner: %@", and what a restart does beyond the process
    std::string confirmText;  // "Restart" or "Stop" (destructive)
    std::string cancelText;   // "Cancel"
    // What the confirm button asks for: a restart, or only a stop (a stop,
    // and a restart that nothing would follow with a start).
    bool restarts = false;

    // `answer`: what a restart does to the user's service the process runs
    // in, as its manager answered: a service whose main process this is is
    // restarted as a whole (every process of it ends); where the manager
    // did not answer, the restart only stops the process.
    static ProcessConfirmation make(const EnrichedProcess& process, bool restart, const ServiceRestart& answer = {});

    friend bool operator==(const ProcessConfirmation&, const ProcessConfirmation&) = default;
};

}  // namespace quarn
