#!/usr/bin/env bash
# Reports how the app's icon search reads the icons this machine's packages
# install: every SVG under a folder (default /usr/share/icons) is drawn as
# the search draws it, and the ones refused are listed; .svgz files, which
# the search never asks for (it looks for .png, .svg and .xpm), are listed
# and counted apart. A report, not part of the test suite: the suite's icon
# cases are the files of tests/fixtures/icons. Builds the app's UI test
# program in build/ (as scripts/test.sh does) and exits 1 when an SVG is
# refused.
#   scripts/icon-walk.sh
#   scripts/icon-walk.sh ~/.local/share/icons
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
folder="${1:-/usr/share/icons}"
[ -d "$folder" ] || { echo "icon-walk.sh: no folder $folder" >&2; exit 2; }

QUARN_WERROR="${QUARN_WERROR:-ON}" "$root/scripts/setup.sh" "$build" quarn_tests_app_ui
QUARN_ICON_WALK="$folder" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.svg=false" "$build/quarn_tests_app_ui" \
  --gtest_also_run_disabled_tests --gtest_filter='SvgIconTest.DISABLED_EverySvgUnderAFolderDraws' --gtest_brief=1
