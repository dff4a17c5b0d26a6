#!/bin/sh
# The real window against yt-dlp alone, side by side in one run:
#  - download: a large local file (SIZE_MB of an ffmpeg-made video, served from 127.0.0.1) queued by
#    handing its link to the running window from the command line, timed from the moment the window
#    took the hand-over (its listener's wake) to the first frame drawn after yt-dlp ended and the
#    worker woke the loop (the item shown Completed); anchor: the same yt-dlp argument list run
#    alone, output to /dev/null;
#  - inspect: Ctrl+Shift+V (xdotool) on a copied link, timed from the moment the window took the
#    V (Ctrl and Shift come first; the V is the press that asks) to the first frame drawn after the
#    inspection's wake (the staging card Ready); anchor: the same yt-dlp -J run alone.
# Each run's line also gives the outer span (from launching the hand-over or xdotool), which adds
# that program's own start.
# The window's own yt-dlp is a recording wrapper around the real one (the anchors run the wrapper
# too), which also gives yt-dlp's own span inside the window run. Medians of RUNS, alternating; the
# alone run comes after the window's in odd runs and before it in even ones (with the previous
# run's arguments), so neither side always finds the caches the other just warmed.
#   bench/window_pipeline.sh BINARY [SIZE_MB] [RUNS]     (YTDLP=path picks the yt-dlp, default PATH's)
set -eu
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
size=${2:-400}
runs=${3:-3}
. "$(dirname "$0")/window_lib.sh"
ytdlp=${YTDLP:-$(command -v yt-dlp)}
for tool in Xvfb xdotool xclip ffmpeg python3 "$ytdlp"; do
    command -v "$tool" >/dev/null || { echo "window_pipeline: needs $tool" >&2; exit 1; }
done
wl_setup
media=$wl_work/media
mkdir -p "$media"
wl_make_video "$size" "$media/big.mp4"
wl_serve "$media"
url=http://127.0.0.1:$wl_port/big.mp4
h=$(wl_home pipe "embed_thumbnail=false")
wl_wrap_ytdlp "$h" "$ytdlp"
env_of() { echo "HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share DISPLAY=:$wl_disp"; }
wl_start "$h" "$bin"
wid=$(DISPLAY=:$wl_disp xdotool search --sync --name '^Vantle - Studio Media Downloader$' | head -1)
sleep 3  # the engine probe settles

# The newest finished wrapper run whose arguments ($1 = with / without) hold $2; echoes its stem.
last_run() {
    for t in $(ls -t "$h/runs/"*.time 2>/dev/null); do
        stem=${t%.time}
        if tr '\0' '\n' <"$stem.args" | grep -qx -- "$2"; then has=1; else has=0; fi
        if { [ "$1" = with ] && [ $has = 1 ]; } || { [ "$1" = without ] && [ $has = 0 ]; }; then
            echo "$stem"
            return
        fi
    done
}

# Waits for a finished wrapper run started after moment $1 (ns); $2, $3 as for last_run.
wait_run() {
    i=0
    while [ $i -lt 6000 ]; do
        stem=$(last_run "$2" "$3")
        if [ -n "$stem" ] && [ "$(basename "$stem")" -gt "$1" ]; then echo "$stem"; return; fi
        sleep 0.02
        i=$((i + 1))
    done
    echo "window_pipeline: no yt-dlp run ended" >&2
    exit 1
}

# Prints what the awk program $2 finds in the stamps (its other arguments after it), looking again
# every 20 ms for 20 s; else says "window_pipeline: no $1" and ends the run.
await_stamp() {
    what=$1
    shift
    i=0
    while [ $i -lt 1000 ]; do
        at=$(awk "$@" "$h/stamps")
        [ -n "$at" ] && { echo "$at"; return; }
        sleep 0.02
        i=$((i + 1))
    done
    echo "window_pipeline: no $what" >&2
    exit 1
}

# The first stamp of kind $2 after moment $1.
stamp_after() {
    await_stamp "$2 after the start" -v t="$1" -v k="$2" '$1 == k && $2 > t {print $2; exit}'
}

# The first frame after the first worker wake after moment $1.
frame_after_wake() {
    await_stamp "frame after the wake" -v t="$1" \
        '$1 == "post" && $2 > t && !p {p = $2} $1 == "swap" && p && $2 > p {print $2; exit}'
}

