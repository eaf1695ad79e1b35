#!/bin/bash
# unidex: 20 documents with 1,000,000 index entries in all, keys of 3 to 20
# letters drawn from a shared vocabulary so that most keys recur across the
# files; beside LC_ALL=C sort of the same entry lines.
source "$(dirname "$0")/lib.sh"

dir=$BENCH_TMP/unidex
mkdir -p "$dir"
awk -v dir="$dir" 'BEGIN {
    srand(11)
    words = 60000
    for (w = 0; w < words; w++) {
        n = 3 + int(rand() * 18)
        k = ""
        for (i = 0; i < n; i++)
            k = k sprintf("%c", (rand() < 0.1 ? 65 : 97) + int(rand() * 26))
        vocab[w] = k
    }
    for (f = 1; f <= 20; f++) {
        name = sprintf("%s/doc%02d", dir, f)
        printf "\\input macros\n\\def\\title{Volume %d}\n", f >(name ".tex")
        close(name ".tex")
        for (e = 0; e < 50000; e++)
            printf "\\I  {%s}, %d.\n", vocab[int(rand() * rand() * words)], 1 + int(rand() * 400) >(name ".idx")
        close(name ".idx")
    }
}'
size=$(cat "$dir"/*.idx | wc -c)
echo "unidex input: $((size / 1024)) KB of index lines" >&2

bench_row unidex "20 files, 1,000,000 entries" \
    "cd $dir && $BENCH_BIN/unidex/unidex doc*.tex" "LC_ALL=C sort" "LC_ALL=C sort $dir/*.idx"
