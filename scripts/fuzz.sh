#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time, each from a copy of its seed
# corpus; any crash, leak or undefined behaviour fails the run and leaves its input in the build.
set -uo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${FUZZ_SECONDS:-60}
# The targets write their inputs as files: memory is quicker than a disk where there is one.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
TMPDIR=$(mktemp -d "$scratch_root/tarvok-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
root=$(cd "$(dirname "$0")/.." && pwd)
failed=()
for target in number_text parameter_files placement orders draws sim_run team_request; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings/$target"
  cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null
  echo "== $target ($seconds s)"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$build/findings/$target/" -print_final_stats=1 \
      "$corpus" 2>"$build/findings/$target.log"; then
    failed+=("$target")
    tail -n 30 "$build/findings/$target.log"
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$build/findings/$target.log" | tail -n 2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzz: no findings"
