// What the model asks of its live-sampling actor. LiveSampler is the real
// one; tests hand the model a scripted one. Every call comes from the live
// executor's one thread, so an implementation needs no locking of its own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/analysis/AppGroup.h"
#include "kit/analysis/Suspicion.h"
#include "kit/model/MachineSample.h"

namespace quarn {

// One complete live sample, as it crosses to the GUI thread.
struct LiveOutput {
    std::vector<AppGroup> groups;   // app groups, largest memory first
    MachineSample machine;          // machine figures of this sample
    int64_t processCount = 0;       // processes the sampler returned, grouped or not
    double date = 0;                // wall-clock Unix seconds when the sample completed
    double sampleMs = 0;            // wall-clock duration of the sample, milliseconds
    double sampleCPUMs = 0;         // CPU time this process spent on it, milliseconds
    bool cpuBaseline = false;       // the CPU figures are differences to an earlier sample (not the first one)
    // App group id -> the icon its desktop entry names (a theme icon name or
    // an absolute file), for the groups of apps that have one.
    std::unordered_map<std::string, std::string> appIcons;
};

class LiveSampling {
public:
    virtual ~LiveSampling() = default;
    // One sample; `deep` forces the open-files attribution pass. Never fails.
    virtual LiveOutput sample(bool deep) = 0;
    // The suspicious-process findings over the latest sample (sampling
    // first when there is none with CPU figures yet). Never fails.
    virtual std::vector<Suspicion> findSuspicious() = 0;
};

}  // namespace quarn
