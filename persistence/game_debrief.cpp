/*
 * Reads a game's figures off the board after each submit and turns them into a debrief.
 * RoundTally::AddRound takes each operator's row of the balance table, keeping a compact
 * TalliedRound and, when on_row is set, telling a full OperatorRound. TallyGame drives it from a
 * replay, skipping round 0. MakeDebrief then lays the kept rows into per-operator series indexed
 * by round, marks demand crises, and works out each operator's totals, fill rate and mode shares,
 * sorting the ranking by total. DebriefOf chains the two, taking the game's shape from the
 * replayed engine.
 */
#include "game_debrief.h"

#include "game_recording.h"
#include "number_text.h"

#include <algorithm>

namespace {

// Columns of proaca in CostKind order: the first five are the costs kept as last costs, the sixth
// (column 9) is the running total.
constexpr std::array<int, kCostKinds> kCostColumns = {1, 2, 3, 7, 8, 9};

// A cell outside the table reads as 0, so a board smaller than the asked operator or round still
// tallies.
double Number(const BoardTable& table, int row, int column) {
    if (row >= table.RowCount() || column >= table.ColumnCount()) return 0;
    return NumberFromText(table.Text(row, column));
}

}  // namespace

// Transport gives column 1, Total column 9.
int CostColumn(CostKind kind) {
    return kCostColumns[static_cast<std::size_t>(kind)];
}

void RoundTally::AddRound(int round, const Board& board, int operators,
                          const std::vector<OrderTexts>& typed, const std::vector<Crisis>& crises) {
    const BoardTable& proaca = board.proaca;
    // demand_ grows to hold this round and never shrinks, so a round tallied again overwrites its
    // slot.
    if (round >= 1 && demand_.size() < static_cast<std::size_t>(round)) {
        demand_.resize(static_cast<std::size_t>(round));
    }
    // Indexed by operator from 1; slot 0 stays unused.
    if (last_costs_.size() < static_cast<std::size_t>(operators) + 1) {
        last_costs_.resize(static_cast<std::size_t>(operators) + 1);
    }
    // Static, so the pointer taken for an operator with no typed orders stays valid while on_row
    // reads it.
    static const OrderTexts kNone;
    // Operators past the table's rows are skipped.
    for (int op = 1; op <= operators && op < proaca.RowCount(); ++op) {
        OperatorRound row;
        row.round = round;
        row.op = op;
        row.typed = static_cast<std::size_t>(op) <= typed.size()
                        ? &typed[static_cast<std::size_t>(op - 1)]
                        : &kNone;
        // A crisis with a mode outside 0 to 3 is ignored; two crises for the same operator and
        // mode set the same flag.
        for (const Crisis& crisis : crises) {
            if (crisis.op == op && crisis.mode >= 0 && crisis.mode <= 3) {
                row.crisis[static_cast<std::size_t>(crisis.mode)] = true;
            }
        }
        TalliedRound kept;
        for (std::size_t m = 0; m < 4; ++m) {
            // A crisis moves the whole typed amount from shipped to cancelled: "30" typed for rodo
            // with rodo's crisis gives shipped[1] = 0, cancelled[1] = 30 and bit 1 in both masks.
            // The cancelled bit needs an amount above 0, so an empty order under a crisis sets
            // only the crisis bit.
            const double ordered = NumberFromText((*row.typed)[m]);
            row.shipped[m] = row.crisis[m] ? 0.0 : ordered;
            row.cancelled[m] = row.crisis[m] ? ordered : 0.0;
            if (row.crisis[m]) kept.crisis = static_cast<std::uint8_t>(kept.crisis | (1U << m));
            if (row.cancelled[m] > 0) {
                kept.cancelled = static_cast<std::uint8_t>(kept.cancelled | (1U << m));
            }
        }
        // Only what is kept or told is read: a resumed 99 x 99 game reads 98 rounds at once.
        const bool whole = static_cast<bool>(on_row);
        if (whole) row.arrivals = Number(board.quanto, op, round);
        // The demand is read for operator 1, whose reading demand_ keeps, or when the row is told;
        // otherwise it stays 0.
        row.demand = op == 1 || whole ? Number(board.demanda, round, 1) : row.demand;
        row.delivered = Number(proaca, op, 6);
        row.stock = Number(proaca, op, 5);
        row.backlog = Number(proaca, op, 4);
        for (std::size_t k = 0; k < kCostKinds; ++k) {
            // Costs are read only when the row is told, the last costs are kept, or for the total,
            // which every TalliedRound holds.
            const bool needed = whole || keep_last_costs || kCostColumns[k] == 9;
            if (needed) row.shown[k] = Number(proaca, op, kCostColumns[k]);
        }
        // on_row sees the row before it is compacted; its typed pointer is only valid during this
        // call.
        if (on_row) on_row(row);
        kept.total = row.shown[static_cast<std::size_t>(CostKind::Total)];
        kept.stock = row.stock;
        kept.backlog = row.backlog;
        kept.delivered = row.delivered;
        kept.shipped = row.shipped;
        kept.round = static_cast<std::uint8_t>(round);
        kept.op = static_cast<std::uint8_t>(op);
        rows_.push_back(kept);
        if (round >= 1 && op == 1) demand_[static_cast<std::size_t>(round - 1)] = row.demand;
        if (keep_last_costs) {
            // The first five costs, transport to shortage; the total is left out.
            std::copy_n(row.shown.begin(), 5, last_costs_[static_cast<std::size_t>(op)].begin());
        }
    }
}

