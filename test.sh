#!/usr/bin/env bash
# Installs what is missing, builds Harlequay and runs every test: the default
# build, then the same suite under the address and undefined-behaviour
# sanitizers, then the Debian package built and checked, then the Windows build
# with its release archive checked and its suite under Wine (the window's
# tests on an Xvfb that the suite starts and ends itself), then a bounded run
# of each fuzz target (HARLEQUAY_FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh tests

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

echo "== windows build"
cmake --preset windows -DHARLEQUAY_WERROR="$werror"
cmake --build --preset windows
cmake --build --preset windows --target package
scripts/check-windows-archive.sh build/windows
# The 32-bit build's tests need a kernel that runs 32-bit programs, which some
# virtual machines lack; there Wine cannot even start its 32-bit loader, and
# the same suite runs as a 64-bit build under 64-bit Wine.
if wine --version >/dev/null 2>&1; then
    ctest --preset windows
else
    echo "== windows64 build: this machine's Wine cannot run 32-bit programs"
    cmake --preset windows64 -DHARLEQUAY_WERROR="$werror"
    cmake --build --preset windows64
    ctest --preset windows64
fi

echo "== fuzzing"
fuzz/run.sh "${HARLEQUAY_FUZZ_SECONDS:-60}"
