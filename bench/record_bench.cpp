// Speed of recording a submit against a bare SQLite transaction of the same bytes with the same
// durability, and the size of the record of a whole game.

#include "game_engine.h"
#include "game_export.h"
#include "game_record.h"
#include "game_recording.h"
#include "recording_view.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kOperators = 99;
constexpr int kRounds = 99;

// --- A real game, captured as the record would be given it ---------------------------------

class FixedParameters final : public ParameterSource {
public:
    Fault LoadParameters(GameParameters& parameters) override {
        GameParameters p = GameParameters::SetupDefaults();
        p.totoper = kOperators;
        p.rods = kRounds;
        parameters.SetValues(p.Values());
        return {};
    }
    Option ReadOption() override { return {0.0, std::nullopt}; }
};

// A clock at second 0, which never re-seeds: the same game at every run.
class StillClock final : public Clock {
public:
    int SecondsField() override { return 0; }
    std::uint64_t Reading() override { return 0; }
};

struct CapturedGame {
    GameInfo info;
    std::vector<RoundRecord> rounds;  // round 0 first
};

// A 99 x 99 game as the programs play and record it, every operator ordering by every mode.
class PlayedGame {
public:
    PlayedGame() {
        engine_.StartGame();
        info.folder = "/home/prof/turma";
        info.program_version = "Tarvok 1.0";
        info.parameters = parameters_.Values();
        info.operators = kOperators;
        info.rounds = kRounds;
        start = CaptureRound(0, engine_, parameters_, BoardCells{}, {}, draws_, log_, view_.log);
    }
    bool InPlay() const { return engine_.InPlay(); }
    // Types every order of the round.
    void Type() {
        constexpr std::array<const char*, 4> kOrders = {"12", "30", "7", "45"};
        for (int op = 1; op <= kOperators; ++op) {
            for (int m = 1; m <= 4; ++m) {
                engine_.board().matpri.SetCellText(op, m, kOrders[static_cast<std::size_t>(m - 1)]);
            }
        }
    }
    // Submits the round typed and gives what the record keeps of it.
    RoundRecord Submit() {
        const int number = parameters_.rodada;
        const BoardCells before(engine_.board());
        std::vector<OrderTexts> typed = TypedOrders(engine_.board(), kOperators);
        engine_.SubmitRound();
        return CaptureRound(number, engine_, parameters_, before, std::move(typed), draws_, log_,
                            view_.log);
    }

    GameInfo info;
    RoundRecord start;

private:
    GameParameters parameters_;
    FixedParameters files_;
    Pcg32Source generator_;
    DrawTap draws_{generator_};
    StillClock clock_;
    RecordingView view_;
    LogTap log_{view_};
    GameEngine engine_{parameters_, files_, draws_, clock_, log_};
};

const CapturedGame& RealGame() {
    static const CapturedGame game = [] {
        CapturedGame g;
        PlayedGame played;
        g.info = played.info;
        g.rounds.push_back(played.start);
        while (played.InPlay()) {
            played.Type();
            g.rounds.push_back(played.Submit());
        }
        return g;
    }();
    return game;
}

// The bytes a bare transaction stores in place of a round: all of its content, end to end.
std::string FlatBytes(const RoundRecord& r) {
    std::string out;
    const auto add = [&out](const void* data, std::size_t size) {
        out.append(static_cast<const char*>(data), size);
    };
    add(r.parameters.data(), sizeof r.parameters);
    for (const OrderTexts& o : r.orders)
        for (const std::string& t : o) out += t;
    add(r.draws.data(), r.draws.size() * sizeof(float));
    for (const Crisis& c : r.crises) add(&c, sizeof c);
    for (const CellChange& c : r.cells) {
        const int header[4] = {static_cast<int>(c.table), c.row, c.column,
                               static_cast<int>(c.color)};
        add(header, sizeof header);
        out += c.text;
    }
    for (const std::string& line : r.log_lines) out += line;
    out += r.log_text;
    return out;
}

// --- Where the files go ---------------------------------------------------------------------

