#!/usr/bin/env bash
# Times `harlequay-cli count` and `fix` as whole processes on savegames
# crafted to be slow or large to walk (merging chains, overlapping chunks,
# back-to-back markers, repairs that change what later walks read: along a
# chain, inside the long chunk a chain ends on, or in regions that separate
# paths (lanes) each cross, at their alignment or at another), each in
# interleaved pairs beside an ordinary savegame of the same size with many
# bad tiles, ROUNDS pairs each (default 20), for each size in MiB (default
# 2.5 and 10).
# Target: every crafted savegame counted and fixed within 2x the time of the
# ordinary one. Then the peak memory of count and fix on 100 MiB of
# back-to-back markers, and of fix on 100 MiB of repairs that change what
# later walks read, of this build and, when build/windows64 holds
# harlequay-cli.exe and a 64-bit Wine runs, of the 64-bit Windows build under
# Wine (in a Wine prefix of its own, made here and removed with its server on
# exit); and of reading a GAME.DAT of 100 MiB (bench/catalogue_memory.cpp).
# The files live in /dev/shm when there is one, so that fix's write-back and
# flush cost no disk time on either side of a pair.
# Usage: bench/crafted.sh [ROUNDS] [MiB...]
set -euo pipefail

rounds="${1:-20}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2.5 10)

if [ -d /dev/shm ] && [ -z "${TMPDIR:-}" ]; then
    export TMPDIR=/dev/shm
fi
source "$(dirname "$0")/common.sh"
bench_prepare crafted
cli="$PWD/build/bench/cli/harlequay-cli"
make_savegame=./build/bench/bench/make_savegame
paired_runs=./build/bench/bench/paired_runs
crafted=(merging overlapping markers rewalking covered lanes misaligned)

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
    restores=()
    for kind in rare many "${crafted[@]}"; do
        "$make_savegame" "$work/$kind-$size.gam" "$size" "$kind"
        restores+=(--restore "$work/$kind-$size.gam" "$work/fix-$kind-$size.gam")
    done
    counts=(-- count-rare "$cli" count "$work/rare-$size.gam"
        -- "count-many(rare)" "$cli" count "$work/many-$size.gam")
    fixes=(-- fix-rare "$cli" fix "$work/fix-rare-$size.gam"
        -- "fix-many(rare)" "$cli" fix "$work/fix-many-$size.gam")
    for kind in "${crafted[@]}"; do
        counts+=(-- "count-$kind" "$cli" count "$work/$kind-$size.gam"
            -- "count-many($kind)" "$cli" count "$work/many-$size.gam")
        fixes+=(-- "fix-$kind" "$cli" fix "$work/fix-$kind-$size.gam"
            -- "fix-many($kind)" "$cli" fix "$work/fix-many-$size.gam")
    done
    echo
    echo "== count, $size MiB"
    "$paired_runs" "$rounds" 3 "${counts[@]}"
    echo
    echo "== fix, $size MiB"
    "$paired_runs" "${restores[@]}" "$rounds" 3 "${fixes[@]}"
    rm -f "$work"/*-"$size".gam
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Peak memory: the largest resident set of the process, as the kernel counts
# it (for the Windows build, of the Wine process that runs it).
peak() {
    local what=$1
    shift
    local kib
    kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
    echo "$what: peak $((kib / 1024)) MiB"
}

echo
markers="$work/markers-100.gam"
"$make_savegame" "$markers" 100 markers
peak "count, Linux" "$cli" count "$markers"
cp "$markers" "$work/fix-markers-100.gam"
peak "fix, Linux" "$cli" fix "$work/fix-markers-100.gam"
covered="$work/covered-100.gam"
"$make_savegame" "$covered" 100 covered
cp "$covered" "$work/fix-covered-100.gam"
peak "fix of changes ahead, Linux" "$cli" fix "$work/fix-covered-100.gam"

exe="$PWD/build/windows64/cli/harlequay-cli.exe"
# Debian keeps the 64-bit loader out of the PATH.
wine64=$(command -v wine64 || ls /usr/lib/wine/wine64 /usr/lib64/wine/wine64 \
    /usr/lib/x86_64-linux-gnu/wine/wine64 2>/dev/null | head -n 1 || true)
if [ -f "$exe" ] && [ -n "$wine64" ]; then
    export WINEPREFIX="$work/wine-prefix" WINELOADER="$wine64" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine64" wineboot -i >/dev/null 2>&1
    peak "count, Windows (64-bit build, Wine)" "$wine64" "$exe" count \
        "$("$wine64" winepath -w "$markers" 2>/dev/null)"
    cp "$markers" "$work/fix-markers-100.gam"
    peak "fix, Windows (64-bit build, Wine)" "$wine64" "$exe" fix \
        "$("$wine64" winepath -w "$work/fix-markers-100.gam" 2>/dev/null)"
    cp "$covered" "$work/fix-covered-100.gam"
    peak "fix of changes ahead, Windows (64-bit build, Wine)" "$wine64" "$exe" fix \
        "$("$wine64" winepath -w "$work/fix-covered-100.gam" 2>/dev/null)"
else
    echo "no build/windows64/cli/harlequay-cli.exe or no 64-bit Wine: the Windows build is not measured"
fi

# A GAME.DAT of 100 MiB, of the densest names, of bare line ends, and of
# long names.
echo
for kind in names lines long; do
    ./build/bench/bench/catalogue_memory 100 "$kind"
done
