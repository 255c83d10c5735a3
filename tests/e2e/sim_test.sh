#!/usr/bin/env bash
# Replays a whole small game through tarvok-sim and checks its output byte for byte, then checks
# that bad input stops it with a message and a non-zero status, before anything is played.
set -uo pipefail

sim=$1
golden=$(cd "$(dirname "$0")/golden" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$golden/tarvok.dat" "$work/"
cd "$work"

# The golden game: a road crisis in round 1, a demand crisis drawn for round 3, an air crisis
# in round 3, and the report.
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" > out.txt 2> err.txt
status=$?
[ $status -eq 0 ] || fail "golden game exited $status: $(cat err.txt)"
cmp -s out.txt "$golden/expected.txt" || { fail "golden output differs"; diff "$golden/expected.txt" out.txt | head -20; }

# Recorded, the golden game replays from the record alone, byte for byte, its draws included.
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" --record rec.sqlite > /dev/null 2> rec.err
grep -q "partida 1 gravada em rec.sqlite" rec.err || fail "the recorded game's id was not given: $(cat rec.err)"
"$sim" --record rec.sqlite --replay 1 > replay.txt 2>/dev/null
cmp -s replay.txt "$golden/expected.txt" || fail "the replay of the golden game differs"

# More submits than rounds change nothing.
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" --submits 7 > more.txt 2>/dev/null
cmp -s more.txt "$golden/expected.txt" || fail "submits after the end changed the output"

# Fewer submits stop in the middle of the game.
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" --submits 1 > one.txt 2>/dev/null
grep -q $'^numrod\tENTRADA DE DADOS QUANTITATIVOS - RODADA  2$' one.txt || fail "--submits 1 did not stop after round 1"

# An option file makes every submit reload the parameters file; the sim writes no file.
printf '1\r\n' > tarvok.opt
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" > opt.txt 2>/dev/null
cmp -s opt.txt "$golden/expected.txt" || fail "reloading the same parameters changed the game"
rm tarvok.opt

# expect_error STATUS TEXT ARGS...: exits with STATUS, says TEXT on stderr, prints nothing.
expect_error() {
    local want=$1 text=$2
    shift 2
    "$sim" "$@" > bad.out 2> bad.err
    local got=$?
    [ $got -eq "$want" ] || fail "$* exited $got, expected $want"
    grep -qF -- "$text" bad.err || fail "$* said '$(cat bad.err)', expected '$text'"
    [ ! -s bad.out ] || fail "$* printed on stdout"
}

printf '1 1 4 10 - 5\n1 2 4 x - 5\n' > malformed.txt
expect_error 2 "malformed.txt:2:" --orders malformed.txt --draws "$golden/draws.txt"
printf '1 1 4 10 -\n' > short.txt
expect_error 2 "short.txt:1:" --orders short.txt --draws "$golden/draws.txt"
printf '1 1 1000 - - -\n' > four.txt
expect_error 2 "four.txt:1:" --orders four.txt --draws "$golden/draws.txt"
printf '\n4 1 1 - - -\n' > round.txt
expect_error 2 "round.txt:2: a rodada 4" --orders round.txt --draws "$golden/draws.txt"
printf '1 3 1 - - -\n' > operator.txt
expect_error 2 "operator.txt:1: o operador 3" --orders operator.txt --draws "$golden/draws.txt"
printf '0.5\n1.0\n' > draws-bad.txt
expect_error 2 "draws-bad.txt:2:" --orders "$golden/orders.txt" --draws draws-bad.txt
head -n 20 "$golden/draws.txt" > draws-short.txt
expect_error 2 "depois de 20 sorteios" --orders "$golden/orders.txt" --draws draws-short.txt
expect_error 2 "Uso:" --draws "$golden/draws.txt"
mkdir folder
expect_error 2 "folder: não é um arquivo" --orders folder --draws "$golden/draws.txt"
expect_error 2 "folder: não é um arquivo" --orders "$golden/orders.txt" --draws folder
# An order outside the game is named even when the draws would not last the start.
head -n 2 "$golden/draws.txt" > draws-two.txt
expect_error 2 "round.txt:2: a rodada 4" --orders round.txt --draws draws-two.txt
expect_error 2 "missing.txt: o arquivo não existe" --orders missing.txt

# Orders saved by other editors: lone CR line ends after a comment, a byte-order mark, tabs.
tr '\n' '\r' < "$golden/orders.txt" > orders-cr.txt
"$sim" --orders orders-cr.txt --draws "$golden/draws.txt" > cr.txt 2>/dev/null
cmp -s cr.txt "$golden/expected.txt" || fail "an orders file with lone CR line ends played another game"
{ printf '\xEF\xBB\xBF'; sed 's/ /\t/g' "$golden/orders.txt"; } > orders-bom.txt
"$sim" --orders orders-bom.txt --draws "$golden/draws.txt" > bom.txt 2>/dev/null
cmp -s bom.txt "$golden/expected.txt" || fail "an orders file with a byte-order mark played another game"

# A bad byte is shown escaped, never raw.
printf '1 1 4 1\0330 - 5\n' > escape.txt
expect_error 2 'quantidade "1\x1B0"' --orders escape.txt --draws "$golden/draws.txt"

# Neither a FIFO nor a device in the parameters file's place makes the game wait or spin.
mkdir odd && cd odd
mkfifo tarvok.dat
expect_error 1 "tarvok.dat: não foi possível ler (é um FIFO" --orders "$golden/orders.txt"
rm tarvok.dat && ln -s /dev/zero tarvok.dat
expect_error 1 "tarvok.dat: não foi possível ler (é um dispositivo" --orders "$golden/orders.txt"
rm tarvok.dat && cp "$golden/tarvok.dat" tarvok.dat && mkfifo tarvok.opt
"$sim" --orders "$golden/orders.txt" --draws "$golden/draws.txt" > fifo-opt.txt 2> fifo-opt.err
grep -q "tarvok.opt: não foi possível ler (é um FIFO" fifo-opt.err || fail "a FIFO option file was not named"
cd ..

mkdir empty && cd empty
expect_error 1 "tarvok.dat: não foi possível ler" --orders "$golden/orders.txt"
cd ..

"$sim" --help | grep -q -- "--orders ARQUIVO" || fail "--help shows no usage"

# Without --draws the game plays on the program's own generator.
"$sim" --orders "$golden/orders.txt" > own.txt 2>/dev/null || fail "own generator game failed"
grep -q $'^Command1\tVERIFICAR TOTALIZAÇÃO NA CAIXA DE TEXTO\tdisabled$' own.txt || fail "own generator game did not finish"

if [ $failures -eq 0 ]; then echo "tarvok-sim: all checks passed"; exit 0; fi
exit 1
