#!/bin/sh
# The whole program's memory under Xvfb (from /proc/PID/smaps_rollup), for each BINARY given, side
# by side in one run: idle after start-up with a fresh HOME, then with ITEMS queue items of about
# LINES log lines each. The items are real runs: ITEMS links handed to the window from the command
# line, each run by a yt-dlp stand-in in the tool folder that prints recorded yt-dlp output
# (tests' fixtures: marker lines, progress records, post-processor and ffmpeg lines) until LINES
# lines that are not progress records are out, then names its (empty) file, so every item ends
# Completed with a full log. Also the resident share of the GL driver (libLLVM, swrast_dri).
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
    wl_start "$h" "$bin"
    sleep 4  # start-up done, the engine probe answered
    idle_rss=$(wl_rss "$wl_pid") idle_pss=$(wl_pss "$wl_pid") idle_drv=$(driver_kb "$wl_pid")
    links=$(i=1; while [ $i -le "$items" ]; do printf 'http://127.0.0.1:9/media?item=%d ' $i; i=$((i + 1)); done)
    t0=$(wl_now)
    # shellcheck disable=SC2086
    HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share DISPLAY=":$wl_disp" "$bin" $links >/dev/null 2>&1
    i=0
    while [ "$(ls "$h/Downloads" | wc -l)" -lt "$items" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 5  # the last outcomes drawn and written
    secs=$(((($(wl_now) - t0) / 1000000 - 5000) / 1000))
    full_rss=$(wl_rss "$wl_pid") full_pss=$(wl_pss "$wl_pid") full_drv=$(driver_kb "$wl_pid")
    done_items=$(ls "$h/Downloads" | wc -l)
    wl_stop
    echo "== $(basename "$bin")"
    echo "idle: rss $(mb "$idle_rss") MB, pss $(mb "$idle_pss") MB (GL driver libraries resident: $(mb "$idle_drv") MB)"
    echo "$done_items items x $lines log lines (filled in ~${secs} s): rss $(mb "$full_rss") MB, pss $(mb "$full_pss") MB," \
        "over idle: rss +$(mb $((full_rss - idle_rss))) MB, pss +$(mb $((full_pss - idle_pss))) MB"
done
