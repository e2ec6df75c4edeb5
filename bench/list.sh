#!/usr/bin/env bash
# Times `harlequay-cli list` of a catalogue of NAMES names (default 20000)
# beside a savegame folder of 3 files and one of FILES files (default 2000),
# ROUNDS rounds each (default 5), medians. Only the first 12 names have a
# file; the others are reported as missing. list reads the folder once, so
# the two should take about the same time.
# Usage: bench/list.sh [ROUNDS] [NAMES] [FILES]
# HARLEQUAY_BENCH_BIN names a folder holding another build's harlequay-cli to
# time instead of the bench build's (an earlier version, say).
set -euo pipefail

rounds="${1:-5}"
names="${2:-20000}"
files="${3:-2000}"
source "$(dirname "$0")/common.sh"
bench_prepare list
cli="${HARLEQUAY_BENCH_BIN:-./build/bench/cli}/harlequay-cli"

# A home of one prefix that holds the game, as the prefix bench makes it,
# with the catalogue and savegame folder replaced.
for folder in few many; do
    ./build/bench/bench/make_wine_home "$work/$folder" 1 0.01
    prefix=$(dirname "$(find "$work/$folder" -name user.reg | head -1)")
    game="$prefix/drive_c/Games/ANNO1602"
    {
        printf 'Objekt:   SPIELNAME\r\n'
        for ((k = 0; k < names; k++)); do printf '  Name: "Spiel %d",\r\n' "$k"; done
        printf 'EndObj;\r\n'
    } >"$game/GAME.DAT"
    if [[ $folder == many ]]; then
        for ((k = 0; k < files; k++)); do : >"$game/savegame/other$k.gam"; done
    fi
    echo "$folder: $(find "$game/savegame" -type f | wc -l) files in the savegame folder"
done

median() { sort -n | awk '{ all[NR] = $1 } END { print all[int((NR + 1) / 2)] }'; }
for folder in few many; do
    times=()
    for ((round = 0; round < rounds; round++)); do
        start=$(date +%s%N)
        env -u WINEPREFIX "HOME=$work/$folder" "$cli" list \
            >/dev/null 2>&1 || true
        times+=($((($(date +%s%N) - start) / 1000000)))
    done
    echo "list of $names names, $folder: $(printf '%s\n' "${times[@]}" | median) ms"
done
