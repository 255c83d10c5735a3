/*
 * Drives the settlement engine through ScriptedGame. Each test scripts the draws, types orders
 * into the order table, submits rounds, and reads back the quantity, balance and log the engine
 * writes. The cases trace how each mode's shipment lands in a later round, how cancelled shipments
 * and backlog are charged, and when a crisis fires. They also cover how the game ends and reports,
 * when parameters reload from the option file, and which keys the order cells take. Each Calm(n)
 * supplies n calm draws, and the sums inside split the draws between the steps that consume them.
 */
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Cells = std::vector<std::string>;

// Operator 2 orders 4 by air, 10 by road and 5 by water. In the quantity table these land in
// rounds 1, 2 and 4, as the t+ offsets in the headers say.
TEST(SettlementModelTest, WorkedExampleOfOperatorTwo) {
    // Two rounds, settled through the real submit with the demand of the example.
    ScriptedGame game(2, 6, Join({Calm(11), Calm(10 + 8), Calm(8 + 8)}));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 12");
    game.Order(2, "4", "10", "", "5");
    game.engine->SubmitRound();
    Board& b = game.board();
    EXPECT_EQ(game.Row(b.quanto, 2, 1, 6), (Cells{" 4", " 10", " 0", " 5", "", ""}));
    // Balance columns 1 to 9 for operator 2. Column 1 is 4 × 5 + 10 × 3 + 5 × 1 = 55. Column 2 is
    // (10 × 80 + 5 × 240) / 100 = 20. Column 4 holds the 8 units of the demand of 12 left
    // unserved, and column 8 charges them 8 × 60 = 480. Column 9 sums 55 + 20 + 5 + 480 = 560.
    EXPECT_EQ(game.Row(b.proaca, 2, 1, 9),
              (Cells{" 55", " 20", " 5", " 8", " 0", " 4", "", " 480", " 560"}));
    EXPECT_EQ(game.engine->Uso(2), 4);

    // Round 2: no orders, and the demand of round 2 set to 1 after its revision.
    game.board().demanda.SetCellText(2, 1, " 1");
    game.engine->SubmitRound();
    EXPECT_EQ(game.Row(b.quanto, 2, 1, 6), (Cells{" 4", " 10", " 0", " 5", " 0", ""}));
    // In round 2 the 10 units by road arrive. Nine of them serve the backlog of 8 plus the demand
    // of 1, and one is held at .8. Column 3 rises to 10, and column 9 adds 55 + 20 + 10 + .8 + 480
    // = 565.8 to the 560 of round 1.
    EXPECT_EQ(game.Row(b.proaca, 2, 1, 9),
              (Cells{" 55", " 20", " 10", " 0", " 1", " 9", " .8", " 480", " 1125.8"}));
    // Uso counts units served over the whole game: 4 in round 1 plus 9 in round 2.
    EXPECT_EQ(game.engine->Uso(2), 13);
    EXPECT_EQ(game.view.log, "");
}

TEST(SettlementModelTest, RoadCrisisCancelsOperatorTwosRoadShipment) {
    // The last four draws serve as operator 2's crisis scores for air, road, rail and water in
    // turn. 0.98 scores 98 for road, which is enough to fire with these settings.
    ScriptedGame game(2, 6, Join({Calm(11), Calm(10 + 4), {0.5F, 0.98F, 0.5F, 0.5F}}));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 12");
    game.Order(2, "4", "10", "", "5");
    game.engine->SubmitRound();
    Board& b = game.board();
    EXPECT_EQ(game.view.log, "rodada  1 - operador  2 crise rodo \r\n");
    // The cancelled road order is cleared from the order table, and its 10 units never land in
    // round 2. Column 1 charges only 4 × 5 + 5 × 1 = 25, while column 2 keeps 5 × 240 / 100 = 12
    // for water.
    EXPECT_EQ(b.matpri.Text(2, 2), "");
    EXPECT_EQ(game.Row(b.quanto, 2, 1, 4), (Cells{" 4", " 0", " 0", " 5"}));
    EXPECT_EQ(b.proaca.Text(2, 1), " 25");
    EXPECT_EQ(b.proaca.Text(2, 2), " 12");
}

// One threshold case: a crisis probability set for all four modes, and a single draw used for each
// of the four scores.
struct CrisisCase {
    const char* what;
    double probability;  // of every mode
    float draw;          // the same draw for the four scores
    bool fires;
};

