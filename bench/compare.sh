#!/usr/bin/env bash
# Times `harlequay-cli count` beside reference_count on a 256 MiB synthetic
# savegame, as whole processes, and measures the peak memory of each.
# Usage: bench/compare.sh [RUNS]   (default 20; needs hyperfine, jq, GNU time)
set -euo pipefail

runs="${1:-20}"
cd "$(dirname "$0")/.."
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install $tool)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time (apt-get install time)" >&2; exit 1; }

cmake --preset bench >/dev/null
cmake --build --preset bench

work="$(mktemp -d "${TMPDIR:-/tmp}/harlequay-compare-XXXXXX")"
trap 'rm -rf "$work"' EXIT
savegame="$work/synthetic.gam"
./build/bench/bench/make_savegame "$savegame" 256
size_kib=$(($(stat -c %s "$savegame") / 1024))

cli=(./build/bench/cli/harlequay-cli count "$savegame")
reference=(./build/bench/bench/reference_count "$savegame")
"${cli[@]}"
"${reference[@]}"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" \
    "${cli[*]}" "${reference[*]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The largest resident set of five runs, in KiB.
peak_kib() {
    local peak=0 kib
    for _ in 1 2 3 4 5; do
        kib=$(/usr/bin/time -v "$@" 2>&1 >/dev/null |
            awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
        if ((kib > peak)); then peak=$kib; fi
    done
    echo "$peak"
}
cli_peak=$(peak_kib "${cli[@]}")
reference_peak=$(peak_kib "${reference[@]}")

median() { jq -r ".results[$1].median" "$work/times.json"; }
awk -v cli="$(median 0)" -v ref="$(median 1)" -v cli_peak="$cli_peak" \
    -v ref_peak="$reference_peak" -v size="$size_kib" 'BEGIN {
    printf "\nmedian wall time: harlequay-cli count %.1f ms, reference_count %.1f ms\n", cli * 1000, ref * 1000
    printf "harlequay-cli / reference = %.2f (target at most 1.5)\n", cli / ref
    printf "peak memory: harlequay-cli %.1f MiB, reference %.1f MiB, file %.1f MiB\n", cli_peak / 1024, ref_peak / 1024, size / 1024
    printf "harlequay-cli peak - file size = %.1f MiB (target at most 16)\n", (cli_peak - size) / 1024
}'
