#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# xlatdump against od on one translation file of 10,000,000 words: one
# table and one state, so nearly every word becomes one dump line.
set -eu
source "$(dirname "$0")/lib.sh"

words=10000000
entries=4999991
instructions=$((words - 9 - entries))
file=$BENCH_TMP/big.ocp
awk -v n="$words" -v e="$entries" -v s="$instructions" 'BEGIN {
    printf "%08x%08x%08x%08x%08x%08x%08x", n, 1, 1, 1, 1, 1, 1
    printf "%08x", e
    for (i = 0; i < e; i++) printf "%08x", (i * 7919) % 2147483647
    printf "%08x", s
    for (i = 0; i < s; i++) printf "%02x%06x", i % 37, i % 300
}' | xxd -r -p >"$file"
mkdir -p "$BENCH_TMP/cnf"
: >"$BENCH_TMP/cnf/texmf.cnf"

bench_row xlatdump "dump of 10,000,000 words" \
    "TEXMFCNF='$BENCH_TMP/cnf' '$BENCH_BIN/xlatdump/xlatdump' '$file'" "sha256 0761994df81f29f069f4aa2b376c9ec9290f76d48834f52f902c14f528f5eaa6" \
    "od -An -tx4" "od -An -tx4 '$file'"
