#!/usr/bin/env bash
# Runs the in-process benchmarks REPETITIONS times (default 10) and prints
# the medians with the ratio of the island scan to the memchr count.
# Usage: bench/bench.sh [REPETITIONS]   (needs jq)
set -euo pipefail

repetitions="${1:-10}"
cd "$(dirname "$0")/.."
for tool in jq; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset bench >/dev/null
cmake --build --preset bench

work="$(mktemp -d "${TMPDIR:-/tmp}/harlequay-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
./build/bench/bench/harlequay-bench \
    --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/results.json" \
    --benchmark_out_format=json
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Median wall time in ms of one benchmark.
median() {
    jq -r --arg name "BM_$1/" \
        '.benchmarks[] | select((.run_name | startswith($name)) and .aggregate_name == "median") | .real_time' \
        "$work/results.json"
}
load=$(median Load)
scan=$(median IslandScan)
read=$(median LoadWithoutScan)
memchr=$(median MemchrCount)
straight=$(median StraightScan)
walk=$(median TileWalk)
awk -v load="$load" -v scan="$scan" -v read="$read" -v memchr="$memchr" -v straight="$straight" -v walk="$walk" 'BEGIN {
    printf "\nmedians (ms): Load %.1f; island scan inside Load %.1f; Load without the scan %.1f; memchr count %.1f; straight scan %.1f; tile walk %.1f\n", load, scan, read, memchr, straight, walk
    printf "island scan / memchr count = %.2f (target at most 1.25)\n", scan / memchr
    printf "(Load - Load without the scan) / memchr count = %.2f\n", (load - read) / memchr
    printf "straight scan / memchr count = %.2f\n", straight / memchr
}'
