#!/usr/bin/env bash
# prefix.sh start|stop BUILD LOADER: sets up or removes the Wine prefix that
# the Windows tests of the build folder BUILD run in, BUILD/wine-prefix, with
# BUILD/wine-home as the home folder that Wine sees. LOADER is the Wine that
# runs the test programs. ctest passes the same folders to the tests.
set -euo pipefail
action=$1
build=$2
loader=$3
export WINEPREFIX="$build/wine-prefix"
export HOME="$build/wine-home"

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

case $action in
start)
    # A server left over from an interrupted run still holds the old prefix.
    end_wine
    rm -rf "$WINEPREFIX" "$HOME"
    mkdir -p "$WINEPREFIX" "$HOME"
    # Up until `stop`, so that every test reuses it and its services.
    quietly wineserver -p
    log="$build/wine-boot.log"
    if ! "$loader" wineboot -i </dev/null >"$log" 2>&1; then
        tail -5 "$log" >&2
        echo "prefix.sh: '$loader wineboot -i' failed. A 32-bit build needs a Wine and" \
            "a kernel that run 32-bit programs; the windows64 preset runs the suite" \
            "with 64-bit Wine alone." >&2
        end_wine
        exit 1
    fi
    echo "Wine prefix ready in $WINEPREFIX"
    ;;
stop)
    end_wine
    rm -rf "$WINEPREFIX" "$HOME" "$build/wine-boot.log"
    ;;
*)
    echo "usage: prefix.sh start|stop BUILD LOADER" >&2
    exit 2
    ;;
esac
