#!/usr/bin/env bash
# scripts/setup.sh against stand-ins for dpkg-query, apt-get, sudo, id and
# cmake: what it asks each of them for and how it ends, on a machine where
# none of its packages is installed, where some are, where all are, where
# apt-get fails, and as a user who needs sudo.
# Usage: tests/scripts/SetupScriptTest.sh [path/to/setup.sh]
set -u
script="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/setup.sh"
script="${1:-$script}"
failures=0
scratch=$(mktemp -d /tmp/quarn-setup-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Stand-ins. INSTALLED says what dpkg-query knows: none, all, or half (the
# first half of the names it is asked about, in order). APT_FAILS makes
# apt-get install fail with status 100. AS_UID is what `id -u` says.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'SH'
#!/bin/bash
names=(); for a in "$@"; do case "$a" in -*) ;; *) names+=("$a") ;; esac; done
echo "dpkg-query ${names[*]}" >>"$ASKED"
half=$(( ${#names[@]} / 2 )); unknown=0; i=0
for n in "${names[@]}"; do
  if [ "$INSTALLED" = all ] || { [ "$INSTALLED" = half ] && [ $i -lt $half ]; }; then
    echo "$n install ok installed"
  else
    echo "dpkg-query: no packages found matching $n" >&2; unknown=1
  fi
  i=$((i + 1))
done
exit $unknown
SH
cat >"$scratch/bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$ASKED"
case "$*" in *install*) [ -n "${APT_FAILS:-}" ] && { echo "E: Unable to locate package" >&2; exit 100; } ;; esac
exit 0
SH
cat >"$scratch/bin/sudo" <<'SH'
#!/bin/sh
echo "sudo $1" >>"$ASKED"
exec "$@"
SH
cat >"$scratch/bin/id" <<'SH'
#!/bin/sh
[ "$1" = -u ] && { echo "${AS_UID:-0}"; exit 0; }
exec /usr/bin/id "$@"
SH
cat >"$scratch/bin/cmake" <<'SH'
#!/bin/sh
echo "cmake $*" >>"$ASKED"
prev=""; for a in "$@"; do [ "$prev" = "-B" ] && mkdir -p "$a" && : >"$a/build.ninja"; prev="$a"; done
exit 0
SH
chmod +x "$scratch/bin/"*

# Runs the script in one scenario; sets rc, out (its standard error and
# output) and asked (the stand-ins' record).
run() {
  local build="$scratch/build-$RANDOM"
  export ASKED="$scratch/asked-$RANDOM"
  : >"$ASKED"
  out=$(PATH="$scratch/bin:$PATH" INSTALLED="$1" APT_FAILS="${2:-}" AS_UID="${3:-0}" bash "$script" "$build" 2>&1)
  rc=$?
  asked=$(cat "$ASKED")
}

fail() { echo "FAIL [$case_name]: $*"; echo "  status: $rc"; echo "  printed: $out"; echo "  asked: $asked"; failures=$((failures + 1)); }
expect() { grep -q -- "$1" <<<"$asked" || fail "never asked for: $1"; }
expect_not() { ! grep -q -- "$1" <<<"$asked" || fail "asked for: $1"; }

# The packages the script asks dpkg-query about, in its order.
all_packages() { sed -n 's/^dpkg-query //p' <<<"$asked" | head -n 1; }

case_name="nothing installed"
run none
[ $rc -eq 0 ] || fail "stopped with status $rc"
packages=$(all_packages)
[ -n "$packages" ] || fail "never asked dpkg-query what is installed"
expect "^apt-get update"
expect "^apt-get install .* $packages\$"
expect "^cmake -S .* -B "
expect "^cmake --build "
expect_not "^sudo"

case_name="some installed"
run half
[ $rc -eq 0 ] || fail "stopped with status $rc"
read -r -a names <<<"$(all_packages)"
half=$(( ${#names[@]} / 2 ))
expect "^apt-get install .* ${names[*]:$half}\$"
for present in "${names[@]:0:$half}"; do
  grep -qE "^apt-get install.* $present( |\$)" <<<"$asked" && fail "installs $present, which is installed"
done
expect "^cmake --build "

case_name="everything installed"
run all
[ $rc -eq 0 ] || fail "stopped with status $rc"
expect_not "^apt-get"
expect "^cmake --build "

case_name="apt-get failing"
run none yes
[ $rc -ne 0 ] || fail "reported success"
grep -q "setup.sh: apt-get install .* failed" <<<"$out" || fail "does not say which step failed"
expect_not "^cmake"

case_name="a user who needs sudo"
run none "" 1000
[ $rc -eq 0 ] || fail "stopped with status $rc"
expect "^sudo apt-get"
expect "^apt-get install "

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: setup.sh installs what is missing, says which step failed, and builds"
