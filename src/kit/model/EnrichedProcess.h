#pragma once

#include "kit/model/Attribution.h"
#include "kit/model/ProcessSample.h"

namespace quarn {

// A sampled process with its owner.
struct EnrichedProcess {
    ProcessSample sample;      // the sampled process
    Attribution attribution;   // its owner

    const ProcKey& id() const { return sample.key; }
    int32_t pid() const { return sample.pid(); }
    const std::string& name() const { return sample.name; }
    std::optional<int64_t> memory() const { return sample.memory(); }
    double cpuPercent() const { return sample.cpuPercent; }
    bool isStopped() const { return sample.state == 4; }

    friend bool operator==(const EnrichedProcess&, const EnrichedProcess&) = default;
};

}  // namespace quarn
