/*
 * Tests a record that keeps seeded games round by round. The record is loaded back and replayed,
 * resumed by new runs, exported, or checked after its process is killed or its file size is
 * capped. RecordedGame routes a seeded generator and clock through taps into an engine, and its
 * recorder is given round 0 when it is built. Type fills matpri with OrderFor's fixed orders, and
 * SubmitTyped snapshots the board and the typed orders before the engine submits, so that the
 * capture can hold both sides of the round. Dump turns the four tables into one string, so whole
 * boards compare with a single equality. Tests that fork write in the child process and inspect
 * the record in the parent once the child has ended.
 */
#include "game_recording.h"
#include "game_export.h"
#include "number_text.h"
#include "recorded_play.h"
#include "recording_view.h"
#include "scripted_game.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

// The orders typed in a round, the same in every run: operator op ships by each mode.
std::string OrderFor(int round, int op, int mode) {
    // The quantity always lies in 0..22. For example, round 1, operator 2, mode 3 gives
    // (7+6+15)%23 = 5, so the cell gets "5". Round 2, operator 3, mode 0 gives 23%23 = 0, so that
    // cell is left empty and games also contain blank orders.
    const int quantity = (round * 7 + op * 3 + mode * 5) % 23;
    return quantity == 0 ? "" : std::to_string(quantity);
}

// Every table's cells, as a text block.
std::string Dump(const Board& board) {
    std::string all;
    // The tables are visited in a fixed order, each row ends in a newline and each cell in a tab.
    // Two dumps are therefore equal only if every cell text matches in place.
    for (const BoardTable* table : {&board.demanda, &board.matpri, &board.proaca, &board.quanto}) {
        for (int r = 0; r < table->RowCount(); ++r) {
            for (int c = 0; c < table->ColumnCount(); ++c) all += table->Text(r, c) + "\t";
            all += "\n";
        }
    }
    return all;
}

// A seeded game whose every round is recorded, as both programs play it.
struct RecordedGame {
    GameParameters parameters;
    MemoryParameters files;
    Pcg32Source generator;
    SeededClock clock;
    // Members are initialised in declaration order, so draws wraps an already built generator and
    // log wraps view before engine takes references to all of them. Moving engine above them would
    // hand it unbuilt members.
    DrawTap draws{generator};
    RecordingView view;
    LogTap log{view};
    GameEngine engine{parameters, files, draws, clock, log};
    // The recorder is optional so that it can be built in the constructor body, after the engine
    // has started the game it records.
    std::optional<GameRecorder> recorder;

    RecordedGame(int operators, int rounds, std::uint64_t seed, GameRecord* record) : clock(seed) {
        generator.Seed(seed);
        files.stored.totoper = operators;
        files.stored.rods = rounds;
        // These stored values and the counts above are set before StartGame, so the started game
        // is built from them.
        files.stored.cria = files.stored.crir = files.stored.crif = files.stored.crih = 20;
        EXPECT_FALSE(engine.StartGame());
        GameInfo info;
        info.folder = "/aula";
        info.seed = seed;
        info.parameters = parameters.Values();
        info.operators = operators;
        info.rounds = rounds;
        recorder.emplace(
            record, info,
            CaptureRound(0, engine, parameters, BoardCells{}, {}, draws, log, view.log));
        // The start must be written now. The tests then read *recorder->Game() as the game's id,
        // including from a parent process while the child plays on.
        EXPECT_FALSE(recorder->Flush());
    }

    // Types the round's orders and submits; returns what the record said.
    Fault Submit() {
        Type();
        return SubmitTyped();
    }
    void Type() {
        for (int op = 1; op <= engine.Operators(); ++op) {
            for (int m = 0; m < 4; ++m)
                engine.board().matpri.SetCellText(op, m + 1, OrderFor(parameters.rodada, op, m));
        }
    }
    Fault SubmitTyped() {
        // The round number is read before SubmitRound, because the submit moves parameters.rodada
        // on to the next round.
        const int round = parameters.rodada;
        // The board and the typed orders are both taken before the submit. The capture needs the
        // old cells to tell which ones the round changed.
        const BoardCells before(engine.board());
        std::vector<OrderTexts> typed = TypedOrders(engine.board(), engine.Operators());
        engine.SubmitRound();
        return recorder->Add(CaptureRound(round, engine, parameters, before, std::move(typed),
                                          draws, log, view.log));
    }
};

