// Speed of a submit against the number text it cannot avoid, and of the number text itself.

#include "game_engine.h"
#include "number_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parameters straight from memory, with an option file that never asks for a reload.
class FixedParameters final : public ParameterSource {
public:
    // Starts from the setup values and changes only totoper and rods, so each benchmark size
    // differs from the setup game in the operator count and the number of rounds alone.
    FixedParameters(int operators, int rounds) {
        stored_ = GameParameters::SetupDefaults();
        stored_.totoper = operators;
        stored_.rods = rounds;
    }
    // Hands the engine a fresh copy of the stored values on every load and always reports no
    // fault.
    Fault LoadParameters(GameParameters& parameters) override {
        parameters.SetValues(stored_.Values());
        return {};
    }
    Option ReadOption() override { return {0.0, std::nullopt}; }

private:
    GameParameters stored_;
};

// Discards captions and button states; AppendLog passes each line's data to DoNotOptimize so the
// compiler cannot drop the log text the engine builds.
class NullView final : public GameView {
public:
    void SetRoundCaption(std::string_view) override {}
    void SetSubmitButton(std::string_view, bool) override {}
    void AppendLog(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

// Orders as a class would type them: every operator orders by every mode.
constexpr std::array<const char*, 4> kOrders = {"12", "30", "7", "45"};

// The engine is the last member, so parameters, files, source, clock and view are already
// constructed when it takes them; moving it above them would hand it members not yet built.
struct Game {
    Game(int operators, int rounds)
        : files(operators, rounds), engine(parameters, files, source, clock, view) {
        engine.StartGame();
    }
    // Rewrites every order cell each call, with 1-based operators and modes: mode m gets kOrders[m
    // - 1], so mode 3 of every operator reads "7" and each round submits the same orders.
    void TypeOrders() {
        for (int op = 1; op <= engine.Operators(); ++op) {
            for (int m = 1; m <= 4; ++m)
                engine.board().matpri.SetCellText(op, m, kOrders[static_cast<std::size_t>(m - 1)]);
        }
    }
    GameParameters parameters;
    FixedParameters files;
    Pcg32Source source;
    SystemClock clock;
    NullView view;
    GameEngine engine;
};

// One submit per iteration, round after round; a finished game is replaced by a new one.
void BM_SubmitRound(benchmark::State& state) {
    // The two values come from each Args pair below: {99, 99} means 99 operators and 99 rounds.
    const int operators = static_cast<int>(state.range(0));
    const int rounds = static_cast<int>(state.range(1));
    auto game = std::make_unique<Game>(operators, rounds);
    for (auto _ : state) {
        // Replacing a finished game and typing the orders are kept out of the timing, so only
        // SubmitRound is measured.
        state.PauseTiming();
        // With {4, 6}, once the engine reports the game no longer in play after its last submit,
        // the next iteration starts on a new game.
        if (!game->engine.InPlay()) game = std::make_unique<Game>(operators, rounds);
        game->TypeOrders();
        state.ResumeTiming();
        game->engine.SubmitRound();
    }
}
BENCHMARK(BM_SubmitRound)
    ->Args({4, 6})
    ->Args({20, 20})
    ->Args({99, 99})
    ->Unit(benchmark::kMicrosecond);

// Times a whole game, including building the engine and typing the orders of every round.
void BM_WholeGame99x99(benchmark::State& state) {
    for (auto _ : state) {
        Game game(99, 99);
        while (game.engine.InPlay()) {
            game.TypeOrders();
            game.engine.SubmitRound();
        }
        // Reading a result after the loop keeps the game's work from being optimized away.
        benchmark::DoNotOptimize(game.engine.Uso(1));
    }
}
BENCHMARK(BM_WholeGame99x99)->Unit(benchmark::kMillisecond);

// The floor of a 99 x 99 submit: the same TextFromNumber and NumberFromText calls, in the same
// pattern, on plain strings, with no board, no draws and no clock.
struct PlainRow {
    // Only indices 1 to 9 are used; arrivals is indexed by round, up to 99.
    std::array<std::string, 10> balance;
    std::array<std::string, 100> arrivals;
    std::array<std::string, 4> orders;
};

// Each update goes text to number to text, as a cell value does in the engine.
void AddToText(std::string& text, double amount) {
    text = TextFromNumber(NumberFromText(text) + amount);
}

void BM_NumberTextFloor99x99(benchmark::State& state) {
    constexpr int kOperators = 99;
    constexpr int kRounds = 99;
    // One row more than operators, so operators index from 1 and row 0 stays unused.
    std::vector<PlainRow> rows(kOperators + 1);
    std::array<std::string, kRounds + 1> demand;
    for (auto& d : demand) d = " 31";
    int round = 1;
    for (auto _ : state) {
        // The demand revision: the first round read back, every later round read and written.
        double first = NumberFromText(demand[1]);
        // Each later round is scaled by 1.01 and floored, with the first round standing in for a
        // zero: " 31" gives floor(31.31), which is 31.
        for (int r = round + 1; r <= kRounds; ++r) {
            const double c = NumberFromText(demand[static_cast<std::size_t>(r)]);
            demand[static_cast<std::size_t>(r)] =
                TextFromNumber(std::floor((c != 0 ? c : first) * 1.01));
        }
        for (int op = 1; op <= kOperators; ++op) {
            PlainRow& row = rows[static_cast<std::size_t>(op)];
            std::array<double, 4> q{};
            for (std::size_t m = 0; m < 4; ++m) {
                row.orders[m] = kOrders[m];
                q[m] = NumberFromText(row.orders[m]);
            }
            // An order of mode m arrives at round + m, and arrivals past round 99 are dropped: at
            // round 98 only m = 0 and m = 1 are added.
            for (int m = 0; m < 4; ++m) {
                if (round + m <= kRounds)
                    AddToText(row.arrivals[static_cast<std::size_t>(round + m)],
                              q[static_cast<std::size_t>(m)]);
            }
            // With the orders 12, 30, 7 and 45 this adds 60 + 90 + 14 + 45 = 209; the line below
            // adds (2400 + 1120 + 10800) / 100 = 143.2.
            AddToText(row.balance[1], q[0] * 5 + q[1] * 3 + q[2] * 2 + q[3]);
            AddToText(row.balance[2], (q[1] * 80 + q[2] * 160 + q[3] * 240) / 100);
            AddToText(row.balance[3], 5);
            AddToText(row.balance[4], NumberFromText(demand[static_cast<std::size_t>(round)]));
            AddToText(row.balance[5],
                      NumberFromText(row.arrivals[static_cast<std::size_t>(round)]));
            // The smaller of a and d goes to balance[6]; when a < d the difference stays in
            // balance[4] and 60 times it is added to balance[8]; otherwise a - d stays in
            // balance[5] and 0.8 times it goes to balance[7].
            const double d = NumberFromText(row.balance[4]);
            const double a = NumberFromText(row.balance[5]);
            row.balance[6] = TextFromNumber(std::min(a, d));
            row.balance[4] = TextFromNumber(a < d ? d - a : 0);
            row.balance[5] = TextFromNumber(a < d ? 0 : a - d);
            AddToText(row.balance[a < d ? 8 : 7], a < d ? 60 * (d - a) : (a - d) * 0.8);
            // Balances 1, 2, 3, 7 and 8 are summed into balance[9].
            const double s = NumberFromText(row.balance[1]) + NumberFromText(row.balance[2]) +
                             NumberFromText(row.balance[3]) + NumberFromText(row.balance[7]) +
                             NumberFromText(row.balance[8]);
            AddToText(row.balance[9], s);
        }
        benchmark::DoNotOptimize(TextFromNumber(round));
        benchmark::DoNotOptimize(TextFromNumber(round + 1));
        // After round 99 every row and the demand are reset, so later iterations repeat the same
        // 99-round cycle instead of growing the numbers.
        if (++round > kRounds) {
            round = 1;
            for (auto& row : rows) row = PlainRow{};
            for (auto& d : demand) d = " 31";
        }
    }
}
BENCHMARK(BM_NumberTextFloor99x99)->Unit(benchmark::kMicrosecond);

// Values as they stand in a game's cells: whole numbers, short fractions, long fractions.
const std::vector<double>& GameValues() {
    // A function-local static, built once and shared by both formatting benchmarks.
    static const std::vector<double> values = {0,
                                               5,
                                               17,
                                               480,
                                               1125.8,
                                               0.8,
                                               4.8,
                                               3445.8,
                                               113415,
                                               2.0 / 3.0,
                                               16.3629730594176,
                                               1697.4,
                                               0.1 + 0.2,
                                               125779.8,
                                               1e6 / 7,
                                               31.6,
                                               69,
                                               615};
    return values;
}

void BM_TextFromNumber(benchmark::State& state) {
    const auto& values = GameValues();
    for (auto _ : state) {
        for (double v : values) benchmark::DoNotOptimize(FormatNumber(v));
    }
    // Items are counted per value, so the reported rate is per formatted number and can be
    // compared with BM_ToChars.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_TextFromNumber);

// std::to_chars without a format gives the shortest text for a double, which fits well within 64
// chars; DoNotOptimize on buf keeps the writes from being dropped.
void BM_ToChars(benchmark::State& state) {
    const auto& values = GameValues();
    char buf[64];
    for (auto _ : state) {
        for (double v : values) {
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            benchmark::DoNotOptimize(res.ptr);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ToChars);

}  // namespace

BENCHMARK_MAIN();
