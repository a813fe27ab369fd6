// Which process, if any, is the collector writing a given database: the PID
// in agent.pid, checked so that a number the system has handed on to another
// program never counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/Folders.h"
#include "platform/ProcessSource.h"
#include "platform/SignalSender.h"

namespace quarn {

// True when `pid` is alive (not a zombie), its executable is a QuarnAgent,
// and its command line names `database` with --db (relative to its working
// folder) or names none, the collector's default database of `folders`.
bool isCollectorOn(int32_t pid, const std::filesystem::path& database, const Folders& folders,
                   const ProcessSource& processes, const SignalSender& signals);

// The PID in agent.pid of `folders` when it is a collector on the default
// database of `folders` (see isCollectorOn); absent otherwise.
std::optional<int32_t> runningCollectorPID(const Folders& folders, const ProcessSource& processes,
                                           const SignalSender& signals);

}  // namespace quarn
