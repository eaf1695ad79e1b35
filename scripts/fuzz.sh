#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every fuzz target of a fuzz build for a number of seconds on a
# scratch copy of its seed corpus; any finding fails the run and leaves
# the input that caused it in fuzz-findings/.
set -eu
build=$1
seconds=${2:-60}
src=$(cd "$(dirname "$0")/.." && pwd)
findings="$src/fuzz-findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$build"/*/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    prog=${name%_fuzz}
    mkdir -p "$work/$name" "$findings"
    [ -d "$src/$prog/fuzz_corpus" ] && cp -r "$src/$prog/fuzz_corpus/." "$work/$name/"
    printf '%-16s ' "$name"
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work/$name" \
        >"$work/$name.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
        cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n 1)
        echo "ok: $runs runs, $cov"
    else
        echo "FAILED (see $findings)"
        tail -n 30 "$work/$name.log"
        status=1
    fi
done
exit $status
