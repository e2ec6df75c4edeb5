#!/usr/bin/env bash
# Runs the in-process benchmarks REPETITIONS times (default 10) on both
# 256 MiB synthetic savegames and prints the medians with the ratio of the
# island scan to the memchr count.
# Usage: bench/bench.sh [REPETITIONS] [FILTER]   (needs jq; FILTER is a
# --benchmark_filter regular expression)
set -euo pipefail

repetitions="${1:-10}"
filter="${2:-.}"
for tool in jq; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install $tool)" >&2; exit 1; }
done

source "$(dirname "$0")/common.sh"
bench_prepare bench

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
./build/bench/bench/harlequay-bench \
    --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_filter="$filter" \
    --benchmark_out="$work/results.json" \
    --benchmark_out_format=json
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Every median, in ms, then the scan's ratios to the memchr count.
echo
jq -r '.benchmarks[] | select(.aggregate_name == "median" and .error_occurred != true)
    | [(.run_name | sub("/min_warmup_time.*"; "")), .real_time] | @tsv' "$work/results.json" |
    awk -F'\t' '
        { printf "%-36s %8.1f ms\n", $1, $2; median[$1] = $2 }
        END {
            if (!("BM_MemchrCount" in median)) exit
            for (name in median) {
                if (name ~ /^BM_IslandScan\//) {
                    printf "%s / memchr count = %.2f (target at most 1.25)\n", name, median[name] / median["BM_MemchrCount"]
                }
            }
        }'
