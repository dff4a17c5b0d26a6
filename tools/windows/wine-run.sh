#!/usr/bin/env bash
# Runs one Windows program under wine in the build's private prefix, quietly. The prefix comes
# from WINEPREFIX (the test set-up points it into the build folder) and is created on first use.
# Usage: tools/windows/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the private wine prefix}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  # Two first runs at once would both build the prefix: the first one takes a lock.
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
  flock -u 9
fi
exec wine "$@"
