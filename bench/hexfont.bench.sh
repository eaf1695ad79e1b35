#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# hexfont on a font with one 64 MiB binary segment, beside cat (the cost
# of moving the bytes at all) and xxd -p (a plain hex dump). Every command
# writes its result to a file next to the input.
set -eu
source "$(dirname "$0")/lib.sh"

font=$BENCH_TMP/big.pfb
{
    printf '\200\001\042\000\000\000%%!FontType1-1.0\rcurrentfile eexec\r'
    printf '\200\002\000\000\000\004'
    head -c 67108864 /dev/urandom
    printf '\200\001\014\000\000\000cleartomark\r\200\003'
} >"$font"

# The segment's bytes are random, so the check is on the size of the result.
ours="$BENCH_BIN/hexfont/hexfont $font $BENCH_TMP/ours.pfa"
expect="file $BENCH_TMP/ours.pfa bytes 136454737"
bench_row hexfont "PFB, 64 MiB binary segment" "$ours" "$expect" "cat" "cat $font >$BENCH_TMP/cat.out"
bench_row hexfont "PFB, 64 MiB binary segment" "$ours" "$expect" "xxd -p" "xxd -p $font >$BENCH_TMP/xxd.out"
