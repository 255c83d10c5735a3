#pragma once

#include "game_engine.h"
#include "game_record.h"
#include "game_recording.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A game played by a program and kept in the record, round by round: it stands between the
// engine and the program's parameter source, random source and view, so that it sees every draw
// and log line; it records the start and each submit; and it can rebuild a game that a crash cut
// short by replaying its record. Without a record the game is played as it would be without it.
class RecordedPlay {
public:
    struct Setup {
        GameRecord* record = nullptr;  // may be null: nothing is recorded
        std::string folder;            // the working folder the game is played in
        std::string program_version;
        std::optional<std::uint64_t> seed;    // the game's chance comes from this seed
        std::optional<std::int64_t> same_as;  // the game repeats this recorded game's draws
        std::vector<float> repeated_draws;    // that game's draws, in order
    };

    // source and clock are the game's own, seeded as the setup says by the caller.
    RecordedPlay(Setup setup, ParameterSource& files, UniformSource& source, GameView& view);

    // What the engine is to be built with.
    ParameterSource& parameters() { return replay_.parameters(); }
    UniformSource& draws() { return tap_; }
    GameView& view() { return log_; }

    // After the engine started a new game: records its start.
    Fault Started(const GameEngine& engine, const GameParameters& parameters,
                  const std::string& log_text);
    // Right before the engine settles a round.
    void BeforeSubmit(const GameEngine& engine);
    // Right after: records the submit, and the end of the game when it ended.
    Fault Submitted(const GameEngine& engine, const GameParameters& parameters,
                    const std::string& log_text);

    // Rebuilds a recorded game in play in an engine that has not started: every recorded round
    // replayed and checked cell by cell; the game is then held and goes on being recorded.
    // Draws come again from the live source when the game was seeded or repeats another, so
    // that its chance stands where the recorded game left it. Returns a fault, and the engine
    // must not be used, when the game does not replay as recorded. The view gets the captions
    // and the button but no log line: the caller puts the recorded log box back whole.
    Fault Resume(GameEngine& engine, const StoredGame& game);

    // Writes what the record still lacks, as when the program closes.
    Fault Flush() { return recorder_ ? recorder_->Flush() : Fault{}; }

    GameRecord* Record() const { return setup_.record; }
    std::optional<std::int64_t> Game() const {
        return recorder_ ? recorder_->Game() : std::nullopt;
    }

private:
    Setup setup_;
    std::unique_ptr<ListedThen> repeated_;
    ReplaySources replay_;
    DrawTap tap_;
    LogTap log_;
    std::optional<GameRecorder> recorder_;
    BoardCells before_;
    std::vector<OrderTexts> typed_;
};