alone() {  # runs the arguments recorded in $1.args, output to /dev/null; echoes ms
    rm -rf "$h/Downloads/"*
    a=$(wl_now)
    xargs -0 "$h/.local/share/Vantle/bin/yt-dlp" <"$1.args" >/dev/null 2>&1 || true
    echo $((($(wl_now) - a) / 1000000))
    rm -rf "$h/Downloads/"*
}

: >"$wl_work/dl"
: >"$wl_work/inspect"
# One timed run: $1 = kind (dl / inspect), $2 = the launch moment, $3 = with/without -J, $4 = the
# stamp that says the window took it (post / key), $5 = the alone run's ms when it ran first.
record() {
    stem=$(wait_run "$2" "$3" --dump-single-json)
    took=$(stamp_after "$2" "$4")
    end=$(awk '{print $2}' "$stem.time")
    shown=$(frame_after_wake "$end")
    life=$(awk '{print int(($2 - $1) / 1000000)}' "$stem.time")
    cpu=$((($(wl_ticks "$wl_pid") - ticks0) * 1000 / wl_hz))
    frames=$(wl_swaps_between "$h" "$took" "$shown")
    if [ -n "${5:-}" ]; then solo=$5; else solo=$(alone "$stem"); fi
    eval "last_$1=\$stem"
    echo "$(((shown - took) / 1000000)) $solo $life $(((shown - $2) / 1000000))" >>"$wl_work/$1"
    echo "$1 run $r: window $(((shown - took) / 1000000)) ms (to yt-dlp's start $((($(basename "$stem") - took) / 1000000))," \
        "yt-dlp $life, its end to the frame $(((shown - end) / 1000000)); from the launch $(((shown - $2) / 1000000)))," \
        "yt-dlp alone $solo ms; the window drew $frames frames, ~$cpu ms of CPU"
}
r=1
while [ $r -le "$runs" ]; do
    first=
    [ $((r % 2)) = 0 ] && first=$(alone "$last_dl")
    rm -rf "$h/Downloads/"*
    ticks0=$(wl_ticks "$wl_pid")
    t0=$(wl_now)
    # A name of its own each run: a later item named like an earlier one is saved as " (2)" (and
    # its first yt-dlp run stopped once it named its file), which is not the pipeline measured here.
    ln -sf big.mp4 "$media/big-$r.mp4"
    env $(env_of) "$bin" "${url%.mp4}-$r.mp4" >/dev/null 2>&1
    record dl "$t0" without post "$first"

    first=
    [ $((r % 2)) = 0 ] && first=$(alone "$last_inspect")
    printf '%s' "$url?look=$r" | DISPLAY=:$wl_disp xclip -selection clipboard -i 2>/dev/null
    DISPLAY=:$wl_disp xdotool windowfocus --sync "$wid" mousemove --window "$wid" 600 500
    ticks0=$(wl_ticks "$wl_pid")
    t0=$(wl_now)
    DISPLAY=:$wl_disp xdotool key --clearmodifiers ctrl+shift+v
    record inspect "$t0" with key "$first"
    r=$((r + 1))
done
# yt-dlp's own time swings by a quarter between runs here, alone as much as inside the window; so
# besides the ratio of medians, the median of each run's ratio to the alone run beside it with a
# 95 % interval (bootstrap over the runs), and the window's own part of a run (its span less
# yt-dlp's own span inside it), also as a share of the alone run.
report() {
    python3 - "$wl_work/$1" "$2" <<'PY'
import random, statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
window, alone, inside = ([r[i] for r in rows] for i in range(3))
paired = [w / a for w, a in zip(window, alone)]
own = [w - i for w, i in zip(window, inside)]
rng = random.Random(1)
boot = sorted(statistics.median(rng.choices(paired, k=len(paired))) for _ in range(4000))
med = statistics.median
print(f"{sys.argv[2]}: window {med(window):.0f} ms (yt-dlp inside it {med(inside):.0f}), yt-dlp alone {med(alone):.0f} ms,"
      f" ratio {med(window) / med(alone):.3f}, paired ratio {med(paired):.4f} (95 % {boot[100]:.3f}-{boot[3899]:.3f}),"
      f" the window's own part {med(own):.0f} ms = {100 * med(own) / med(alone):.1f} % (medians of {len(rows)})")
PY
}
echo "== $(basename "$bin"), yt-dlp $($ytdlp --version), ${size} MB"
report dl "download through the window"
report inspect "inspect to Ready"
