#!/usr/bin/env bash
# tarvok --report: a recorded game's debrief written as a PDF without a window, holding every
# operator's total as the final report gives it; a game, a record or a file that will not do
# gives exit status 2 and a message naming it. tarvok itself does not link the charts library.
set -uo pipefail

tarvok=$(realpath "$1")
sim=$(realpath "$2")
golden=$(realpath "$(dirname "$0")/golden")
command -v pdftotext >/dev/null || { echo "SKIP: pdftotext is not installed (poppler-utils)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config
unset DISPLAY
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The charts come with the debrief's module, loaded on first use: tarvok starts without them.
if command -v ldd >/dev/null; then
    linked=$(ldd "$tarvok")
    ! grep -q Charts <<<"$linked" || fail "tarvok links the charts library: $(grep Charts <<<"$linked")"
    linked=$(ldd "$(dirname "$tarvok")/libtarvok_debrief.so")
    grep -q Charts <<<"$linked" || fail "the debrief module does not link the charts library"
fi

cp "$golden/tarvok.dat" .
"$sim" --orders "$golden/orders.txt" --seed 5 --record r.sqlite >played.txt 2>sim.log ||
    { echo "FAIL: tarvok-sim: $(cat sim.log)"; exit 1; }

"$tarvok" --record r.sqlite --report 1 --to partida.pdf 2>report.log
status=$?
[ $status -eq 0 ] || fail "--report ended with $status: $(cat report.log)"
text=$(pdftotext -layout partida.pdf - 2>/dev/null)
# Each "custo = $ X" of the final report, in the Brazilian form the debrief shows: 1234.5 reads
# 1.234,5.
lines=$(grep -c 'custo = \$' played.txt)
[ "$lines" -gt 0 ] || fail "the game printed no final report"
while read -r op total; do
    whole=${total%%.*}
    fraction=${total#"$whole"}
    br=$(printf '%s' "$whole" | rev | sed 's/\([0-9]\{3\}\)/\1./g; s/\.$//' | rev)
    [ -n "$whole" ] || br=0
    [ -z "$fraction" ] || br="$br,${fraction#.}"
    grep -qE "operador $op +$br( |$)" <<<"$text" || fail "operator $op's total $total ($br) is not in the PDF"
done < <(sed -n 's/^operador *\([0-9]*\) *>>>> *custo = \$ *\([-0-9.]*\).*/\1 \2/p' played.txt)

# expect_refusal WHAT PATTERN ARGS...: exit 2 and a message matching PATTERN.
expect_refusal() {
    local what=$1 pattern=$2
    shift 2
    "$tarvok" "$@" >out.log 2>err.log
    local status=$?
    [ $status -eq 2 ] || fail "$what: exit $status, not 2 ($(cat err.log))"
    grep -qE -- "$pattern" err.log || fail "$what: the message does not name it: $(cat err.log)"
}
expect_refusal "an unknown game" "99" --record r.sqlite --report 99 --to x.pdf
printf 'not a record\n' >bad.sqlite
expect_refusal "a file that is not a record" "bad.sqlite" --record bad.sqlite --report 1 --to x.pdf
expect_refusal "a missing record" "nada.sqlite" --record nada.sqlite --report 1 --to x.pdf
expect_refusal "a folder that does not exist" "nenhuma/x.pdf" --record r.sqlite --report 1 --to nenhuma/x.pdf
expect_refusal "--report without --to" "--to" --record r.sqlite --report 1
[ ! -e x.pdf ] || fail "a refused report wrote x.pdf"

[ $failures -eq 0 ] && echo "PASS" || exit 1
