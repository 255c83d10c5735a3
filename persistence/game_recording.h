#pragma once

#include "game_engine.h"
#include "game_record.h"
#include "recording_view.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What ties a game being played to its record: the draws it consumes, the cells and log lines
// each submit changes, a record written round by round however often the disk fails, and a
// recorded game played again through the engine.

// Passes the draws of a source on, keeping each in the order the game consumed it.
class DrawTap final : public UniformSource {
public:
    explicit DrawTap(UniformSource& inner) : inner_(inner) {}
    float NextUniform() override {
        const float u = inner_.NextUniform();
        if (!quiet_) taken_.push_back(u);
        return u;
    }
    void Seed(std::uint64_t seed) override { inner_.Seed(seed); }
    // The draws taken since the last call.
    std::vector<float> Take() { return std::exchange(taken_, {}); }
    // While quiet, draws pass without being kept: a replay that keeps its own.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    UniformSource& inner_;
    std::vector<float> taken_;
    bool quiet_ = false;
};

// A clock whose readings are a sequence made from a seed, so that re-seeding from it gives the
// same draws in every game started with that seed.
class SeededClock final : public Clock {
public:
    explicit SeededClock(std::uint64_t seed) : state_(seed) {}
    int SecondsField() override;
    std::uint64_t Reading() override;

private:
    std::uint64_t Next();
    std::uint64_t state_;
};

// Replays a list of draws, then goes on with another source once the list is used up.
class ListedThen final : public UniformSource {
public:
    ListedThen(std::vector<float> draws, UniformSource& then)
        : draws_(std::move(draws)), then_(then) {}
    float NextUniform() override {
        return next_ < draws_.size() ? draws_[next_++] : then_.NextUniform();
    }
    // Goes on after the first `count` draws of the list, as a game that already took them.
    void Skip(std::size_t count) { next_ = std::min(draws_.size(), next_ + count); }
    // Seeding reaches the other source only once the list is used up, as its draws follow.
    void Seed(std::uint64_t seed) override {
        if (next_ >= draws_.size()) then_.Seed(seed);
    }

private:
    std::vector<float> draws_;
    std::size_t next_ = 0;
    UniformSource& then_;
};

// Passes a game's view on, keeping the log lines appended since the last call.
class LogTap final : public GameView {
public:
    explicit LogTap(GameView& inner) : inner_(inner) {}
    void SetRoundCaption(std::string_view caption) override {
        if (quiet_) {
            held_caption_ = caption;
        } else {
            inner_.SetRoundCaption(caption);
        }
    }
    void SetSubmitButton(std::string_view caption, bool enabled) override {
        if (quiet_) {
            held_button_ = {std::string(caption), enabled};
        } else {
            inner_.SetSubmitButton(caption, enabled);
        }
    }
    void AppendLog(std::string_view line) override {
        lines_.emplace_back(line);
        if (!quiet_) inner_.AppendLog(line);
    }
    std::vector<std::string> Take() { return std::exchange(lines_, {}); }
    // While quiet, nothing reaches the view: log lines are kept, and of the round's caption and
    // the button only the last ones, passed on when the quiet ends. For a replay whose log the
    // caller puts back whole.
    void SetQuiet(bool quiet) {
        quiet_ = quiet;
        if (quiet) return;
        if (held_caption_) inner_.SetRoundCaption(*std::exchange(held_caption_, std::nullopt));
        if (held_button_) {
            const auto [caption, enabled] = *std::exchange(held_button_, std::nullopt);
            inner_.SetSubmitButton(caption, enabled);
        }
    }

private:
    GameView& inner_;
    std::vector<std::string> lines_;
    bool quiet_ = false;
    std::optional<std::string> held_caption_;
    std::optional<std::pair<std::string, bool>> held_button_;
};

// What a submit changed on the four tables. Made just before the submit, it starts each table's
// journal, so that telling the changes afterwards costs only the cells that changed; the last
// one made of a board is the one that can tell them. Made empty, it stands for a board with no
// text and no colour.
class BoardCells {
public:
    BoardCells() = default;
    explicit BoardCells(Board& board);
    // The cells of `after` (the board this was made of) that differ from what they held then,
    // table by table, row by row.
    std::vector<CellChange> Changes(const Board& after) const;

private:
    bool journaled_ = false;
};

// Every draw a recorded game consumed, in order.
std::vector<float> AllDraws(const StoredGame& game);

// The four tables of the board by their id.
const BoardTable& TableOf(const Board& board, BoardTableId table);
BoardTable& TableOf(Board& board, BoardTableId table);

// The orders as typed in matpri, operator 1 first.
std::vector<OrderTexts> TypedOrders(const Board& board, int operators);

// What the start (number 0, from empty cells and no orders) or a submit did: the parameters in
// force, the orders typed before it, the draws and log lines its taps kept, the crises, the
// cells that differ from `before`, and the log box's whole text afterwards.
RoundRecord CaptureRound(int number, const GameEngine& engine, const GameParameters& parameters,
                         const BoardCells& before, std::vector<OrderTexts> orders, DrawTap& draws,
                         LogTap& log, std::string log_text);