// Test listings name each case rather than show a dump of its bytes.
void PrintTo(const CrisisCase& c, std::ostream* out) {
    *out << c.what;
}

class CrisisTest : public ::testing::TestWithParam<CrisisCase> {};

// A crisis fires on the score alone, whether or not the mode has an order.
TEST_P(CrisisTest, FiresWhenTheScoreReachesOneHundredLessTheProbability) {
    const CrisisCase& c = GetParam();
    ScriptedGame game(
        1, 2, Join({Calm(3), Calm(2), std::vector<float>(4, c.draw)}),
        [&](GameParameters& p) { p.cria = p.crir = p.crif = p.crih = c.probability; });
    ASSERT_FALSE(game.engine->StartGame());
    game.Order(1, "7", "", "", "");
    game.engine->SubmitRound();
    const std::string expected =
        c.fires ? "rodada  1 - operador  1 crise aerea \r\nrodada  1 - operador  1 crise rodo \r\n"
                  "rodada  1 - operador  1 crise ferro \r\nrodada  1 - operador  1 crise hidro \r\n"
                : "";
    EXPECT_EQ(game.view.log, expected) << c.what;
    // A fired air crisis cancels the 7 units ordered, so round 1 receives 0 instead of 7.
    EXPECT_EQ(game.board().quanto.Text(1, 1), c.fires ? " 0" : " 7") << c.what;
    // After the submit every order cell is empty and white again.
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(game.board().matpri.Text(1, m), "");
        EXPECT_EQ(game.board().matpri.BackColor(1, m), kWhite);
    }
}

// The cases fit a crisis that fires when the score reaches 100 less the probability. 0.975 rounds
// to 98, which reaches 100 − 2, while 0.97 gives 97 and does not. At probability 0 only a score of
// 100 fires, here from 0.995 rounding up. At probability 100 even a score of 0 fires.
INSTANTIATE_TEST_SUITE_P(Thresholds, CrisisTest,
                         ::testing::Values(CrisisCase{"probability 0, score 100", 0, 0.995F, true},
                                           CrisisCase{"probability 0, score 99", 0, 0.99F, false},
                                           CrisisCase{"probability 100, score 0", 100, 0.0F, true},
                                           CrisisCase{"probability 2, score 98", 2, 0.975F, true},
                                           CrisisCase{"probability 2, score 97", 2, 0.97F, false}));

TEST(SettlementTest, ShipmentsPastTheLastRoundAreChargedButNeverArrive) {
    // One operator orders one unit by each mode over two rounds. Only the air unit (round 1) and
    // the road unit (round 2) land inside the game, yet column 1 charges all four at 5 + 3 + 2 +
    // 1.
    ScriptedGame game(1, 2, Calm(3 + 2 + 4 + 4));
    ASSERT_FALSE(game.engine->StartGame());
    game.Order(1, "1", "1", "1", "1");
    game.engine->SubmitRound();
    EXPECT_EQ(game.Row(game.board().quanto, 1, 1, 2), (Cells{" 1", " 1"}));
    EXPECT_EQ(game.board().proaca.Text(1, 1), " 11") << "5 + 3 + 2 + 1";
    EXPECT_EQ(game.board().proaca.Text(1, 2), " 4.8") << "(80 + 160 + 240) x 1 / 100";
    game.Order(1, "2", "2", "2", "2");
    game.engine->SubmitRound();
    // Round 2's 2 units by air land at once and join the road unit from round 1, giving 1 + 2 = 3.
    // Its road, rail and water units would land past the end.
    EXPECT_EQ(game.Row(game.board().quanto, 1, 1, 2), (Cells{" 1", " 3"}));
    EXPECT_EQ(game.board().quanto.ColumnCount(), 3) << "no column past the last round";
    // Shipping cost adds up over the game: 11 from round 1 plus 2 × 11 from round 2.
    EXPECT_EQ(game.board().proaca.Text(1, 1), " 33");
}

TEST(SettlementTest, StockEqualToDemandLeavesNoBacklogAndNoHoldingCost) {
    ScriptedGame game(1, 2, Calm(3 + 2 + 4));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 6");
    game.Order(1, "6", "", "", "");
    game.engine->SubmitRound();
    // Columns 4 to 9 show no backlog, no stock, 6 served, a holding cost of 0 and no backlog
    // charge. The total is 35 = 6 × 5 by air plus the 5 of column 3.
    EXPECT_EQ(game.Row(game.board().proaca, 1, 4, 9), (Cells{" 0", " 0", " 6", " 0", "", " 35"}));
}

