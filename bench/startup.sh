#!/usr/bin/env bash
# Times the window's start-up: from the start of `harlequay` to its main
# window being mapped, beside a bare Qt window of the same size measured the
# same way, ROUNDS pairs interleaved (default 20); and, for where the time
# goes, beside the same bare window showing one label, which loads a font as
# every window with text must. Runs on its own Xvfb
# (display :97, or HARLEQUAY_BENCH_DISPLAY) without a window manager, with
# HOME and the Wine prefix in a temporary folder; the prefix's registry points
# to an installation whose catalogue names 12 savegames.
# Usage: bench/startup.sh [ROUNDS]   (needs Xvfb and xwininfo: apt-get install xvfb x11-utils)
set -euo pipefail

rounds="${1:-20}"
display="${HARLEQUAY_BENCH_DISPLAY:-:97}"
source "$(dirname "$0")/common.sh"
bench_need_xvfb "$display"
bench_prepare startup
harlequay=./build/bench/ui/qt/harlequay
bare=./build/bench/bench/bare_window
[[ -x "$harlequay" && -x "$bare" ]] || {
    echo "$0: the bench build has no window (Qt 6 missing?)" >&2
    exit 1
}

probe=""
cleanup() {
    [[ -n "$probe" ]] && kill "$probe" 2>/dev/null && wait "$probe" 2>/dev/null
    bench_cleanup
}
trap cleanup EXIT

# A Wine prefix as Wine lays it out, with only what Harlequay reads.
prefix="$work/prefix"
install="$prefix/drive_c/Games/ANNO1602"
mkdir -p "$install/savegame" "$prefix/dosdevices" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
ln -s ../drive_c "$prefix/dosdevices/c:"
cat >"$prefix/user.reg" <<'EOF'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win32

[Software\\ANNO1602] 1797312381
"INSTALL_DIR"="C:\\Games\\ANNO1602"
EOF
{
    printf 'Objekt:   SPIELNAME\r\n'
    for n in $(seq 1 12); do printf '  Name: "Spiel %d",\r\n' "$n"; done
    printf 'EndObj\r\n'
} >"$install/GAME.DAT"

export HOME="$work/home" WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$work/runtime"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER

# The catalogue must be found, or the window would start with a dialog.
names=$(./build/bench/cli/harlequay-cli list 2>/dev/null | wc -l || true)
[[ "$names" -eq 13 ]] || {
    echo "$0: the test prefix gave $names list entries, not Last game and 12 names" >&2
    exit 1
}

bench_start_xvfb "$display"

# The main window's size, for the bare window.
"$harlequay" >/dev/null 2>&1 &
probe=$!
size=""
for _ in $(seq 300); do
    size=$(xwininfo -root -tree 2>/dev/null |
        sed -n 's/.*("harlequay" "Harlequay")  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' | head -n 1)
    [[ -n "$size" ]] && break
    sleep 0.1
done
kill "$probe" && wait "$probe" 2>/dev/null || true
probe=""
[[ -n "$size" ]] || {
    echo "$0: harlequay showed no main window" >&2
    exit 1
}
read -r width height <<<"$size"
echo "main window: ${width}x${height}; the bare window gets the same size"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
./build/bench/bench/paired_runs --until-mapped "$rounds" 3 \
    -- harlequay "$harlequay" -- bare_window "$bare" "$width" "$height" \
    -- harlequay2 "$harlequay" -- labelled_window "$bare" "$width" "$height" "Bad tiles found:" |
    tee "$work/startup.tsv"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -F'\t' '
    $1 == "harlequay/bare_window" {
        printf "\nstart-up, harlequay / bare window: %.2f (median of per-round ratios %.2f; target at most 1.2)\n", $2, $3
    }
    $1 == "harlequay2/labelled_window" {
        printf "start-up, harlequay / bare window with one label: %.2f (median of per-round ratios %.2f; target at most 1.1)\n", $2, $3
    }' "$work/startup.tsv"
