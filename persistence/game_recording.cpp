/*
 * Records games as they are played and plays recorded games back through the engine. BoardCells
 * starts a journal on each of the four tables before a submit and later lists the cells that
 * changed; CaptureRound gathers a submit's parameters, orders, draws, crises, changed cells and
 * log into a RoundRecord. GameRecorder queues rounds and writes them to a GameRecord, creating the
 * game from its start round on the first write that works. ReplaySources feeds each round's
 * recorded parameters and draws back into an engine, checking draws and cells after each round,
 * and GameReplay wires it to sources that hold nothing. SeededClock turns a seed into a splitmix64
 * sequence of readings.
 */
#include "game_recording.h"

#include "number_text.h"

namespace {

// The order in which BoardCells starts journals and Changes lists tables.
constexpr std::array<BoardTableId, 4> kTables = {BoardTableId::Demanda, BoardTableId::Matpri,
                                                 BoardTableId::Proaca, BoardTableId::Quanto};

// Formats the table's name followed by row and column in parentheses, e.g. row 2 and column 3 end
// in "(2, 3)", for the faults of a replay.
std::string CellName(const CellChange& cell) {
    return std::string(TableName(cell.table)) + "(" + IntegerText(cell.row) + ", " +
           IntegerText(cell.column) + ")";
}

}  // namespace

// Takes one value from the same sequence as Reading, so each call advances both; the remainder
// keeps it in 0 to 59.
int SeededClock::SecondsField() {
    return static_cast<int>(Next() % 60);
}

std::uint64_t SeededClock::Reading() {
    return Next();
}

// splitmix64: every seed gives a sequence of its own.
std::uint64_t SeededClock::Next() {
    // The state advances before it is mixed, so the first reading of seed s mixes s plus the
    // increment, not s; unsigned wraparound is defined.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Concatenates each round's draws in the order the rounds are stored.
std::vector<float> AllDraws(const StoredGame& game) {
    std::vector<float> draws;
    for (const RoundRecord& round : game.rounds) {
        draws.insert(draws.end(), round.draws.begin(), round.draws.end());
    }
    return draws;
}

// Quanto, and any value outside the enum, ends at board.quanto.
const BoardTable& TableOf(const Board& board, BoardTableId table) {
    switch (table) {
    case BoardTableId::Demanda:
        return board.demanda;
    case BoardTableId::Matpri:
        return board.matpri;
    case BoardTableId::Proaca:
        return board.proaca;
    case BoardTableId::Quanto:
        break;
    }
    return board.quanto;
}

BoardTable& TableOf(Board& board, BoardTableId table) {
    // The mutable overload reuses the const one; casting the constness away is sound because the
    // board passed in is itself mutable.
    return const_cast<BoardTable&>(TableOf(std::as_const(board), table));
}

// Starts the journal of all four tables; a default-made BoardCells starts none and has journaled_
// false.
BoardCells::BoardCells(Board& board) : journaled_(true) {
    for (BoardTableId table : kTables) TableOf(board, table).BeginJournal();
}

std::vector<CellChange> BoardCells::Changes(const Board& after) const {
    std::vector<CellChange> changes;
    for (BoardTableId id : kTables) {
        const BoardTable& table = TableOf(after, id);
        // The journal path needs a journal started here and a table whose journal still covers it
        // whole; otherwise every cell is scanned below.
        if (journaled_ && table.JournalWhole()) {
            std::vector<const BoardTable::Kept*> kept;
            kept.reserve(table.Journal().size());
            for (const BoardTable::Kept& cell : table.Journal()) kept.push_back(&cell);
            // Journal order is not row order, so the kept cells are sorted by (row, column) to
            // list changes row by row.
            std::sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
                return std::pair(a->row, a->column) < std::pair(b->row, b->column);
            });
            for (const BoardTable::Kept* cell : kept) {
                const std::string& text = table.Text(cell->row, cell->column);
                const Rgb color = table.BackColor(cell->row, cell->column);
                // A cell written but left with its old text and colour is not reported.
                if (text != cell->text || color != cell->back) {
                    changes.push_back({id, cell->row, cell->column, text, color});
                }
            }
            continue;
        }
        // Against an empty board; or the table changed its shape, and every cell is told.
        for (int r = 0; r < table.RowCount(); ++r) {
            for (int c = 0; c < table.ColumnCount(); ++c) {
                const std::string& text = table.Text(r, c);
                const Rgb color = table.BackColor(r, c);
                // With a journal but a new shape every cell is told, even blank ones; against an
                // empty board only cells with text or a non-default colour differ.
                if (journaled_ || !text.empty() || color != BoardTable::kDefaultColor) {
                    changes.push_back({id, r, c, text, color});
                }
            }
        }
    }
    return changes;
}

