/*
 * Sets a RecordedPlay between the engine and the program's sources: draws flow from the live
 * source, or from a ListedThen over a repeated game's draws, through ReplaySources into a DrawTap,
 * and log lines go through a LogTap, so each capture sees them. Started records round 0 and opens
 * the recorder. Each BeforeSubmit and Submitted pair records one settled round. Resume takes
 * Started's place for a game a crash cut short.
 */
#include "recorded_play.h"

namespace {

// When the setup repeats a game, draws come from the ListedThen built over that game's draws and
// the live source; otherwise from the live source alone.
UniformSource& LiveSource(const std::unique_ptr<ListedThen>& repeated, UniformSource& source) {
    return repeated ? static_cast<UniformSource&>(*repeated) : source;
}

}  // namespace

// The member order matters: repeated_ must exist before replay_ reads it through LiveSource, and
// tap_ wraps replay_'s draws. The repeated draws are moved out of setup_.
RecordedPlay::RecordedPlay(Setup setup, ParameterSource& files, UniformSource& source,
                           GameView& view)
    : setup_(std::move(setup)),
      repeated_(setup_.same_as
                    ? std::make_unique<ListedThen>(std::move(setup_.repeated_draws), source)
                    : nullptr),
      replay_(files, LiveSource(repeated_, source), setup_.seed.has_value()),
      tap_(replay_.draws()),
      log_(view) {}

Fault RecordedPlay::Started(const GameEngine& engine, const GameParameters& parameters,
                            const std::string& log_text) {
    // Without a record, recorder_ stays empty, so BeforeSubmit, Submitted and Flush do nothing.
    if (setup_.record == nullptr) return {};
    GameInfo info;
    info.folder = setup_.folder;
    info.program_version = setup_.program_version;
    info.seed = setup_.seed;
    info.same_as = setup_.same_as;
    info.parameters = parameters.Values();
    info.operators = engine.Operators();
    info.rounds = engine.Rounds();
    // Round 0 is the start, captured against an empty board with no typed orders; Flush writes it
    // at once.
    recorder_.emplace(setup_.record, info,
                      CaptureRound(0, engine, parameters, BoardCells{}, {}, tap_, log_, log_text));
    return recorder_->Flush();
}

void RecordedPlay::BeforeSubmit(const GameEngine& engine) {
    if (!recorder_ || !engine.InPlay()) return;
    before_ = BoardCells(engine.board());
    typed_ = TypedOrders(engine.board(), engine.Operators());
}

Fault RecordedPlay::Submitted(const GameEngine& engine, const GameParameters& parameters,
                              const std::string& log_text) {
    if (!recorder_ || typed_.empty()) return {};
    // Submitted runs after the round is settled, so the round recorded is one below rodada: rodada
    // 4 records round 3.
    const int number = parameters.rodada - 1;
    Fault fault = recorder_->Add(
        CaptureRound(number, engine, parameters, before_, std::move(typed_), tap_, log_, log_text));
    typed_.clear();
    if (!engine.InPlay()) {
        // A fault from Finish replaces one from Add.
        if (Fault finish = recorder_->Finish()) fault = finish;
    }
    return fault;
}

Fault RecordedPlay::Resume(GameEngine& engine, const StoredGame& game) {
    // Emptying both taps before and after the replay keeps what the replay drew and logged out of
    // the next round's capture.
    tap_.Take();
    log_.Take();
    // The view gets the recorded log box whole afterwards, not line by line.
    log_.SetQuiet(true);
    const Fault fault = replay_.Replay(engine, game);
    log_.SetQuiet(false);
    if (fault) return fault;
    tap_.Take();
    log_.Take();
    // A game repeating another goes on with that game's draws after those replayed.
    if (repeated_) repeated_->Skip(AllDraws(game).size());
    if (setup_.record == nullptr) return {};
    recorder_.emplace(setup_.record, game.id);
    if (Fault held = setup_.record->Hold(game.id)) return held;
    // Every round was recorded, but not that the game ended.
    if (!engine.InPlay()) return recorder_->Finish();
    return {};
}
