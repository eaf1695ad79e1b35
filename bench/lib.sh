# Shared by the benchmark scripts: side-by-side timing of one of our
# commands against a yardstick on the same input, in the same run.
# Source it; it needs bash and /usr/bin/time.

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_BIN=${BENCH_BIN:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../build" && pwd)}
BENCH_TMP=${BENCH_TMP:-$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")}
trap 'rm -rf "$BENCH_TMP"' EXIT

# bench_once CMD: prints "seconds peak_kilobytes" of one run of CMD (sh -c).
# The shell's clock gives milliseconds (/usr/bin/time's own %e rounds to
# hundredths, as long as a fast yardstick takes); /usr/bin/time inside it
# gives the peak memory and costs both sides the same.
bench_once() {
    local TIMEFORMAT=%3R seconds
    seconds=$({ time /usr/bin/time -f %M -o "$BENCH_TMP/.time" sh -c "$1" >/dev/null 2>&1; } 2>&1) || true
    echo "$seconds $(tail -n 1 "$BENCH_TMP/.time")"
}

bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_row PROGRAM WORK OUR_CMD YARDSTICK_NAME YARDSTICK_CMD
# Runs both commands once to warm the cache, then alternates them
# BENCH_RUNS times, and prints one table row of medians.
bench_row() {
    local program=$1 work=$2 ours=$3 yname=$4 ycmd=$5
    local i our_times="" yard_times="" peak=0 t m
    bench_once "$ours" >/dev/null
    bench_once "$ycmd" >/dev/null
    for i in $(seq "$BENCH_RUNS"); do
        read -r t m <<<"$(bench_once "$ours")"
        our_times="$our_times $t"
        [ "$m" -gt "$peak" ] && peak=$m
        read -r t m <<<"$(bench_once "$ycmd")"
        yard_times="$yard_times $t"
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
