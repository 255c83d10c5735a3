// Speed of recording a submit against a bare SQLite transaction of the same bytes with the same
// durability, and the size of the record of a whole game.

#include "game_engine.h"
#include "game_record.h"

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

// The program's generator, telling every draw it gives.
class CapturedDraws final : public UniformSource {
public:
    float NextUniform() override {
        const float u = source_.NextUniform();
        draws.push_back(u);
        return u;
    }
    void Seed(std::uint64_t seed) override { source_.Seed(seed); }
    std::vector<float> draws;

private:
    Pcg32Source source_;
};

// A clock at second 0, which never re-seeds: the same game at every run.
class StillClock final : public Clock {
public:
    int SecondsField() override { return 0; }
    std::uint64_t Reading() override { return 0; }
};

class CapturedLog final : public GameView {
public:
    void SetRoundCaption(std::string_view) override {}
    void SetSubmitButton(std::string_view, bool) override {}
    void AppendLog(std::string_view line) override {
        lines.emplace_back(line);
        text += line;
    }
    std::vector<std::string> lines;
    std::string text;
};

// Every cell whose text or colour differs between two boards of the same shape.
void AddChanges(BoardTableId id, const BoardTable& before, const BoardTable& after,
                std::vector<CellChange>& cells) {
    for (int r = 0; r < after.RowCount(); ++r) {
        for (int c = 0; c < after.ColumnCount(); ++c) {
            const bool inside = r < before.RowCount() && c < before.ColumnCount();
            if (inside && before.Text(r, c) == after.Text(r, c) &&
                before.BackColor(r, c) == after.BackColor(r, c))
                continue;
            cells.push_back({id, r, c, after.Text(r, c), after.BackColor(r, c)});
        }
    }
}

void AddChanges(const Board& before, const Board& after, std::vector<CellChange>& cells) {
    AddChanges(BoardTableId::Demanda, before.demanda, after.demanda, cells);
    AddChanges(BoardTableId::Matpri, before.matpri, after.matpri, cells);
    AddChanges(BoardTableId::Proaca, before.proaca, after.proaca, cells);
    AddChanges(BoardTableId::Quanto, before.quanto, after.quanto, cells);
}

struct CapturedGame {
    GameInfo info;
    std::vector<RoundRecord> rounds;  // round 0 first
};

// A 99 x 99 game in which every operator orders by every mode each round.
const CapturedGame& RealGame() {
    static const CapturedGame game = [] {
        CapturedGame g;
        GameParameters parameters;
        FixedParameters files;
        CapturedDraws source;
        StillClock clock;
        CapturedLog view;
        GameEngine engine(parameters, files, source, clock, view);
        const Board empty = engine.board();
        engine.StartGame();
        RoundRecord start;
        start.parameters = parameters.Values();
        start.draws = std::move(source.draws);
        AddChanges(empty, engine.board(), start.cells);
        start.log_text = view.text;
        g.info.folder = "/home/prof/turma";
        g.info.program_version = "Tarvok 1.0";
        g.info.parameters = start.parameters;
        g.info.operators = kOperators;
        g.info.rounds = kRounds;
        g.rounds.push_back(std::move(start));

        constexpr std::array<const char*, 4> kOrders = {"12", "30", "7", "45"};
        while (engine.InPlay()) {
            RoundRecord round;
            round.number = parameters.rodada;
            for (int op = 1; op <= kOperators; ++op) {
                for (int m = 1; m <= 4; ++m)
                    engine.board().matpri.SetCellText(op, m,
                                                      kOrders[static_cast<std::size_t>(m - 1)]);
                round.orders.push_back({kOrders[0], kOrders[1], kOrders[2], kOrders[3]});
            }
            const Board before = engine.board();
            source.draws.clear();
            view.lines.clear();
            engine.SubmitRound();
            round.parameters = parameters.Values();
            round.draws = source.draws;
            AddChanges(before, engine.board(), round.cells);
            round.log_lines = view.lines;
            round.log_text = view.text;
            for (const std::string& line : round.log_lines) {
                // "rodada R - operador O crise aerea ": the operator and the mode, back from the
                // line the engine wrote.
                const auto op_at = line.find("operador ");
                if (op_at == std::string::npos || line.find(" crise ") == std::string::npos)
                    continue;
                const int op = std::atoi(line.c_str() + op_at + 9);
                const char* const modes[] = {"aerea", "rodo", "ferro", "hidro"};
                for (int m = 0; m < 4; ++m)
                    if (line.find(modes[m]) != std::string::npos) round.crises.push_back({op, m});
            }
            g.rounds.push_back(std::move(round));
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
