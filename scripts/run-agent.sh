#!/usr/bin/env bash
# Sets up and builds Quarn, then runs the collector agent in the foreground
# until Ctrl-C (SIGINT) or SIGTERM stops it. Arguments go to the agent:
#   scripts/run-agent.sh                                  # default database, a tick a minute
#   scripts/run-agent.sh --db /tmp/x.sqlite --interval 5  # a database of one's choice, a tick every 5 s
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
exec "$root/build/QuarnAgent" run "$@"
