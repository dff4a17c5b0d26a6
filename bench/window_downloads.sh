#!/bin/sh
# The window's own CPU (the program's process, not yt-dlp) while downloads run, against the same
# window idle, for each BINARY given, in one run: CPU % of one core over SPAN seconds idle, then
# over SPAN seconds with COUNT downloads running at once (real yt-dlp fetching a local video from
# 127.0.0.1, each held to a rate by the settings' rate limit so they last), and the frames drawn.
#   bench/window_downloads.sh BINARY... [-- COUNT SPAN RATE]   (defaults 4, 10, 4M; YTDLP=path)
set -eu
bins=
while [ $# -gt 0 ] && [ "$1" != -- ]; do bins="$bins $(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; shift; done
[ "${1:-}" = -- ] && shift
count=${1:-4}
span=${2:-10}
rate=${3:-4M}
. "$(dirname "$0")/window_lib.sh"
ytdlp=${YTDLP:-$(command -v yt-dlp)}
wl_setup
mkdir -p "$wl_work/media"
# Enough for SPAN seconds and more at the rate limit.
wl_make_video $(( $(echo "$rate" | tr -d 'M') * (span + 15) )) "$wl_work/media/v.mp4"
wl_serve "$wl_work/media"
for bin in $bins; do
    h=$(wl_home dl "max_concurrent=$count
rate_limit=$rate
embed_thumbnail=false")
    wl_wrap_ytdlp "$h" "$ytdlp"
    wl_start "$h" "$bin"
    sleep 3
    t0=$(wl_now)
    idle=$(wl_cpu_over "$wl_pid" "$span")
    idle_frames=$(wl_swaps_between "$h" "$t0" "$(wl_now)")
    # A file name of its own for each: links named alike are saved as " (2)" ..., each after a first
    # yt-dlp run stopped once it named its file, which is not what this measures.
    links=$(i=1; while [ $i -le "$count" ]; do
        ln -sf v.mp4 "$wl_work/media/v-$i.mp4"
        printf 'http://127.0.0.1:%s/v-%d.mp4 ' "$wl_port" $i
        i=$((i + 1))
    done)
    # shellcheck disable=SC2086
    HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share DISPLAY=":$wl_disp" "$bin" $links >/dev/null 2>&1
    i=0
    while [ "$(ls "$h/runs/" | grep -c '\.args$')" -lt "$count" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
    sleep 2  # all of them past yt-dlp's start-up
    t0=$(wl_now)
    busy=$(wl_cpu_over "$wl_pid" "$span")
    frames=$(wl_swaps_between "$h" "$t0" "$(wl_now)")
    ended=$(ls "$h/runs/" | grep -c '\.time$' || true)
    wl_stop
    echo "== $(basename "$bin"): idle ${idle}% of a core ($idle_frames frames in ${span} s);" \
        "$count downloads at $rate/s each: ${busy}% ($frames frames); downloads minus idle:" \
        "$(echo "$busy $idle" | awk '{printf "%.1f", $1 - $2}')% (runs ended early: $ended)"
done
