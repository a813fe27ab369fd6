#!/usr/bin/env bash
# Sets up and builds Quarn, starts the collector agent in the background
# when none is running (its agent.pid says), then opens the app. Without a
# display it says so and runs the collector agent in the foreground instead,
# as scripts/run-agent.sh does; arguments then go to the agent.
#   scripts/run-app.sh
#   QUARN_TAB=disk scripts/run-app.sh        # open on one page
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
"$root/scripts/setup.sh" "$build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the app cannot open." >&2
  echo "Running the collector agent in the foreground instead; Ctrl-C stops it." >&2
  exec "$build/QuarnAgent" run "$@"
fi

# The collector's support folder: $XDG_DATA_HOME/Quarn, else ~/.local/share/Quarn.
data="${XDG_DATA_HOME:-$HOME/.local/share}"
case "$data" in /*) ;; *) data="$HOME/.local/share" ;; esac
pidfile="$data/Quarn/agent.pid"

agent_running() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(head -c 64 "$pidfile" | tr -dc '0-9')"
  [ -n "$pid" ] && [ "$pid" -gt 1 ] && kill -0 "$pid" 2>/dev/null || return 1
  # Only a QuarnAgent counts: the number may have been reused by another program.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q QuarnAgent
}

if agent_running; then
  echo "The collector agent is already running (PID $(tr -dc '0-9' <"$pidfile"))."
else
  echo "Starting the collector agent in the background; it logs to $data/Quarn/Logs/agent.log."
  nohup "$build/QuarnAgent" run >/dev/null 2>&1 &
  disown
fi

exec "$build/Quarn"
