#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a built tree and checks what it holds,
# what it declares it needs at run time, and that a second build of the
# same sources elsewhere gives the same bytes.
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# pack BUILD_DIR OUT_DIR: the package of BUILD_DIR, in OUT_DIR.
pack() {
    mkdir -p "$2"
    (cd "$2" && cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2/cpack.log" 2>&1) || {
        cat "$2/cpack.log"
        exit 1
    }
}
pack "$build" "$work/first"
deb=$(ls "$work"/first/*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
status=0
fail() { echo "$*"; status=1; }

for p in $(cat "$build/programs.txt"); do
    [ -x "$root/usr/bin/$p" ] || fail "missing program $p"
done
# Pages are compressed; a page that is a link in man/ is a link to the
# compressed page.
man=$root/usr/share/man/man1
for page in "$src"/man/*.1; do
    name=$(basename "$page")
    if [ -L "$page" ]; then
        [ "$(readlink "$man/$name.gz" || true)" = "$(readlink "$page").gz" ] ||
            fail "$name.gz is not a link to $(readlink "$page").gz"
    else
        gzip -dc "$man/$name.gz" 2>/dev/null | cmp -s - "$page" || fail "$name.gz is not $name compressed"
    fi
done
[ -z "$(find "$man" -name '*.1')" ] || fail "uncompressed pages: $(find "$man" -name '*.1')"

doc=$root/usr/share/doc/typeset-tools
copyright=$(cat "$doc/copyright" 2>/dev/null || true)
for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    'License: GPL-2+' ' version 2 can be found in /usr/share/common-licenses/GPL-2.'; do
    printf '%s\n' "$copyright" | grep -qxF -- "$line" || fail "copyright lacks: $line"
done
version=$(dpkg-deb -f "$deb" Version)
head=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 || true)
[ "$head" = "typeset-tools ($version) unstable; urgency=medium" ] ||
    fail "changelog.gz does not open with the entry for $version: $head"

dpkg-deb -f "$deb" Depends | grep -q 'libkpathsea' || fail "no run-time dependency on the kpathsea library"

# The same sources built again in another place, at another time, by the
# same generator (another one links in another order, which the build id
# shows), and compiled afresh rather than taken from a compiler cache.
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
again=$work/elsewhere/build
{
    cmake -S "$src" -B "$again" -G "$generator" -DCMAKE_BUILD_TYPE="$type" -DSUITE_TESTS=OFF \
        -DSUITE_PROGRAMS= && cmake --build "$again" -j 2
} >"$work/again.log" 2>&1 || { cat "$work/again.log"; exit 1; }
pack "$again" "$work/second"
cmp "$deb" "$work"/second/*.deb || fail "a second build of the package differs"

[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
