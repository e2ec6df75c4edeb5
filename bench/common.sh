# Sourced by the bench scripts: builds the bench preset from the repository's
# root and makes the temporary folder $work, removed on exit with the Xvfb
# that bench_start_xvfb started and the server of a Wine prefix made in it
# (PREFIX names it).
bench_prepare() {
    cd "$(dirname "${BASH_SOURCE[0]}")/.."
    cmake --preset bench >/dev/null
    cmake --build --preset bench
    work="$(mktemp -d "${TMPDIR:-/tmp}/harlequay-$1-XXXXXX")"
    xvfb=""
    trap bench_cleanup EXIT
}

# Ends the Xvfb, if one was started, and the server of a Wine prefix in
# $work, also when a measurement failed, and removes $work.
bench_cleanup() {
    # Under set -e a failing last command of these lists would end the
    # handler before the folder is removed: `wineserver -k` here reports 1
    # after ending the server.
    [[ -n "${xvfb:-}" ]] && { kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true; }
    [[ "${WINEPREFIX:-}" == "$work"/* ]] && { wineserver -k >/dev/null 2>&1 || true; }
    rm -rf "$work"
}

# Exits unless Xvfb and xwininfo are there and the display $1 (such as :97)
# is free, before anything is built.
bench_need_xvfb() {
    for tool in Xvfb xwininfo; do
        command -v "$tool" >/dev/null || {
            echo "$0: needs $tool (apt-get install xvfb x11-utils)" >&2
            exit 1
        }
    done
    if [[ -e "/tmp/.X${1#:}-lock" ]]; then
        echo "$0: display $1 is in use; choose another with HARLEQUAY_BENCH_DISPLAY" >&2
        exit 1
    fi
}

# Starts an Xvfb on the display $1 (such as :97), without a window manager,
# and waits until it takes connections; $xvfb is its process id, ended on
# exit. Needs Xvfb and xwininfo (apt-get install xvfb x11-utils).
bench_start_xvfb() {
    Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        DISPLAY="$1" xwininfo -root >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    cat "$work/xvfb.log" >&2
    return 1
}
