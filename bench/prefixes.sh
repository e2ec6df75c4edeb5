#!/usr/bin/env bash
# Times what the search for the game's Wine prefix costs as a Steam library
# grows: homes of 1, 60 and 200 Proton prefixes (bench/make_wine_home: a
# user.reg of REGISTRY_MIB MiB each, default 3; only the last prefix holds the
# game, in a further library that libraryfolders.vdf lists, and the one-prefix
# home holds just that one). In each, whole
# processes of
#   harlequay-cli count game00.gam   (a bare name: the registry is needed)
#   harlequay-cli list               (13 catalogue entries)
#   harlequay-cli count PATH         (a path: the registry is not needed)
#   harlequay, until its window is mapped (on an Xvfb of its own)
#   cat of the registries before the game's (none in the one-prefix home):
#     what reading alone costs, the floor for what the search adds
# ROUNDS interleaved rounds (default 10) after 3 warm-up rounds, each timing
# the 60- and the 200-prefix home beside the one-prefix home. Targets: with 60
# prefixes within 1.2 times the one-prefix home, with 200 within 1.5 times;
# and the time added by the prefixes close to the time reading their
# registries adds, which it prints beside it.
# HOME points into a temporary folder and WINEPREFIX is unset.
# Usage: bench/prefixes.sh [ROUNDS] [REGISTRY_MIB]
#   (needs Xvfb and xwininfo: apt-get install xvfb x11-utils)
# HARLEQUAY_BENCH_BIN names a folder holding another build's harlequay-cli and
# harlequay to time instead of the bench build's (an earlier version, say);
# HARLEQUAY_BENCH_DISPLAY another display than :96.
set -euo pipefail

rounds="${1:-10}"
mib="${2:-3}"
display="${HARLEQUAY_BENCH_DISPLAY:-:96}"
source "$(dirname "$0")/common.sh"
bench_need_xvfb "$display"
bench_prepare prefixes
bin="${HARLEQUAY_BENCH_BIN:-}"
cli="${bin:-./build/bench/cli}/harlequay-cli"
window="${bin:-./build/bench/ui/qt}/harlequay"
[[ -x "$cli" && -x "$window" ]] || {
    echo "$0: no harlequay-cli and harlequay in ${bin:-the bench build}" >&2
    exit 1
}

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
for n in 1 60 200; do
    ./build/bench/bench/make_wine_home "$work/home$n" "$n" "$mib"
done
savegame="$work/home1/SteamLibrary/steamapps/compatdata/3000000000/pfx/drive_c/Games/ANNO1602/savegame/game00.gam"
echo "homes of 1, 60 and 200 prefixes, each user.reg $(stat -c %s "${savegame%%/drive_c/*}/user.reg") bytes"

# Appends to `args` a command as run in the home of $1 prefixes. The current
# folder (the repository's) holds no savegame, so a bare name is the game's.
args=()
in_home() {
    local n=$1
    shift
    args+=(/usr/bin/env -u WINEPREFIX -u WAYLAND_DISPLAY -u SESSION_MANAGER "HOME=$work/home$n"
        "XDG_RUNTIME_DIR=$work/runtime" "DISPLAY=$display" QT_QPA_PLATFORM=xcb "$@")
}

# Each home must find the game, or the window would start with a dialog.
for n in 1 60 200; do
    args=()
    in_home "$n" "$cli" list
    names=$("${args[@]}" 2>/dev/null | wc -l || true)
    [[ "$names" -eq 13 ]] || {
        echo "$0: the home of $n prefixes gave $names list entries, not 13" >&2
        exit 1
    }
done

# Appends the pairs of a command, named $1, in the 60- and the 200-prefix
# home each beside the one-prefix home.
pairs() {
    local name=$1
    shift
    args+=(-- "$name-60")
    in_home 60 "$@"
    args+=(-- "$name-1")
    in_home 1 "$@"
    args+=(-- "$name-200")
    in_home 200 "$@"
    args+=(-- "$name-1'")
    in_home 1 "$@"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
args=()
pairs count "$cli" count game00.gam
pairs list "$cli" list
pairs path "$cli" count "$savegame"
# One process that reads every registry before the game's, as the search must
# at the least, with cat's own reads.
pairs read /bin/sh -c 'set -- "$HOME"/.local/share/Steam/steamapps/compatdata/*/pfx/user.reg
    [ -e "$1" ] || exit 0
    exec cat "$@" >/dev/null'
./build/bench/bench/paired_runs "$rounds" 3 "${args[@]}" | tee "$work/cli.tsv"
bench_start_xvfb "$display"
args=()
pairs window "$window"
DISPLAY="$display" ./build/bench/bench/paired_runs --until-mapped "$rounds" 3 "${args[@]}" |
    tee "$work/window.tsv"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -F'\t' '
    $1 ~ /-(60|200)\// && $1 !~ /^read-/ {
        split($1, names, "/")
        prefixes = names[1]
        sub(/^.*-/, "", prefixes)
        command = names[1]
        sub(/-[0-9]+$/, "", command)
        target = prefixes == 60 ? 1.2 : 1.5
        printf "%s, %d prefixes / 1 prefix: %.2f (median of per-round ratios %.2f; target at most %.1f)\n",
            command, prefixes, $2, $3, target
    }' "$work/cli.tsv" "$work/window.tsv"

# The time each home adds to the one-prefix home's, beside what reading its
# registries adds.
awk -F'\t' '
    NF == 5 && $1 ~ /-(1|60|200)'"'"'?$/ { median[$1] = $2 }
    END {
        for (n = 60; n <= 200; n += 140) {
            base = n == 60 ? "-1" : "-1'"'"'"
            read = median["read-" n] - median["read" base]
            split("count list window", commands, " ")
            for (i = 1; i <= 3; i++) {
                c = commands[i]
                if (!((c "-" n) in median)) continue
                added = median[c "-" n] - median[c base]
                printf "%s, %d prefixes: %.1f ms added; reading their %d registries adds %.1f ms (%.2f times)\n",
                    c, n, added, n - 1, read, added / read
            }
        }
    }' "$work/cli.tsv" "$work/window.tsv"
