#!/usr/bin/env bash
# Builds the Windows program and its tests (tools/windows/build.sh --all) and runs them from Linux:
# every test program under wine in the private prefix OUT/wine, plus the demonstration screenshot
# under wine and Xvfb compared with the Linux program's.
# Usage: tools/windows/test.sh [OUT]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OUT=${1:-$ROOT/build-windows}
JOBS=${JOBS:-$(nproc)}

"$ROOT/tools/windows/build.sh" "$OUT" --all
OUT=$(cd "$OUT" && pwd)
export WINEPREFIX=$OUT/wine
# One prefix set-up before the parallel runs (about 15 s the first time).
"$ROOT/tools/windows/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
status=0
(cd "$OUT/app" && ctest --output-on-failure -j "$JOBS") || status=$?
if [[ -f $OUT/app/screenshots/summary.txt ]]; then
  echo "== demonstration screenshot, wine against Linux ($OUT/app/screenshots)"
  cat "$OUT/app/screenshots/summary.txt"
fi
[[ -f $OUT/app/dpi/summary.txt ]] && cat "$OUT/app/dpi/summary.txt"
# Wine's own service processes of the three prefixes end with their servers.
wineserver -k >/dev/null 2>&1 || true
for gui in gui dpi144; do WINEPREFIX=$OUT/wine-$gui wineserver -k >/dev/null 2>&1 || true; done
exit $status
