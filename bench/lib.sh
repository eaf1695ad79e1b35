# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the benchmark scripts: side-by-side timing of one of our
# commands against a yardstick on the same input, in the same run.
# Source it; it needs bash and /usr/bin/time.
#
# A row whose command fails or prints the wrong thing is not timed: it is
# reported on standard error, its table row says "failed", and the script
# ends with status 1.

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_BIN=${BENCH_BIN:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../build" && pwd)}
BENCH_TMP=${BENCH_TMP:-$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")}
bench_failed=0
trap 'rm -rf "$BENCH_TMP"; [ $bench_failed -eq 0 ] || exit 1' EXIT

# awk's rand() differs from one awk to the next, and so does the order in
# which the calls of one expression run. This generator, called where order
# matters at most once per expression, gives the same inputs under every
# awk, and so the same outputs for the rows to check. Seed it by setting
# bench_seed in BEGIN.
BENCH_AWK_RANDOM='
function rnd() {
    bench_seed = (bench_seed * 16807) % 2147483647
    return bench_seed / 2147483647
}'

# bench_once CMD: one run of CMD (sh -c); sets bench_seconds and bench_kb
# and returns CMD's status. The shell's clock gives milliseconds
# (/usr/bin/time's own %e rounds to hundredths, as long as a fast yardstick
# takes); /usr/bin/time inside it gives the peak memory and costs both
# sides the same.
bench_once() {
    local TIMEFORMAT=%3R status=0
    bench_seconds=$({ time /usr/bin/time -f %M -o "$BENCH_TMP/.time" sh -c "$1" >/dev/null 2>&1; } 2>&1) ||
        status=$?
    bench_seconds=${bench_seconds##*$'\n'}
    bench_kb=$(tail -n 1 "$BENCH_TMP/.time")
    return $status
}

bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_verify CMD EXPECT: runs CMD once and prints what is wrong, if
# anything. EXPECT is about its standard output: "sha256 HEX", "bytes N" or
# "line TEXT" (the output has that line); "file PATH ..." makes it about
# the file PATH instead; empty asks only for status 0.
bench_verify() {
    local cmd=$1 expect=$2 out=$BENCH_TMP/.out status=0 kind value actual
    sh -c "$cmd" >"$out" 2>"$BENCH_TMP/.err" || status=$?
    read -r kind value <<<"$expect"
    if [ "$kind" = file ]; then
        out=${value%% *}
        read -r kind value <<<"${value#* }"
    fi
    if [ $status -ne 0 ]; then
        echo "exit status $status: $(head -n 1 "$BENCH_TMP/.err")"
    elif [ "$kind" = sha256 ]; then
        actual=$(sha256sum <"$out")
        [ "${actual%% *}" = "$value" ] || echo "output's sha256 is ${actual%% *}, not $value"
    elif [ "$kind" = bytes ]; then
        actual=$(wc -c <"$out")
        [ "$actual" = "$value" ] || echo "output is $actual bytes, not $value"
    elif [ "$kind" = line ]; then
        grep -qxF -- "$value" "$out" || echo "output has no line $value: $(head -c 200 "$out")"
    elif [ -n "$kind" ]; then
        echo "unknown check: $expect"
    fi
    rm -f "$BENCH_TMP/.out" "$BENCH_TMP/.err"
}

# bench_fail PROGRAM WORK WHAT REASON: reports a failed row.
bench_fail() {
    echo "bench: FAILED row $1 | $2 | $3: $4" >&2
    [ -z "${BENCH_FAILURES:-}" ] || echo "$1 | $2 | $3" >>"$BENCH_FAILURES"
    bench_failed=1
    printf '| %-9s | %-34s | %9s | %-22s | %9s | %6s | %11s |\n' "$1" "$2" failed "$3" "" "" ""
}

# bench_row PROGRAM WORK OUR_CMD EXPECT YARDSTICK_NAME YARDSTICK_CMD
# Checks both commands by one run each (which also warms the cache; EXPECT
# as for bench_verify), then alternates them BENCH_RUNS times, and prints
# one table row of medians.
bench_row() {
    local program=$1 work=$2 ours=$3 expect=$4 yname=$5 ycmd=$6
    local i our_times="" yard_times="" peak=0 wrong
    wrong=$(bench_verify "$ours" "$expect")
    [ -z "$wrong" ] || { bench_fail "$program" "$work" "$yname" "ours: $wrong"; return 0; }
    wrong=$(bench_verify "$ycmd" "")
    [ -z "$wrong" ] || { bench_fail "$program" "$work" "$yname" "yardstick: $wrong"; return 0; }
    for i in $(seq "$BENCH_RUNS"); do
        bench_once "$ours" || { bench_fail "$program" "$work" "$yname" "ours: exit status $? in run $i"; return 0; }
        our_times="$our_times $bench_seconds"
        [ "$bench_kb" -gt "$peak" ] && peak=$bench_kb
        bench_once "$ycmd" || { bench_fail "$program" "$work" "$yname" "yardstick: exit status $? in run $i"; return 0; }
        yard_times="$yard_times $bench_seconds"
    done
    local our_med yard_med
    our_med=$(printf '%s\n' $our_times | bench_median)
    yard_med=$(printf '%s\n' $yard_times | bench_median)
    awk -v p="$program" -v w="$work" -v o="$our_med" -v y="$yard_med" -v n="$yname" -v k="$peak" \
        'BEGIN { r = (y > 0) ? sprintf("%.2f", o / y) : "n/a";
                 printf "| %-9s | %-34s | %7.3f s | %-22s | %7.3f s | %6s | %8d KB |\n", p, w, o, n, y, r, k }'
}

bench_header() {
    printf '| %-9s | %-34s | %9s | %-22s | %9s | %6s | %11s |\n' \
        program work ours yardstick "yardstick" ratio "peak mem"
    printf '|%s|\n' "-----------|------------------------------------|-----------|------------------------|-----------|--------|-------------"
}
