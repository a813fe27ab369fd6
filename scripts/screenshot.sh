#!/usr/bin/env bash
# Builds the app (the release build of scripts/run-app.sh), opens it on a
# virtual X server with a temporary home and no XDG folders of yours, so that
# your own settings and history stay out of it, and writes what the screen
# shows to a PNG file once the window has settled. Needs no display of its
# own. QUARN_TAB and QUARN_APPEARANCE pass through to the app. The temporary
# home's settings mark the first run as done, so the page asked for is shown
# rather than the first-run sheet (QUARN_FIRST_RUN=1 keeps the sheet), in the
# language QUARN_LANGUAGE names (en, zh-Hans or system; default en).
#   QUARN_TAB=disk scripts/screenshot.sh disk.png
#   QUARN_TAB=disk QUARN_LANGUAGE=zh-Hans scripts/screenshot.sh disk-zh.png
#   QUARN_SCREEN=1024x700 QUARN_WAIT=10 scripts/screenshot.sh small.png
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"
out="${1:-shot.png}"
screen="${QUARN_SCREEN:-1600x1000}"  # the virtual screen, width x height
wait="${QUARN_WAIT:-6}"              # seconds between the start and the picture
language="${QUARN_LANGUAGE:-en}"
case "$language" in en | zh-Hans | system) ;; *) echo "screenshot.sh: QUARN_LANGUAGE is en, zh-Hans or system, not $language" >&2; exit 2 ;; esac

QUARN_RELEASE=ON "$root/scripts/setup.sh" "$build" Quarn QuarnAgent

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime" "$work/screen"
mkdir -p "$work/home/.config/Quarn"
first_run=""
[ "${QUARN_FIRST_RUN:-0}" = 1 ] || first_run="<key>QuarnOnboardingDone</key><true/>"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>%s<key>QuarnLanguage</key><string>%s</string></dict></plist>\n' \
  "$first_run" "$language" >"$work/home/.config/Quarn/com.ostrivel.quarn.plist"

# Xvfb keeps its screen in $work/screen/Xvfb_screen0, an X window dump. The
# app gets a runtime folder of its own, so a Quarn already running for you
# does not take its place. (The inner script expands its own arguments.)
# shellcheck disable=SC2016
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 ${screen}x24 -fbdir $work/screen" \
  sh -c '"$1" & app=$!; sleep "$2"; cp "$3/Xvfb_screen0" "$3/shot.xwd"; kill "$app"; { wait "$app"; } 2>/dev/null || true' \
  sh "$build/Quarn" "$wait" "$work/screen"

# The dump as a PNG, with nothing but Python's own modules.
python3 - "$work/screen/shot.xwd" "$out" <<'PY'
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, order, bits, stride, colours = (header[i] for i in (0, 4, 5, 7, 11, 12, 19))
if bits != 32:
    sys.exit(f"screenshot.sh: the screen has {bits} bits per pixel; only 32 are read")
pixels = data[size + 12 * colours:]
red, green, blue = (2, 1, 0) if order == 0 else (1, 2, 3)
rows = bytearray()
for y in range(height):
    row = pixels[y * stride:y * stride + 4 * width]
    rgb = bytearray(3 * width)
    rgb[0::3], rgb[1::3], rgb[2::3] = row[red::4], row[green::4], row[blue::4]
    rows += b"\0" + rgb

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

with open(sys.argv[2], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
PY
echo "screenshot.sh: wrote $out ($screen)"
