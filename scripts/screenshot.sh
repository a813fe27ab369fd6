#!/usr/bin/env bash
# Builds the app (the release build of scripts/run-app.sh), opens it on a
# virtual X server with a temporary home and no XDG folders of yours, so that
# your own settings and history stay out of it, and writes what the screen
# shows to a PNG file once the window has drawn and settled. Needs no display
# of its own. QUARN_TAB and QUARN_APPEARANCE pass through to the app. The
# temporary home's settings mark the first run as done, so the page asked for
# is shown rather than the first-run sheet (QUARN_FIRST_RUN=1 keeps the
# sheet), in the language QUARN_LANGUAGE names (en, zh-Hans or system;
# default en).
#   QUARN_TAB=disk scripts/screenshot.sh disk.png
#   QUARN_TAB=disk QUARN_LANGUAGE=zh-Hans scripts/screenshot.sh disk-zh.png
#   QUARN_SCREEN=1024x700 QUARN_WAIT=10 scripts/screenshot.sh small.png
# The picture is taken QUARN_WAIT seconds after the screen first shows more
# than one colour (the window has drawn). A window that has not drawn within
# a minute, a program that ends before the picture, or a picture of one
# colour ends the script with status 1 and no file. The pointer is not drawn
# and waits in the screen's bottom-right corner, off the window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"
out="${1:-shot.png}"
screen="${QUARN_SCREEN:-1600x1000}"  # the virtual screen, width x height
wait="${QUARN_WAIT:-6}"              # seconds between the window's first drawing and the picture
limit=60                             # seconds the window may take to draw at all
language="${QUARN_LANGUAGE:-en}"
case "$language" in en | zh-Hans | system) ;; *) echo "screenshot.sh: QUARN_LANGUAGE is en, zh-Hans or system, not $language" >&2; exit 2 ;; esac
[[ "$screen" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "screenshot.sh: QUARN_SCREEN is a size such as 1024x700, not $screen" >&2; exit 2; }
[[ "$wait" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "screenshot.sh: QUARN_WAIT is a number of seconds, not $wait" >&2; exit 2; }

QUARN_RELEASE=ON "$root/scripts/setup.sh" "$build" Quarn QuarnAgent

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime" "$work/screen"
mkdir -p "$work/home/.config/Quarn"
first_run=""
[ "${QUARN_FIRST_RUN:-0}" = 1 ] || first_run="<key>QuarnOnboardingDone</key><true/>"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>%s<key>QuarnLanguage</key><string>%s</string></dict></plist>\n' \
  "$first_run" "$language" >"$work/home/.config/Quarn/com.ostrivel.quarn.plist"

# Xvfb keeps its screen in $work/screen/Xvfb_screen0, an X window dump. This
# reads it with nothing but Python's own modules: `plain DUMP` ends with
# status 0 when the screen is of one colour, 3 when it is not, another one
# when it cannot be read; `png DUMP FILE` writes it as a PNG file and fails
# for a screen of one colour. `corner SIZE` moves the pointer to the
# bottom-right corner of the screen $DISPLAY names, through the X library.
cat >"$work/screen.py" <<'PY'
import ctypes, struct, sys, zlib

def rows(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    size, width, height, order, bits, stride, colours = (header[i] for i in (0, 4, 5, 7, 11, 12, 19))
    if bits != 32:
        sys.exit(f"screenshot.sh: the screen has {bits} bits per pixel; only 32 are read")
    pixels = data[size + 12 * colours:]
    red, green, blue = (2, 1, 0) if order == 0 else (1, 2, 3)
    for y in range(height):
        row = pixels[y * stride:y * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[red::4], row[green::4], row[blue::4]
        yield width, height, bytes(rgb)

def one_colour(lines):
    first = lines[0][2]
    return first == first[:3] * lines[0][0] and all(line[2] == first for line in lines)

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

command = sys.argv[1]
if command == "plain":
    sys.exit(0 if one_colour(list(rows(sys.argv[2]))) else 3)
if command == "png":
    lines = list(rows(sys.argv[2]))
    if one_colour(lines):
        sys.exit("screenshot.sh: the picture is of one colour; the window was not on the screen")
    width, height = lines[0][0], lines[0][1]
    body = b"".join(b"\0" + line[2] for line in lines)
    with open(sys.argv[3], "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(body, 6)) + chunk(b"IEND", b""))
    sys.exit(0)
if command == "corner":
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("screenshot.sh: cannot open the virtual screen to move the pointer")
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    width, height = (int(n) for n in sys.argv[2].split("x"))
    x11.XWarpPointer(display, 0, x11.XDefaultRootWindow(display), 0, 0, 0, 0, width - 1, height - 1)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    sys.exit(0)
sys.exit(f"screenshot.sh: unknown command {command}")
PY

# Runs on the virtual X server: the pointer to the corner, the app, a look at
# the screen every half second until it is not of one colour (the window has
# drawn), then QUARN_WAIT seconds, then a copy of the screen while the app
# still runs. Says what went wrong and fails otherwise.
cat >"$work/shoot.sh" <<'SH'
program=$1 wait=$2 limit=$3 work=$4 screen=$5
python3 "$work/screen.py" corner "$screen" || exit 1
"$program" &
app=$!
stop() {
  kill "$app" 2>/dev/null
  { wait "$app"; } 2>/dev/null
  exit 1
}
while true; do
  look=0
  python3 "$work/screen.py" plain "$work/screen/Xvfb_screen0" || look=$?
  ((look != 3)) || break
  ((look == 0)) || stop
  if ! kill -0 "$app" 2>/dev/null; then
    status=0
    wait "$app" || status=$?
    echo "screenshot.sh: Quarn ended (status $status) before its window drew" >&2
    exit 1
  fi
  if ((SECONDS >= limit)); then
    echo "screenshot.sh: the window did not draw within $limit seconds; no picture" >&2
    stop
  fi
  sleep 0.5
done
sleep "$wait"
cp "$work/screen/Xvfb_screen0" "$work/screen/shot.xwd"
if ! kill "$app" 2>/dev/null; then
  status=0
  wait "$app" || status=$?
  echo "screenshot.sh: Quarn ended (status $status) before the picture was taken" >&2
  exit 1
fi
{ wait "$app"; } 2>/dev/null || true
SH

# The app gets a runtime folder of its own, so a Quarn already running for
# you does not take its place.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 ${screen}x24 -fbdir $work/screen -nocursor" \
  bash "$work/shoot.sh" "$build/Quarn" "$wait" "$limit" "$work" "$screen" || exit 1

python3 "$work/screen.py" png "$work/screen/shot.xwd" "$work/shot.png" || exit 1
mv "$work/shot.png" "$out"
echo "screenshot.sh: wrote $out ($screen)"
