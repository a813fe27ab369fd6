#!/usr/bin/env bash
# Installs every Debian package Quarn needs, then configures and builds it.
# Safe to run again: apt-get skips what is installed, CMake rebuilds what changed.
# Usage: scripts/setup.sh [build-dir [target...]]   (no targets: everything)
#   QUARN_WERROR=ON      warnings are errors
#   QUARN_RELEASE=ON     a release build of the two programs only: no test
#                        programs, no benchmarks (scripts/run-app.sh uses it)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift $(($# > 0 ? 1 : 0))
targets=("$@")

# The one list of packages the project needs.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3 libxxhash-dev libplist-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  procps python3
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libxkbcommon-dev libvulkan-dev
  libqt6dbus6 qt6-qpa-plugins libxcursor1 libxfixes-dev libx11-6 fonts-noto-cjk xvfb xauth dbus
)

# Says which step failed and why, then stops with its status.
fail() {
  local rc=$1; shift
  echo "setup.sh: $* (status $rc)" >&2
  exit "$rc"
}

# One query for all of them: what is installed, by name. dpkg-query exits 1
# when any of the names is unknown to it (on a fresh machine, most of them),
# so its status says nothing here; only its output does.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)"
installed="$(awk '/install ok installed/ {print $1}' <<<"$installed")"
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail 1 "${#missing[@]} packages are missing (${missing[*]}) and sudo is not installed to install them; run this script as root"
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  echo "setup.sh: installing ${#missing[@]} missing packages: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq || fail $? "apt-get update failed"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    fail $? "apt-get install of ${missing[*]} failed"
fi

options=(-DQUARN_WERROR="${QUARN_WERROR:-OFF}")
if [ "${QUARN_RELEASE:-OFF}" = ON ]; then
  options+=(-DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF)
else
  options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
# Configured once per set of options; after that the build itself re-runs
# CMake when a CMakeLists.txt changes, so an unchanged tree builds nothing.
stamp="$build/.quarn-configure-options"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
  cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null || fail $? "configuring the build in $build failed"
  printf '%s' "${options[*]}" >"$stamp"
fi
if ((${#targets[@]})); then
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" || fail $? "building ${targets[*]} in $build failed"
else
  cmake --build "$build" --parallel "$(nproc)" || fail $? "building in $build failed"
fi
