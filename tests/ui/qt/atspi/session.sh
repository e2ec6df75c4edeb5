#!/bin/sh
# session.sh PYTHON LISTENER PROGRAM [ARG...]: runs PROGRAM, a Qt test
# program, in a desktop session of its own as a screen reader's user has it:
# an Xvfb, a session bus, the accessibility bus with its registry (started by
# at-spi2-core's launcher, as a desktop starts them), and LISTENER, which
# prints what a screen reader hears, into the file named by
# HARLEQUAY_ATSPI_EVENTS. All of it lives in a temporary folder, with a home
# of its own, and ends with PROGRAM, whose status it returns. Nothing reaches
# the user's own display or buses.
set -u
python=$1
listener=$2
shift 2

launcher=/usr/libexec/at-spi-bus-launcher
for needed in Xvfb dbus-daemon dbus-send "$python" "$launcher"; do
    command -v "$needed" >/dev/null 2>&1 || {
        echo "session.sh: needs $needed (scripts/install-deps.sh tests)" >&2
        exit 1
    }
done
"$python" -c 'import pyatspi' 2>/dev/null || {
    echo "session.sh: $python has no pyatspi (scripts/install-deps.sh tests)" >&2
    exit 1
}

session=$(mktemp -d "${TMPDIR:-/tmp}/harlequay-atspi.XXXXXXXX") || exit 1
chmod 700 "$session"
pids=""
finish() {
    # The last started ends first: the launcher takes its bus and the
    # registry with it.
    for pid in $pids; do
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$session"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM
fail() {
    echo "session.sh: $1" >&2
    for log in "$session"/*.log; do
        [ -s "$log" ] && tail -5 "$log" >&2
    done
    exit 1
}
# Waits up to ten seconds for the command to succeed.
await() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$session/home" "$session/runtime"
chmod 700 "$session/runtime"
export HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime"
export XDG_CONFIG_HOME="$session/home/.config" XDG_CACHE_HOME="$session/home/.cache"
export XDG_DATA_HOME="$session/home/.local/share" GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$session/xvfb.log" 2>&1 3>"$session/display" &
pids="$! $pids"
await test -s "$session/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$session/display")"
export DISPLAY

cat >"$session/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$session</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$session/bus.conf" --nofork --print-address=3 \
    </dev/null >"$session/bus.log" 2>&1 3>"$session/bus" &
pids="$! $pids"
await test -s "$session/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$session/bus")
export DBUS_SESSION_BUS_ADDRESS

# Accessibility on, as a desktop turns it on for a screen reader.
"$launcher" --launch-immediately --a11y=1 --screen-reader=1 \
    </dev/null >"$session/launcher.log" 2>&1 &
pids="$! $pids"
await dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus did not start"

events="$session/events"
: >"$events"
"$python" "$listener" </dev/null >"$events" 2>"$session/listener.log" &
pids="$! $pids"
await grep -qx ready "$events" || fail "the listener did not start"

HARLEQUAY_ATSPI_EVENTS=$events QT_QPA_PLATFORM=xcb "$@"
