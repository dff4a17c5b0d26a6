#!/bin/sh
# Regenerates docs/screenshots/*.png with the program's own screenshot runs: the demonstration
# window in English and Korean and the settings modal on each tab, on a private Xvfb.
#
#   tools/make-screenshots.sh [PROGRAM] [OUTPUT_DIR]     (defaults: build/vantle docs/screenshots)
#
# The runs get a throw-away settings folder, so the user's own settings never show in the pictures
# and nothing of theirs is touched; the one setting given is a neutral download folder.
set -eu

program=${1:-build/vantle}
out=${2:-docs/screenshots}
[ -x "$program" ] || { echo "make-screenshots: $program not found (build first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "make-screenshots: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vantle-shots.XXXXXX")
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "make-screenshots: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
display=":$(head -n 1 "$work/display")"

mkdir -p "$work/home" "$work/data/Vantle" "$out"
printf 'output_dir=/home/vantle/Downloads/Vantle\n' >"$work/data/Vantle/vantle.ini"

# shot NAME ARGS...: one screenshot run writing $out/NAME.png
shot() {
    name=$1
    shift
    rm -f "$out/$name.png"
    env DISPLAY="$display" SDL_VIDEODRIVER=x11 HOME="$work/home" XDG_DATA_HOME="$work/data" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        "$program" --demo "$@" >/dev/null 2>"$work/stderr" || true
    if [ ! -s "$out/$name.png" ]; then
        echo "make-screenshots: $name.png was not written" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    echo "  $out/$name.png"
}

for lang in en ko; do
    shot "demo-$lang" --lang "$lang" --screenshot "$out/demo-$lang.png"
    for tab in general downloads engines; do
        shot "settings-$tab-$lang" --lang "$lang" --settings-tab "$tab" \
            --screenshot-settings "$out/settings-$tab-$lang.png"
    done
done
