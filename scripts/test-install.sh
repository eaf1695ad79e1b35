#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the built suite into a scratch DESTDIR and checks the tree:
# every program the build lists in bin, every page in share/man/man1,
# nothing else, and a page for every program; then uninstalls and checks
# that nothing is left.
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/opt/typeset
programs=$(cat "$build/programs.txt")

pages=$(cd "$src/man" && ls -- *.1 | sed 's/\.1$//')
if [ "$(printf '%s\n' "$programs" | sort)" != "$(printf '%s\n' "$pages" | sort)" ]; then
    printf 'programs and manual pages differ:\nprograms:\n%s\npages:\n%s\n' "$programs" "$pages"
    exit 1
fi

make -s -C "$src" --no-print-directory install-only BUILD="$build" PREFIX=$prefix DESTDIR="$dest" >/dev/null

expected=$(
    for p in $programs; do
        echo ".$prefix/bin/$p"
        echo ".$prefix/share/man/man1/$p.1"
    done | sort
)
actual=$(cd "$dest" && find . ! -type d | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed tree differs:"
    printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual"
    exit 1
fi
for p in "$dest$prefix"/bin/*; do
    [ -x "$p" ] || { echo "not executable: $p"; exit 1; }
done

make -s -C "$src" --no-print-directory uninstall BUILD="$build" PREFIX=$prefix DESTDIR="$dest" >/dev/null
left=$(cd "$dest" && find . ! -type d)
if [ -n "$left" ]; then
    printf 'left after uninstall:\n%s\n' "$left"
    exit 1
fi
echo "install tree ok"