std::vector<OrderTexts> TypedOrders(const Board& board, int operators) {
    // One entry per operator; operator op reads row op of matpri, and entries whose row is past
    // the table's end stay empty.
    std::vector<OrderTexts> orders(static_cast<std::size_t>(operators));
    for (int op = 1; op <= operators && op < board.matpri.RowCount(); ++op) {
        for (TransportMode mode : kTransportModes) {
            orders[static_cast<std::size_t>(op - 1)][static_cast<std::size_t>(mode)] =
                board.matpri.Text(op, OrderColumn(mode));
        }
    }
    return orders;
}

RoundRecord CaptureRound(int number, const GameEngine& engine, const GameParameters& parameters,
                         const BoardCells& before, std::vector<OrderTexts> orders, DrawTap& draws,
                         LogTap& log, std::string log_text) {
    RoundRecord round;
    round.number = number;
    round.parameters = parameters.Values();
    round.orders = std::move(orders);
    // Take empties the taps, so each round gets only what was drawn and logged since the previous
    // capture.
    round.draws = draws.Take();
    for (const CrisisFired& crisis : engine.LastCrises()) {
        round.crises.push_back({crisis.op, static_cast<int>(crisis.mode)});
    }
    // The start never records crises, whatever the engine last reported.
    if (number == 0) round.crises.clear();
    // `before` must be the BoardCells made of this engine's board just before this submit.
    round.cells = before.Changes(engine.board());
    round.log_lines = log.Take();
    round.log_text = std::move(log_text);
    return round;
}

// Nothing is written here: the start waits in pending_ until the first Add, Finish or Flush.
GameRecorder::GameRecorder(GameRecord* record, GameInfo info, RoundRecord start)
    : record_(record), info_(std::move(info)) {
    pending_.push_back(std::move(start));
}

// Resuming: the game id is known, so Flush never creates one and info_ stays default.
GameRecorder::GameRecorder(GameRecord* record, std::int64_t game) : record_(record), game_(game) {}

// Queues the round behind any earlier ones that failed to write, then writes them all in order.
Fault GameRecorder::Add(RoundRecord round) {
    pending_.push_back(std::move(round));
    return Flush();
}

Fault GameRecorder::Finish() {
    finished_ = true;
    return Flush();
}

Fault GameRecorder::Flush() {
    if (record_ == nullptr) return {};
    if (!game_) {
        // Relies on the start being pending_'s front whenever game_ is empty, as the first
        // constructor ensures.
        Outcome<std::int64_t> created = record_->CreateGame(info_, pending_.front());
        if (!created) return created.fault;
        game_ = created.value;
        // The start is dropped only once the game exists, so a failed create retries with the same
        // start.
        pending_.erase(pending_.begin());
        // The program holds the game it plays, so that no other run offers to resume it.
        record_->Hold(*game_);
    }
    while (!pending_.empty()) {
        // Each round leaves the queue only after its write works; on a fault it and all later
        // rounds wait for the next flush.
        if (Fault fault = record_->WriteRound(*game_, pending_.front())) return fault;
        pending_.erase(pending_.begin());
    }
    if (finished_) {
        // Reached only once every round is written; finished_ stays set until SetState works, so a
        // later Flush retries it.
        if (Fault fault = record_->SetState(*game_, GameState::Encerrada)) return fault;
        finished_ = false;
    }
    return {};
}

Fault ReplaySources::Parameters::LoadParameters(GameParameters& parameters) {
    // Outside a replay the files are read as usual.
    if (recorded == nullptr) return files_.LoadParameters(parameters);
    parameters.SetValues(*recorded);
    return {};
}

ParameterSource::Option ReplaySources::Parameters::ReadOption() {
    // Every replayed submit takes its recorded parameters, as if it reloaded them.
    if (recorded == nullptr) return files_.ReadOption();
    return {1.0, std::nullopt};
}

