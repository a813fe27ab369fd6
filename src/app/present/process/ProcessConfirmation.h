// The alert that confirms stopping or restarting one process.
#pragma once

#include <string>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct ProcessConfirmation {
    std::string title;        // "Restart this process?", "Stop this process?", or the stop-only restart's title
    std::string message;      // "%@ · pid %d\nOwner: %@", and why a restart only stops the process
    std::string confirmText;  // "Restart" or "Stop" (destructive)
    std::string cancelText;   // "Cancel"

    static ProcessConfirmation make(const EnrichedProcess& process, bool restart, bool inUserService = false);

    friend bool operator==(const ProcessConfirmation&, const ProcessConfirmation&) = default;
};

}  // namespace quarn
