// Points out processes that deserve a second look: leftovers without a
// parent or launchd job, many copies of one program, development servers
// idle for half a day, memory hogs, zombies and a busy window server.
#pragma once

#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kit/analysis/Suspicion.h"
#include "kit/attribution/AttributionEngine.h"
#include "kit/model/EnrichedProcess.h"
#include "platform/Identity.h"
#include "platform/ProcessSource.h"

namespace quarn {

class SuspiciousFinder {
public:
    // `engine` is shared, not owned: the rules read its launchd index's PID
    // table as last loaded and never refresh it. `processes` answers working
    // directories and arguments; `identity` tells whose processes are "own".
    explicit SuspiciousFinder(const AttributionEngine& engine, const ProcessSource& processes = ProcessSource::system(),
                              const Identity& identity = Identity::system());

    // The findings for one sample at `now` (Unix seconds): more serious
    // first, then more memory first; ties keep the order of the rules.
    // Working directories and arguments are read only for idle development
    // processes.
    std::vector<Suspicion> find(std::span<const EnrichedProcess> processes, double now) const;

    // Program names of development tools (exact, case-sensitive).
    static const std::unordered_set<std::string_view>& devProcessNames();

private:
    const AttributionEngine* engine_;
    const ProcessSource* processes_;
    const Identity* identity_;
};

}  // namespace quarn
