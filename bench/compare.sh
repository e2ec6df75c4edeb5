#!/usr/bin/env bash
# Times `harlequay-cli count` beside reference_count as whole processes on
# both 256 MiB synthetic savegames (about 1 % and about 30 % of the tiles on
# ids 421 to 424), ROUNDS interleaved pairs each (default 30), with medians,
# the ratio of each pair's times and the peak memory of every program.
# Usage: bench/compare.sh [ROUNDS]
set -euo pipefail

rounds="${1:-30}"

source "$(dirname "$0")/common.sh"
bench_prepare compare
for share in rare many; do
    ./build/bench/bench/make_savegame "$work/$share.gam" 256 "$share"
done
size_kib=$(($(stat -c %s "$work/rare.gam") / 1024))

cli=./build/bench/cli/harlequay-cli
reference=./build/bench/bench/reference_count
for share in rare many; do
    "$cli" count "$work/$share.gam"
    "$reference" "$work/$share.gam"
done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
./build/bench/bench/paired_runs "$rounds" 3 \
    -- count-rare "$cli" count "$work/rare.gam" -- reference-rare "$reference" "$work/rare.gam" \
    -- count-many "$cli" count "$work/many.gam" -- reference-many "$reference" "$work/many.gam" |
    tee "$work/times.tsv"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -F'\t' -v size="$size_kib" '
    $1 == "pair" { pairs = 1 }
    !pairs && $1 ~ /^count-/ { peak[$1] = $5 }
    pairs && $1 ~ /\// {
        split($1, names, "/")
        sub(/^count-/, "", names[1])
        printf "\n%s: harlequay-cli / reference = %.2f (median of per-round ratios %.2f; target at most 1.2)", names[1], $2, $3
    }
    END {
        printf "\n"
        for (name in peak) {
            printf "%s: peak memory - file size = %.1f MiB (target at most 16)\n", name, (peak[name] - size) / 1024
        }
    }' "$work/times.tsv"
