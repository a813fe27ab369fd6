// The alert that confirms stopping or restarting one process.
#pragma once

#include <optional>
#include <string>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct ProcessConfirmation {
    std::string title;        // "Restart this process?", "Stop this process?", or the stop-only restart's title
    std::string message;      // "%@ · pid %d\nOwner: %@", and what a restart does beyond the process
    std::string confirmText;  // "Restart" or "Stop" (destructive)
    std::string cancelText;   // "Cancel"

    // `service`: the user's service whose main process this is, which a
    // restart restarts as a whole (every process of it ends).
    static ProcessConfirmation make(const EnrichedProcess& process, bool restart,
                                    const std::optional<std::string>& service = std::nullopt);

    friend bool operator==(const ProcessConfirmation&, const ProcessConfirmation&) = default;
};

}  // namespace quarn
