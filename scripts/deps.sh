#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages a group of tasks needs, skipping those that
# are already there. Groups: build, test, fuzz, bench, package, fresh, and
# cross-ARCH (ARCH: i386, s390x, armhf, armel, arm64, ppc64el, mips64el).
set -eu

packages=""
for group in "$@"; do
    case "$group" in
    build) packages="$packages g++ cmake make pkg-config libkpathsea-dev" ;;
    test) packages="$packages googletest libgtest-dev clang-format ghostscript fonts-urw-base35 mandoc dpkg-dev file" ;;
    fuzz) packages="$packages clang libclang-rt-14-dev" ;;
    bench) packages="$packages xxd imagemagick time valgrind" ;;
    package) packages="$packages dpkg-dev file" ;;
    cross-i386) packages="$packages crossbuild-essential-i386 ccache mmdebstrap" ;;
    cross-s390x | cross-armhf | cross-armel | cross-arm64 | cross-ppc64el | cross-mips64el)
        packages="$packages crossbuild-essential-${group#cross-} ccache qemu-user mmdebstrap" ;;
    fresh) packages="$packages debootstrap" ;;
    *) echo "deps.sh: unknown group $group" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# A mirror that fails one download now and then gets three tries.
apt_get() {
    try=1
    until $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; do
        [ $try -lt 3 ] || return 1
        try=$((try + 1))
        echo "deps.sh: apt-get $1 failed; try $try of 3" >&2
        sleep 5
    done
}
echo "deps.sh: installing$missing"
apt_get update -qq
# shellcheck disable=SC2086
apt_get install -y -qq --no-install-recommends $missing
