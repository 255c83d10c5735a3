#!/usr/bin/env bash
# Runs the benchmarks of a build folder and prints the ratios that matter, each pair measured
# side by side in one run.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Repetitions of the benchmarks are interleaved in random order, so that a slow spell of a
# shared machine falls on both sides of a ratio alike.
repeat=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true)

# CPU time of the median repetition: on a shared machine it varies less than wall time.
median() { awk -v name="$1" -v col="$2" '$1 == name "_median" { print $col }' "$out"; }
ratio() { awk -v a="$2" -v b="$3" -v label="$1" -v limit="$4" \
  'BEGIN { r = a / b; over = (sprintf("%.2f", r) + 0 > limit + 0)
    printf "%-48s %6.2f  (at most %s)%s\n", label, r, limit, over ? "  OVER THE BOUND" : "" }'; }

if [ -z "${TARVOK_BENCH_UI_ONLY:-}" ]; then
  "$build/bench/engine_bench" "${repeat[@]}" | tee "$out"
  echo
  ratio "SubmitRound 99x99 / number-text floor" "$(median BM_SubmitRound/99/99 4)" "$(median BM_NumberTextFloor99x99 4)" 1.5
  ratio "TextFromNumber / std::to_chars" "$(median BM_TextFromNumber 4)" "$(median BM_ToChars 4)" 2

  # Recording waits on the disk, so here wall time is what counts.
  echo
  "$build/bench/record_bench" "${repeat[@]}" --benchmark_filter='BM_(SubmitWithCommit99x99|RecordRound99|BareTransaction99)' | tee "$out"
  echo
  ratio "submit 99x99 with its commit / bare transaction" "$(median BM_SubmitWithCommit99x99/real_time 2)" "$(median BM_BareTransaction99/real_time 2)" 1.3
  ratio "record a 99-operator round / bare transaction" "$(median BM_RecordRound99/real_time 2)" "$(median BM_BareTransaction99/real_time 2)" 1.3
  "$build/bench/record_bench" --benchmark_filter="BM_WholeGame99x99|BM_OpenTenGameRecord" | tee "$out" | grep -E "^(BM|Benchmark)"
  counter() { grep -o "$1=[0-9.]*k\?" "$out" | head -n 1 | awk -F= '{ v = $2; if (v ~ /k$/) { sub(/k$/, "", v); v *= 1000 } print v }'; }
  ratio "record of a whole 99x99 game / its CSV export" "$(counter file_KiB)" "$(counter csv_KiB)" 1.5

  # The teams' server: 99 teams at once on one machine, clients on threads of their own.
  teams="$build/bench/teams_bench"
  if [ -x "$teams" ]; then
    echo
    "$teams" latency | tee "$out" || echo "teams_bench latency: AN ORDER WAS LOST OR REFUSED"
    p99() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$out"; }
    ratio "p99 order POST / constant GET, 99 teams at once" "$(p99 post_p99_us)" "$(p99 get_p99_us)" 3
    "$teams" "${repeat[@]}" | tee "$out"
    echo
    # For reference: the engine's submit and its push, without the window, until every one of
    # 99 pages has read the new round, against the submit alone.
    awk -v a="$(median BM_SubmitWithPages/99/iterations:98/real_time 2)" -v b="$(median BM_SubmitWithPages/0/iterations:98/real_time 2)" \
      'BEGIN { printf "%-48s %6.2f  (reference: %.2f ms against %.2f ms)\n", "headless submit, read by 99 pages / no page", a / b, a, b }'
    # The server's own peak (getrusage), its clients in another process.
    serve0=$("$teams" serve 0 | sed -n 's/.*server_peak_kib=\([0-9]*\).*/\1/p')
    serve99=$("$teams" serve 99 | sed -n 's/.*server_peak_kib=\([0-9]*\).*/\1/p')
    echo "peak memory: server of a 99x99 game ${serve0} KiB, with 99 open pages ${serve99} KiB"
    # For reference: the bare server, whose own memory is small beside the window's.
    awk -v a="$serve99" -v b="$serve0" 'BEGIN { printf "%-48s %6.2f  (reference)\n", "server alone, 99 open pages / none", a / b }'
  fi
fi