class GameRecordingTest : public ::testing::Test {
protected:
    // dir is declared after scratch, so it is initialised from the already created temporary
    // folder.
    void SetUp() override { path = dir / "partidas.sqlite"; }
    std::unique_ptr<GameRecord> Open() {
        Outcome<std::unique_ptr<GameRecord>> opened = GameRecord::Open(path);
        // Google Test builds the streamed message only when the expectation fails, so
        // *opened.fault is dereferenced only when a fault is present.
        EXPECT_FALSE(opened.fault) << *opened.fault;
        return std::move(opened.value);
    }
    TemporaryFolder scratch{"tarvok-recording"};
    const fs::path dir = scratch.path();
    fs::path path;
};

// This test uses 3 operators, 5 rounds and seed 99. boards[k] is the board after k rounds, with
// boards[0] as the start. Each k replays the first k recorded rounds, checks the board against
// boards[k], then plays the rest live. The final board and the log tail must match the
// uninterrupted game.
TEST_F(GameRecordingTest, ResumingAfterEveryRoundEqualsTheUninterruptedGame) {
    std::unique_ptr<GameRecord> record = Open();
    RecordedGame whole(3, 5, 99, record.get());
    std::vector<std::string> boards = {Dump(whole.engine.board())};
    while (whole.engine.InPlay()) {
        ASSERT_FALSE(whole.Submit());
        boards.push_back(Dump(whole.engine.board()));
    }
    const Outcome<StoredGame> stored = record->LoadGame(*whole.recorder->Game());
    ASSERT_FALSE(stored.fault);

    for (int k = 0; k <= 5; ++k) {
        // A new run: the same seed, the recorded rounds replayed through the live source.
        GameParameters parameters;
        MemoryParameters files = whole.files;
        Pcg32Source generator;
        generator.Seed(99);
        SeededClock clock(99);
        // The new run's parameters, draws and clock all come through sources, so replayed rounds
        // take their recorded values and later rounds continue from the live generator.
        ReplaySources sources(files, generator, clock, true);
        RecordingView view;
        GameEngine engine(parameters, sources.parameters(), sources.draws(), sources.clock(), view);
        ASSERT_FALSE(sources.Replay(engine, stored.value, k)) << "after round " << k;
        EXPECT_EQ(Dump(engine.board()), boards[static_cast<std::size_t>(k)]) << "after round " << k;
        // The game goes on from there with the draws the uninterrupted game took.
        while (engine.InPlay()) {
            const int round = parameters.rodada;
            for (int op = 1; op <= 3; ++op) {
                for (int m = 0; m < 4; ++m)
                    engine.board().matpri.SetCellText(op, m + 1, OrderFor(round, op, m));
            }
            engine.SubmitRound();
        }
        EXPECT_EQ(Dump(engine.board()), boards.back()) << "resumed after round " << k;
        // Only the last 40 characters of each log are compared, since the resumed run's log starts
        // from the replay and not from the start of the game.
        EXPECT_EQ(view.log.substr(view.log.size() - 40),
                  whole.view.log.substr(whole.view.log.size() - 40));
    }
}

