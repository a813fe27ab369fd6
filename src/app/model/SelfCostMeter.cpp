#include "app/model/SelfCostMeter.h"

#include <utility>

namespace quarn {

namespace {

std::optional<uint64_t> footprintOf(int64_t bytes) {
    if (bytes < 0) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

// Percent of one core from the oldest kept reading to this one; none
// before the window spans the minimum, and none when the counter went
// back (another process under the PID): that is no difference at all.
std::optional<double> percent(uint64_t cpu, double t, uint64_t oldCPU, double oldT) {
    const double elapsed = t - oldT;
    if (elapsed < SelfCostMeter::minimumSeconds || cpu < oldCPU) return std::nullopt;
    return static_cast<double>(cpu - oldCPU) / (elapsed * 1e9) * 100.0;
}

}  // namespace

SelfUsage SelfCostMeter::measure(std::optional<int32_t> agentPid, const std::optional<Reading>& app,
                                 const std::optional<Reading>& agent, std::optional<SelfStats> stats) {
    SelfUsage usage;
    usage.agentPid = agentPid;
    usage.stats = std::move(stats);

    if (app) {
        usage.appFootprint = footprintOf(app->footprint);
        app_.push_back(*app);
        std::erase_if(app_, [&](const Reading& entry) { return app->t - entry.t > windowSeconds; });
        const Reading& oldest = app_.front();
        usage.appCPU = percent(app->cpu, app->t, oldest.cpu, oldest.t);
    }
    if (agent && agentPid) {
        const int32_t pid = *agentPid;
        usage.agentFootprint = footprintOf(agent->footprint);
        agent_.push_back(AgentReading{agent->cpu, pid, agent->t});
        std::erase_if(agent_, [&](const AgentReading& entry) { return agent->t - entry.t > windowSeconds; });
        const AgentReading& oldest = agent_.front();
        if (oldest.agentPid == pid) usage.agentCPU = percent(agent->cpu, agent->t, oldest.cpu, oldest.t);
    }
    return usage;
}

}  // namespace quarn
