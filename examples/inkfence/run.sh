#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows inkfence on the example images. Usage: sh run.sh BUILD_DIR
set -u
inkfence="$(cd "$1" && pwd)/inkfence/inkfence"
cd "$(dirname "$0")"

run() {
    echo "\$ inkfence $*"
    "$inkfence" "$@" 2>&1
    echo "[exit status $?]"
    echo
}

# An arrow in a 24 x 12 bitmap, at 72 dpi: one pixel is one point.
run arrow.pbm
# The same box one point larger all round.
run -l arrow.pbm
# A red pixel in a 6 x 4 pixmap, read from standard input as 300 dpi.
echo "\$ inkfence -r 300 < dot.ppm"
"$inkfence" -r 300 <dot.ppm
echo "[exit status $?]"
echo
# Without ink the corners come out swapped: nothing to enclose.
run blank.pbm
# Text is not an image.
run run.sh
