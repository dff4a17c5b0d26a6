#!/bin/sh
# Whole-process figures of an idle window under Xvfb: CPU % of one core over a span (from
# /proc/PID/stat), resident and proportional memory (from /proc/PID/smaps_rollup).
#   bench/window_idle.sh BINARY [SETTLE_S] [SPAN_S] [DISPLAY_NUMBER]
# The window runs with a fresh HOME so no saved settings or queue change what it shows.
set -eu
bin=${1:?binary}
settle=${2:-3}
span=${3:-10}
disp=${4:-$((200 + $$ % 300))}
home=$(mktemp -d)
Xvfb ":$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
sleep 0.5
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share DISPLAY=":$disp" "$bin" >/dev/null 2>&1 &
app=$!
sleep "$settle"
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$span"
t1=$(ticks)
cpu=$(echo "$t0 $t1 $hz $span" | awk '{printf "%.1f", ($2 - $1) * 100 / $3 / $4}')
rss=$(awk '/^Rss:/ {print int($2 / 1024)}' "/proc/$app/smaps_rollup")
pss=$(awk '/^Pss:/ {print int($2 / 1024)}' "/proc/$app/smaps_rollup")
echo "$(basename "$bin"): idle cpu ${cpu}% of a core over ${span}s (after ${settle}s), rss ${rss} MB, pss ${pss} MB"
