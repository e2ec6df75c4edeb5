#!/usr/bin/env bash
# prefix.sh start|stop BUILD LOADER: sets up or removes the
# Wine prefix that the Windows tests of the build folder BUILD run in,
# BUILD/wine-prefix, with BUILD/wine-home as the home folder that Wine sees,
# and the X server that shows their windows: an Xvfb of their own on a
# display that no one else uses, whose number is kept in BUILD/wine-display
# for run.sh. LOADER is the Wine that runs the test programs. ctest passes
# the same folders to the tests. With HARLEQUAY_WINE_WITHOUT_FONTS set, as
# in the tests' environment, the prefix lacks Wine's own fonts, MS Sans
# Serif among them, as many players' prefixes do.
set -euo pipefail
action=$1
build=$2
loader=$3
fonts=yes
[ -n "${HARLEQUAY_WINE_WITHOUT_FONTS:-}" ] && fonts=no
export WINEPREFIX="$build/wine-prefix"
export HOME="$build/wine-home"
display_file="$build/wine-display"
xvfb_pid_file="$build/wine-xvfb.pid"

# Wine's server and its background services outlive the command that
# starts them. With their standard streams away from ctest's pipes they hold
# none of them open, which ctest would otherwise wait for.
quietly() {
    "$@" </dev/null >/dev/null 2>&1
}

# Ends the prefix's server, and with it every Wine program of the prefix. A
# service that was just starting then may outlive it with no server to end
# it; Wine's services work in the prefix's Windows folder, which tells them.
end_wine() {
    quietly wineserver -k || true
    local cwd pid
    for cwd in /proc/[0-9]*/cwd; do
        case $(readlink "$cwd" 2>/dev/null) in
        "$WINEPREFIX"/*)
            pid=${cwd#/proc/}
            kill -9 "${pid%/cwd}" 2>/dev/null || true
            ;;
        esac
    done
}

# Ends the Xvfb that `start` started, if it still runs.
end_xvfb() {
    local pid
    pid=$(cat "$xvfb_pid_file" 2>/dev/null || true)
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            [ -e "/proc/$pid" ] || break
            sleep 0.1
        done
    fi
    rm -f "$xvfb_pid_file" "$display_file"
}

# Starts Xvfb on the first display number that is free; it writes the
# number once it takes connections.
start_xvfb() {
    command -v Xvfb >/dev/null || {
        echo "prefix.sh: the Windows tests show windows on Xvfb: install xvfb" \
            "(scripts/install-deps.sh)" >&2
        exit 1
    }
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        </dev/null >"$build/wine-xvfb.log" 2>&1 3>"$display_file" &
    echo $! >"$xvfb_pid_file"
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        tail -5 "$build/wine-xvfb.log" >&2
        echo "prefix.sh: Xvfb did not start" >&2
        end_xvfb
        exit 1
    fi
    export DISPLAY=":$(cat "$display_file")"
}

case $action in
start)
    # A server left over from an interrupted run still holds the old prefix.
    end_wine
    end_xvfb
    rm -rf "$WINEPREFIX" "$HOME"
    mkdir -p "$WINEPREFIX" "$HOME"
    # Before Wine starts: its services take the display they find then.
    start_xvfb
    # Up until `stop`, so that every test reuses it and its services.
    quietly wineserver -p
    log="$build/wine-boot.log"
    if ! "$loader" wineboot -i </dev/null >"$log" 2>&1; then
        tail -5 "$log" >&2
        echo "prefix.sh: '$loader wineboot -i' failed. A 32-bit build needs a Wine and" \
            "a kernel that run 32-bit programs; the windows64 preset runs the suite" \
            "with 64-bit Wine alone." >&2
        end_wine
        end_xvfb
        exit 1
    fi
    # A program that crashes ends with Wine's backtrace on its standard error
    # instead of a crash dialog that no one would close.
    quietly "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
        /t REG_DWORD /d 0 /f
    # Debian's Wine looks for its own fonts (fonts-wine) beside its loader
    # and does not find them; Windows keeps MS Sans Serif and its fellows in
    # its Fonts folder, and so does the prefix.
    if [ "$fonts" = yes ] && [ -d /usr/share/wine/fonts ]; then
        cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    echo "Wine prefix ready in $WINEPREFIX, windows on Xvfb display $DISPLAY"
    ;;
stop)
    end_wine
    end_xvfb
    rm -rf "$WINEPREFIX" "$HOME" "$build/wine-boot.log" "$build/wine-xvfb.log"
    ;;
*)
    echo "usage: prefix.sh start|stop BUILD LOADER" >&2
    exit 2
    ;;
esac
