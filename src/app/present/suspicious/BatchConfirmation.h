// The alert that confirms stopping a list of processes at once: "Stop 9
// processes?" over the first names, how many more, the owner most of them
// come from, and how the stop is done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct BatchConfirmation {
    // Names listed before " and %d more".
    static constexpr std::size_t listedNames = 6;

    std::string title;        // "%@ %d processes?" with the verb and the count
    std::string message;      // names, " and %d more", the largest owner's line
    std::string fullMessage;  // the message, a blank line, how the stop is done
    std::string confirmText;  // "Stop" (destructive)
    std::string cancelText;   // "Cancel"

    // `verb` is already looked up ("Stop", "Stop parent").
    static BatchConfirmation make(const std::vector<EnrichedProcess>& processes, const std::string& verb);
};

}  // namespace quarn