// The changes told by the tables' journals are exactly those of a cell-by-cell comparison of
// the whole board before and after, round after round, with crises firing.
TEST_F(GameRecordingTest, EverySubmitRecordsExactlyTheCellsItChanged) {
    std::unique_ptr<GameRecord> record = Open();
    RecordedGame game(7, 9, 4242, record.get());
    while (game.engine.InPlay()) {
        game.Type();
        // The copy is taken after typing, so the typed orders in matpri do not count as changes.
        // Only what the submit itself altered does.
        const Board before = game.engine.board();
        ASSERT_FALSE(game.SubmitTyped());
        const Outcome<StoredGame> stored = record->LoadGame(*game.recorder->Game());
        ASSERT_FALSE(stored.fault);
        std::vector<CellChange> expected;
        const Board& after = game.engine.board();
        // Changes are collected table by table, row-major, in the same order Dump uses. The
        // recorded cells must match in this exact order, not merely as a set.
        for (BoardTableId id : {BoardTableId::Demanda, BoardTableId::Matpri, BoardTableId::Proaca,
                                BoardTableId::Quanto}) {
            const BoardTable& old = TableOf(before, id);
            const BoardTable& now = TableOf(after, id);
            for (int r = 0; r < now.RowCount(); ++r) {
                for (int c = 0; c < now.ColumnCount(); ++c) {
                    if (old.Text(r, c) != now.Text(r, c) ||
                        old.BackColor(r, c) != now.BackColor(r, c))
                        expected.push_back({id, r, c, now.Text(r, c), now.BackColor(r, c)});
                }
            }
        }
        // Every round must change at least one cell, or the comparison below would pass while
        // proving nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(stored.value.rounds.back().cells, expected)
            << "round " << stored.value.rounds.back().number;
    }
}

TEST_F(GameRecordingTest, AReplayThatDoesNotMatchItsRecordSaysWhere) {
    std::unique_ptr<GameRecord> record = Open();
    // This game has 2 operators and 3 rounds, and only one submit is made. rounds[0] is the start
    // and rounds[1] is the submitted round.
    RecordedGame game(2, 3, 5, record.get());
    ASSERT_FALSE(game.Submit());
    Outcome<StoredGame> stored = record->LoadGame(*game.recorder->Game());
    ASSERT_FALSE(stored.fault);
    // Changing one recorded cell must make the replay fail and name round 1 and a cell.
    stored.value.rounds[1].cells.front().text = "tampered";
    GameReplay replay(stored.value);
    const Fault fault = replay.Play();
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("em a rodada 1, a célula"), std::string::npos) << *fault;
    // With one draw removed from the same round, the replay must report that round 1 uses other
    // draws.
    stored.value.rounds[1].draws.pop_back();
    GameReplay short_of_draws(stored.value);
    const Fault draws = short_of_draws.Play();
    ASSERT_TRUE(draws);
    EXPECT_NE(draws->find("a rodada 1 usa outros sorteios"), std::string::npos) << *draws;
}

