#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles the suite and its tests for another Debian architecture and
# runs the tests: i386 programs on this x86-64 kernel as they are, s390x ones
# under qemu-user. This release's qemu-arm and qemu-aarch64 fail on fork, so
# for armhf and arm64 only the tests that start no process run.
#   scripts/cross-check.sh ARCH     ARCH: i386, s390x, armhf, arm64
# The target's kpathsea comes through dpkg's multiarch, added for the run and
# removed again, or for s390x from a small Debian tree used as the sysroot.
# Downloads are kept in CROSS_CACHE, outside the clone.
set -eu
arch=${1:?usage: cross-check.sh i386|s390x|armhf|arm64}
cd "$(dirname "$0")/.."
src=$(pwd)
cache=${CROSS_CACHE:-/var/cache/typeset-tools-cross}
build=${CROSS_BUILD:-build-$arch}
jobs=${JOBS:-2}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq"

case "$arch" in
i386 | armhf | arm64 | s390x) ;;
*) echo "cross-check.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
started=$(date +%s)
note() {
    echo "cross-check $arch: $1 after $(($(date +%s) - started)) s"
}
scripts/deps.sh build test "cross-$arch"
$sudo mkdir -p "$cache/debs/partial"

foreign_packages() {
    dpkg-query -W -f '${binary:Package}\n' 2>/dev/null | grep ":$arch\$" || true
}

# Leaves dpkg as it was found: what the run installed is purged (apt counts
# the foreign libc6 as essential), and an architecture it added is removed.
restore_dpkg() {
    new=$(foreign_packages | grep -vxF "$foreign_before" || true)
    # shellcheck disable=SC2086
    [ -z "$new" ] || $apt purge -y --allow-remove-essential $new >/dev/null
    if [ -n "$foreign_added" ]; then
        $sudo dpkg --remove-architecture "$arch"
        $sudo rm -f /var/lib/apt/lists/*_binary-"$arch"_Packages*
    fi
}

sysroot=""
if [ "$arch" = s390x ]; then
    # Multiarch does not serve s390x's development packages; a tree of the
    # target's Debian packages, extracted and never run, does.
    packages=libkpathsea-dev,libc6-dev,libstdc++-12-dev
    sysroot=$cache/$arch-root
    if [ "$(cat "$sysroot.packages" 2>/dev/null)" != "$packages" ]; then
        mirror=${CROSS_MIRROR:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)}
        $sudo rm -rf "$sysroot" "$sysroot.packages"
        $sudo mmdebstrap --quiet --variant=extract --architectures="$arch" --include="$packages" \
            bookworm "$sysroot" "deb ${mirror:-http://deb.debian.org/debian} bookworm main"
        echo "$packages" | $sudo tee "$sysroot.packages" >/dev/null
    fi
else
    foreign_before=$(foreign_packages)
    foreign_added=""
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $sudo dpkg --add-architecture "$arch"
        foreign_added=yes
    fi
    trap restore_dpkg EXIT
    trap 'exit 1' HUP INT TERM
    # The security archive may lack the foreign index; update fails then,
    # and the install below says whether what it needs is there.
    $apt update >/dev/null 2>&1 || true
    $apt install -y --no-install-recommends -o Dir::Cache::Archives="$cache/debs" \
        "libkpathsea-dev:$arch" "libstdc++6:$arch" >/dev/null
fi

# Compiled objects are kept too, keyed by paths relative to the clone, so a
# fresh clone of the same sources builds in seconds.
export CCACHE_DIR="$cache/ccache" CCACHE_BASEDIR="$src"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/cross.cmake" -DSUITE_CROSS_ARCH="$arch" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSUITE_CROSS_SYSROOT="$sysroot" -DSUITE_GTEST_SOURCES=/usr/src/googletest \
    -DCMAKE_BUILD_TYPE=Release -DSUITE_PROGRAMS= >/dev/null
note "target libraries ready"
cmake --build "$build" -j "$jobs"
note "built"

# The emulator cannot come between a target program and a shell or
# posix_spawn that starts it, as three tests do. Where it cannot fork, the
# tests that start programs are left out: those labelled so, and one that
# has the host's chmod act for comparison.
emulated_skip='^(common[.]PrintNotice[.]PrecedesTheFinalMessageAlsoWhenStderrIsAFile|unidex[.]Unidex[.]ExhaustedMemoryEndsTheRun|xlatdump[.]XlatdumpArguments[.]EmptyCommandLine)$'
cd "$build"
case "$arch" in
i386) ctest --output-on-failure -j "$jobs" ;;
s390x)
    SUITE_RUN_WRAPPER="$src/scripts/cross-run.sh" SUITE_RUN_WRAPPER_ARGV0=-0 \
        CROSS_EMULATOR="qemu-$arch -L $sysroot" \
        ctest --output-on-failure -j "$jobs" --timeout 600 -E "$emulated_skip"
    ;;
*) ctest --output-on-failure -j "$jobs" --timeout 600 -LE starts_programs -E '^modecalc[.]ModecalcChmodCrossCheck[.]' ;;
esac
note "tested"
