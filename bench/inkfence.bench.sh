#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# inkfence against reading the same bytes with cat, and against an image
# tool's trim-box query, on a large pixmap and a large bitmap that are
# almost all background.
set -eu
source "$(dirname "$0")/lib.sh"

inkfence=$BENCH_BIN/inkfence/inkfence

# poke FILE OFFSET BYTE: overwrite one byte in place.
poke() {
    printf "\\$(printf '%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# 8000 x 8000 pixmap, white, three ink pixels: 192 MB of raster.
ppm=$BENCH_TMP/page.ppm
header="P6
8000 8000
255
"
{ printf '%s' "$header"; head -c 192000000 /dev/zero | tr '\0' '\377'; } >"$ppm"
for pixel in "1234 2000" "6500 7000" "40 7999"; do
    set -- $pixel
    poke "$ppm" $((${#header} + ($2 * 8000 + $1) * 3)) 0
done

# 40000 x 40000 bitmap, clear, a few ink bytes: 200 MB of raster.
pbm=$BENCH_TMP/page.pbm
header="P4
40000 40000
"
{ printf '%s' "$header"; head -c 200000000 /dev/zero; } >"$pbm"
for spot in "100 300" "39999 4999" "20000 17"; do
    set -- $spot
    poke "$pbm" $((${#header} + $1 * 5000 + $2)) 16
done

for image in "$ppm" "$pbm"; do
    work="$(basename "$image") ($(($(stat -c %s "$image") / 1000000)) MB)"
    case "$image" in
    *.ppm) box="line %%BoundingBox: 4 0 781 720" ;;
    *.pbm) box="line %%BoundingBox: 16 0 4800 4788" ;;
    esac
    bench_row inkfence "$work" "$inkfence -r 600 $image" "$box" "cat > /dev/null" "cat $image > /dev/null"
    if ! command -v identify >/dev/null; then
        continue
    elif identify -format %@ "$image" >/dev/null 2>&1; then
        bench_row inkfence "$work" "$inkfence -r 600 $image" "$box" "identify -format %@" \
            "identify -format %@ $image"
    else
        printf '| %-9s | %-34s | %9s | %-22s | %9s | %6s | %11s |\n' \
            inkfence "$work" "" "identify -format %@" refused "" ""
    fi
done
