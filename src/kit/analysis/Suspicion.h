#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

// One finding of the suspicious-process rules.
struct Suspicion {
    std::string id;                          // identity of the finding, stable across scans for the same process or name
    int64_t severity = 1;                    // 1 or 2; higher is more serious
    std::string rule;                        // the rule's name, localised
    std::string title;                       // one line naming what was found, localised
    std::string detail;                      // explanation with figures, localised
    std::vector<EnrichedProcess> processes;  // the processes concerned, in input order

    // Sum of the processes' memory (footprint, else resident size), bytes;
    // processes with neither add nothing.
    int64_t memory() const;
    // Sum of the processes' CPU, percent of one core.
    double cpu() const;
};

}  // namespace quarn