TEST_F(GameRecordingTest, TheExportHoldsTheBoardCellByCell) {
    std::unique_ptr<GameRecord> record = Open();
    // This game has 3 operators and 4 rounds. balance and arrivals get one entry per operator per
    // round, in round-major order, which is the same order as the export's data rows.
    RecordedGame game(3, 4, 11, record.get());
    // proaca's rows after each round, and the demand each round was served.
    std::vector<std::vector<std::string>> balance;
    std::vector<std::string> arrivals;
    while (game.engine.InPlay()) {
        const int round = game.parameters.rodada;
        ASSERT_FALSE(game.Submit());
        for (int op = 1; op <= 3; ++op) {
            std::vector<std::string> row;
            for (int c = 1; c <= 9; ++c) row.push_back(game.engine.board().proaca.Text(op, c));
            balance.push_back(row);
            arrivals.push_back(game.engine.board().quanto.Text(op, round));
        }
    }
    const Outcome<StoredGame> stored = record->LoadGame(*game.recorder->Game());
    ASSERT_FALSE(stored.fault);
    std::vector<ExportSheet> sheets;
    ASSERT_FALSE(GameSheets(stored.value, sheets));
    ASSERT_EQ(sheets.size(), 4u);
    const std::vector<ExportRow>& rows = sheets[0].rows;
    // The sheet holds one header row plus one row for each round and operator: 1 + 4*3 = 13.
    ASSERT_EQ(rows.size(), 1 + 4 * 3u);
    const ExportRow& header = rows[0];
    // Columns are found by header name, so the test does not depend on column order. An unknown
    // name records a failure and falls back to column 0.
    const auto column = [&header](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (std::get<std::string>(header[i]) == name) return i;
        }
        ADD_FAILURE() << "no column " << name;
        return std::size_t{0};
    };
    const auto number = [](const ExportCell& cell) { return std::get<double>(cell); };
    struct Shown {
        const char* name;
        // This is 1-based like the board's proaca columns, while balance rows hold columns 1..9 at
        // indices 0..8, hence s.column - 1.
        int column;  // of proaca
    };
    const Shown shown[] = {{"$transp. acumulado", 1},
                           {"$est.tran. acumulado", 2},
                           {"$fixo acumulado", 3},
                           {"pendente", 4},
                           {"estoque", 5},
                           {"entregue", 6},
                           {"$est.oper. acumulado", 7},
                           {"$falta acumulado", 8},
                           {"$total acumulado", 9}};
    std::array<double, 10> total_of_rounds{};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const ExportRow& row = rows[i];
        const int round = static_cast<int>(number(row[column("rodada")]));
        const int op = static_cast<int>(number(row[column("operador")]));
        // For example, row i = 5 gives round (5-1)/3+1 = 2 and operator (5-1)%3+1 = 2.
        EXPECT_EQ(round, static_cast<int>((i - 1) / 3 + 1));
        EXPECT_EQ(op, static_cast<int>((i - 1) % 3 + 1));
        for (const Shown& s : shown) {
            EXPECT_EQ(number(row[column(s.name)]),
                      NumberFromText(balance[i - 1][static_cast<std::size_t>(s.column - 1)]))
                << s.name << " round " << round << " operator " << op;
        }
        EXPECT_EQ(number(row[column("chegada")]), NumberFromText(arrivals[i - 1]));
        // Mode 1 is the order typed into matpri column 2, exported as "pedido rodo".
        EXPECT_EQ(std::get<std::string>(row[column("pedido rodo")]), OrderFor(round, op, 1));
        const std::string crises = std::get<std::string>(row[column("crises")]);
        // Whatever was ordered, a round whose crises mention "rodo" ships nothing in that mode.
        EXPECT_EQ(
            number(row[column("enviado rodo")]),
            crises.find("rodo") != std::string::npos ? 0 : NumberFromText(OrderFor(round, op, 1)));
        // Only operator 2's per-round totals are summed, in slot 9 of the array.
        if (op == 2) total_of_rounds[9] += number(row[column("$total na rodada")]);
    }
    // The rounds' own costs add up to what the board shows at the end.
    EXPECT_DOUBLE_EQ(total_of_rounds[9], NumberFromText(balance[balance.size() - 2][8]));
    // Each round's parameters, and the demand as the board ends with it.
    EXPECT_EQ(sheets[1].rows.size(), 1 + 5u);
    // The third sheet has one row per board demand row 1..4. Its column 1 must equal demanda's
    // column 1 as the board ends.
    ASSERT_EQ(sheets[2].rows.size(), 1 + 4u);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(number(sheets[2].rows[static_cast<std::size_t>(r)][1]),
                  NumberFromText(game.engine.board().demanda.Text(r, 1)));
    }
    // And the file: a CSV whose first line is the header.
    ASSERT_FALSE(ExportGame(stored.value, dir / "partida.csv"));
    ASSERT_FALSE(ExportGame(stored.value, dir / "partida.xlsx"));
    // Writing to a .txt path must return a fault, while .csv and .xlsx succeed.
    EXPECT_TRUE(ExportGame(stored.value, dir / "partida.txt"));
}

