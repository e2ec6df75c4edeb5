#!/usr/bin/env bash
# Measures `harlequay-cli fix` and the program's write-back beside other ways
# of writing the repaired tiles (bench/fix_write.cpp), ROUNDS rounds (default
# 9) on each synthetic savegame of 256 MiB and of 1 MiB. The copies live in TMPDIR (default /tmp), which should
# be on a disk for the times after fdatasync to mean anything.
# Usage: bench/fix.sh [ROUNDS]
set -euo pipefail

rounds="${1:-9}"

source "$(dirname "$0")/common.sh"
bench_prepare fix
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for mib in 256 1; do
    for share in rare many; do
        echo "== $mib MiB, $share"
        ./build/bench/bench/make_savegame "$work/$share.gam" "$mib" "$share"
        ./build/bench/bench/fix_write "$work/$share.gam" "$work" "$rounds" \
            ./build/bench/cli/harlequay-cli
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
