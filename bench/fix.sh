#!/usr/bin/env bash
# Measures `harlequay-cli fix` and what writing back only the repaired tiles
# would save (bench/fix_write.cpp), ROUNDS rounds (default 9) on each 256 MiB
# synthetic savegame. The copies live in TMPDIR (default /tmp), which should
# be on a disk for the times after fdatasync to mean anything.
# Usage: bench/fix.sh [ROUNDS]
set -euo pipefail

rounds="${1:-9}"

source "$(dirname "$0")/common.sh"
bench_prepare fix
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for share in rare many; do
    ./build/bench/bench/make_savegame "$work/$share.gam" 256 "$share"
    ./build/bench/bench/fix_write "$work/$share.gam" "$work" "$rounds" ./build/bench/cli/harlequay-cli
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
