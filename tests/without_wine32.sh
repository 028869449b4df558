#!/bin/sh
# Runs a command where Wine's 32-bit side is missing, as on a Debian machine without the
# package wine32:i386: in a mount namespace of its own, /usr/lib/wine without the 32-bit
# loader and server and /usr/lib/i386-linux-gnu/wine empty. The real Wine otherwise; the
# command sees PVD_TEST_WINE32_HIDDEN=1. Exits with 77 where that cannot be set up (no
# wine32 here to hide, no mount namespace to be had).
# Usage: tests/without_wine32.sh COMMAND [ARGUMENT...]
set -eu
if [ -z "${PVD_TEST_WINE32_HIDDEN:-}" ]; then
    [ -x /usr/lib/wine/wine ] || { echo "no /usr/lib/wine/wine: Debian's wine32 is not here to hide" >&2; exit 77; }
    # Root makes a mount namespace at once; another user in a user namespace of its own.
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="--map-root-user"
    unshare $as_root --mount true 2>/dev/null || { echo "no mount namespace can be made here" >&2; exit 77; }
    PVD_TEST_WINE32_HIDDEN=1 exec unshare $as_root --mount "$0" "$@"
fi
# The copies live in memory of this namespace alone, and go with it: nothing is left behind.
loaders=$(mktemp -d)
mount -t tmpfs -o size=64m,mode=0755 pvd-wine-loaders "$loaders"
for file in /usr/lib/wine/*; do
    case "${file##*/}" in
    wine | wineserver32) ;;
    *) cp -a "$file" "$loaders/" ;;
    esac
done
mount --bind "$loaders" /usr/lib/wine
umount -l "$loaders"
rmdir "$loaders"
mount -t tmpfs -o size=1m,mode=0755 pvd-no-wine32 /usr/lib/i386-linux-gnu/wine
export PVD_TEST_WINE32_HIDDEN
exec "$@"
