#!/usr/bin/env bash
# Checks the Debian package that `cmake --build --preset default --target
# package` made: its contents, the desktop entry, the AppStream data, the
# manual pages, lintian, and harlequay-cli run from the unpacked package.
# The package is unpacked into a temporary folder, never installed.
# Usage: scripts/check-package.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

fail() {
    echo "check-package: $*" >&2
    exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb=$build/harlequay_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "$deb is missing"
echo "Checking $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

for file in usr/bin/harlequay usr/bin/harlequay-cli \
    usr/share/applications/harlequay.desktop \
    usr/share/icons/hicolor/scalable/apps/harlequay.svg \
    usr/share/icons/hicolor/48x48/apps/harlequay.png \
    usr/share/man/man1/harlequay.1.gz usr/share/man/man1/harlequay-cli.1.gz \
    usr/share/bash-completion/completions/harlequay-cli \
    usr/share/doc/harlequay/copyright usr/share/doc/harlequay/changelog.gz; do
    [ -f "$root/$file" ] || fail "$file is not in the package"
done
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
    fail "the package needs exactly one AppStream metainfo file"
fi

# The dependencies are computed from the programs' libraries.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
    [[ $depends == *"$library "* ]] || fail "Depends has no $library: $depends"
done

desktop-file-validate "$root/usr/share/applications/harlequay.desktop"
appstreamcli validate --no-net "${metainfo[0]}"
# The metainfo file with the desktop entry and the icons it names.
appstreamcli validate-tree --no-net "$root"

for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "${page##*/}: $warnings"
done

# lintian fails on errors; its warnings and notes are shown.
lintian --info --display-info "$deb"

# The packaged completion, with the packaged program opening what it offers.
bash tests/cli/completion_test.sh "$root/usr/share/bash-completion/completions/harlequay-cli" \
    "$root/usr/bin/harlequay-cli"

shown=$(env -i HOME="$work" "$root/usr/bin/harlequay-cli" --version)
[ "$shown" = "harlequay-cli $version" ] ||
    fail "the packaged harlequay-cli --version says '$shown'"
echo "$shown"
echo "The package passed its checks."
