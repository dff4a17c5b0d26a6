#!/bin/sh
# Process start to the first drawn frame (the first buffer swap) under Xvfb, RUNS times, with the
# start-up phases; then the median. The program runs with a fresh HOME; WARM=1 keeps the first run's
# HOME (and so its atlas cache) for the counted runs.
#   bench/first_frame.sh BINARY [RUNS] [DISPLAY_NUMBER]
set -eu
bin=${1:?binary}
runs=${2:-7}
disp=${3:-$((200 + $$ % 300))}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cc -O2 -shared -fPIC -o "$work/hook.so" "$here/first_frame_hook.c" -ldl
Xvfb ":$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5
mkdir -p "$work/home"
run() {
    [ "${WARM:-0}" = 1 ] || { rm -rf "$work/home"; mkdir -p "$work/home"; }
    t0=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
    HOME=$work/home DISPLAY=":$disp" VANTLE_BENCH_T0=$t0 LD_PRELOAD="$work/hook.so" "$bin" 2>&1 >/dev/null | grep first_frame
}
run >/dev/null  # warm-up (and, with WARM=1, the run that fills the cache)
i=0
while [ $i -lt "$runs" ]; do run | tee -a "$work/all"; i=$((i + 1)); done
echo "median first frame: $(awk '{print $2}' "$work/all" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}') ms"
