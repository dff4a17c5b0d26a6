#!/usr/bin/env bash
# Cross-builds Vantle.exe with mingw-w64 and packs dist/vantle-win64.zip (Vantle.exe + SDL2.dll).
# The libraries come from tools/windows/deps.sh (built once, cached in OUT/deps).
# Usage: tools/windows/build.sh [OUT] [--all]   (--all also builds the Windows tests)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OUT=$ROOT/build-windows
TARGETS=(--target vantle)
for arg in "$@"; do
  case $arg in
    --all) TARGETS=() ;;
    *) OUT=$arg ;;
  esac
done
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
PREFIX=$OUT/deps/prefix
APP=$OUT/app
DIST=$ROOT/dist
JOBS=${JOBS:-$(nproc)}

t0=$(date +%s%N)
"$ROOT/tools/windows/deps.sh" "$OUT"
printf '[windows] dependencies ready after %d ms\n' $((($(date +%s%N) - t0) / 1000000))

# The Linux program (for the screenshot comparison) is the one `make build` made.
LINUX_BINARY=${VANTLE_LINUX_BINARY:-$ROOT/build/vantle}
configure=(-DVANTLE_WIN_PREFIX="$PREFIX" -DVANTLE_WINEPREFIX="$OUT/wine" -DVANTLE_LINUX_BINARY="$LINUX_BINARY")
if [[ ! -f $APP/build.ninja ]]; then
  cmake -S "$ROOT" -B "$APP" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVANTLE_BENCH=OFF -DVANTLE_TESTS=ON "${configure[@]}" >/dev/null
elif ! grep -qxF "VANTLE_LINUX_BINARY:FILEPATH=$LINUX_BINARY" "$APP/CMakeCache.txt"; then
  cmake "$APP" "${configure[@]}" >/dev/null
fi
cmake --build "$APP" -j "$JOBS" "${TARGETS[@]}"

# Only Windows' own DLLs and the SDL2.dll we ship may be imported: the GCC, C++ and thread
# run-times are linked in.
imports=$(x86_64-w64-mingw32-objdump -p "$APP/Vantle.exe" | sed -n 's/^\s*DLL Name: //p')
for dll in $imports; do
  case ${dll,,} in
    sdl2.dll|kernel32.dll|user32.dll|gdi32.dll|shell32.dll|ole32.dll|oleaut32.dll|advapi32.dll|bcrypt.dll|msvcrt.dll|comdlg32.dll|uuid.dll|shlwapi.dll|version.dll|imm32.dll|winmm.dll|setupapi.dll|opengl32.dll|ucrtbase.dll|api-ms-win-*) ;;
    *) echo "windows: Vantle.exe imports $dll, which is not shipped" >&2; exit 1 ;;
  esac
done

stage=$OUT/stage
rm -rf "$stage" && mkdir -p "$stage" "$DIST"
x86_64-w64-mingw32-strip -o "$stage/Vantle.exe" "$APP/Vantle.exe"
cp "$PREFIX/bin/SDL2.dll" "$stage/SDL2.dll"
x86_64-w64-mingw32-strip "$stage/SDL2.dll"
rm -f "$DIST/vantle-win64.zip"
(cd "$stage" && zip -q -X -9 "$DIST/vantle-win64.zip" Vantle.exe SDL2.dll)
printf '[windows] %s (%s bytes)\n' "${DIST#"$ROOT"/}/vantle-win64.zip" "$(stat -c %s "$DIST/vantle-win64.zip")"
