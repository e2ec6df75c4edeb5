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
prefix=tests/wine/prefix.sh
shot=""
cleanup() {
    [ -n "$shot" ] && kill "$shot" 2>/dev/null
    "$prefix" stop "$work" "$loader" || true
    rm -rf "$work"
}
trap cleanup EXIT

# The prefix and the Xvfb of the tests, with the environment that ctest
# gives them (tests/wine/CMakeLists.txt).
export WINEPREFIX="$work/wine-prefix" HOME="$work/wine-home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
[ "$(basename "$loader")" = wine64 ] && export WINELOADER="$loader"
"$prefix" start "$work" "$loader" >/dev/null
DISPLAY=":$(cat "$work/wine-display")"
export DISPLAY
"$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
    </dev/null >/dev/null 2>&1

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
