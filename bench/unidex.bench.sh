#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# unidex: 20 documents with 1,000,000 index entries in all, keys of 3 to 20
# letters drawn from a shared vocabulary so that most keys recur across the
# files; beside LC_ALL=C sort of the same entry lines.
set -eu
source "$(dirname "$0")/lib.sh"

dir=$BENCH_TMP/unidex
mkdir -p "$dir"
awk -v dir="$dir" "$BENCH_AWK_RANDOM"'
BEGIN {
    bench_seed = 11
    words = 60000
    for (w = 0; w < words; w++) {
        n = 3 + int(rnd() * 18)
        k = ""
        for (i = 0; i < n; i++) {
            c = rnd() < 0.1 ? 65 : 97
            k = k sprintf("%c", c + int(rnd() * 26))
        }
        vocab[w] = k
    }
    for (f = 1; f <= 20; f++) {
        name = sprintf("%s/doc%02d", dir, f)
        printf "\\input macros\n\\def\\title{Volume %d}\n", f >(name ".tex")
        close(name ".tex")
        for (e = 0; e < 50000; e++) {
            key = vocab[int(rnd() * rnd() * words)]
            printf "\\I  {%s}, %d.\n", key, 1 + int(rnd() * 400) >(name ".idx")
        }
        close(name ".idx")
    }
}'
size=$(cat "$dir"/*.idx | wc -c)
echo "unidex input: $((size / 1024)) KB of index lines" >&2

bench_row unidex "20 files, 1,000,000 entries" \
    "cd $dir && $BENCH_BIN/unidex/unidex doc*.tex" \
    "sha256 286b0d358cf24b603f3072d20f7ccd081bbc7bb99fd150b97b0a92a2f759b248" "LC_ALL=C sort" "LC_ALL=C sort $dir/*.idx"
