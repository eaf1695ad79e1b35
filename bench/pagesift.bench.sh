#!/bin/bash
# pagesift: a reference stream of 1,000,000 lines in pages of 1 to 300
# lines, beside cat of the same stream.
source "$(dirname "$0")/lib.sh"

input=$BENCH_TMP/pagesift-refs.txt
awk 'BEGIN {
    srand(7)
    left = 1000000
    page = 1
    while (left > 0) {
        n = int(rand() * 300) + 1
        if (n > left) n = left
        left -= n
        print "!" page++
        for (i = 0; i < n; i++) {
            k = sprintf("%c%c_Word%d", 65 + int(rand() * 26), 97 + int(rand() * 26), int(rand() * 1000))
            if (rand() < 0.2)
                printf "+ \"a b\"%d $\\%s $ %d\n", i, k, page
            else
                printf "+ %d \\&{%s} %d\n", i, k, page
        }
    }
}' >"$input"

bench_row pagesift "1,000,000 refs, pages of 1-300" \
    "$BENCH_BIN/pagesift/pagesift <$input" cat "cat $input"
