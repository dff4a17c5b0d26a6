#!/bin/sh
# The whole program's memory under Xvfb (from /proc/PID/smaps_rollup), for each BINARY given, side
# by side in one run: idle after start-up with a fresh HOME, then with ITEMS queue items of about
# LINES log lines each. The items are real runs: ITEMS links handed to the window from the command
# line, each run by a yt-dlp stand-in in the tool folder that prints recorded yt-dlp output
# (tests' fixtures: marker lines, progress records, post-processor and ffmpeg lines) until LINES
# lines that are not progress records are out, then names its (empty) file, so every item ends
# Completed with a full log. Also the resident share of the GL driver (libLLVM, swrast_dri), the
# private (anonymous) part, and how many other processes map the driver at that moment: PSS
# shares the driver's pages with them, so it is the window's own figure only when that count is 0
# (this run's Xvfb maps the driver too and is not counted). As root, also the PSS the window would
# have with no such other process (bench/window_pss_alone.py: the driver's pages shared only with
# this run's Xvfb).
# Each figure is taken once the window is idle: no frame for SETTLE seconds (default 3, past the
# 2 s after which an idle window gives back what it keeps between frames), at most 30 s.
# Idle is measured twice: at a new user's first start (the GL driver's shader cache, kept in the
# home's .cache, and the atlas cache empty) and at the next start with the same home (both filled);
# the queue is filled in that second run.
# Last, the floor: bench/gl_floor.cpp, the smallest program that draws the way the window does (its
# GL context, shaders, an atlas-sized texture, one frame), on a window of the same size, measured
# the same way at its first and next start; and each window's figures over it. What the floor holds
# is the GL driver's and SDL's, paid by any program drawing with them.
#   bench/window_memory.sh BINARY... [-- ITEMS LINES]
set -eu
bins=
while [ $# -gt 0 ] && [ "$1" != -- ]; do bins="$bins $(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; shift; done
[ "${1:-}" = -- ] && shift
items=${1:-1000}
lines=${2:-500}
. "$(dirname "$0")/window_lib.sh"
fixtures=$wl_here/../../shared/fixtures/ytdlp/upstream
[ -d "$fixtures" ] || fixtures=$wl_here/../shared/fixtures/ytdlp/upstream
wl_setup

# One run's output: recorded runs one after another until $lines lines are not progress records.
out=$wl_work/run-output.txt
: >"$out"
while [ "$(grep -vc '^VNPROG|' "$out")" -lt "$lines" ]; do
    for case in d05_b_hls_merge d15_a_sections_mp4 d17_b_subs_hls d13_a_embedthumb_html d09_d_mp3_mp4; do
        grep -v '^VNFILE|' "$fixtures/$case/output.txt" >>"$out"
    done
done
awk -v n="$lines" '!/^VNPROG\|/ {k++} k > n {exit} {print}' "$out" >"$out.cut"
mv "$out.cut" "$out"

driver_kb() { awk '/^[0-9a-f]+-/ {n = $6} /^Rss:/ {if (n ~ /libLLVM|swrast_dri/) s += $2} END {print s}' "/proc/$1/smaps"; }
anon_kb() { awk '/^Anonymous:/ {print $2}' "/proc/$1/smaps_rollup"; }
# Processes other than the window and this run's Xvfb that map the GL driver.
driver_sharers() {
    n=0
    for m in /proc/[0-9]*/maps; do
        p=${m#/proc/}
        p=${p%/maps}
        [ "$p" = "$1" ] || [ "$p" = "$wl_xvfb" ] && continue
        grep -q 'libLLVM\|swrast_dri' "$m" 2>/dev/null && n=$((n + 1))
    done
    echo $n
}
settle=${SETTLE:-3}
# Returns once the window has drawn no frame for $settle seconds (or after 30 s).
wait_idle() {
    i=0
    while [ $i -lt 300 ]; do
        last=$(awk 'BEGIN {t = 0} $1 == "swap" {t = $2} END {print t}' "$1/stamps")
        [ $(($(wl_now) - last)) -ge $((settle * 1000000000)) ] && return 0
        sleep 0.1
        i=$((i + 1))
    done
}
mb() { echo "$1" | awk '{printf "%.1f", $1 / 1024}'; }

for bin in $bins; do
    h=$(wl_home "mem" "max_concurrent=4
embed_thumbnail=false")
    mkdir -p "$h/.local/share/Vantle/bin"
    cat >"$h/.local/share/Vantle/bin/yt-dlp" <<EOF
#!/bin/sh
[ "\$1" = --version ] && { echo 2023.03.04; exit 0; }
for a in "\$@"; do n=\$a; done
n=\${n##*=}
cat '$out'
: >'$h/Downloads/item-'\$n'.mp4'
echo 'VNFILE|$h/Downloads/item-'\$n'.mp4'
EOF
    chmod +x "$h/.local/share/Vantle/bin/yt-dlp"
    # Mesa finds its cache through the user database, not HOME: point it into this home.
    export MESA_SHADER_CACHE_DIR="$h/.cache/mesa_shader_cache"
    mkdir -p "$MESA_SHADER_CACHE_DIR"
    wl_start "$h" "$bin"
    sleep 4  # start-up done, the engine probe answered
    wait_idle "$h"
    first_rss=$(wl_rss "$wl_pid") first_pss=$(wl_pss "$wl_pid")
    wl_stop
    wl_start "$h" "$bin"
    sleep 4
    wait_idle "$h"
    geom=$(DISPLAY=":$wl_disp" xdotool search --name '^Vantle - ' getwindowgeometry --shell 2>/dev/null |
        awk -F= '$1 == "WIDTH" {w = $2} $1 == "HEIGHT" {h = $2} END {if (w) print w, h}')
    idle_rss=$(wl_rss "$wl_pid") idle_pss=$(wl_pss "$wl_pid") idle_drv=$(driver_kb "$wl_pid")
    idle_anon=$(anon_kb "$wl_pid") idle_sharers=$(driver_sharers "$wl_pid")
    idle_alone=$(python3 "$wl_here/window_pss_alone.py" "$wl_pid" "$wl_xvfb" 2>/dev/null | awk '{print $2}')
    links=$(i=1; while [ $i -le "$items" ]; do printf 'http://127.0.0.1:9/media?item=%d ' $i; i=$((i + 1)); done)
    t0=$(wl_now)
    # shellcheck disable=SC2086
    HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share DISPLAY=":$wl_disp" "$bin" $links >/dev/null 2>&1
    i=0
    while [ "$(ls "$h/Downloads" | wc -l)" -lt "$items" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 5  # the last outcomes drawn and written
    secs=$(((($(wl_now) - t0) / 1000000 - 5000) / 1000))
    wait_idle "$h"
    full_rss=$(wl_rss "$wl_pid") full_pss=$(wl_pss "$wl_pid") full_drv=$(driver_kb "$wl_pid")
    done_items=$(ls "$h/Downloads" | wc -l)
    wl_stop
    echo "== $(basename "$bin")"
    echo "idle, first start: rss $(mb "$first_rss") MB, pss $(mb "$first_pss") MB"
    echo "idle: rss $(mb "$idle_rss") MB, pss $(mb "$idle_pss") MB (GL driver libraries resident: $(mb "$idle_drv") MB;" \
        "anonymous: $(mb "$idle_anon") MB; other processes mapping the driver: $idle_sharers;" \
        "pss with none: $([ -n "$idle_alone" ] && mb "$idle_alone" || echo unknown) MB)"
    echo "$done_items items x $lines log lines (filled in ~${secs} s): rss $(mb "$full_rss") MB, pss $(mb "$full_pss") MB," \
        "over idle: rss +$(mb $((full_rss - idle_rss))) MB, pss +$(mb $((full_pss - idle_pss))) MB"
    echo "$(basename "$bin") $first_rss $first_pss $idle_rss $idle_pss ${idle_alone:-0}" >>"$wl_work/summary"
done

floor_bin=$wl_work/gl_floor
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -I"$wl_here/../src" -o "$floor_bin" "$wl_here/gl_floor.cpp" $(sdl2-config --cflags --libs) -lGL
export MESA_SHADER_CACHE_DIR="$wl_work/floor/.cache/mesa_shader_cache"
mkdir -p "$MESA_SHADER_CACHE_DIR"
floor_idle() {  # starts the floor, waits for its frame and $settle seconds; leaves it running
    : >"$wl_work/floor.err"
    # shellcheck disable=SC2086
    DISPLAY=":$wl_disp" "$floor_bin" ${geom:-1322 854} 2>"$wl_work/floor.err" &
    wl_pid=$!
    i=0
    while [ $i -lt 300 ] && ! grep -q '^ready' "$wl_work/floor.err"; do sleep 0.1; i=$((i + 1)); done
    sleep "$settle"
}
floor_idle
floor_first_rss=$(wl_rss "$wl_pid") floor_first_pss=$(wl_pss "$wl_pid")
wl_stop
floor_idle
floor_rss=$(wl_rss "$wl_pid") floor_pss=$(wl_pss "$wl_pid") floor_drv=$(driver_kb "$wl_pid")
floor_alone=$(python3 "$wl_here/window_pss_alone.py" "$wl_pid" "$wl_xvfb" 2>/dev/null | awk '{print $2}')
wl_stop
echo "== GL floor (bench/gl_floor.cpp, ${geom:-1322 854})"
echo "idle, first start: rss $(mb "$floor_first_rss") MB, pss $(mb "$floor_first_pss") MB"
echo "idle: rss $(mb "$floor_rss") MB, pss $(mb "$floor_pss") MB (GL driver libraries resident: $(mb "$floor_drv") MB;" \
    "pss with none: $([ -n "$floor_alone" ] && mb "$floor_alone" || echo unknown) MB)"
while read -r name f_rss f_pss i_rss i_pss i_alone; do
    echo "$name over the floor: first start rss +$(mb $((f_rss - floor_first_rss))) MB, pss +$(mb $((f_pss - floor_first_pss))) MB;" \
        "next start rss +$(mb $((i_rss - floor_rss))) MB, pss +$(mb $((i_pss - floor_pss))) MB" \
        "$([ "$i_alone" != 0 ] && [ -n "$floor_alone" ] && echo "(pss with none +$(mb $((i_alone - floor_alone))) MB)")"
done <"$wl_work/summary"