// A folder beside this program, on the same file system for both sides of the comparison.
const fs::path& Workspace() {
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec || beside.empty()) beside = fs::current_path();
        std::string pattern = (beside / "record-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// A round of the game to record: the content of a real round, numbered to follow on.
const RoundRecord& RealRound(int number) {
    return RealGame().rounds[static_cast<std::size_t>((number - 1) % kRounds + 1)];
}

// A submit of a 99-operator game recorded, committed and flushed, one per iteration.
void BM_RecordRound99(benchmark::State& state) {
    const fs::path path = Workspace() / "rounds.sqlite";
    auto opened = GameRecord::Open(path);
    if (!opened) {
        state.SkipWithError(opened.fault->c_str());
        return;
    }
    GameRecord& record = *opened.value;
    auto game = record.CreateGame(RealGame().info, RealGame().rounds[0]);
    if (!game) {
        state.SkipWithError(game.fault->c_str());
        return;
    }
    RoundRecord round;
    std::int64_t bytes = 0;
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        round = RealRound(++number);
        round.number = number;
        bytes += static_cast<std::int64_t>(FlatBytes(round).size());
        state.ResumeTiming();
        if (Fault fault = record.WriteRound(game.value, round)) {
            state.SkipWithError(fault->c_str());
            break;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RecordRound99)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 99 x 99 submit as the programs make it: the engine settles the round, its changes are
// captured and the record commits them, one per iteration.
void BM_SubmitWithCommit99x99(benchmark::State& state) {
    const fs::path path = Workspace() / "submits.sqlite";
    auto opened = GameRecord::Open(path);
    if (!opened) {
        state.SkipWithError(opened.fault->c_str());
        return;
    }
    std::unique_ptr<PlayedGame> game;
    std::optional<GameRecorder> recorder;
    for (auto _ : state) {
        state.PauseTiming();
        if (!game || !game->InPlay()) {
            game = std::make_unique<PlayedGame>();
            recorder.emplace(opened.value.get(), game->info, game->start);
            if (Fault fault = recorder->Flush()) {
                state.SkipWithError(fault->c_str());
                break;
            }
        }
        game->Type();
        state.ResumeTiming();
        if (Fault fault = recorder->Add(game->Submit())) {
            state.SkipWithError(fault->c_str());
            break;
        }
    }
}
BENCHMARK(BM_SubmitWithCommit99x99)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes as one blob row, in one transaction, with the same durability.
void BM_BareTransaction99(benchmark::State& state) {
    const fs::path path = Workspace() / "bare.sqlite";
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS blobs (id INTEGER PRIMARY KEY, data BLOB)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO blobs (data) VALUES (?)", -1, &insert, nullptr) !=
            SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    std::string blob;
    std::int64_t bytes = 0;
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RoundRecord round = RealRound(++number);
        round.number = number;
        blob = FlatBytes(round);
        bytes += static_cast<std::int64_t>(blob.size());
        state.ResumeTiming();
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok &&
             sqlite3_bind_blob64(insert, 1, blob.data(), blob.size(), SQLITE_STATIC) == SQLITE_OK;
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    state.SetBytesProcessed(bytes);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(BM_BareTransaction99)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records the whole captured game into a new file; returns why it could not.
std::optional<std::string> RecordWholeGame(const fs::path& path) {
    const CapturedGame& real = RealGame();
    auto opened = GameRecord::Open(path);
    if (!opened) return opened.fault;
    auto game = opened.value->CreateGame(real.info, real.rounds[0]);
    if (!game) return game.fault;
    for (std::size_t r = 1; r < real.rounds.size(); ++r)
        if (Fault fault = opened.value->WriteRound(game.value, real.rounds[r])) return fault;
    return std::nullopt;
}

// A whole 99 x 99 game into a new file; the counters give the file's size once it is closed,
// and the sizes of an average round.
void BM_WholeGame99x99(benchmark::State& state) {
    std::uintmax_t size = 0;
    int attempt = 0;
    for (auto _ : state) {
        const fs::path path = Workspace() / ("game-" + std::to_string(++attempt) + ".sqlite");
        if (std::optional<std::string> fault = RecordWholeGame(path)) {
            state.SkipWithError(fault->c_str());
            return;
        }
        size = fs::file_size(path);
    }
    const CapturedGame& real = RealGame();
    double cells = 0, draws = 0, log_text = 0, flat = 0;
    for (std::size_t r = 1; r < real.rounds.size(); ++r) {
        cells += static_cast<double>(real.rounds[r].cells.size());
        draws += static_cast<double>(real.rounds[r].draws.size());
        log_text += static_cast<double>(real.rounds[r].log_text.size());
        flat += static_cast<double>(FlatBytes(real.rounds[r]).size());
    }
    const double rounds = static_cast<double>(real.rounds.size() - 1);
    state.counters["file_KiB"] = static_cast<double>(size) / 1024;
    state.counters["cells/round"] = cells / rounds;
    state.counters["draws/round"] = draws / rounds;
    state.counters["log_B/round"] = log_text / rounds;
    state.counters["content_KiB"] = flat / 1024;
    // Against the game's own export, the smallest file that holds what a teacher grades.
    StoredGame stored;
    stored.info = real.info;
    stored.rounds = real.rounds;
    const fs::path csv = Workspace() / "game.csv";
    if (Fault fault = ExportGame(stored, csv)) {
        state.SkipWithError(fault->c_str());
        return;
    }
    state.counters["csv_KiB"] = static_cast<double>(fs::file_size(csv)) / 1024;
}
BENCHMARK(BM_WholeGame99x99)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a record that holds ten 99 x 99 games: opening checks every page of the file.
void BM_OpenTenGameRecord(benchmark::State& state) {
    const fs::path path = Workspace() / "ten-games.sqlite";
    for (int g = 0; g < 10; ++g) {
        if (std::optional<std::string> fault = RecordWholeGame(path)) {
            state.SkipWithError(fault->c_str());
            return;
        }
    }
    for (auto _ : state) {
        auto opened = GameRecord::Open(path);
        if (!opened) {
            state.SkipWithError(opened.fault->c_str());
            break;
        }
    }
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(path)) / 1024;
}
BENCHMARK(BM_OpenTenGameRecord)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Workspace(), ec);
    return 0;
}
