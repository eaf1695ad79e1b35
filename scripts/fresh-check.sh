#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the README's two commands, `make demo` and then `make check`, in a
# clone of the current commit inside a minimal Debian 12 root, so that a
# package this machine happens to have cannot hide a missing install step.
# The root (minbase with build-essential, git, ca-certificates and ccache)
# is made once and kept as a tarball in FRESH_CACHE; the .deb files the
# commands download and the compiled objects are kept there too, outside
# the root, so later runs fetch neither again and compile only what
# changed (delete the tarball to make the root anew). Everything
# else lives in a memory file system inside a mount and process namespace
# of its own, and so ends with the run, however it ends.
set -eu

suite=bookworm
cache=${FRESH_CACHE:-/var/cache/typeset-tools/fresh-root}
src=$(cd "$(dirname "$0")/.." && pwd)
tail_lines=40

say() { echo "fresh-check: $*"; }

if [ "$(id -u)" -ne 0 ]; then
    say "needs root (it uses chroot and mounts /proc); try: sudo make fresh-check" >&2
    exit 2
fi

# From outside, the namespace's mounts cannot be seen: work is an empty
# folder, whatever state the run inside was stopped in. unshare ignores
# INT and TERM while it waits, so only KILL stops it, and --kill-child
# passes that on.
cleanup() {
    if [ -n "$child" ]; then
        kill -KILL "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    rm -rf "$work"
}

if [ -z "${FRESH_CHECK_WORK:-}" ]; then
    "$src/scripts/deps.sh" fresh
    work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-check.XXXXXX")
    child=""
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # The namespace's first process takes every other one with it when it
    # ends, and it ends when this script does, even by SIGKILL.
    FRESH_CHECK_WORK=$work setpriv --pdeathsig KILL \
        unshare --mount --pid --fork --kill-child "$src/scripts/fresh-check.sh" "$@" &
    child=$!
    status=0
    wait "$child" || status=$?
    child=""
    exit "$status"
fi

work=$FRESH_CHECK_WORK
root="$work/root"
mount -t tmpfs -o mode=700 fresh-check "$work"

# The mirror the machine's own apt sources name for the suite;
# FRESH_MIRROR overrides it.
mirror() {
    if [ -n "${FRESH_MIRROR:-}" ]; then
        echo "$FRESH_MIRROR"
    else
        "$src/scripts/apt-mirror.sh" "$suite"
    fi
}

# step NAME COMMAND...: runs COMMAND with its output in a log; on failure
# shows the end of the log, keeps the whole of it in the cache folder and
# returns 1.
step() {
    name=$1
    shift
    log="$work/$name.log"
    start=$(date +%s)
    status=0
    "$@" >"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        say "$name failed (status $status); the last lines of its log:"
        tail -n "$tail_lines" "$log"
        cp "$log" "$cache/last-failure.log"
        say "the whole log: $cache/last-failure.log"
        return 1
    fi
    say "$name: $(($(date +%s) - start)) s"
}

# in_root COMMAND: the shell command as a new user would run it in the
# root's clone.
in_root() {
    step "$1" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c "cd /root/typeset-tools && $1"
}

mkdir -p "$cache/debs"
tarball="$cache/$suite-$(dpkg --print-architecture).tar"
# ccache is no dependency of the suite (the Makefile uses it where it is
# there); with its cache kept beside the root, a later run compiles only
# what changed.
include=build-essential,git,ca-certificates,ccache

if [ ! -f "$tarball" ] || [ "$(cat "$tarball.include" 2>/dev/null)" != "$include" ]; then
    mirror=$(mirror) || {
        say "or set FRESH_MIRROR" >&2
        exit 1
    }
    say "making the root from the mirror in the apt sources (once; kept in $tarball)"
    try=1
    until step debootstrap debootstrap --variant=minbase \
        --include="$include" "$suite" "$work/new" "$mirror"; do
        [ $try -lt 3 ] || exit 1
        try=$((try + 1))
        say "debootstrap: try $try of 3"
        # Whatever a failed try left mounted must not be walked into.
        grep -o " $work/new/[^ ]*" /proc/self/mounts | sort -r | xargs -r umount -l
        rm -rf "$work/new"
        sleep 5
    done
    tar -C "$work/new" --numeric-owner -cf "$tarball.$$" .
    mv "$tarball.$$" "$tarball"
    echo "$include" >"$tarball.include"
    rm -rf "$work/new"
fi

start=$(date +%s)
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$tarball"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind "$cache/debs" "$root/var/cache/apt/archives"
mkdir -p "$cache/ccache" "$root/root/.cache/ccache"
mount --bind "$cache/ccache" "$root/root/.cache/ccache"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root is thrown away at the end, so dpkg need not sync every file.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/fresh-check"
clone="$root/root/typeset-tools"
commit=$(git -C "$src" rev-parse HEAD)
git clone -q --no-local "$src" "$clone"
if [ "$(git -C "$clone" rev-parse HEAD)" != "$commit" ]; then
    git -C "$clone" fetch -q "$src" HEAD
    git -C "$clone" checkout -q --detach FETCH_HEAD
fi
say "root unpacked, commit cloned: $(($(date +%s) - start)) s"
[ -z "$(git -C "$src" status --porcelain)" ] || say "note: uncommitted changes are not part of the check"
say "checking commit $(git -C "$src" log -1 --format='%h %s')"

in_root "make demo" || exit 1
in_root "make check" || exit 1

# A test that skips on a root where `make check` installed everything is
# a package missing from scripts/deps.sh, not a pass.
skipped=$(awk '/ Testing: / { name = $NF } /^Skip regular expression found/ { print name }' \
    "$clone/build/Testing/Temporary/LastTest.log")
if [ -n "$skipped" ]; then
    say "tests skipped on the fresh root (a package missing from scripts/deps.sh?):"
    printf '%s\n' "$skipped"
    exit 1
fi
say "make demo and make check pass on a fresh Debian $suite root"
