#!/bin/bash
# Runs every benchmark script and prints one table.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
bench_header
for script in "$here"/*.bench.sh; do
    BENCH_BIN=$BENCH_BIN bash "$script"
done
