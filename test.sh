#!/usr/bin/env bash
# Installs what is missing, builds Harlequay and runs every test: the default
# build, then the same suite under the address and undefined-behaviour
# sanitizers, then the Debian package built and checked, then the Windows build
# with its release archive checked and its suite under Wine (the window's
# tests on an Xvfb that the suite starts and ends itself), in CI once more
# with Debian 13's compilers and Wine, then a bounded run of each fuzz target
# (HARLEQUAY_FUZZ_SECONDS, default 60).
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
# the same suite runs as a 64-bit build under 64-bit Wine. Either suite also
# runs the programs of its release archive.
windows=windows
if wine --version >/dev/null 2>&1; then
    ctest --preset windows
else
    echo "== windows64 build: this machine's Wine cannot run 32-bit programs"
    windows=windows64
    cmake --preset windows64 -DHARLEQUAY_WERROR="$werror"
    cmake --build --preset windows64
    cmake --build --preset windows64 --target package
    ctest --preset windows64
fi

# CI also builds and runs the Windows suite with Debian 13's compilers and
# Wine, in a Debian 13 root kept between runs; HARLEQUAY_DEBIAN13=1 asks for
# it elsewhere (as root).
if [ "${CI:-}" = "true" ] || [ -n "${HARLEQUAY_DEBIAN13:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "== Debian 13: $windows build and suite"
        scripts/debian13-windows.sh "$windows"
    else
        echo "== Debian 13: skipped, as it needs root"
    fi
fi

echo "== fuzzing"
fuzz/run.sh "${HARLEQUAY_FUZZ_SECONDS:-60}"
