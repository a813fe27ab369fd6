#!/usr/bin/env bash
# Sets up Quarn, builds the app and the collector agent (a release build in
# build-release/, only these two programs) and opens the app. The app's
# first-run pages offer to install the collector, which then starts at once
# and at every login (Settings > Collector installs and removes it too); this
# script starts no collector of its own. Without a display it says so and runs
# the collector agent in the foreground instead, as scripts/run-agent.sh
# does; arguments then go to the agent.
#   scripts/run-app.sh
#   QUARN_TAB=disk scripts/run-app.sh        # open on one page
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  QUARN_RELEASE=ON "$root/scripts/setup.sh" "$build" QuarnAgent
  echo "No display here (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the app cannot open." >&2
  echo "Running the collector agent in the foreground instead; Ctrl-C stops it." >&2
  exec "$build/QuarnAgent" run "$@"
fi

QUARN_RELEASE=ON "$root/scripts/setup.sh" "$build" Quarn QuarnAgent

# The collector's login entry: a systemd user unit or an XDG autostart entry.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
case "$config" in /*) ;; *) config="$HOME/.config" ;; esac
label=com.ostrivel.quarn.agent
if [ ! -e "$config/systemd/user/$label.service" ] && [ ! -e "$config/autostart/$label.desktop" ]; then
  echo "The collector is not installed yet: \"Install collector\" on the app's first-run pages (or" \
       "Settings > Collector > \"Install and start\") starts it now and at every login."
fi

exec "$build/Quarn"
