#!/usr/bin/env bash
# Installs the Debian packages that building and testing Harlequay needs,
# asking apt only when one of them is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build g++ clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core
    librsvg2-bin
    dpkg-dev desktop-file-utils appstream lintian man-db

    # The Windows builds, and Wine to test them: 32-bit Wine for the 32-bit
    # release build, 64-bit Wine and compilers for machines that cannot run
    # 32-bit programs. icotool makes the window's .ico; Xvfb shows the
    # window's tests, in the fonts that Windows has (fonts-wine).
    g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
    icoutils xvfb fonts-wine
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# wine32 comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
