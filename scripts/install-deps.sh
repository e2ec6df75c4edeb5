#!/usr/bin/env bash
# Installs the Debian packages that Harlequay needs for one purpose, asking apt
# only when one of them is missing:
#
#   scripts/install-deps.sh window [PACKAGE...]   build and run the Linux window
#   scripts/install-deps.sh tests [PACKAGE...]    build and run every test
#   scripts/install-deps.sh windows [PACKAGE...]  build and run the Windows suite
#
# With HARLEQUAY_NO_INSTALL set it installs nothing: it lists what is missing,
# with the commands that install it, and fails. So it does without root and
# without sudo.
#
# Further packages may follow the purpose. Package names carry no Debian or
# Ubuntu release where a versionless one exists.
set -euo pipefail

usage() {
    echo "usage: $0 window|tests|windows [PACKAGE...]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
purpose=$1
shift

# The window: a compiler, CMake, Ninja, Qt (whose packages bring the display
# plugins and fonts), rsvg-convert, which draws the icon, and the JSON and
# YAML parsers that read the launchers' records of Wine prefixes. Nothing
# more: a player who only wants the window gets no Wine, no cross compilers
# and no foreign architecture.
packages=(build-essential cmake ninja-build qt6-base-dev librsvg2-bin nlohmann-json3-dev
    libyaml-cpp-dev)

# The Windows builds, and Wine to test them: 32-bit Wine for the 32-bit
# release build, 64-bit Wine and compilers for machines that cannot run
# 32-bit programs. icotool makes the window's .ico; Xvfb shows the window's
# tests, in the fonts that Windows has (fonts-wine); GoogleTest's sources are
# cross-built.
windows=(
    g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
    icoutils xvfb fonts-wine libgtest-dev libgmock-dev
)

case "$purpose" in
window) ;;
windows)
    # The Windows suite alone, as the Debian 13 stage of ./test.sh runs it.
    packages=(build-essential cmake ninja-build librsvg2-bin "${windows[@]}")
    ;;
tests)
    packages+=(
        # The test suite, the sanitizer build and the fuzz targets (clang and
        # its runtime), and a font the Qt window's tests and screenshot draw with.
        clang libclang-rt-dev clang-format libgtest-dev libgmock-dev fonts-dejavu-core
        # The Qt window as a screen reader hears it: the session and
        # accessibility buses with the registry, and a listener in Python.
        dbus-daemon dbus-bin at-spi2-core python3-pyatspi xvfb
        # The Debian package and its checks.
        dpkg-dev desktop-file-utils appstream lintian man-db
        "${windows[@]}"
    )
    ;;
*) usage ;;
esac
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    # Each once, though two purposes' lists may both name it.
    case " ${missing[*]} " in *" $package "*) continue ;; esac
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The commands that install them, as root would type them.
commands=()
# wine32 comes from the i386 architecture, which only the tests need.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    commands+=("dpkg --add-architecture i386")
fi
commands+=("apt-get update -q" "apt-get install -y -q --no-install-recommends ${missing[*]}")

# Tells what is missing and how to install it, and stops.
refuse() {
    echo "$0: $1. Missing: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    printf '    %s\n' "${commands[@]}" >&2
    exit 1
}

if [ -n "${HARLEQUAY_NO_INSTALL:-}" ]; then
    refuse "HARLEQUAY_NO_INSTALL is set, so nothing is installed"
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || refuse "not root, and sudo is not installed"
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
# Through env, as sudo drops the caller's environment: debconf then asks
# nothing.
for command in "${commands[@]}"; do
    # shellcheck disable=SC2086 # each command is split into its words
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive $command
done
