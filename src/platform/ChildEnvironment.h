// The environment of the programs this process starts. A program may set
// a variable for its own libraries alone (the app points its session-bus
// address at none where no bus can be found, so that nothing in it starts
// a private one); the programs it starts (a file manager, xdg-open,
// systemctl, the collector) get the environment the process was started
// with, as they would from any other program of the desktop.
#pragma once

#include <string>
#include <vector>

namespace quarn::child_environment {

// Sets `name` to `value` for this process, remembering what it was (or
// that it was unset): programs started later get that instead, for as long
// as the variable still holds `value`. Call before other threads start.
void setForThisProcessOnly(const std::string& name, const std::string& value);

// The environment for a program started now, as "NAME=value" entries: this
// process's own, each variable set by setForThisProcessOnly as it was
// before (left out when it was unset).
std::vector<std::string> variables();

}  // namespace quarn::child_environment