// A game killed at any moment of its submits keeps every round that it had shown as settled,
// in a record that passes SQLite's own check; while it runs, no other run offers to resume it.
TEST_F(GameRecordingTest, AGameKilledDuringItsSubmitsKeepsEverySettledRound) {
    // The fixed seed makes the 50 kill delays the same in every test run.
    std::mt19937 random(3);
    for (int kill = 0; kill < 50; ++kill) {
        // The child writes the game id and then each round number once that round's Submit has
        // returned no fault. The parent uses the last number as the highest round the child showed
        // as settled.
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_ends[0]);
            Outcome<std::unique_ptr<GameRecord>> opened = GameRecord::Open(path);
            // _exit ends the child without running atexit handlers or flushing inherited stdio,
            // and each exit code marks where the child stopped.
            if (!opened) ::_exit(2);
            // 99 rounds with 10 operators keeps the child submitting for the whole delay, and
            // seeding with kill gives each iteration a different game.
            RecordedGame game(10, 99, static_cast<std::uint64_t>(kill), opened.value.get());
            const std::int64_t id = *game.recorder->Game();
            if (::write(pipe_ends[1], &id, sizeof id) != sizeof id) ::_exit(3);
            while (game.engine.InPlay()) {
                const int round = game.parameters.rodada;
                if (game.Submit()) ::_exit(4);
                if (::write(pipe_ends[1], &round, sizeof round) != sizeof round) ::_exit(5);
            }
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        std::int64_t id = 0;
        ASSERT_EQ(::read(pipe_ends[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
        // While the child is alive and holds its game, another open of the record must not offer
        // that game for resuming. This is checked on the first iteration only.
        if (kill == 0) {
            std::unique_ptr<GameRecord> other = Open();
            EXPECT_FALSE(other->NewestUnheldInPlay("/aula").value) << "a game in play was offered";
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(1000, 40000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        int settled = 0;
        int round = 0;
        // Every round number still in the pipe is drained. settled stays 0 if the child was killed
        // before its first round number arrived.
        while (::read(pipe_ends[0], &round, sizeof round) == static_cast<ssize_t>(sizeof round)) {
            settled = round;
        }
        ::close(pipe_ends[0]);

        sqlite3* db = nullptr;
        // The file is opened read-only through SQLite directly, and integrity_check returns a
        // single row "ok" when the database is consistent.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);

        std::unique_ptr<GameRecord> record = Open();
        const Outcome<int> last = record->LastRound(id);
        ASSERT_FALSE(last.fault);
        // The record may hold more rounds than settled, since a round can be committed before its
        // number reaches the pipe, but never fewer.
        EXPECT_GE(last.value, settled) << "kill " << kill;
        if (kill == 0) {
            // Once its process is dead, the game is no longer held, so it is offered as the newest
            // game in play.
            EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, id) << "the dead run's game";
        }
    }
}

// A disk that takes no more in the middle of a game (a file-size limit stands for it): the rounds
// meanwhile are kept and written once the record takes them again.
TEST_F(GameRecordingTest, ARecordThatCannotBeWrittenLosesNoRoundOnceItCan) {
    // The size limit is set in a forked child so that it never constrains the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would kill the child. With the signal
        // ignored, the oversized write fails instead and the recorder sees an error.
        std::signal(SIGXFSZ, SIG_IGN);
        Outcome<std::unique_ptr<GameRecord>> opened = GameRecord::Open(path);
        if (!opened) ::_exit(3);
        RecordedGame game(4, 6, 8, opened.value.get());
        if (game.Submit()) ::_exit(4);
        // The soft limit is 0 and the hard limit stays infinite, so the child may raise the soft
        // limit back later.
        rlimit limit{0, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
        const Fault full = game.Submit();
        if (!full || !game.Submit()) ::_exit(6);  // rounds 2 and 3 are not written yet
        limit.rlim_cur = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(7);
        if (game.Submit()) ::_exit(8);  // round 4 writes 2, 3 and 4
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::unique_ptr<GameRecord> record = Open();
    const Outcome<std::vector<GameSummary>> games = record->ListGames();
    ASSERT_EQ(games.value.size(), 1u);
    // Four rounds are stored: the one before the limit, the two held back while writes failed, and
    // the one that wrote them all.
    EXPECT_EQ(games.value[0].rounds_played, 4);
    const Outcome<StoredGame> stored = record->LoadGame(games.value[0].id);
    ASSERT_FALSE(stored.fault);
    GameReplay replay(stored.value);
    EXPECT_FALSE(replay.Play());
    // The replayed game still has 6 rounds, the count set when the game was created.
    EXPECT_EQ(replay.engine().Rounds(), 6);
}

// A clock as the window has one: its seconds field goes round, and each reading differs.
class TickingClock final : public Clock {
public:
    explicit TickingClock(std::uint64_t start) : tick_(start) {}
    int SecondsField() override {
        ++reads;
        // The tick advances before the modulo, so the clock starting at 5 first returns 6. The
        // tick then keeps climbing while the field wraps at 60.
        return static_cast<int>(++tick_ % 60);
    }
    std::uint64_t Reading() override {
        ++reads;
        // Reading does not advance the tick; with tick 6 it returns 6*7919 = 47514. Both methods
        // count as reads.
        return tick_ * 7919;
    }
    int reads = 0;

private:
    std::uint64_t tick_;
};

// A game whose chance came from the clock resumes from its recorded draws alone: a run with
// another source and another clock rebuilds it without reading the clock, then plays on.
TEST_F(GameRecordingTest, AGameDrawnFromTheClockResumesWithoutReadingTheClock) {
    struct Run {
        GameParameters parameters;
        MemoryParameters files;
        Pcg32Source generator;
        TickingClock clock;
        RecordingView window;
        RecordedPlay play;
        GameEngine engine;
        // play is built before engine, so the engine takes its parameters, draws, clock and view
        // from play's wrappers, and every draw and clock read passes through play.
        Run(GameRecord* record, std::uint64_t seed)
            : clock(seed),
              play({record, "/aula", "1.0", std::nullopt, std::nullopt, {}}, files, generator,
                   clock, window),
              engine(parameters, play.parameters(), play.draws(), play.clock(), play.view()) {
            generator.Seed(seed);
            files.stored.totoper = 3;
            files.stored.rods = 4;
            files.stored.crir = files.stored.crih = 30;
        }
        void Submit() {
            for (int op = 1; op <= 3; ++op) {
                for (int m = 0; m < 4; ++m)
                    engine.board().matpri.SetCellText(op, m + 1,
                                                      OrderFor(parameters.rodada, op, m));
            }
            // BeforeSubmit runs before SubmitRound and Submitted after it, bracketing the round
            // that play records.
            play.BeforeSubmit(engine);
            engine.SubmitRound();
            EXPECT_FALSE(play.Submitted(engine, parameters, window.log));
        }
    };
    std::unique_ptr<GameRecord> record = Open();
    std::int64_t id = 0;
    std::string board;
    {
        Run first(record.get(), 5);
        ASSERT_FALSE(first.engine.StartGame());
        ASSERT_FALSE(first.play.Started(first.engine, first.parameters, first.window.log));
        first.Submit();
        first.Submit();
        EXPECT_GT(first.clock.reads, 0);
        id = *first.play.Game();
        board = Dump(first.engine.board());
    }
    // The record is closed and reopened, so the second run reads the game from the file and not
    // from the first run's open record.
    record.reset();
    record = Open();
    const Outcome<StoredGame> stored = record->LoadGame(id);
    ASSERT_FALSE(stored.fault);

    // The second run uses another seed and another clock start. Only the recorded draws can
    // rebuild the board, and the clock must stay unread until a new round is submitted.
    Run second(record.get(), 77);
    ASSERT_FALSE(second.play.Resume(second.engine, stored.value));
    EXPECT_EQ(Dump(second.engine.board()), board);
    EXPECT_EQ(second.clock.reads, 0);
    second.Submit();
    EXPECT_GT(second.clock.reads, 0);
    // The stored rounds are the start, the first run's two rounds and the resumed run's one round.
    EXPECT_EQ(record->LoadGame(id).value.rounds.size(), 4u);
}

// A program's game through RecordedPlay: recorded as played, cut short after round 2, resumed by
// a new run from the record alone, and finished there, equals the game played without a break.
TEST_F(GameRecordingTest, AGameResumedByANewRunEndsAsTheUnbrokenGame) {
    struct Run {
        GameParameters parameters;
        MemoryParameters files;
        Pcg32Source generator;
        SeededClock clock{21};
        RecordingView window;
        RecordedPlay play;
        GameEngine engine;
        Run(GameRecord* record)
            : play({record, "/aula", "1.0", 21, std::nullopt, {}}, files, generator, clock, window),
              engine(parameters, play.parameters(), play.draws(), play.clock(), play.view()) {
            generator.Seed(21);
            files.stored.totoper = 4;
            files.stored.rods = 5;
            files.stored.crir = files.stored.crih = 30;
        }
        void Submit() {
            const int round = parameters.rodada;
            for (int op = 1; op <= 4; ++op) {
                for (int m = 0; m < 4; ++m) {
                    engine.board().matpri.SetCellText(op, m + 1, OrderFor(round, op, m));
                }
            }
            play.BeforeSubmit(engine);
            engine.SubmitRound();
            EXPECT_FALSE(play.Submitted(engine, parameters, window.log));
        }
    };
    // The unbroken game is kept in a separate file, so its record does not mix with the games in
    // path.
    std::unique_ptr<GameRecord> unbroken_record = GameRecord::Open(dir / "a.sqlite").value;
    Run unbroken(unbroken_record.get());
    ASSERT_FALSE(unbroken.engine.StartGame());
    ASSERT_FALSE(unbroken.play.Started(unbroken.engine, unbroken.parameters, unbroken.window.log));
    while (unbroken.engine.InPlay()) unbroken.Submit();

    std::unique_ptr<GameRecord> record = Open();
    std::int64_t id = 0;
    {
        Run first(record.get());
        ASSERT_FALSE(first.engine.StartGame());
        ASSERT_FALSE(first.play.Started(first.engine, first.parameters, first.window.log));
        first.Submit();
        first.Submit();
        id = *first.play.Game();
    }  // the run ends: its hold goes with the record, as with a process that died
    record.reset();
    record = Open();
    ASSERT_EQ(record->NewestUnheldInPlay("/aula").value, id);
    const Outcome<StoredGame> stored = record->LoadGame(id);
    ASSERT_FALSE(stored.fault);
    Run second(record.get());
    ASSERT_FALSE(second.play.Resume(second.engine, stored.value));
    // After two recorded rounds, the resumed game stands at round 3.
    EXPECT_EQ(second.parameters.rodada, 3);
    // Resuming makes this run hold the game, so no other run would be offered it.
    EXPECT_EQ(record->IsHeld(id).value, true);
    while (second.engine.InPlay()) second.Submit();
    EXPECT_EQ(Dump(second.engine.board()), Dump(unbroken.engine.board()));

    const Outcome<StoredGame> whole = record->LoadGame(id);
    ASSERT_FALSE(whole.fault);
    // whole is loaded here, while the game is ended, and is replayed at the end of the test.
    EXPECT_EQ(whole.value.state, GameState::Encerrada);

    // A run killed between its last round and the game's end: resuming it only ends it.
    ASSERT_FALSE(record->SetState(id, GameState::EmJogo));
    Outcome<StoredGame> unended = record->LoadGame(id);
    record.reset();
    record = Open();
    Run third(record.get());
    ASSERT_FALSE(third.play.Resume(third.engine, unended.value));
    EXPECT_FALSE(third.engine.InPlay());
    EXPECT_EQ(record->LoadGame(id).value.state, GameState::Encerrada);
    // Six rounds are stored: round 0 and the game's 5 rounds.
    ASSERT_EQ(whole.value.rounds.size(), 6u);
    GameReplay replay(whole.value);
    ASSERT_FALSE(replay.Play());
    EXPECT_EQ(Dump(replay.engine().board()), Dump(unbroken.engine.board()));
}

}  // namespace
