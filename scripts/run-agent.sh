#!/usr/bin/env bash
# Sets up Quarn, builds the collector agent (a release build in build-release/,
# only that program) and runs it in the foreground until Ctrl-C (SIGINT) or
# SIGTERM stops it. Arguments go to the agent:
#   scripts/run-agent.sh                                  # default database, a tick a minute
#   scripts/run-agent.sh --db /tmp/x.sqlite --interval 5  # a database of one's choice, a tick every 5 s
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"
QUARN_RELEASE=ON "$root/scripts/setup.sh" "$build" QuarnAgent
exec "$build/QuarnAgent" run "$@"
