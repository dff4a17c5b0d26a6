#!/usr/bin/env bash
# Runs `Vantle.exe --demo --screenshot shot.png` under wine on a private Xvfb display and the
# Linux program's same run on the same display, then checks that the Windows picture has the
# expected window size and that its fixed colours (header bar, workspace body, status bar: the
# most common colour of each band) equal the Linux picture's. Text differs on purpose: the
# Windows fonts are not installed under wine, so the built-in font is used there.
# The Windows program finds stand-ins for yt-dlp.exe and ffmpeg.exe in the bin folder beside it
# that answer with the versions of the Linux tools, so both pictures show the same tool state.
# Usage: screenshot_check.sh VANTLE_EXE LINUX_VANTLE OUT_DIR FAKE_TOOL_EXE
#        (env: WINEPREFIX = a prefix for this test only, VANTLE_SDL2_DLL)
set -euo pipefail

exe=$(realpath "$1") linux=$(realpath -m "$2") out=$(realpath -m "$3") fake_tool=$(realpath "$4")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_run=$here/../../tools/windows/wine-run.sh
: "${WINEPREFIX:?}" "${VANTLE_SDL2_DLL:?}"
# Expected at scale 1 on a 1920 x 1080 screen: the unscaled opening size, inside the usable area.
expect_w=1340 expect_h=980 header_h=52 status_h=34

if [[ ! -x $linux ]]; then
  echo "screenshot: the Linux program $linux is missing (build it first: make build)" >&2
  exit 1
fi

rm -rf "$out" && mkdir -p "$out/win"
# Everything printed below is also kept for the test runner's summary.
exec > >(tee "$out/summary.txt")
cp "$exe" "$out/win/Vantle.exe"
cp "$VANTLE_SDL2_DLL" "$out/win/SDL2.dll"
mkdir -p "$out/win/bin"
for tool in yt-dlp ffmpeg; do
  cp "$fake_tool" "$out/win/bin/$tool.exe"
  flag=--version
  [[ $tool == ffmpeg ]] && flag=-version
  { command -v "$tool" >/dev/null && "$tool" "$flag" 2>/dev/null | head -n 1 || true; } >"$out/win/bin/$tool.txt"
done

# The prefix is this test's own: its wine server must start with the display below, and one
# that first ran without a display (as the console tests' does) cannot open windows later.
"$wine_run" cmd /c exit >/dev/null 2>&1 || true
wineserver -w

xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp -noreset 7>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $out/display ]] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$out/display")
[[ -n $display ]] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

# The server and wine's desktop start before the clock (and stay for both runs), so the figure
# is the program's own start-up.
wineserver -p30
"$wine_run" cmd /c exit >/dev/null 2>&1 || true
start=$(date +%s%N)
(cd "$out/win" && timeout 120 "$wine_run" Vantle.exe --demo --screenshot shot.png) >"$out/win.log" 2>&1 || true
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
(cd "$out" && timeout 60 "$linux" --demo --screenshot linux.png) >"$out/linux.log" 2>&1 || true
# A UTF-8 file name beyond the ANSI code page must arrive as itself.
korean_name="스크린샷 화면.png"
(cd "$out/win" && timeout 120 "$wine_run" Vantle.exe --demo --screenshot "$korean_name") >>"$out/win.log" 2>&1 || true
if [[ ! -s $out/win/$korean_name ]]; then
  echo "screenshot: the file named \"$korean_name\" was not written (got: $(ls "$out/win" | tr '\n' ' '))" >&2
  exit 1
fi

win_png=$out/win/shot.png linux_png=$out/linux.png
for f in "$win_png" "$linux_png"; do
  [[ -s $f ]] || { echo "screenshot: $f was not written" >&2; cat "$out/win.log" >&2; exit 1; }
done
cp "$win_png" "$out/windows.png"

size() { identify -format '%w %h' "$1"; }
read -r ww wh <<<"$(size "$win_png")"
read -r lw lh <<<"$(size "$linux_png")"
echo "windows ${ww}x${wh} in ${elapsed_ms} ms (start to screenshot); linux ${lw}x${lh}"
fail=0
if [[ $ww != "$expect_w" || $wh != "$expect_h" ]]; then
  echo "screenshot: Windows picture is ${ww}x${wh}, expected ${expect_w}x${expect_h}" >&2
  fail=1
fi
if [[ $ww != "$lw" || $wh != "$lh" ]]; then
  echo "screenshot: Windows ${ww}x${wh} and Linux ${lw}x${lh} differ in size" >&2
  exit 1
fi

# Most common colour of rows [y0, y1) over the full width.
dominant() {
  convert "$1" -crop "${ww}x$(($3 - $2))+0+$2" +repage -format %c histogram:info:- |
    sort -rn | awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { print substr($i, 1, 7); break } }'
}
# Bands inside each region, a few rows clear of its edges.
bands=("header 4 $((header_h - 4))"
       "body $((header_h + 8)) $((wh - status_h - 8))"
       "status $((wh - status_h + 4)) $((wh - 4))")
for band in "${bands[@]}"; do
  read -r name y0 y1 <<<"$band"
  wc=$(dominant "$win_png" "$y0" "$y1")
  lc=$(dominant "$linux_png" "$y0" "$y1")
  echo "$name rows $y0-$y1: windows $wc linux $lc"
  if [[ -z $wc || $wc != "$lc" ]]; then
    echo "screenshot: the $name colour differs" >&2
    fail=1
  fi
done
same=$(compare -metric AE "$win_png" "$linux_png" "$out/difference.png" 2>&1 >/dev/null || true)
echo "pixels that differ: ${same%% *} of $((ww * wh))"
exit $fail