// Keeps a game's record written round by round: every round is kept until the record holds it,
// so that a record that could not be written (disk full, read-only, vanished) gets every
// missing round at the next write that works.
class GameRecorder {
public:
    // record may be null: the game is then played unrecorded.
    GameRecorder(GameRecord* record, GameInfo info, RoundRecord start);
    // Goes on with a game the record already holds, from its last recorded round.
    GameRecorder(GameRecord* record, std::int64_t game);

    // Adds a submit (or the end of the game) and writes all that is missing. The fault says
    // that something could not be written yet; the game goes on all the same.
    Fault Add(RoundRecord round);
    Fault Finish();
    // Writes what is missing; no fault when nothing is.
    Fault Flush();

    std::optional<std::int64_t> Game() const { return game_; }
    GameRecord* Record() const { return record_; }

private:
    GameRecord* record_;
    GameInfo info_;
    std::optional<std::int64_t> game_;
    std::vector<RoundRecord> pending_;  // the start first while the game is not created yet
    bool finished_ = false;
};

// The sources of a game that replays a recorded one before it goes on: while replaying, the
// recorded parameters of each round, and the recorded draws (or, with a live source that was
// seeded as the recorded game was, its own draws, each checked against the recorded one, so that
// the source stands afterwards exactly where the recorded game left it); then the files and the
// live source, as in any game.
class ReplaySources {
public:
    ReplaySources(ParameterSource& files, UniformSource& live, Clock& clock, bool draw_from_live)
        : parameters_(files), draws_(live, draw_from_live), clock_(clock, draws_) {}

    ParameterSource& parameters() { return parameters_; }
    UniformSource& draws() { return draws_; }
    Clock& clock() { return clock_; }

    // Replays a recorded game into an engine made with these sources and not started yet: the
    // start, then the first `rounds` submits (all when nullopt), each with its recorded
    // parameters, orders and draws. After the start and after each submit, every recorded cell
    // is compared with the board and `after_round` (when given) is told the round; a difference,
    // or a round that takes other draws than it recorded, stops the replay with a fault that
    // names it. The sources are then live.
    Fault Replay(GameEngine& engine, const StoredGame& game, std::optional<int> rounds = {},
                 const std::function<void(const RoundRecord&)>& after_round = {});

private:
    class Parameters final : public ParameterSource {
    public:
        explicit Parameters(ParameterSource& files) : files_(files) {}
        Fault LoadParameters(GameParameters& parameters) override;
        Option ReadOption() override;
        ParameterSource& files_;
        const ParameterValues* recorded = nullptr;
    };
    class Draws final : public UniformSource {
    public:
        Draws(UniformSource& live, bool from_live) : live_(live), from_live_(from_live) {}
        float NextUniform() override;
        void Seed(std::uint64_t seed) override {
            if (recorded == nullptr || from_live_) live_.Seed(seed);
        }
        UniformSource& live_;
        bool from_live_;
        const std::vector<float>* recorded = nullptr;
        std::size_t next = 0;
        bool differs = false;
    };
    // While recorded draws stand in for the live source, the clock is not read: its readings
    // would only re-seed a source the replay does not draw from.
    class Times final : public Clock {
    public:
        Times(Clock& live, const Draws& draws) : live_(live), draws_(draws) {}
        int SecondsField() override { return Replaying() ? 0 : live_.SecondsField(); }
        std::uint64_t Reading() override { return live_.Reading(); }

    private:
        bool Replaying() const { return draws_.recorded != nullptr && !draws_.from_live_; }
        Clock& live_;
        const Draws& draws_;
    };
    Fault Check(GameEngine& engine, const RoundRecord& round);

    Parameters parameters_;
    Draws draws_;
    Times clock_;
};

// A recorded game played again on its own, with the captions and the log it showed. The game
// must outlive the replay.
class GameReplay {
public:
    explicit GameReplay(const StoredGame& game);
    Fault Play(std::optional<int> rounds = std::nullopt);

    GameEngine& engine() { return engine_; }
    const std::string& RoundCaption() const { return view_.round_caption; }
    const std::string& SubmitCaption() const { return view_.submit_caption; }
    bool SubmitEnabled() const { return view_.submit_enabled; }
    const std::string& Log() const { return view_.log; }
    std::function<void(const RoundRecord&)> after_round;

private:
    class NoFiles final : public ParameterSource {
    public:
        Fault LoadParameters(GameParameters&) override { return std::string("sem arquivos"); }
        Option ReadOption() override { return {}; }
    };
    class NoDraws final : public UniformSource {
    public:
        float NextUniform() override { return 0.5f; }
        void Seed(std::uint64_t) override {}
    };
    class NoClock final : public Clock {
    public:
        int SecondsField() override { return 0; }
        std::uint64_t Reading() override { return 0; }
    };

    const StoredGame& game_;
    NoFiles files_;
    NoDraws live_;
    NoClock clock_;
    ReplaySources sources_;
    GameParameters parameters_;
    RecordingView view_;
    GameEngine engine_;
};
