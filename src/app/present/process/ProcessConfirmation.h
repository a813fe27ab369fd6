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
    // What the confirm button asks for: a restart, or only a stop (a stop,
    // and a restart that nothing would follow with a start).
    bool restarts = false;

    // `service`: the user's service whose main process this is, as its
    // manager confirmed it, which a restart restarts as a whole (every
    // process of it ends).
    static ProcessConfirmation make(const EnrichedProcess& process, bool restart,
                                    const std::optional<std::string>& service = std::nullopt);

    friend bool operator==(const ProcessConfirmation&, const ProcessConfirmation&) = default;
};

}  // namespace quarn
