/*
 * Checks how the engine draws and revises the demand column. ScriptedGame feeds the draws from a
 * list in the game's order, so each expected text follows from the draws, the trend and the crisis
 * setting. Parameterized start cases trace a two-round game's draws on StartGame. Revision cases
 * set round 2's cell by hand and call ReviseDemand. Whole-game tests cover submits: each one
 * revises only the rounds after the one being submitted, a certain crisis empties every round but
 * the first, and the last submit takes only the operators' draws. Most tests also check the count
 * of draws consumed, so a missing or extra draw fails.
 */
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Column = std::vector<std::string>;

// draws holds one draw per round, then a crisis draw for each round from 2 on, so a two-round game
// takes three. The length of demand sets the number of rounds.
struct StartCase {
    const char* what;
    double tend;
    std::vector<float> draws;  // round draws, then crisis draws for rounds 2 on
    Column demand;
};

// Names the case in test listings, instead of a dump of its bytes.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.what;
}

class GenerateDemandTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(GenerateDemandTest, DrawsEveryRoundsDemand) {
    const StartCase& c = GetParam();
    const int rounds = static_cast<int>(c.demand.size());
    ScriptedGame game(1, rounds, c.draws, [&](GameParameters& p) { p.tend = c.tend; });
    ASSERT_FALSE(game.engine->StartGame());
    EXPECT_EQ(game.DemandColumn(), c.demand) << c.what;
    // Every listed draw is taken at the start, with none left over: 2 × 2 − 1 = 3 for these
    // two-round games.
    EXPECT_EQ(game.draws->Consumed(), c.draws.size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GenerateDemandTest,
    ::testing::Values(
        // Round 1 floors before the absolute value: a sum of -16.2 gives 17.
        StartCase{"round 1, draw 0.5", 1, {0.5F, 0.5F, 0.5F}, {" 17", " 16"}},
        StartCase{"round 1, draw 0.875", 1, {0.875F, 0.5F, 0.5F}, {" 4", " 16"}},
        StartCase{"round 1, draw 0.75", 1, {0.75F, 0.5F, 0.5F}, {" 1", " 16"}},
        StartCase{"round 1 without demand", 1, {0.78125F, 0.5F, 0.5F}, {" 0", " 16"}},
        // Later rounds floor only at the end, and a crisis wipes them out.
        StartCase{"round 2 in a crisis", 1, {0.5F, 0.5F, 0.03125F}, {" 17", " 0"}},
        StartCase{"round 2 with a falling trend", -5, {0.5F, 0.5F, 0.5F}, {" 17", " 15"}},
        StartCase{"round 2 without demand or crisis", 1, {0.5F, 0.75F, 0.5F}, {" 17", " 0"}},
        // A zero draw stays finite: 10 + 37.8 ln(2^-24) = -618.87...
        StartCase{"zero draws", 0, {0.0F, 0.0F, 0.5F}, {" 619", " 618"}}),
    [](const auto& test) { return "Case" + std::to_string(test.index); });

TEST(DemandTest, ThreeRoundGameRevisesLaterRoundsAtEverySubmit) {
    // The start takes three round draws, then crisis draws for rounds 2 and 3. Round 3's 0.03125
    // fires a crisis under crise 5, hence " 0".
    const std::vector<float> start = {0.5F, 0.25F, 0.125F, 0.5F, 0.03125F};
    // The first submit revises rounds 2 and 3 with a crisis and a noise draw each: 42 becomes 45
    // from (0.5, 0.25), and round 3's " 0" restarts from round 1 as 17 from (0.75, 0.5).
    const std::vector<float> submit1 = {0.5F, 0.25F, 0.75F, 0.5F};
    // The second submit revises round 3 alone: 17 becomes 19 from crisis 0.5 and noise 0.875. The
    // third submit revises nothing and takes only the four operator draws.
    const std::vector<float> submit2 = {0.5F, 0.875F};
    ScriptedGame game(1, 3, Join({start, submit1, Calm(4), submit2, Calm(4), Calm(4)}),
                      [](GameParameters& p) {
                          p.crise = 5;
                          p.tend = 1;
                      });
    ASSERT_FALSE(game.engine->StartGame());
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 42", " 0"}));
    game.engine->SubmitRound();
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 45", " 17"}));
    game.engine->SubmitRound();
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 45", " 19"}));
    game.engine->SubmitRound();
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 45", " 19"}));
    EXPECT_EQ(game.draws->Consumed(), 5U + 4 + 4 + 2 + 4 + 4) << "every draw taken, none more";
}

struct RevisionCase {
    const char* cell;
    double tend;
    std::vector<float> draws;  // crisis draw, noise draw
    const char* revised;
};

void PrintTo(const RevisionCase& c, std::ostream* out) {
    *out << '[' << c.cell << "] trend " << c.tend << " draws " << c.draws.front();
}

class ReviseDemandTest : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(ReviseDemandTest, RevisesFromTheCellOrFromRoundOne) {
    const RevisionCase& c = GetParam();
    // Calm(3) covers the start of a two-round game. The cells are then overwritten, so the single
    // revision of round 2 starts from c.cell, with c.draws as its crisis and noise draws.
    ScriptedGame game(1, 2, Join({Calm(3), c.draws}), [&](GameParameters& p) { p.tend = c.tend; });
    ASSERT_FALSE(game.engine->StartGame());
    game.board().demanda.SetCellText(1, 1, " 17");
    game.board().demanda.SetCellText(2, 1, c.cell);
    game.engine->ReviseDemand();
    EXPECT_EQ(game.board().demanda.Text(2, 1), c.revised);
    EXPECT_EQ(game.board().demanda.Text(1, 1), " 17") << "round 1 never changes";
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, ReviseDemandTest,
                         ::testing::Values(RevisionCase{" 42", 1, {0.5F, 0.25F}, " 45"},
                                           RevisionCase{" 0", 1, {0.5F, 0.5F}, " 17"},
                                           RevisionCase{"", 1, {0.5F, 0.5F}, " 17"},
                                           RevisionCase{" 20", -5, {0.5F, 0.5F}, " 19"},
                                           RevisionCase{" 20", 0, {0.5F, 0.5F}, " 20"},
                                           RevisionCase{" 42", 1, {0.03F, 0.5F}, " 0"}));

TEST(DemandTest, CertainCrisisEmptiesEveryLaterRoundButNotRoundOne) {
    // With crise at 100 even calm 0.5 draws fire a crisis. Calm(200) is more than this game takes.
    ScriptedGame game(1, 4, Calm(200), [](GameParameters& p) { p.crise = 100; });
    ASSERT_FALSE(game.engine->StartGame());
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 0", " 0", " 0"}));
    game.engine->SubmitRound();
    EXPECT_EQ(game.DemandColumn(), (Column{" 17", " 0", " 0", " 0"}));
}

TEST(DemandTest, LastRoundRevisesNothingAndDrawsOnlyForTheOperators) {
    // Two operators and two rounds: the start takes 3 draws, and the first submit takes 2 revision
    // draws plus 8 operator draws. The last submit takes only those 8, four per operator, and
    // leaves the column as it was.
    ScriptedGame game(2, 2, Calm(3 + 2 + 8 + 8));
    ASSERT_FALSE(game.engine->StartGame());
    game.engine->SubmitRound();
    const std::size_t before = game.draws->Consumed();
    const Column demand = game.DemandColumn();
    game.engine->SubmitRound();
    EXPECT_EQ(game.draws->Consumed() - before, 8U);
    EXPECT_EQ(game.DemandColumn(), demand);
}

}  // namespace
