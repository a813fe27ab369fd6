#!/usr/bin/env bash
# Sets up the machine (packages, build) and runs every test program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
QUARN_WERROR="${QUARN_WERROR:-ON}" "$root/scripts/setup.sh" "$build"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
