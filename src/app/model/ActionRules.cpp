/*
 * Decides, from a process's attribution kind and key, what a restart or a batch stop will really
 * do. restartLabel yields the key of an agent or daemon unless the key is empty or a service unit
 * name, and restartsAgain adds the user-service case. offersBatchStop and batchMayStop refuse the
 * system's groups and processes, and daemons keyed by a service unit name.
 */
#include "app/model/ActionRules.h"

#include <string_view>

#include "platform/ProcessSource.h"

namespace quarn::action_rules {

namespace {

// A daemon keyed by a unit name is a service of the system's own manager.
bool isSystemService(Attribution::Kind kind, std::string_view key) {
    return kind == Attribution::Kind::daemon && isServiceUnitName(key);
}

}  // namespace

std::optional<std::string> restartLabel(const EnrichedProcess& process) {
    const Attribution::Kind kind = process.attribution.kind;
    if (kind != Attribution::Kind::agent && kind != Attribution::Kind::daemon) return std::nullopt;
    if (process.attribution.key.empty() || isServiceUnitName(process.attribution.key)) return std::nullopt;
    return process.attribution.key;
}

bool restartsAgain(const EnrichedProcess& process, bool inUserService) {
    return inUserService || restartLabel(process).has_value();
}

bool offersBatchStop(const AppGroup& group) {
    if (group.kind == Attribution::Kind::system) return false;
    const auto colon = group.id.find(':');
    // The key tested is the part of the group id after its first colon: an id "daemon:x.service"
    // is tested as "x.service".
    return !isSystemService(group.kind, colon == std::string::npos ? std::string_view() : std::string_view(group.id).substr(colon + 1));
}

bool batchMayStop(const EnrichedProcess& process, std::optional<int32_t> collectorPid) {
    const Attribution& owner = process.attribution;
    if (owner.kind == Attribution::Kind::system || isSystemService(owner.kind, owner.key)) return false;
    // Without a known collector PID, only the ownership checks apply.
    return !collectorPid || process.pid() != *collectorPid;
}

}  // namespace quarn::action_rules
