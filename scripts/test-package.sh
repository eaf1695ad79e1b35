#!/bin/sh
# Builds the Debian package from a built tree and checks what it holds
# and what it declares it needs at run time.
set -eu
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    exit 1
}
deb=$(ls "$work"/*.deb)
contents=$(dpkg-deb -c "$deb")
info=$(dpkg-deb -I "$deb")
status=0
for p in unidex pagesift inkfence hexfont stepcalc xlatdump entfiltb entfiltj entfilt modecalc; do
    printf '%s\n' "$contents" | grep -q "/usr/bin/$p\$" || { echo "missing program $p"; status=1; }
done
for page in "$src"/man/*.1; do
    name=$(basename "$page")
    printf '%s\n' "$contents" | grep -q "/usr/share/man/man1/$name" || { echo "missing page $name"; status=1; }
done
printf '%s\n' "$info" | grep -q '^ Depends:.*libkpathsea' || {
    echo "no run-time dependency on the kpathsea library:"
    printf '%s\n' "$info"
    status=1
}
[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
