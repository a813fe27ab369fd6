// The texts of one process row in the group inspector's list.
#pragma once

#include <string>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct ProcessRowTexts {
    ProcKey key;              // the row identity
    std::string name;         // the sample's name as it stands
    std::string subtitle;     // "pid %d · %@" with the uptime
    std::string memoryText;   // Fmt.bytes of footprint, else RSS; "—" without either
    std::string metricText;   // source word, " · ", Fmt.percent of the CPU (not looked up)

    friend bool operator==(const ProcessRowTexts&, const ProcessRowTexts&) = default;
};

class ProcessRowPresenter {
public:
    // `now` in Unix seconds.
    static ProcessRowTexts texts(const EnrichedProcess& process, double now);
};

}  // namespace quarn
