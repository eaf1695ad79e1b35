#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The entity filters on 200 MB inputs: the plain filter on ASCII text with
# a reference every few hundred bytes beside cat, and the Big Five filter on
# Chinese text beside iconv converting the same file to UTF-8.
set -eu
source "$(dirname "$0")/lib.sh"

# repeat_to FILE BLOCK MEGABYTES: FILE made of copies of BLOCK.
repeat_to() {
    local file=$1 block=$2 megabytes=$3 size copies i
    size=$(wc -c <"$block")
    copies=$((megabytes * 1024 * 1024 / size))
    : >"$file"
    # Doubling keeps the number of appends small.
    cp "$block" "$BENCH_TMP/.chunk"
    i=1
    while [ $((i * 2)) -le "$copies" ]; do
        cat "$BENCH_TMP/.chunk" "$BENCH_TMP/.chunk" >"$BENCH_TMP/.chunk2"
        mv "$BENCH_TMP/.chunk2" "$BENCH_TMP/.chunk"
        i=$((i * 2))
    done
    while [ "$(wc -c <"$file")" -lt $((megabytes * 1024 * 1024)) ]; do
        cat "$BENCH_TMP/.chunk" >>"$file"
    done
    head -c $((megabytes * 1024 * 1024)) "$file" >"$BENCH_TMP/.cut"
    mv "$BENCH_TMP/.cut" "$file"
    rm -f "$BENCH_TMP/.chunk"
}

awk "$BENCH_AWK_RANDOM"'
BEGIN {
    bench_seed = 7
    split("the of typeset font page index entry macro box glyph & width kern", w, " ")
    for (line = 0; line < 8000; ++line) {
        s = ""
        for (k = 0; k < 12; ++k) {
            s = s w[int(rnd() * 13) + 1] " "
            if (rnd() < 0.04)
                s = s sprintf("&U-%04x; ", int(rnd() * 65536))
            if (rnd() < 0.01) {
                font = int(rnd() * 8)
                s = s sprintf("&C%d-%04X; ", font, int(rnd() * 65536))
            }
        }
        print s
    }
}' >"$BENCH_TMP/ascii.block"
repeat_to "$BENCH_TMP/ascii.txt" "$BENCH_TMP/ascii.block" 200

printf '%s\n' \
    '中文排版系統的測試文字，包含常用漢字與標點符號。' \
    '字型檔案、索引項目與頁碼都在這一段文字裡出現。' \
    'The filter keeps ASCII words such as index 123 as they are.' |
    iconv -f utf-8 -t big5 >"$BENCH_TMP/big5.block"
repeat_to "$BENCH_TMP/big5.txt" "$BENCH_TMP/big5.block" 200

bench_row entfilt "200 MB ASCII, scattered references" \
    "$BENCH_BIN/entfilt/entfilt <'$BENCH_TMP/ascii.txt'" \
    "sha256 a5fda169fb433978c80fa55d4f4153f77e6f5d12571f1ae0b80c3405edbbc96a" \
    "cat" "cat '$BENCH_TMP/ascii.txt'"
bench_row entfiltb "200 MB Big Five text" \
    "$BENCH_BIN/entfilt/entfiltb <'$BENCH_TMP/big5.txt'" \
    "sha256 cdc296188de924d68a30a37f2cea834bcaee8998e715794ee835ca45fd9dad9b" \
    "iconv -f big5 -t utf-8" "iconv -f big5 -t utf-8 '$BENCH_TMP/big5.txt'"
