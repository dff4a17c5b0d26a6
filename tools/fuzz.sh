#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (make fuzz) for SECONDS each, JOBS at a time. Each target
# starts from its corpus (kept in BUILD/corpus/NAME between runs) plus fresh seeds: the files under
# tests/fuzz/seeds/NAME/ and tests/fuzz/regressions/NAME/, and the globs of the target's
# "// fuzz-seeds:" lines (relative to the source folder, so ../shared/fixtures/... works); a
# "// fuzz-options:" line adds libFuzzer options (-max_len=...).
# A crash leaves its input in BUILD/crashes/NAME/ and fails the run; keep it as a regression by
# copying it to tests/fuzz/regressions/NAME/ once fixed (the test build replays that folder).
# Usage: tools/fuzz.sh BUILD SECONDS [JOBS] [NAME...]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "$1" && pwd)
SECONDS_EACH=$2
JOBS=${3:-$(nproc)}
shift 2
[[ $# -gt 0 ]] && shift
ONLY=("$@")

_targets() {
  local bin
  for bin in "$BUILD"/fuzz/fuzz_*; do
    [[ -x $bin ]] || continue
    local name=${bin##*/fuzz_}
    if [[ ${#ONLY[@]} -gt 0 ]] && ! printf '%s\n' "${ONLY[@]}" | grep -qx "$name"; then continue; fi
    echo "$name"
  done
}

_seed() {  # name -> fills BUILD/seeds/NAME
  local name=$1 dir=$BUILD/seeds/$1 src=$ROOT/tests/fuzz/fuzz_$1.cpp
  rm -rf "$dir" && mkdir -p "$dir" "$BUILD/corpus/$name"
  local d
  for d in "$ROOT/tests/fuzz/seeds/$name" "$ROOT/tests/fuzz/regressions/$name"; do
    [[ -d $d ]] && find "$d" -type f ! -name '.*' -exec cp -f {} "$dir/" \;
  done
  local globs g f i=0
  globs=$(sed -n 's|^// fuzz-seeds: *||p' "$src")
  for g in $globs; do
    # Names repeat across fixture folders (output.txt): number the copies.
    for f in $(cd "$ROOT" && compgen -G "$g" || true); do
      cp -f "$ROOT/$f" "$dir/glob-$i-${f##*/}"
      i=$((i + 1))
    done
  done
}

_run() {  # name
  local name=$1 log=$BUILD/logs/fuzz_$1.log
  mkdir -p "$BUILD/crashes/$name" "$BUILD/logs"
  _seed "$name"
  local rc=0 options
  options=$(sed -n 's|^// fuzz-options: *||p' "$ROOT/tests/fuzz/fuzz_$name.cpp")
  # -rss_limit_mb: a picture may take 64 MB of pixels; leak detection stays on.
  "$BUILD/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 $options \
    -artifact_prefix="$BUILD/crashes/$name/" "$BUILD/corpus/$name" "$BUILD/seeds/$name" >"$log" 2>&1 || rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  if [[ $rc -eq 0 ]]; then
    printf '[fuzz] %-10s %s s, %s executions, no crash\n' "$name" "$SECONDS_EACH" "${execs:-?}"
  else
    printf '[fuzz] %-10s FAILED (exit %d) after %s executions; input kept in %s\n' "$name" "$rc" "${execs:-?}" \
      "$BUILD/crashes/$name/"
    grep -m 12 -E 'ERROR|SUMMARY|#[0-9]+ 0x' "$log" | sed 's/^/[fuzz]   /' || true
    echo "[fuzz]   full log: $log"
  fi
  return $rc
}

mapfile -t names < <(_targets)
if [[ ${#names[@]} -eq 0 ]]; then
  echo "fuzz: no targets in $BUILD/fuzz (build them with make fuzz)" >&2
  exit 1
fi
export -f _run _seed
export ROOT BUILD SECONDS_EACH
failed=0
printf '%s\n' "${names[@]}" | xargs -P "$JOBS" -I{} bash -c '_run "$@"' _ {} || failed=1
exit $failed
