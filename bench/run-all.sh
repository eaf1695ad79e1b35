#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark script and prints one table; fails, naming the rows
# and scripts that failed, if any did.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
export BENCH_FAILURES=$BENCH_TMP/failures
: >"$BENCH_FAILURES"
bench_header
for script in "$here"/*.bench.sh; do
    rows=$(wc -l <"$BENCH_FAILURES")
    BENCH_BIN=$BENCH_BIN bash "$script" || [ "$(wc -l <"$BENCH_FAILURES")" -gt "$rows" ] ||
        echo "$(basename "$script"), outside its rows" >>"$BENCH_FAILURES"
done
if [ -s "$BENCH_FAILURES" ]; then
    echo "bench: failed:" >&2
    sed 's/^/  /' "$BENCH_FAILURES" >&2
    exit 1
fi