// Round 0, the start, is not tallied since no submit settled it, but each_round is still told of
// it.
Fault TallyGame(const StoredGame& game, RoundTally& tally,
                const std::function<void(const RoundRecord&, const GameEngine&)>& each_round) {
    GameReplay replay(game);
    replay.after_round = [&](const RoundRecord& round) {
        if (round.number > 0) {
            // The board's own shape, whatever the record says of it.
            tally.AddRound(round.number, replay.engine().board(), replay.engine().Operators(),
                           round.orders, round.crises);
        }
        if (each_round) each_round(round, replay.engine());
    };
    return replay.Play();
}

Debrief MakeDebrief(const RoundTally& tally, int operators, int rounds, const Board* board) {
    Debrief debrief;
    debrief.operators = operators;
    debrief.rounds = rounds;
    debrief.played = tally.LastRound();
    // played is the round of the last kept row; every series is sized to it and zero-filled, so a
    // round with no row reads 0.
    const auto played = static_cast<std::size_t>(debrief.played);
    debrief.demand.assign(played, 0.0);
    debrief.demand_crisis.assign(played, false);
    debrief.series.resize(static_cast<std::size_t>(std::max(operators, 0)));
    for (std::size_t i = 0; i < debrief.series.size(); ++i) {
        OperatorSeries& s = debrief.series[i];
        s.op = static_cast<int>(i) + 1;
        s.total.assign(played, 0.0);
        s.stock.assign(played, 0.0);
        s.backlog.assign(played, 0.0);
        s.delivered.assign(played, 0.0);
        s.shipped.assign(played, {});
        s.crisis.assign(played, {});
        s.cancelled.assign(played, {});
    }
    debrief.ranking.resize(debrief.series.size());
    // Demand is copied only as far as both the tally and the rounds played reach.
    for (std::size_t r = 0; r < played && r < tally.Demand().size(); ++r) {
        debrief.demand[r] = tally.Demand()[r];
    }
    for (const TalliedRound& row : tally.Rows()) {
        // Rows outside the debrief's shape are dropped; a later row for the same round and
        // operator overwrites an earlier one.
        if (row.op < 1 || row.op > operators || row.round < 1 || row.round > debrief.played) {
            continue;
        }
        const auto r = static_cast<std::size_t>(row.round - 1);
        OperatorSeries& s = debrief.series[static_cast<std::size_t>(row.op - 1)];
        s.total[r] = row.total;
        s.stock[r] = row.stock;
        s.backlog[r] = row.backlog;
        s.delivered[r] = row.delivered;
        s.shipped[r] = row.shipped;
        for (std::size_t m = 0; m < 4; ++m) {
            s.crisis[r][m] = (row.crisis >> m & 1U) != 0;
            s.cancelled[r][m] = (row.cancelled >> m & 1U) != 0;
        }
    }
    // The board's costs win when given; otherwise the tally's kept ones, and with neither the
    // costs stay 0.
    for (std::size_t i = 0; i < debrief.series.size(); ++i) {
        if (board != nullptr && debrief.played > 0) {
            for (std::size_t k = 0; k < 5; ++k) {
                debrief.series[i].last_costs[k] =
                    Number(board->proaca, static_cast<int>(i) + 1, kCostColumns[k]);
            }
        } else if (i + 1 < tally.LastCosts().size()) {
            debrief.series[i].last_costs = tally.LastCosts()[i + 1];
        }
    }
    // Starts from the second round, so the first is never flagged: demand {120, 0, 130} flags
    // round 2 only.
    for (std::size_t r = 1; r < played; ++r) {
        debrief.demand_crisis[r] = debrief.demand[r] == 0 && debrief.demand[0] != 0;
    }
    // The demand of all rounds played, the same in every ranking row.
    double demand = 0;
    for (double d : debrief.demand) demand += d;
    for (std::size_t i = 0; i < debrief.series.size(); ++i) {
        const OperatorSeries& s = debrief.series[i];
        RankingRow& rank = debrief.ranking[i];
        rank.op = s.op;
        rank.demand = demand;
        std::array<double, 4> by_mode{};
        for (std::size_t r = 0; r < played; ++r) {
            rank.delivered += s.delivered[r];
            for (std::size_t m = 0; m < 4; ++m) {
                by_mode[m] += s.shipped[r][m];
                if (s.crisis[r][m]) ++rank.crises;
            }
        }
        if (played > 0) {
            rank.total = s.total[played - 1];
            rank.short_units = s.backlog[played - 1];
        }
        // 90 delivered of a demand of 120 gives 0.75.
        rank.fill_rate = demand > 0 ? rank.delivered / demand : 1.0;
        const double shipped = by_mode[0] + by_mode[1] + by_mode[2] + by_mode[3];
        for (std::size_t m = 0; m < 4; ++m) {
            // 30 units by air and 90 by road give shares 0.25 and 0.75; nothing shipped leaves
            // every share 0.
            rank.mode_share[m] = shipped > 0 ? by_mode[m] / shipped : 0.0;
        }
    }
    // stable_sort keeps operator order among equal totals.
    std::stable_sort(debrief.ranking.begin(), debrief.ranking.end(),
                     [](const RankingRow& a, const RankingRow& b) { return a.total < b.total; });
    return debrief;
}

Fault DebriefOf(const StoredGame& game, Debrief& debrief) {
    RoundTally tally;
    int operators = 0;
    int rounds = 0;
    // Called every round, so the shape ends as the engine stands after the last round; no board is
    // passed, so the last costs come from the tally, which keeps them by default.
    const Fault fault = TallyGame(game, tally, [&](const RoundRecord&, const GameEngine& engine) {
        operators = engine.Operators();
        rounds = engine.Rounds();
    });
    if (fault) return fault;
    debrief = MakeDebrief(tally, operators, rounds);
    return {};
}

bool SameDraws(const StoredGame& a, const StoredGame& b) {
    if (a.id == b.id) return true;
    if (a.info.same_as == b.id || b.info.same_as == a.id) return true;
    // The shared same_as and the seed count only when they are set, so two games without them
    // never match through them.
    if (a.info.same_as && a.info.same_as == b.info.same_as) return true;
    return a.info.seed && a.info.seed == b.info.seed;
}
