#!/usr/bin/env bash
# Installs every Debian package Quarn needs, then configures and builds it.
# Safe to run again: apt-get skips what is installed, CMake rebuilds what changed.
# Usage: scripts/setup.sh [build-dir]   (QUARN_WERROR=ON turns warnings into errors)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

# The one list of packages the project needs.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3 libplist-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  procps python3
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libxkbcommon-dev libvulkan-dev
  libqt6dbus6 qt6-qpa-plugins fonts-noto-cjk xvfb xauth dbus
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUARN_WERROR="${QUARN_WERROR:-OFF}"
cmake --build "$build" --parallel "$(nproc)"
