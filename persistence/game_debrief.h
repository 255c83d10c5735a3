#pragma once

#include "board_table.h"
#include "game_record.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameEngine;

// What a game did, round by round and operator by operator, read off the board after each
// submit: the figures of the export's rounds table and of the teacher's debrief.

// The balance table's costs, in the order of its columns.
enum class CostKind { Transport, InTransit, Fixed, Stock, Shortage, Total };
constexpr std::size_t kCostKinds = 6;

// The column of the balance table ("proaca") that shows a cost.
int CostColumn(CostKind kind);

// One operator's round as the board stood after the submit that settled it.
struct OperatorRound {
    int round = 0;
    int op = 0;
    const OrderTexts* typed = nullptr;       // the orders as typed; only while it is told
    std::array<double, 4> shipped{};         // what went out: 0 where a crisis cancelled it
    std::array<double, 4> cancelled{};       // what was typed and a crisis cancelled
    std::array<bool, 4> crisis{};            // the modes whose crisis fired
    double arrivals = 0;                     // units arriving in the round
    double demand = 0;                       // the round's demand
    double delivered = 0;                    // units served in the round
    double stock = 0;                        // left on hand afterwards
    double backlog = 0;                      // demand left unmet afterwards
    std::array<double, kCostKinds> shown{};  // the costs as the board shows them (accumulated)
};

// What the debrief keeps of an operator's round: a 99 x 99 game holds 9801 of them while it is
// played, so only the figures its charts draw, in 72 bytes.
struct TalliedRound {
    double total = 0;
    double stock = 0;
    double backlog = 0;
    double delivered = 0;
    std::array<double, 4> shipped{};
    std::uint8_t round = 0;      // 1 to 99
    std::uint8_t op = 0;         // 1 to 99
    std::uint8_t crisis = 0;     // bit m: mode m's crisis fired
    std::uint8_t cancelled = 0;  // bit m: and cancelled an order
};

// Reads each round off the board as a game is played or replayed.
class RoundTally {
public:
    // After the submit of round `round`: one row per operator, 1 to `operators`, each told to
    // on_row when set. typed: the orders as typed before it, operator 1 first (missing ones
    // count as empty).
    void AddRound(int round, const Board& board, int operators,
                  const std::vector<OrderTexts>& typed, const std::vector<Crisis>& crises);
    std::function<void(const OperatorRound&)> on_row;
    // Whether the five costs of the last round are kept (LastCosts). A window that has the board
    // at hand reads them off it instead (MakeDebrief's board), and each round costs it less.
    bool keep_last_costs = true;

    const std::vector<TalliedRound>& Rows() const { return rows_; }
    // The demand of each round tallied, from round 1.
    const std::vector<double>& Demand() const { return demand_; }
    // The five costs as shown after the last round tallied, by operator from 1.
    const std::vector<std::array<double, 5>>& LastCosts() const { return last_costs_; }
    // Room for this many rows, so that a game of known shape takes no more memory than it needs.
    void Reserve(std::size_t rows) { rows_.reserve(rows); }
    int LastRound() const { return rows_.empty() ? 0 : rows_.back().round; }

private:
    std::vector<TalliedRound> rows_;
    std::vector<double> demand_;
    std::vector<std::array<double, 5>> last_costs_;
};

// Replays a recorded game, tallying each submit; each_round (when given) is told every round,
// the start (round 0) included, with the engine as it stands after it. A fault when the game
// does not replay as recorded.
Fault TallyGame(const StoredGame& game, RoundTally& tally,
                const std::function<void(const RoundRecord&, const GameEngine&)>& each_round = {});

// The figures of one operator, by round from round 1 to the last played.
struct OperatorSeries {
    int op = 0;
    std::vector<double> total;  // the running total ("$total")
    std::vector<double> stock;
    std::vector<double> backlog;
    std::vector<double> delivered;
    std::vector<std::array<double, 4>> shipped;  // by mode
    std::vector<std::array<bool, 4>> crisis;     // by mode
    std::vector<std::array<bool, 4>> cancelled;  // by mode: the crisis cancelled an order
    // The five costs as shown after the last round played, transport to shortage.
    std::array<double, 5> last_costs{};
};

// One operator's line of the ranking.
struct RankingRow {
    int op = 0;
    double total = 0;        // the running total after the last round, as the final report shows
    double delivered = 0;    // units served over the game
    double demand = 0;       // the demand of the rounds played
    double fill_rate = 0;    // delivered / demand, 0 to 1 (1 when there was no demand)
    double short_units = 0;  // the demand left unmet after the last round played
    int crises = 0;          // mode crises that fired for it
    std::array<double, 4> mode_share{};  // share of the units shipped by each mode, 0 to 1
};

// A game's debrief: the series the charts draw and the ranking, cheapest total first.
struct Debrief {
    int operators = 0;
    int rounds = 0;                      // the game's
    int played = 0;                      // rounds settled so far
    std::vector<double> demand;          // by round played
    std::vector<bool> demand_crisis;     // by round played: a demand crisis left it without demand
    std::vector<OperatorSeries> series;  // operator 1 first
    std::vector<RankingRow> ranking;
};

// The debrief of the rounds tallied so far of a game of `operators` x `rounds`. A round from the
// second on whose demand stands at 0 while the first round's does not was wiped out by a demand
// crisis: otherwise a revision would have started it again from the first round's demand.
// board: the board after the last round tallied, to read its costs from, for a tally that does
// not keep them.
Debrief MakeDebrief(const RoundTally& tally, int operators, int rounds,
                    const Board* board = nullptr);

// The debrief of a recorded game, replayed.
Fault DebriefOf(const StoredGame& game, Debrief& debrief);

// Whether two recorded games met the same draws: one repeats the other, both repeat the same
// game, or both were played with the same seed.
bool SameDraws(const StoredGame& a, const StoredGame& b);
