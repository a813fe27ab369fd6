// Rules about what an action on processes really does, shared by the model
// (which acts) and the presenters (which offer and describe the action), so
// that what the user is told is what happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/analysis/AppGroup.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn::action_rules {

// The launchd label under which the job manager starts the process again
// after a restart: the attribution key of an agent or a daemon. Absent when
// nothing would start it again, so that a restart only stops it, and for a
// systemd service, whose manager restarts only the service's main process
// (the process controller finds that one by the process's own unit).
std::optional<std::string> restartLabel(const EnrichedProcess& process);
// Whether a restart brings the process back: a job label to restart, or the
// user's service manager, which starts the processes of its services again.
bool restartsAgain(const EnrichedProcess& process, bool inUserService);

// Whether a batch stop ("Quit app") is offered for the group at all. The
// system's groups, the pooled one and its services included, are never
// stopped as a whole: a user running as root could otherwise take down the
// display server, the collector and every shell with one click.
bool offersBatchStop(const AppGroup& group);

// Whether a batch stop may take this process, before the process
// controller's own checks: never one owned by the system (a service of the
// system's manager included) and never the collector that keeps the
// history (its PID from agent.pid).
bool batchMayStop(const EnrichedProcess& process, std::optional<int32_t> collectorPid);

}  // namespace quarn::action_rules
