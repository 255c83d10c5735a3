// The debrief's figures against the board the game showed after every round.

#include "game_debrief.h"
#include "../engine/engine_fixture.h"
#include "game_recording.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace {

// A game played round by round, tallied as the window tallies it, with the board's own cells
// kept after every submit to check the debrief against.
struct TalliedGame : ScriptedGame {
    // Filled by Submit after every round; Made builds the debrief from it.
    RoundTally tally;
    // (round, op) -> cells 1 to 9 of the balance table after that round.
    std::map<std::pair<int, int>, std::vector<double>> balance;

    // The game starts at once, so tests go straight to typing orders for round 1.
    template <typename Configure>
    TalliedGame(int operators, int rounds, Configure configure)
        : ScriptedGame(operators, rounds, Calm(5000), configure) {
        engine->StartGame();
    }

    // The order of steps matters. The round number and the typed orders are read before
    // SubmitRound, which advances the round and empties the order cells. The crises and balance
    // cells are read after it.
    void Submit() {
        const int round = parameters.rodada;
        const std::vector<OrderTexts> typed = TypedOrders(board(), engine->Operators());
        engine->SubmitRound();
        std::vector<Crisis> crises;
        for (const CrisisFired& fired : engine->LastCrises()) {
            // The fired mode enum is stored as its integer index in the tally's Crisis.
            crises.push_back({fired.op, static_cast<int>(fired.mode)});
        }
        tally.AddRound(round, board(), engine->Operators(), typed, crises);
        for (int op = 1; op <= engine->Operators(); ++op) {
            std::vector<double>& cells = balance[{round, op}];
            // cells[c − 1] holds column c, so index 8 is column 9.
            for (int c = 1; c <= 9; ++c)
                cells.push_back(NumberFromText(board().proaca.Text(op, c)));
        }
    }
    // Made takes the operator and round counts from the engine, so a game cut short keeps its full
    // shape.
    Debrief Made() { return MakeDebrief(tally, engine->Operators(), engine->Rounds()); }
};

TEST(GameDebrief, SeriesAndRankingHoldWhatTheBoardShowedAfterEveryRound) {
    TalliedGame game(3, 4, [](GameParameters&) {});
    // Each operator its own way of shipping: the costs, stock and backlog differ.
    const char* orders[4][3][4] = {
        {{"10", "", "", ""}, {"", "20", "", ""}, {"5", "5", "5", "5"}},
        {{"30", "", "", ""}, {"", "", "40", ""}, {"", "", "", ""}},
        {{"", "", "", ""}, {"15", "", "", ""}, {"1", "", "", "90"}},
        {{"7", "", "", ""}, {"", "", "", ""}, {"", "12", "", ""}},
    };
    for (int r = 0; r < 4; ++r) {
        for (int op = 1; op <= 3; ++op) {
            const auto& o = orders[r][op - 1];
            game.Order(op, o[0], o[1], o[2], o[3]);
        }
        game.Submit();
    }
    // Four submits in a four-round game end it.
    ASSERT_FALSE(game.engine->InPlay());
    const Debrief debrief = game.Made();
    EXPECT_EQ(debrief.operators, 3);
    EXPECT_EQ(debrief.rounds, 4);
    EXPECT_EQ(debrief.played, 4);
    double demand = 0;
    // Demand per round is what the demand table showed, and its sum is the base of every fill rate
    // below.
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(debrief.demand[static_cast<std::size_t>(r - 1)],
                  NumberFromText(game.board().demanda.Text(r, 1)));
        demand += debrief.demand[static_cast<std::size_t>(r - 1)];
    }
    for (int op = 1; op <= 3; ++op) {
        SCOPED_TRACE(op);
        const OperatorSeries& s = debrief.series[static_cast<std::size_t>(op - 1)];
        for (int r = 1; r <= 4; ++r) {
            const std::vector<double>& cells = game.balance[{r, op}];
            const auto i = static_cast<std::size_t>(r - 1);
            // total, stock, backlog and delivered are balance columns 9, 5, 4 and 6 of that round.
            EXPECT_EQ(s.total[i], cells[8]);
            EXPECT_EQ(s.stock[i], cells[4]);
            EXPECT_EQ(s.backlog[i], cells[3]);
            EXPECT_EQ(s.delivered[i], cells[5]);
            for (std::size_t m = 0; m < 4; ++m) {
                // Shipped counts what was typed, including units that land past the last round.
                EXPECT_EQ(s.shipped[i][m], NumberFromText(orders[i][op - 1][m]));
            }
        }
        const std::vector<double>& last = game.balance[{4, op}];
        // The last costs are balance columns 1, 2, 3, 7 and 8 of the final round.
        EXPECT_EQ(s.last_costs,
                  (std::array<double, 5>{last[0], last[1], last[2], last[6], last[7]}));
    }
    // Cheapest first; each line as the final report tells it, the units served included.
    ASSERT_EQ(debrief.ranking.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const RankingRow& row = debrief.ranking[i];
        SCOPED_TRACE(row.op);
        if (i > 0) {
            // Ranked by total, cheapest first.
            EXPECT_LE(debrief.ranking[i - 1].total, row.total);
        }
        EXPECT_EQ(row.total, NumberFromText(game.board().proaca.Text(row.op, 9)));
        EXPECT_DOUBLE_EQ(row.delivered, game.engine->Uso(row.op));
        // Fill rate is the units served divided by the whole game's demand.
        EXPECT_DOUBLE_EQ(row.fill_rate, game.engine->Uso(row.op) / demand);
        EXPECT_EQ(row.short_units, NumberFromText(game.board().proaca.Text(row.op, 4)));
        EXPECT_EQ(row.crises, 0);
        // mode_share holds one fraction per mode, and the fractions sum to 1.
        const double shares = std::accumulate(row.mode_share.begin(), row.mode_share.end(), 0.0);
        EXPECT_NEAR(shares, 1.0, 1e-12);
    }
    // Operator 3 shipped 5 + 1 by air out of 20 + 91 + 12 units.
    const RankingRow& third = *std::find_if(debrief.ranking.begin(), debrief.ranking.end(),
                                            [](const RankingRow& r) { return r.op == 3; });
    EXPECT_DOUBLE_EQ(third.mode_share[0], (5.0 + 1) / (20 + 91 + 12));
}

