#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# stepcalc: its output is a line, so what counts is start-up. 1000 runs in
# a shell loop (half of them with -r), beside 1000 runs of /bin/true.
set -eu
source "$(dirname "$0")/lib.sh"

prog=$BENCH_BIN/stepcalc/stepcalc
loop='i=0; while [ $i -lt 500 ]; do'
bench_row stepcalc "1000 runs, 5 to 7 values each" \
    "$loop $prog 0 0.5 1 2 3 4 5 && $prog -r 300 329 600 72 100 || exit 1; i=\$((i + 1)); done" \
    "sha256 0a3f45ea6e39fec93bce20e4be91776b15ee9646a65437743b9d351c56515a82" \
    "/bin/true" \
    "$loop /bin/true 0 0.5 1 2 3 4 5 && /bin/true -r 300 329 600 72 100 || exit 1; i=\$((i + 1)); done"
