/*
 * Checks how StartGame lays out the demanda, matpri, proaca and quanto tables: their shapes,
 * headers, row labels and column widths, the captions it gives the view, and where it leaves the
 * current cell. Further cases cover the largest game, rounds past the game's end, two-digit round
 * captions, counts from a hand-edited parameters file, and a load that fails. StartGame returns a
 * Fault that tests false on success and holds the message on failure. Every game shown that starts
 * takes 2 × rounds − 1 draws at the start, and none when loading fails.
 */
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(StartGameTest, SmallestGameLaysOutTablesAndNamesRoundOne) {
    ScriptedGame game(1, 2, Calm(3));
    ASSERT_FALSE(game.engine->StartGame());
    Board& b = game.board();

    // demanda keeps 100 rows whatever the game's length, a header row plus 99 rounds, but only
    // rows 1 to the round count are numbered.
    EXPECT_EQ(b.demanda.RowCount(), 100);
    EXPECT_EQ(b.demanda.ColumnCount(), 2);
    EXPECT_EQ(game.Row(b.demanda, 0, 0, 1), (std::vector<std::string>{"rodada", "Quantidade"}));
    EXPECT_EQ(b.demanda.Text(1, 0), " 1");
    EXPECT_EQ(b.demanda.Text(2, 0), " 2");
    EXPECT_EQ(b.demanda.Text(3, 0), "");
    EXPECT_EQ(b.demanda.ColumnWidth(0), 600);
    EXPECT_EQ(b.demanda.ColumnWidth(1), 900);

    // matpri and proaca have one header row plus one row per operator.
    EXPECT_EQ(b.matpri.RowCount(), 2);
    EXPECT_EQ(game.Row(b.matpri, 0, 0, 4),
              (std::vector<std::string>{"", "AEREO t+0", "RODO t+1", "FERRO t+2", "HIDRO t+3"}));
    EXPECT_EQ(b.matpri.Text(1, 0), "operador 1");
    EXPECT_EQ(b.matpri.ColumnWidth(4), 1650);

    EXPECT_EQ(b.proaca.RowCount(), 2);
    EXPECT_EQ(
        game.Row(b.proaca, 0, 0, 9),
        (std::vector<std::string>{"", "$transp.", "$est.tran.", "$fixo", "demanda", "qua.disp.",
                                  "qua.usada", "$est.oper.", "$falta", "$total"}));
    EXPECT_EQ(b.proaca.Text(1, 0), "oper. 1");
    EXPECT_EQ(b.proaca.ColumnWidth(9), 1030);

    // quanto has a label column plus one column per round, so two rounds give three columns.
    EXPECT_EQ(b.quanto.RowCount(), 2);
    EXPECT_EQ(b.quanto.ColumnCount(), 3);
    EXPECT_EQ(game.Row(b.quanto, 0, 0, 2), (std::vector<std::string>{"rodada>>", " 1", " 2"}));
    EXPECT_EQ(b.quanto.Text(1, 0), "oper. 1");

    EXPECT_EQ(game.parameters.rodada, 1);
    EXPECT_EQ(game.view.round_caption, "ENTRADA DE DADOS QUANTITATIVOS - RODADA  1");
    EXPECT_EQ(game.view.submit_caption, "SUBMETER DADOS DA RODADA    1");
    EXPECT_TRUE(game.view.submit_enabled);
    // The last cell the layout touched is a header cell, so early keys are ignored.
    EXPECT_EQ(b.matpri.CurrentRow(), 0);
    EXPECT_EQ(b.matpri.CurrentColumn(), 4);
    // One operator and two rounds: 2 × 2 − 1 = 3 draws.
    EXPECT_EQ(game.draws->Consumed(), 3U);
}

TEST(StartGameTest, LargestGameUsesEveryRowAndColumn) {
    // 99 rounds take 2 × 99 − 1 = 197 draws. The tables reach their limits: demanda's last row and
    // quanto's hundredth column.
    ScriptedGame game(99, 99, Calm(2 * 99 - 1));
    ASSERT_FALSE(game.engine->StartGame());
    Board& b = game.board();
    EXPECT_EQ(b.demanda.Text(99, 0), " 99");
    EXPECT_NE(b.demanda.Text(99, 1), "");
    EXPECT_EQ(b.matpri.RowCount(), 100);
    EXPECT_EQ(b.matpri.Text(99, 0), "operador 99");
    EXPECT_EQ(b.quanto.ColumnCount(), 100);
    EXPECT_EQ(b.quanto.Text(0, 99), " 99");
    for (int c = 0; c <= 99; ++c) EXPECT_EQ(b.quanto.ColumnWidth(c), 1000);
    EXPECT_EQ(b.proaca.Text(99, 0), "oper. 99");
}

