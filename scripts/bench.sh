#!/usr/bin/env bash
# Runs the benchmarks of a build folder and prints the ratios that matter, side by side.
set -euo pipefail
build=${1:-build-bench}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/engine_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true | tee "$out"
# CPU time: on a shared machine it varies less than wall time.
median() { awk -v name="$1" '$1 == name "_median" { print $4 }' "$out"; }
submit=$(median "BM_SubmitRound/99/99")
floor=$(median "BM_NumberTextFloor99x99")
text=$(median "BM_TextFromNumber")
tochars=$(median "BM_ToChars")
echo
awk -v a="$submit" -v b="$floor" 'BEGIN { printf "SubmitRound 99x99 / number-text floor: %.2f (at most 1.5)\n", a / b }'
awk -v a="$text" -v b="$tochars" 'BEGIN { printf "TextFromNumber / std::to_chars:        %.2f (at most 2)\n", a / b }'
