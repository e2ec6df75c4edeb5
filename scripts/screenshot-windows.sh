#!/usr/bin/env bash
# Draws docs/screenshot-windows.png: the Win32 window under Wine, with a
# catalogue in its list and a savegame picked by its first letter and
# counted. It runs on an Xvfb of its own, in a throwaway Wine prefix whose
# windows Wine frames itself, as Windows would, rather than leaving that to
# a window manager.
# Usage: scripts/screenshot-windows.sh [BUILD [OUTPUT]]
#   BUILD: a built windows or windows64 preset (default: build/windows64 if
#   it is built, else build/windows); OUTPUT: default
#   docs/screenshot-windows.png. Needs xvfb and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [ -z "$build" ]; then
    build=build/windows
    [ -e build/windows64/tests/ui/win32/HarlequayScreenshot.exe ] && build=build/windows64
fi
output=${2:-docs/screenshot-windows.png}
tool="$(pwd)/$build/tests/ui/win32/HarlequayScreenshot.exe"
[ -e "$tool" ] || {
    echo "$0: $tool is missing: build the $(basename "$build") preset first" >&2
    exit 1
}
# The Wine that the build's tests run with.
loader=$(sed -n 's/^HARLEQUAY_WINE:FILEPATH=//p' "$build/CMakeCache.txt")
for tool_needed in Xvfb import "$loader"; do
    command -v "$tool_needed" >/dev/null || {
        echo "$0: needs $tool_needed (apt-get install xvfb imagemagick wine)" >&2
        exit 1
    }
done

work=$(mktemp -d)
xvfb=""
shot=""
cleanup() {
    [ -n "$shot" ] && kill "$shot" 2>/dev/null
    WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$work/xvfb.log" 2>&1 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
[ "$(basename "$loader")" = wine64 ] && export WINELOADER="$loader"
mkdir -p "$HOME"
"$loader" wineboot -i </dev/null >"$work/boot.log" 2>&1
"$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
    </dev/null >/dev/null 2>&1
# As in the tests' prefix: the fonts that Windows has and Debian's Wine does
# not find by itself, MS Sans Serif and the caption buttons' Marlett.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

"$loader" "$tool" "Z:$work/stop" </dev/null >"$work/place" 2>"$work/shot.log" &
shot=$!
for _ in $(seq 600); do
    [ -s "$work/place" ] && break
    kill -0 "$shot" 2>/dev/null || break
    sleep 0.1
done
read -r left top width height <"$work/place" || {
    cat "$work/shot.log" >&2
    echo "$0: the window did not show" >&2
    exit 1
}
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$output"
touch "$work/stop"
wait "$shot"
shot=""
echo "$output: ${width}x${height}"
