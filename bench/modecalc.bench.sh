#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# modecalc: its output is a line, so what counts is start-up. 1000 runs in
# a shell loop, on a file and on a directory, with one to three clauses,
# beside 1000 runs of /bin/true with the same arguments.
set -eu
source "$(dirname "$0")/lib.sh"

prog=$BENCH_BIN/modecalc/modecalc
file=$BENCH_TMP/file
dir=$BENCH_TMP/dir
: >"$file"
chmod 644 "$file"
mkdir -m 755 "$dir"
loop='i=0; while [ $i -lt 500 ]; do'
bench_row modecalc "1000 runs, 1 to 3 clauses each" \
    "$loop $prog a+x $file && $prog ug+rws,o-w,+t $dir || exit 1; i=\$((i + 1)); done" \
    "sha256 d29fa5e8cdbc97fc5db6ac6701a2cdf2a8f9244511d93fd7c0db773c4b95cec6" \
    "/bin/true" \
    "$loop /bin/true a+x $file && /bin/true ug+rws,o-w,+t $dir || exit 1; i=\$((i + 1)); done"