TEST(SettlementTest, BacklogIsChargedAgainInEveryRoundItStaysUnserved) {
    ScriptedGame game(1, 3, Join({Calm(5), Calm(4 + 4), Calm(2 + 4)}));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 8");
    game.engine->SubmitRound();
    // Eight units unserved in round 1 cost 8 × 60 = 480. With no demand and no arrival in round 2,
    // the same 8 stay short, and column 8 grows to 960.
    EXPECT_EQ(game.board().proaca.Text(1, 8), " 480");
    game.board().demanda.SetCellText(2, 1, " 0");
    game.engine->SubmitRound();
    EXPECT_EQ(game.board().proaca.Text(1, 4), " 8");
    EXPECT_EQ(game.board().proaca.Text(1, 8), " 960");
}

TEST(SettlementTest, LastSubmitWritesTheReportAndLaterSubmitsChangeNothing) {
    // The extra 100 calm draws are never used; they let the last check show that a submit after
    // the end consumes none.
    ScriptedGame game(2, 2, Calm(3 + 2 + 8 + 8 + 100));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 3");
    game.Order(1, "5", "", "", "");
    game.engine->SubmitRound();
    game.board().demanda.SetCellText(2, 1, " 1");
    game.engine->SubmitRound();

    // After the second of two rounds, the round counter stands one past the last round. The submit
    // button is disabled, and its caption sends the player to the text box.
    EXPECT_EQ(game.parameters.rodada, 3);
    EXPECT_EQ(game.view.round_caption, "ENTRADA DE DADOS QUANTITATIVOS - RODADA  3");
    EXPECT_EQ(game.view.submit_caption, "VERIFICAR TOTALIZAÇÃO NA CAIXA DE TEXTO");
    EXPECT_FALSE(game.view.submit_enabled);
    // Operator 1: round 1 sums 25 + 0 + 5 + 1.6 (two units held) = 31.6; round 2 sums
    // 25 + 0 + 10 + 2.4 = 37.4, and the running total holds both: 69.
    // Operator 2 never had stock: 3 units short (185), then 4 (10 + 420 = 430).
    EXPECT_EQ(game.view.log,
              "operador   1   >>>>    custo = $   69     uso =  4\r\n"
              "operador   2   >>>>    custo = $   615     uso =  0\r\n");

    // Kept so the extra submit below can be shown to draw nothing.
    const std::size_t consumed = game.draws->Consumed();
    const std::string log = game.view.log;
    // A submit after the end must not settle again, write the report again or take a draw.
    game.engine->SubmitRound();
    EXPECT_EQ(game.parameters.rodada, 3);
    EXPECT_EQ(game.view.log, log) << "the report is written once";
    EXPECT_EQ(game.draws->Consumed(), consumed);
}

TEST(ReportTest, TotalBelowOneHasNoLeadingZero) {
    ScriptedGame game(1, 2, Calm(20));
    ASSERT_FALSE(game.engine->StartGame());
    game.engine->SubmitRound();
    // The total is set by hand after the round, so the report's formatting of a value below one is
    // checked on its own.
    game.board().proaca.SetCellText(1, 9, " .8");
    game.engine->WriteFinalReport();
    EXPECT_NE(game.view.log.find("operador   1   >>>>    custo = $   .8     uso =  0\r\n"),
              std::string::npos)
        << game.view.log;
}

