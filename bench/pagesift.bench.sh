#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# pagesift: a reference stream of 1,000,000 lines in pages of 1 to 300
# lines, beside cat of the same stream.
set -eu
source "$(dirname "$0")/lib.sh"

input=$BENCH_TMP/pagesift-refs.txt
awk "$BENCH_AWK_RANDOM"'
BEGIN {
    bench_seed = 7
    left = 1000000
    page = 1
    while (left > 0) {
        n = int(rnd() * 300) + 1
        if (n > left) n = left
        left -= n
        print "!" page++
        for (i = 0; i < n; i++) {
            upper = 65 + int(rnd() * 26)
            lower = 97 + int(rnd() * 26)
            k = sprintf("%c%c_Word%d", upper, lower, int(rnd() * 1000))
            if (rnd() < 0.2)
                printf "+ \"a b\"%d $\\%s $ %d\n", i, k, page
            else
                printf "+ %d \\&{%s} %d\n", i, k, page
        }
    }
}' >"$input"

bench_row pagesift "1,000,000 refs, pages of 1-300" \
    "$BENCH_BIN/pagesift/pagesift <$input" \
    "sha256 6a2dbde8842de97dc1b82cd4e97208373e38fc1c96ed78e8f101ee289e5b9fb2" cat "cat $input"