TEST(GameDebrief, ACrisisCancelsTheShipmentAndIsCounted) {
    // Every air shipment meets a crisis; road never does.
    TalliedGame game(2, 3, [](GameParameters& p) {
        p.cria = 100;
        p.crir = 0;
    });
    for (int r = 0; r < 3; ++r) {
        game.Order(1, "5", "5", "", "");
        game.Order(2, "", "8", "", "");
        game.Submit();
    }
    const Debrief debrief = game.Made();
    for (const OperatorSeries& s : debrief.series) {
        for (int r = 0; r < 3; ++r) {
            // The air crisis is marked for both operators in every round, ordered or not, and no
            // air unit counts as shipped.
            EXPECT_TRUE(s.crisis[static_cast<std::size_t>(r)][0]);
            EXPECT_FALSE(s.crisis[static_cast<std::size_t>(r)][1]);
            EXPECT_EQ(s.shipped[static_cast<std::size_t>(r)][0], 0);
            // Operator 1's order was cancelled; operator 2 ordered nothing by air.
            EXPECT_EQ(s.cancelled[static_cast<std::size_t>(r)][0], s.op == 1);
        }
    }
    for (const RankingRow& row : debrief.ranking) {
        // One air crisis per round over three rounds. With air cancelled, road carries the whole
        // share.
        EXPECT_EQ(row.crises, 3);
        EXPECT_EQ(row.mode_share[0], 0);
        EXPECT_EQ(row.mode_share[1], 1);
    }
}

// A crisis wipes a round's demand out: marked from the second round on, never in the first.
class DemandCrisis : public testing::TestWithParam<std::pair<double, bool>> {};

TEST_P(DemandCrisis, RoundsWipedOutAreMarked) {
    const auto [chance, marked] = GetParam();
    // crise sets the chance of a demand crisis; 100 and 0 are its two ends.
    TalliedGame game(1, 4, [chance](GameParameters& p) { p.crise = chance; });
    for (int r = 0; r < 4; ++r) game.Submit();
    const Debrief debrief = game.Made();
    ASSERT_NE(debrief.demand[0], 0);  // a draw of 0.5 gives 17 units
    EXPECT_FALSE(debrief.demand_crisis[0]);
    for (std::size_t r = 1; r < 4; ++r) {
        // From round 2 on, the mark and a zero demand always go together.
        EXPECT_EQ(debrief.demand_crisis[r], marked) << r + 1;
        EXPECT_EQ(debrief.demand[r] == 0, marked) << r + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Chance, DemandCrisis,
                         testing::Values(std::pair{100.0, true}, std::pair{0.0, false}));

TEST(GameDebrief, HalfAGameShowsTheRoundsPlayed) {
    TalliedGame game(2, 5, [](GameParameters&) {});
    game.Submit();
    game.Submit();
    const Debrief debrief = game.Made();
    EXPECT_EQ(debrief.played, 2);
    // Series hold only the rounds played, here two of five.
    EXPECT_EQ(debrief.series[0].total.size(), 2U);
    EXPECT_EQ(debrief.ranking[0].total,
              NumberFromText(game.board().proaca.Text(debrief.ranking[0].op, 9)));
    // Nothing tallied yet: no round, no crash.
    EXPECT_EQ(MakeDebrief(RoundTally{}, 2, 5).played, 0);
    // With no demand at all, the fill rate counts as 1.
    EXPECT_EQ(MakeDebrief(RoundTally{}, 2, 5).ranking[0].fill_rate, 1);
}

TEST(GameDebrief, SameDrawsWhenOneRepeatsTheOtherOrBothTheSameOrTheSeedIsShared) {
    // Builds a stored game holding only the id and the two fields SameDraws compares.
    const auto game = [](std::int64_t id, std::optional<std::int64_t> same_as,
                         std::optional<std::uint64_t> seed) {
        StoredGame g;
        g.id = id;
        g.info.same_as = same_as;
        g.info.seed = seed;
        return g;
    };
    // One repeats the other: game 2's same_as names game 1.
    EXPECT_TRUE(SameDraws(game(1, {}, {}), game(2, 1, {})));
    // Both games repeat game 1.
    EXPECT_TRUE(SameDraws(game(3, 1, {}), game(2, 1, {})));
    // The same seed with no link is enough.
    EXPECT_TRUE(SameDraws(game(3, {}, 42), game(2, {}, 42)));
    EXPECT_FALSE(SameDraws(game(3, {}, 42), game(2, {}, 43)));
    // Neither a link nor a seed: two free games do not share draws.
    EXPECT_FALSE(SameDraws(game(1, {}, {}), game(2, {}, {})));
    // Each game repeats a different one.
    EXPECT_FALSE(SameDraws(game(1, 5, {}), game(2, 6, {})));
}

}  // namespace