// The option file decides at every submit whether the parameters are read again.
TEST(ReloadTest, OnlyAnOptionOfExactlyOneReloadsAndTheShapeNeverChanges) {
    // option is the value read from the option file, or nullopt when there is none; reloads says
    // whether the stored parameters must replace the current ones.
    struct Case {
        std::optional<double> option;
        bool reloads;
    };
    for (const Case& c :
         {Case{1, true}, Case{0, false}, Case{2, false}, Case{std::nullopt, false}}) {
        ScriptedGame game(2, 3, Calm(100));
        ASSERT_FALSE(game.engine->StartGame());
        game.files.option = c.option;
        // Each stored value differs from the current one (crise 5, fixo 5, 2 operators, 3 rounds),
        // so a reload shows in each field. The operator and round counts must stay as they were
        // even when the rest reloads.
        game.files.stored.crise = 20;
        game.files.stored.fixo = 7;
        game.files.stored.totoper = 50;
        game.files.stored.rods = 9;
        EXPECT_FALSE(game.engine->SubmitRound());
        // The option read is kept in opcao, or 0 when there is none.
        EXPECT_EQ(game.parameters.opcao, c.option.value_or(0));
        EXPECT_EQ(game.parameters.crise, c.reloads ? 20 : 5);
        // Column 3 of operator 1 follows fixo as it stands in this same submit: 7 after a reload,
        // 5 otherwise.
        EXPECT_EQ(game.board().proaca.Text(1, 3), c.reloads ? " 7" : " 5")
            << "a reload takes effect in the same submit";
        EXPECT_EQ(game.parameters.totoper, 2);
        EXPECT_EQ(game.parameters.rods, 3);
        EXPECT_EQ(game.board().matpri.RowCount(), 3);
    }
}

TEST(ReloadTest, UnreadableFileKeepsTheParametersAndTellsTheCaller) {
    ScriptedGame game(1, 3, Calm(100));
    ASSERT_FALSE(game.engine->StartGame());
    game.files.option = 1;
    game.files.load_fault = "tarvok.dat: tem 3 linhas, mas são precisas 16";
    // SubmitRound returns the load fault as given, while fixo keeps its 5 and the round still
    // advances.
    const Fault fault = game.engine->SubmitRound();
    ASSERT_TRUE(fault);
    EXPECT_EQ(*fault, "tarvok.dat: tem 3 linhas, mas são precisas 16");
    EXPECT_EQ(game.parameters.fixo, 5);
    EXPECT_EQ(game.parameters.rodada, 2) << "the round is settled all the same";
    EXPECT_EQ(game.board().proaca.Text(1, 3), " 5");
}

// before is the cell text at the start, keys are the key codes typed in order, and after is the
// text expected.
struct KeyCase {
    const char* before;
    std::vector<int> keys;
    const char* after;
};

// Names each key case by its starting text and its key codes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << '[' << c.before << "] keys";
    for (int key : c.keys) *out << ' ' << key;
}

class OrderKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(OrderKeyTest, OrderCellsTakeUpToThreeDigits) {
    ScriptedGame game(2, 2, Calm(3));
    ASSERT_FALSE(game.engine->StartGame());
    game.board().matpri.SetCellText(1, 2, GetParam().before);
    for (int key : GetParam().keys) game.engine->TypeOrderKey(key);
    EXPECT_EQ(game.board().matpri.Text(1, 2), GetParam().after);
}

// Digits append, up to three. 8 (backspace) drops the last digit and does nothing on an empty
// cell. 27 (escape) clears the cell. Letters, signs, the point, space, 13 (carriage return) and
// '+' are all ignored.
INSTANTIATE_TEST_SUITE_P(Keys, OrderKeyTest,
                         ::testing::Values(KeyCase{"", {'1', '2', '3', '4'}, "123"},
                                           KeyCase{"123", {8}, "12"}, KeyCase{"12", {27}, ""},
                                           KeyCase{"999", {27}, ""}, KeyCase{"", {8}, ""},
                                           KeyCase{"4", {'a', 'Z', '-', '.', ' ', 13, '+'}, "4"},
                                           KeyCase{"12", {8, 8, 8, '7'}, "7"}));

TEST(OrderKeyTest, HeaderCellIgnoresKeys) {
    ScriptedGame game(2, 2, Calm(3));
    ASSERT_FALSE(game.engine->StartGame());
    // TypeOrderKey returns false on a header cell and leaves its text alone.
    EXPECT_FALSE(game.engine->TypeOrderKey('5')) << "the current cell starts on a header";
    EXPECT_EQ(game.board().matpri.Text(0, 4), "HIDRO t+3");
    // Column 0 holds the operator's label, also a header.
    game.board().matpri.SetCurrentCell(1, 0);
    EXPECT_FALSE(game.engine->TypeOrderKey('5'));
    EXPECT_EQ(game.board().matpri.Text(1, 0), "operador 1");
    // Row 2, column 3 is an order cell, so it takes the digit and the call returns true.
    game.board().matpri.SetCurrentCell(2, 3);
    EXPECT_TRUE(game.engine->TypeOrderKey('5'));
    EXPECT_EQ(game.board().matpri.Text(2, 3), "5");
}

}  // namespace
