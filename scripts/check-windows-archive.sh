#!/usr/bin/env bash
# Checks the Windows release archive of a built windows or windows64 preset
# (`cmake --build --preset windows --target package`): its name, that it
# holds the two programs and the read-me in one folder named as the archive,
# and nothing else, that the read-me has Windows line ends, and for 32 bits
# that the programs align the stack wherever their SSE needs it.
# Usage: scripts/check-windows-archive.sh BUILD
set -euo pipefail
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
bits=32
grep -q '^CMAKE_TOOLCHAIN_FILE:.*x86_64' "$build/CMakeCache.txt" && bits=64
name="harlequay-$version-win$bits"
archive="$build/$name.zip"
[ -f "$archive" ] || {
    echo "$0: $archive is missing" >&2
    exit 1
}

expected=$(printf '%s\n' "$name/README.txt" "$name/harlequay-cli.exe" "$name/harlequay.exe")
listed=$(cmake -E tar tf "$archive" | sort)
if [ "$listed" != "$expected" ]; then
    echo "$0: $archive holds:" >&2
    echo "$listed" >&2
    echo "instead of:" >&2
    echo "$expected" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$OLDPWD/$archive")
readme="$work/$name/README.txt"
if grep -q $'[^\r]$' "$readme" || ! grep -q "Harlequay $version for Windows" "$readme"; then
    echo "$0: $name/README.txt lacks its version or Windows line ends" >&2
    exit 1
fi
# The 32-bit programs survive the stack that Windows enters their callbacks
# on; the archive's are stripped, so the built ones, with their symbols, are
# read.
if [ $bits = 32 ]; then
    scripts/check-stack-alignment.sh "$build/ui/win32/harlequay.exe" "$build/cli/harlequay-cli.exe"
fi
echo "$archive: the programs and the read-me"