ui="$build/bench/ui_bench"
[ -x "$ui" ] || exit 0
if [ -z "${DISPLAY:-}" ]; then
  # The windows need a screen and a window manager: run the rest inside a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" \
    bash -c "openbox >/dev/null 2>&1 & sleep 1; TARVOK_BENCH_UI_ONLY=1 '$0' '$build'"
fi

echo
echo "Whole-process start, median of hyperfine runs (bare Qt main window against the dialog):"
hyperfine -N --warmup 3 --runs 30 --export-json "$out.json" "$ui start-bare" "$ui start-dialog" \
  "$ui start-game" | grep -E "Time|start-"
bare=$(awk '/"median"/ { gsub(/[,]/, ""); print $2; exit }' "$out.json")
medians=($(awk '/"median"/ { gsub(/[,]/, ""); print $2 }' "$out.json"))
rm -f "$out.json"

"$ui" "${repeat[@]}" | tee "$out"
echo
ratio "process start to dialog / bare window start" "${medians[1]}" "${medians[0]}" 1.3
ok_ms=$(median BM_OkToMainWindow99x99/real_time 2)
ratio "OK to main window 99x99 / bare window start" "$ok_ms" "$(awk -v s="$bare" 'BEGIN { print s * 1000 }')" 1.3
repaint_ms=$(median BM_FullRepaint99x99/100/real_time 2)
ratio "submit 99x99 with repaint / full repaint" "$(median BM_SubmitWithRepaint99x99/real_time 2)" "$repaint_ms" 2
resume_ms=$(awk -v a="$(median BM_ResumeInWindow99x99At98/real_time 2)" -v b="$(median BM_NewGameInWindow99x99/real_time 2)" 'BEGIN { print a - b }')
ratio "resume 99x99 at round 98 in the window / headless replay" "$resume_ms" "$(median BM_ReplayHeadless99x99At98/real_time 2)" 1.5
ratio "submit 99x99 in the window, 99 team pages / none" "$(median BM_SubmitWithTeamPages99x99/99/real_time 2)" "$(median BM_SubmitWithTeamPages99x99/0/real_time 2)" 1.5
ratio "full repaint 99x99 at 200 % / at 100 %" "$(median BM_FullRepaint99x99/200/real_time 2)" "$repaint_ms" 2.5
ratio "debrief 99x99 opened and painted / bare QChartView" "$(median BM_OpenDebrief99x99/real_time 2)" "$(median BM_BareChartView99x99/real_time 2)" 1.5
ratio "debrief update after a submit / full repaint" "$(median BM_DebriefUpdate99x99/real_time 2)" "$repaint_ms" 1.5

peak() {
  local kb
  kb=$(/usr/bin/time -f "%M" "$ui" "$1" 2>&1 >/dev/null | tail -n 1) ||
    { echo "ui_bench $1 failed" >&2; return 1; }
  echo "$kb"
}
bare_kb=$(peak start-bare)
label_kb=$(peak start-label)
game_kb=$(peak start-game)
played_kb=$(peak play-game)
echo "peak memory: bare window ${bare_kb} KiB, bare window with one label ${label_kb} KiB," \
  "game at 99x99 ${game_kb} KiB, a whole game at 99x99 ${played_kb} KiB"
# A window that shows no text loads no font: the bound is against the bare window showing one
# label, which pays for fonts, shaping and glyphs as any window with text does.
ratio "peak memory game 99x99 / window with a label" "$game_kb" "$label_kb" 1.15
ratio "peak memory whole game / window with a label" "$played_kb" "$label_kb" 1.15
# The window open to the teams: its own peak with 99 teams' pages open (from another process, as
# the phones are) against none.
teams0=$("$ui" teams-game 0 | sed -n 's/.*window_peak_kib=\([0-9]*\).*/\1/p')
teams99=$("$ui" teams-game 99 | sed -n 's/.*window_peak_kib=\([0-9]*\).*/\1/p')
echo "peak memory of the window open to the teams: no page ${teams0} KiB, 99 pages ${teams99} KiB"
ratio "peak memory 99x99 window, 99 team pages / none" "$teams99" "$teams0" 1.25
# For reference, with no bound: the same against the bare window without text.
awk -v g="$game_kb" -v p="$played_kb" -v b="$bare_kb" 'BEGIN {
  printf "%-48s %6.2f  (reference)\n", "peak memory game 99x99 / bare window", g / b
  printf "%-48s %6.2f  (reference)\n", "peak memory whole game 99x99 / bare window", p / b }'
