#include "app/model/ActionRules.h"

namespace quarn::action_rules {

std::optional<std::string> restartLabel(const EnrichedProcess& process) {
    const Attribution::Kind kind = process.attribution.kind;
    if (kind != Attribution::Kind::agent && kind != Attribution::Kind::daemon) return std::nullopt;
    if (process.attribution.key.empty()) return std::nullopt;
    return process.attribution.key;
}

bool restartsAgain(const EnrichedProcess& process, bool inUserService) {
    return inUserService || restartLabel(process).has_value();
}

bool offersBatchStop(const AppGroup& group) { return group.kind != Attribution::Kind::system; }

bool batchMayStop(const EnrichedProcess& process, std::optional<int32_t> collectorPid) {
    if (process.attribution.kind == Attribution::Kind::system) return false;
    return !collectorPid || process.pid() != *collectorPid;
}

}  // namespace quarn::action_rules