TEST(StartGameTest, RoundsPastTheGameStayEmpty) {
    ScriptedGame game(4, 6, Calm(11));
    ASSERT_FALSE(game.engine->StartGame());
    // A six-round game leaves rows 7 to 99 blank in both columns.
    for (int r = 7; r <= 99; ++r) {
        EXPECT_EQ(game.board().demanda.Text(r, 0), "");
        EXPECT_EQ(game.board().demanda.Text(r, 1), "");
    }
}

TEST(StartGameTest, CaptionsOfATwoDigitRound) {
    ScriptedGame game(1, 12, Calm(500));
    ASSERT_FALSE(game.engine->StartGame());
    // Nine submits from round 1 reach round 10. The number keeps the same gap before it as in
    // round 1's captions, so the second digit only lengthens the text.
    for (int i = 0; i < 9; ++i) game.engine->SubmitRound();
    EXPECT_EQ(game.parameters.rodada, 10);
    EXPECT_EQ(game.view.round_caption, "ENTRADA DE DADOS QUANTITATIVOS - RODADA  10");
    EXPECT_EQ(game.view.submit_caption, "SUBMETER DADOS DA RODADA    10");
}

// A hand-edited file: counts outside 1 to 99 or not whole are brought to the nearest whole
// count in range before the tables are laid out.
TEST(StartGameTest, CountsFromAHandEditedFileAreBroughtIntoRange) {
    struct Case {
        double totoper, rods;
        int operators, rounds;
    };
    // Counts clamp to 1..99 and round to the nearest whole number, with a half rounding up. So 0
    // gives 1, 150 gives 99, 2.4 gives 2, 3.5 gives 4, 5.49 gives 5, and ±1e12 give 99 and 1.
    for (const Case& c : {Case{0, 150, 1, 99}, Case{-4, 2.4, 1, 2}, Case{3.5, 5.49, 4, 5},
                          Case{1e12, -1e12, 99, 1}}) {
        // configure runs after the constructor's operator and round counts are stored, so these
        // counts replace 1 and 2.
        ScriptedGame game(1, 2, Calm(300), [&](GameParameters& p) {
            p.totoper = c.totoper;
            p.rods = c.rods;
        });
        ASSERT_FALSE(game.engine->StartGame());
        EXPECT_EQ(game.engine->Operators(), c.operators);
        EXPECT_EQ(game.engine->Rounds(), c.rounds);
        // The corrected counts are written back into the parameters, and the tables are shaped
        // from them.
        EXPECT_EQ(game.parameters.totoper, c.operators);
        EXPECT_EQ(game.parameters.rods, c.rounds);
        EXPECT_EQ(game.board().matpri.RowCount(), c.operators + 1);
        EXPECT_EQ(game.board().quanto.ColumnCount(), c.rounds + 1);
    }
}

TEST(StartGameTest, UnreadableParametersStartNothing) {
    ScriptedGame game(4, 6, Calm(11));
    // A failed load returns the store's message unchanged and copies no parameter, as taxa staying
    // 0 shows.
    game.files.load_fault = "tarvok.dat: o arquivo não existe";
    const Fault fault = game.engine->StartGame();
    ASSERT_TRUE(fault);
    EXPECT_EQ(*fault, "tarvok.dat: o arquivo não existe");
    EXPECT_FALSE(game.engine->Started());
    EXPECT_EQ(game.parameters.taxa, 0) << "nothing taken from a file that failed";
    EXPECT_EQ(game.board().demanda.Text(1, 1), "");
    EXPECT_EQ(game.view.submit_caption, "");
    EXPECT_FALSE(game.engine->SubmitRound());
    // No draw is taken, neither by the failed start nor by the SubmitRound call after it.
    EXPECT_EQ(game.draws->Consumed(), 0U);
}

}  // namespace
