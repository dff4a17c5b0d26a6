#!/usr/bin/env bash
# The display's DPI reaches the Windows program: in a wine prefix whose display is set to 144 DPI
# (scale 1.5), `Vantle.exe --demo --screenshot` on a 1920 x 1080 screen opens at the scaled size
# clamped to the usable area, 1880 x 1040 (1340 x 1.5 and 980 x 1.5 exceed it). This needs the
# per-monitor DPI awareness the program sets before SDL starts; unaware programs are told 96.
# Usage: dpi_check.sh VANTLE_EXE OUT_DIR   (env: WINEPREFIX = a prefix for this test only, VANTLE_SDL2_DLL)
set -euo pipefail

exe=$(realpath "$1") out=$(realpath -m "$2")
wine_run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/windows" && pwd)/wine-run.sh
: "${WINEPREFIX:?}" "${VANTLE_SDL2_DLL:?}"
expect="1880 1040"

if [[ ! -f $WINEPREFIX/.dpi144 ]]; then
  "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wineserver -w  # the setting is read when the prefix's server starts again
  touch "$WINEPREFIX/.dpi144"
fi
wineserver -w  # the server must start with the display below

rm -rf "$out" && mkdir -p "$out"
cp "$exe" "$out/Vantle.exe"
cp "$VANTLE_SDL2_DLL" "$out/SDL2.dll"
xvfb_pid=
cleanup() { [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT
Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp -noreset 7>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $out/display ]] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$out/display")
[[ -n $display ]] || { echo "dpi: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

(cd "$out" && timeout 120 "$wine_run" Vantle.exe --demo --screenshot shot.png) >"$out/win.log" 2>&1 || true
[[ -s $out/shot.png ]] || { echo "dpi: no screenshot written" >&2; cat "$out/win.log" >&2; exit 1; }
got=$(identify -format '%w %h' "$out/shot.png")
echo "at 144 DPI the window is ${got/ /x} (expected ${expect/ /x})" | tee "$out/summary.txt"
[[ $got == "$expect" ]]
