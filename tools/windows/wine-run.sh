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
# Under heavy parallel load wine now and then fails to start a program at all: it exits non-zero
# having printed nothing, not even the test framework's first line. For the test programs
# (VANTLE_WINE_RETRY_SILENT=1, set by the test set-up) such a start is tried once more, and says so;
# a program that printed anything keeps its own exit code.
[[ ${VANTLE_WINE_RETRY_SILENT:-0} == 1 ]] || exec wine "$@"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
if [[ $status -ne 0 && ! -s $out && ! -s $err ]]; then
  echo "wine-run: $1 exited with code $status before printing anything; started once more" >&2
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit $status