float ReplaySources::Draws::NextUniform() {
    // During a replay past its list, the round is marked as differing, and gets a live draw or
    // 0.5.
    if (recorded == nullptr) return live_.NextUniform();
    if (next >= recorded->size()) {
        differs = true;
        return from_live_ ? live_.NextUniform() : 0.5f;
    }
    const float kept = (*recorded)[next++];
    if (!from_live_) return kept;
    // Drawing from live even when the kept value is known keeps the live source advancing in step
    // with the recorded game.
    const float drawn = live_.NextUniform();
    if (drawn != kept) differs = true;
    return drawn;
}

Fault ReplaySources::Check(GameEngine& engine, const RoundRecord& round) {
    const std::string where = round.number == 0 ? std::string("o início da partida")
                                                : "a rodada " + IntegerText(round.number);
    // A round that used fewer draws than it recorded also fails, e.g. 4 taken of 5 recorded leaves
    // next at 4.
    if (draws_.differs || draws_.next != round.draws.size()) {
        return "a partida gravada não se repete: " + where + " usa outros sorteios";
    }
    const Board& board = engine.board();
    for (const CellChange& cell : round.cells) {
        const BoardTable& table = TableOf(board, cell.table);
        // Only text is compared, not colour; a recorded cell outside the table's shape is a
        // difference.
        if (cell.row >= table.RowCount() || cell.column >= table.ColumnCount() ||
            table.Text(cell.row, cell.column) != cell.text) {
            return "a partida gravada não se repete: em " + where + ", a célula " + CellName(cell) +
                   " deveria ter \"" + cell.text + "\"";
        }
    }
    return {};
}

Fault ReplaySources::Replay(GameEngine& engine, const StoredGame& game, std::optional<int> rounds,
                            const std::function<void(const RoundRecord&)>& after_round) {
    // Resets the recorded pointers on every return, early faults included, so the sources are live
    // afterwards.
    struct Live {
        ReplaySources& sources;
        ~Live() {
            sources.parameters_.recorded = nullptr;
            sources.draws_.recorded = nullptr;
        }
    } live{*this};
    // Without a start round numbered 0 first, there is nothing to build the board from.
    if (game.rounds.empty() || game.rounds.front().number != 0) {
        return std::string("a partida gravada não tem o seu início");
    }
    // The start counts as one record, so rounds = 3 with 10 stored gives last = 4; negative counts
    // give the start alone, and more than stored gives all.
    const std::size_t last =
        rounds ? std::min<std::size_t>(static_cast<std::size_t>(std::max(*rounds, 0)) + 1,
                                       game.rounds.size())
               : game.rounds.size();
    for (std::size_t i = 0; i < last; ++i) {
        const RoundRecord& round = game.rounds[i];
        // Set before StartGame or SubmitRound, which read parameters and draws through these
        // sources.
        parameters_.recorded = &round.parameters;
        draws_.recorded = &round.draws;
        draws_.next = 0;
        draws_.differs = false;
        if (i == 0) {
            GameParameters loaded;
            loaded.SetValues(round.parameters);
            engine.StartGame(loaded);
        } else {
            BoardTable& matpri = engine.board().matpri;
            for (std::size_t op = 1; op <= round.orders.size(); ++op) {
                // Orders for operators past matpri's rows are dropped.
                if (static_cast<int>(op) >= matpri.RowCount()) break;
                for (TransportMode mode : kTransportModes) {
                    matpri.SetCellText(static_cast<int>(op), OrderColumn(mode),
                                       round.orders[op - 1][static_cast<std::size_t>(mode)]);
                }
            }
            engine.SubmitRound();
        }
        if (Fault fault = Check(engine, round)) return fault;
        if (after_round) after_round(round);
    }
    return {};
}

// Members are built in declaration order, so files_, live_ and clock_ exist before sources_, and
// engine_ comes last; false makes the replay return recorded draws.
GameReplay::GameReplay(const StoredGame& game)
    : game_(game),
      sources_(files_, live_, clock_, false),
      engine_(parameters_, sources_.parameters(), sources_.draws(), sources_.clock(), view_) {}

Fault GameReplay::Play(std::optional<int> rounds) {
    // after_round is read at each Play, so it must be set before calling.
    return sources_.Replay(engine_, game_, rounds, after_round);
}
