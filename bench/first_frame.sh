#!/bin/sh
# Process start to the first frame shown (a buffer swap, or the copy of a frame drawn in place)
# under Xvfb, RUNS times, with the start-up phases; then the median of each. The program runs with a fresh HOME; WARM=1 keeps the
# first run's HOME (and so its atlas cache) for the counted runs.
#   bench/first_frame.sh BINARY [RUNS] [DISPLAY_NUMBER]
#   bench/first_frame.sh BINARY_A BINARY_B... [RUNS] [DISPLAY_NUMBER]
# With several binaries they take turns run by run on one Xvfb (each with its own HOME), so a
# change in the machine's load falls on all of them alike; the medians are printed per binary.
set -eu
bins=
runs=
disp=
for arg in "$@"; do
    case $arg in
    *[!0-9]* | '') bins="$bins $arg" ;;
    *) if [ -z "$runs" ]; then runs=$arg; else disp=$arg; fi ;;
    esac
done
[ -n "$bins" ] || { echo "usage: $0 BINARY... [RUNS] [DISPLAY_NUMBER]" >&2; exit 2; }
runs=${runs:-7}
disp=${disp:-$((200 + $$ % 300))}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cc -O2 -shared -fPIC -o "$work/hook.so" "$here/first_frame_hook.c" -ldl
Xvfb ":$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5
# run N BINARY: one start of binary number N, its phase line on stdout
run() {
    home=$work/home$1
    [ "${WARM:-0}" = 1 ] || rm -rf "$home"
    mkdir -p "$home"
    t0=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
    HOME=$home DISPLAY=":$disp" VANTLE_BENCH_T0=$t0 LD_PRELOAD="$work/hook.so" "$2" 2>&1 >/dev/null | grep first_frame
}
n=0
for bin in $bins; do n=$((n + 1)); run $n "$bin" >/dev/null; done  # warm-up (WARM=1: fills the caches)
i=0
while [ $i -lt "$runs" ]; do
    n=0
    for bin in $bins; do
        n=$((n + 1))
        run $n "$bin" | tee -a "$work/all$n" | sed "s|^|[$n] |"
    done
    i=$((i + 1))
done
# The median of every phase, column by column ("name value" between the bars).
n=0
for bin in $bins; do
    n=$((n + 1))
    echo "median of $runs, [$n] $bin:"
    sed 's/^first_frame \([0-9.]*\) ms/start to first frame \1/' "$work/all$n" | awk -F'|' '
        { for (f = 1; f <= NF; f++) { s = $f; gsub(/^ +| +$/, "", s); v = s; sub(/.* /, "", v)
              sub(/ [^ ]*$/, "", s); names[f] = s; col[f, NR] = v + 0 }
          nf = NF }
        END { for (f = 1; f <= nf; f++) { for (r = 1; r <= NR; r++) a[r] = col[f, r]
                  for (x = 1; x <= NR; x++) for (y = x + 1; y <= NR; y++) if (a[y] < a[x]) { t = a[x]; a[x] = a[y]; a[y] = t }
                  printf "  %-24s %7.1f ms\n", names[f], a[int((NR + 1) / 2)] } }'
done
