#!/usr/bin/env bash
# Builds the Windows suite with Debian 13's cross compilers and runs it under
# Debian 13's Wine, in a Debian 13 root made by debootstrap and kept for the
# next run (HARLEQUAY_DEBIAN13_ROOT, default /var/tmp/harlequay-debian13).
# It runs the source tree as it is now, copied into the root. It needs root,
# for debootstrap, chroot and the root's /proc and /dev.
#
#   scripts/debian13-windows.sh [PRESET]   windows (default) or windows64
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-windows}
root=${HARLEQUAY_DEBIAN13_ROOT:-/var/tmp/harlequay-debian13}
[ "$(id -u)" -eq 0 ] || {
    echo "$0: needs root, for debootstrap and chroot" >&2
    exit 1
}
scripts/install-deps.sh windows debootstrap rsync

# A root left half made by an interrupted debootstrap is made again.
if [ ! -e "$root/.harlequay-ready" ]; then
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase trixie "$root" http://deb.debian.org/debian
    touch "$root/.harlequay-ready"
fi

mounted=()
unmount() {
    local k
    for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do
        umount -l "${mounted[k]}" 2>/dev/null || true
    done
}
trap unmount EXIT
for place in proc sys dev dev/pts dev/shm; do
    mkdir -p "$root/$place"
    mount --bind "/$place" "$root/$place"
    mounted+=("$root/$place")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The tree as it is, without its builds; the root's own build folder stays.
mkdir -p "$root/src"
rsync -a --delete --exclude=/build --exclude=/.git ./ "$root/src/"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    CI="${CI:-}" /bin/bash -euo pipefail -c "
        cd /src
        scripts/install-deps.sh windows
        cmake --preset $preset -DHARLEQUAY_WERROR=$werror >/dev/null
        cmake --build --preset $preset
        cmake --build --preset $preset --target package
        ctest --preset $preset"
