#!/bin/sh
# Runs the README's two commands, `make demo` and then `make check`, in a
# clone of the current commit inside a minimal Debian 12 root, so that a
# package this machine happens to have cannot hide a missing install step.
# The root (minbase with build-essential, git and ca-certificates) is made
# once and kept as a tarball in FRESH_CACHE; the .deb files the commands
# download are kept there too, outside the root, so later runs fetch
# neither again. Everything else it makes is gone when it ends, however it
# ends.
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

# The mirror the machine's own apt sources name for the suite, in one-line
# or deb822 form; FRESH_MIRROR overrides it.
mirror() {
    if [ -n "${FRESH_MIRROR:-}" ]; then
        echo "$FRESH_MIRROR"
        return
    fi
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) {
                    while ($i !~ /\]$/) i++
                    i++
                }
                if ($(i + 1) == suite) print $i
            }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$suite" '
            function stanza_end() {
                if (enabled != "no" && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " "))
                    print uri
                types = suites = uri = enabled = field = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { stanza_end(); next }
            /^[^ \t]/ {
                field = tolower(substr($0, 1, index($0, ":") - 1))
                sub(/^[^:]*:/, "")
            }
            field == "types" { types = types " " $0 }
            field == "suites" { suites = suites " " $0 }
            field == "enabled" { enabled = $1 }
            field == "uris" && uri == "" { uri = $1 }
            END { stanza_end() }' "$f"
    done
}

work=""
child=""
cleanup() {
    if [ -n "$child" ]; then
        kill "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    # The mounts live in the steps' own namespaces, so from here the root
    # is plain files; a process still dying may hold a moment longer.
    if [ -n "$work" ]; then
        rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work"; }
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# step NAME COMMAND...: runs COMMAND in a mount and process namespace of
# its own, so that whatever it mounts and starts ends with it, with its
# output in a log; on failure shows the end of the log, keeps the whole of
# it in the cache folder and returns 1.
step() {
    name=$1
    shift
    log="$work/$name.log"
    start=$(date +%s)
    unshare --mount --pid --fork --kill-child "$@" >"$log" 2>&1 </dev/null &
    child=$!
    status=0
    wait "$child" || status=$?
    child=""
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
# root's clone, with /proc, /dev and the package cache in place.
in_root() {
    # shellcheck disable=SC2016
    set -- "$1" sh -c '
        mount -t proc proc "$1/proc" &&
        mount --bind /dev "$1/dev" &&
        mount --bind "$2" "$1/var/cache/apt/archives" &&
        exec chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            sh -c "cd /root/typeset-tools && $3"' sh "$work/root" "$cache/debs" "$1"
    step "$@"
}

"$src/scripts/deps.sh" fresh
mkdir -p "$cache/debs"
work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-check.XXXXXX")
tarball="$cache/$suite-$(dpkg --print-architecture).tar"

if [ ! -f "$tarball" ]; then
    mirror=$(mirror | head -n 1)
    [ -n "$mirror" ] || {
        say "no Debian $suite mirror in the apt sources; set FRESH_MIRROR" >&2
        exit 1
    }
    say "making the root from $mirror (once; kept in $tarball)"
    try=1
    until step debootstrap debootstrap --variant=minbase \
        --include=build-essential,git,ca-certificates "$suite" "$work/new" "$mirror"; do
        [ $try -lt 3 ] || exit 1
        try=$((try + 1))
        say "debootstrap: try $try of 3"
        rm -rf "$work/new"
        sleep 5
    done
    tar -C "$work/new" --numeric-owner -cf "$tarball.$$" .
    mv "$tarball.$$" "$tarball"
    rm -rf "$work/new"
fi

mkdir "$work/root"
tar -C "$work/root" --numeric-owner -xf "$tarball"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"
commit=$(git -C "$src" rev-parse HEAD)
git clone -q --no-local "$src" "$work/root/root/typeset-tools"
if [ "$(git -C "$work/root/root/typeset-tools" rev-parse HEAD)" != "$commit" ]; then
    git -C "$work/root/root/typeset-tools" fetch -q "$src" HEAD
    git -C "$work/root/root/typeset-tools" checkout -q --detach FETCH_HEAD
fi
[ -z "$(git -C "$src" status --porcelain)" ] || say "note: uncommitted changes are not part of the check"
say "checking commit $(git -C "$src" log -1 --format='%h %s')"

in_root "make demo" || exit 1
in_root "make check" || exit 1

# A test that skips on a root where `make check` installed everything is
# a package missing from scripts/deps.sh, not a pass.
skipped=$(awk '/ Testing: / { name = $NF } /^Skip regular expression found/ { print name }' \
    "$work/root/root/typeset-tools/build/Testing/Temporary/LastTest.log")
if [ -n "$skipped" ]; then
    say "tests skipped on the fresh root (a package missing from scripts/deps.sh?):"
    printf '%s\n' "$skipped"
    exit 1
fi
say "make demo and make check pass on a fresh Debian $suite root"
