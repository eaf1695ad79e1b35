#!/bin/sh
# Installs the built suite into a scratch DESTDIR and checks the tree:
# every program in bin, every page in share/man/man1, nothing else; then
# uninstalls and checks that nothing is left.
set -eu
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/opt/typeset

make -s -C "$src" --no-print-directory install-only BUILD="$build" PREFIX=$prefix DESTDIR="$dest" >/dev/null

expected=$(
    for p in unidex pagesift inkfence hexfont stepcalc xlatdump entfiltb entfiltj entfilt modecalc; do
        echo ".$prefix/bin/$p"
    done
    for page in "$src"/man/*.1; do
        echo ".$prefix/share/man/man1/$(basename "$page")"
    done
)
actual=$(cd "$dest" && find . ! -type d | sort)
expected=$(printf '%s\n' "$expected" | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed tree differs:"
    printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual"
    exit 1
fi
for p in "$dest$prefix"/bin/*; do
    [ -x "$p" ] || { echo "not executable: $p"; exit 1; }
done

make -s -C "$src" --no-print-directory uninstall PREFIX=$prefix DESTDIR="$dest" >/dev/null
left=$(cd "$dest" && find . ! -type d)
if [ -n "$left" ]; then
    printf 'left after uninstall:\n%s\n' "$left"
    exit 1
fi
echo "install tree ok"
