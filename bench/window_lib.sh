# Shared by the whole-process window benchmarks (sourced, POSIX sh). The program runs under a
# private Xvfb with a fresh HOME, its settings written beforehand (no update check, no network),
# with bench/window_hook.c preloaded so the scripts see each buffer swap and each worker's wake.
# Times come from `date +%s%N` (CLOCK_REALTIME, the hook's clock). No third-party timing tool.
#
#   wl_setup                      work folder, hook, Xvfb (once per script)
#   wl_home NAME [INI_LINES]      a fresh HOME for one program, settings written (echoes the path)
#   wl_start HOME BIN [ARGS...]   starts the program there; sets wl_pid; waits for its first frame
#   wl_stop                       ends the program (SIGTERM, then waits)
#   wl_ticks PID / wl_rss PID / wl_pss PID    CPU ticks (user+system), RSS and PSS in KB
#   wl_serve DIR, wl_wrap_ytdlp HOME YTDLP, wl_make_video MB PATH, wl_median    see below

wl_here=${WL_HERE:-$(cd "$(dirname "$0")" && pwd)}
wl_hz=$(getconf CLK_TCK)

wl_now() { date +%s%N; }

wl_setup() {
    wl_work=$(mktemp -d "${TMPDIR:-/tmp}/vantle-wbench-XXXXXX")
    cc -O2 -shared -fPIC -o "$wl_work/hook.so" "$wl_here/window_hook.c" -ldl -lpthread
    wl_disp=${WL_DISPLAY:-$((200 + $$ % 300))}
    Xvfb ":$wl_disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    wl_xvfb=$!
    wl_pid=
    wl_server=
    trap 'wl_cleanup' EXIT
    trap 'exit 130' INT TERM
    sleep 0.5
}

wl_cleanup() {
    [ -n "$wl_pid" ] && kill "$wl_pid" 2>/dev/null
    [ -n "$wl_server" ] && kill "$wl_server" 2>/dev/null
    kill "$wl_xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$wl_work"
}

# A fresh HOME for one start; extra settings lines (key=value) in $2 replace the defaults.
wl_home() {
    h=$wl_work/$1
    rm -rf "$h"
    mkdir -p "$h/.config" "$h/.local/share/Vantle" "$h/Downloads"
    {
        echo "[Vantle]"
        echo "ytdlp_check_updates=false"
        echo "output_dir=$h/Downloads"
        [ -n "${2:-}" ] && printf '%s\n' "$2"
    } >"$h/.local/share/Vantle/vantle.ini"
    echo "$h"
}

# The program with HOME=$1; returns once it drew its first frame (or after 30 s).
wl_start() {
    h=$1
    shift
    : >"$h/stamps"
    HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share DISPLAY=":$wl_disp" \
        VANTLE_YTDLP_LATEST_URL=http://127.0.0.1:9/latest VANTLE_BENCH_STAMPS=$h/stamps \
        LD_PRELOAD=$wl_work/hook.so "$@" >"$h/out.log" 2>&1 &
    wl_pid=$!
    i=0
    while [ $i -lt 300 ] && ! grep -q '^swap' "$h/stamps"; do sleep 0.1; i=$((i + 1)); done
}

wl_stop() {
    [ -n "$wl_pid" ] || return 0
    kill "$wl_pid" 2>/dev/null
    wait "$wl_pid" 2>/dev/null
    wl_pid=
}

wl_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wl_rss() { awk '/^Rss:/ {print $2}' "/proc/$1/smaps_rollup"; }
wl_pss() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }

# CPU % of one core used by PID over SPAN seconds.
wl_cpu_over() {
    t0=$(wl_ticks "$1")
    sleep "$2"
    t1=$(wl_ticks "$1")
    echo "$t0 $t1 $wl_hz $2" | awk '{printf "%.1f", ($2 - $1) * 100 / $3 / $4}'
}

# A loopback file server (python3's http.server) for folder $1; sets wl_server and wl_port.
wl_serve() {
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$wl_work/server.log" 2>&1 &
    wl_server=$!
    wl_port=
    i=0
    while [ -z "$wl_port" ] && [ $i -lt 100 ]; do
        sleep 0.1
        wl_port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$wl_work/server.log" | head -1)
        i=$((i + 1))
    done
}

# A yt-dlp in the program's tool folder that runs the real one ($2) and records, per run, its
# arguments (NUL-separated, in $h/runs/N.args) and its start and end moments ($h/runs/N.time).
wl_wrap_ytdlp() {
    h=$1
    mkdir -p "$h/runs" "$h/.local/share/Vantle/bin"
    cat >"$h/.local/share/Vantle/bin/yt-dlp" <<EOF
#!/bin/sh
case "\$1" in --version|-U) exec $2 "\$@" ;; esac
n=\$(date +%s%N)
printf '%s\0' "\$@" >"$h/runs/\$n.args"
$2 "\$@"
rc=\$?
echo "\$n \$(date +%s%N) \$rc" >"$h/runs/\$n.time"
exit \$rc
EOF
    chmod +x "$h/.local/share/Vantle/bin/yt-dlp"
}

# A real H.264 file of about $1 MB at $2 (noise compresses badly, so a few seconds reach the size).
wl_make_video() {
    ffmpeg -nostdin -loglevel error -f lavfi -i "nullsrc=size=1280x720:rate=30,geq=random(1)*255:128:128" \
        -t $(($1 / 10 + 1)) -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -fs "${1}M" -y "$2"
}

# Frames drawn (buffer swaps) between moments $2 and $3 (ns) by the program of HOME $1.
wl_swaps_between() { awk -v a="$2" -v b="$3" '$1 == "swap" && $2 > a && $2 < b' "$1/stamps" | wc -l; }

# Median of the numbers on standard input.
wl_median() { sort -n | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
