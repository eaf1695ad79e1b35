#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiles the suite and its tests for another Debian architecture and
# runs the tests there: i386 programs on this x86-64 kernel, the others under
# qemu-user.
#   scripts/cross-check.sh ARCH   ARCH: i386 s390x armhf armel arm64 ppc64el mips64el
# The target's libraries come from a tree of its Debian packages, made by
# mmdebstrap from the mirror in this machine's apt sources, extracted and
# never run. The host's packages and dpkg architectures are not touched
# (scripts/deps.sh installs only the cross compiler, the emulator and
# mmdebstrap), so a run stopped at any point leaves the host as it was; an
# unfinished tree is thrown away by the next run. The trees and the
# compiled objects are kept in CROSS_CACHE, outside the clone.
set -eu
usage="usage: cross-check.sh i386|s390x|armhf|armel|arm64|ppc64el|mips64el"
arch=${1:?$usage}
case "$arch" in
i386 | s390x | armhf | armel | arm64 | ppc64el | mips64el) ;;
*) echo "cross-check.sh: unknown architecture $arch; $usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
src=$(pwd)
cache=${CROSS_CACHE:-/var/cache/typeset-tools-cross}
build=${CROSS_BUILD:-build-$arch}
jobs=${JOBS:-2}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
started=$(date +%s)
note() {
    echo "cross-check $arch: $1 after $(($(date +%s) - started)) s"
}

# Long steps run in a session of their own, so that a stopped run stops
# them too, whichever process of the run the signal reached; a run killed
# outright takes its step with it.
child=""
unfinished=""
cleanup() {
    # The shell's own kill takes no process group.
    [ -z "$child" ] || env kill -TERM -- "-$child" 2>/dev/null || true
    [ -z "$unfinished" ] || $sudo rm -rf "$unfinished"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
step() {
    setsid setpriv --pdeathsig TERM "$@" &
    child=$!
    status=0
    wait "$child" || status=$?
    child=""
    return "$status"
}

scripts/deps.sh build test "cross-$arch"

packages=libkpathsea-dev,libc6-dev,libstdc++-12-dev
sysroot=$cache/$arch-root
if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$packages" ]; then
    mirror=$(scripts/apt-mirror.sh bookworm)
    $sudo mkdir -p "$cache"
    new=$sysroot.new
    unfinished=$new
    $sudo rm -rf "$new"
    step $sudo mmdebstrap --quiet --variant=extract --architectures="$arch" --include="$packages" \
        bookworm "$new" "deb $mirror bookworm main"
    # A link that names an absolute path (ppc64el's and mips64el's loader
    # in lib64/, among others) would lead the emulator out of the tree
    # into the host; it is made relative. Those in dev/ lead to the
    # process's own descriptors and stay.
    find "$new" -path "$new/dev" -prune -o -type l -lname '/*' -print | while read -r link; do
        to=$(realpath -m --relative-to="$(dirname "$link")" "$new$(readlink "$link")")
        $sudo ln -sfn "$to" "$link"
    done
    echo "$packages" | $sudo tee "$new/.packages" >/dev/null
    $sudo rm -rf "$sysroot"
    $sudo mv "$new" "$sysroot"
    unfinished=""
    note "tree of the target's packages made"
fi

# Compiled objects are kept too, keyed by paths relative to the clone, so a
# fresh clone of the same sources builds in seconds; these builds are never
# packaged, so the relative paths this puts in their debug information do
# no harm.
export CCACHE_DIR="$cache/ccache" CCACHE_BASEDIR="$src"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/cross.cmake" -DSUITE_CROSS_ARCH="$arch" \
    -DSUITE_CROSS_SYSROOT="$sysroot" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSUITE_GTEST_SOURCES=/usr/src/googletest -DCMAKE_BUILD_TYPE=Release -DSUITE_PROGRAMS= >/dev/null
step cmake --build "$build" -j "$jobs"
note "built"

# Without binfmt_misc, which would change the host, the kernel cannot start
# a target program itself: a test whose program is started by a shell or by
# posix_spawn, rather than by the tests' own runner (which puts the emulator
# in front), cannot run under the emulator. There are two.
emulated_skip='^(unidex[.]Unidex[.]ExhaustedMemoryEndsTheRun|xlatdump[.]XlatdumpArguments[.]EmptyCommandLine)$'
emulator=$(sed -n 's/^SUITE_CROSS_EMULATOR:INTERNAL=//p' "$build/CMakeCache.txt")
cd "$build"
if [ -z "$emulator" ]; then
    step ctest --output-on-failure -j "$jobs" --timeout 600
else
    # The programs the tests start run under the emulator too.
    SUITE_RUN_WRAPPER="$src/scripts/cross-run.sh" SUITE_RUN_WRAPPER_ARGV0=-0 CROSS_EMULATOR="$emulator" \
        step ctest --output-on-failure -j "$jobs" --timeout 600 -E "$emulated_skip"
fi
note "tested"
