#!/usr/bin/env bash
# Installs what is missing, builds Harlequay and runs every test: the default
# build, then the same suite under the address and undefined-behaviour
# sanitizers, then the Debian package built and checked, then a bounded run of
# each fuzz target (HARLEQUAY_FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

# Warnings fail the build in CI; locally they are shown, not fatal.
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

for preset in default asan; do
    echo "== $preset build"
    cmake --preset "$preset" -DHARLEQUAY_WERROR="$werror"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== Debian package"
cmake --build --preset default --target package
scripts/check-package.sh build/default

echo "== fuzzing"
fuzz/run.sh "${HARLEQUAY_FUZZ_SECONDS:-60}"
