/*
 * Runs a game without windows from command-line arguments and hands back the exit status, the
 * standard output and the standard error as a SimResult instead of printing them. ParseOptions
 * fills Options and settles the mode. RunSim opens the game record when one is named, then lists
 * games, prints team links, replays or exports a stored game, or plays a new one. A played game
 * loads its parameters once and writes each round's orders into matpri before each submit. When a
 * record is open, it captures every round through a GameRecorder, with draws and log lines passing
 * through taps on their way.
 */
#include "sim_run.h"

#include "game_engine.h"
#include "game_export.h"
#include "game_record.h"
#include "game_recording.h"
#include "input_files.h"
#include "number_text.h"
#include "parameter_files.h"
#include "recording_view.h"
#include "text_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

// Status for a bad command line, an unreadable input file or a record fault; kGameError is used
// only when loading parameters or replaying a stored game fails.
constexpr int kUsageError = 2;
constexpr int kGameError = 1;

// Returned on standard output for --help, and appended after a blank line to the usage errors that
// ParseOptions builds.
constexpr const char* kUsage =
    "Uso: tarvok-sim --orders ARQUIVO [--draws ARQUIVO] [--submits N] [--seed N]\n"
    "                [--record ARQUIVO] [--same-as ID]\n"
    "       tarvok-sim [--record ARQUIVO] --list\n"
    "       tarvok-sim [--record ARQUIVO] --replay ID\n"
    "       tarvok-sim [--record ARQUIVO] --links ID\n"
    "       tarvok-sim [--record ARQUIVO] --export ID --to ARQUIVO.csv|ARQUIVO.xlsx\n"
    "\n"
    "Joga uma partida sem janelas, a partir do tarvok.dat (e do tarvok.opt, se houver) da pasta\n"
    "atual, e mostra as tabelas, os títulos e o registro de crises ao fim. Não grava arquivo.\n"
    "\n"
    "  --orders ARQUIVO  pedidos, uma linha por rodada e operador:\n"
    "                    RODADA OPERADOR AEREO RODO FERRO HIDRO\n"
    "                    cada quantidade com até 3 algarismos, ou - para a célula vazia;\n"
    "                    linhas em branco e as que começam por # são ignoradas\n"
    "  --draws ARQUIVO   sorteios uniformes, um por linha (0 <= U < 1), usados no lugar do\n"
    "                    gerador, na ordem em que a partida os consome\n"
    "  --submits N       quantas vezes submeter (padrão: o número de rodadas)\n"
    "  --seed N          semente do acaso: o mesmo N dá a mesma demanda e as mesmas crises\n"
    "  --record ARQUIVO  grava a partida nesse registro (o número da partida sai no erro padrão);\n"
    "                    sem ele, --same-as, --list, --replay, --links e --export usam o\n"
    "                    registro do usuário ($XDG_DATA_HOME/Tarvok/partidas.sqlite)\n"
    "  --same-as ID      joga de novo os parâmetros e os sorteios da partida ID do registro\n"
    "  --list            lista as partidas do registro\n"
    "  --replay ID       mostra o que a partida ID mostrou, só a partir do registro\n"
    "  --links ID        os convites das equipes da partida ID: o número da equipe, uma\n"
    "                    tabulação e o caminho /e/SENHA do seu endereço\n"
    "  --export ID       grava a partida ID em --to ARQUIVO (.csv ou .xlsx)\n"
    "  --help            mostra esta ajuda\n";

// Appends the name on a line of its own, then one line per row with its cells separated by tabs; a
// table with no rows adds only the name line.
void PrintTable(std::string& out, const char* name, const BoardTable& table) {
    out += name;
    out += '\n';
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            if (c > 0) out += '\t';
            out += table.Text(r, c);
        }
        out += '\n';
    }
}

// What a run prints at its end: every table, the captions and the log.
std::string GameOutput(const Board& board, const std::string& round_caption,
                       const std::string& submit_caption, bool submit_enabled,
                       const std::string& log) {
    std::string out;
    PrintTable(out, "demanda", board.demanda);
    PrintTable(out, "matpri", board.matpri);
    PrintTable(out, "proaca", board.proaca);
    PrintTable(out, "quanto", board.quanto);
    out += "numrod\t" + round_caption + "\n";
    out += "Command1\t" + submit_caption + "\t" + (submit_enabled ? "enabled" : "disabled") + "\n";
    out += "cri\n";
    out += log;
    return out;
}

// Leaves the output empty, so a failing run writes only to standard error, prefixed with the
// program name and ended with a newline.
SimResult Failure(int status, const std::string& message) {
    return {status, {}, "tarvok-sim: " + message + "\n"};
}

// from_chars on an unsigned type takes no sign and no leading blank, and the whole text must be
// consumed, so "12x", "-1" and " 5" fail; a value past 18446744073709551615 fails as out of range.
std::optional<std::uint64_t> Seed(const std::string& text) {
    std::uint64_t value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A game number must be 1 or more and fit in int64_t, so both "0" and "9223372036854775808" are
// refused.
std::optional<std::int64_t> GameId(const std::string& text) {
    const std::optional<std::uint64_t> value = Seed(text);
    if (!value || *value == 0 || *value > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// An option that holds a value was given on the command line; a repeated option keeps only its
// last value.
struct Options {
    std::optional<std::string> orders, draws, record, to;
    std::optional<int> submits;
    std::optional<std::uint64_t> seed;
    std::optional<std::int64_t> same_as, replay, exported, links;
    bool list = false;
};

// Reads the command line; the fault is the message of a usage error.
Fault ParseOptions(const std::vector<std::string>& args, Options& options, bool& help) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends parsing at once, so arguments after it are never checked; an unknown argument
        // before it has already returned an error.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return {};
        }
        if (arg == "--list") {
            options.list = true;
            continue;
        }
        static const char* const kWithValue[] = {"--orders", "--draws",   "--submits", "--seed",
                                                 "--record", "--same-as", "--replay",  "--export",
                                                 "--to",     "--links"};
        const bool known =
            std::find(std::begin(kWithValue), std::end(kWithValue), arg) != std::end(kWithValue);
        // An unknown argument, or a known one standing last with no value after it, is a usage
        // error.
        if (i + 1 >= args.size() || !known) {
            return "argumento inesperado: " + Printable(arg) + "\n\n" + kUsage;
        }
        // The next argument is taken as the value whatever it looks like, so "--orders --seed"
        // reads a file named --seed.
        const std::string& value = args[++i];
        // Shared by the four game-number options: it stores the parsed number or nullopt and names
        // the option in its message.
        const auto id = [&](std::optional<std::int64_t>& into) -> Fault {
            into = GameId(value);
            if (!into) return arg + " precisa do número de uma partida (1 ou mais)";
            return {};
        };
        if (arg == "--orders") {
            options.orders = value;
        } else if (arg == "--draws") {
            options.draws = value;
        } else if (arg == "--record") {
            options.record = value;
        } else if (arg == "--to") {
            options.to = value;
        } else if (arg == "--submits") {
            options.submits = WholeNumber(value);
            if (!options.submits) return "--submits precisa de um número inteiro não negativo";
        } else if (arg == "--seed") {
            options.seed = Seed(value);
            if (!options.seed)
                return "--seed precisa de um número inteiro de 0 a 18446744073709551615";
        } else if (Fault fault = id(arg == "--same-as"  ? options.same_as
                                    : arg == "--replay" ? options.replay
                                    : arg == "--links"  ? options.links
                                                        : options.exported)) {
            // Only --same-as, --replay, --links and --export reach this branch, because every
            // other known option was handled above.
            return fault;
        }
    }
    // Counts the modes that were given, not how often each was given: "--list --list" counts once,
    // and a repeated --replay simply keeps its last number.
    const int modes = int{options.list} + int{options.replay.has_value()} +
                      int{options.exported.has_value()} + int{options.links.has_value()};
    if (modes > 1) {
        return std::string("use só um de --list, --replay, --links e --export\n\n") + kUsage;
    }
    if (options.seed && options.same_as) {
        return std::string("use --seed ou --same-as, não os dois\n\n") + kUsage;
    }
    // Reading a recorded game reads the user's own record unless told another, and a game
    // repeating one is recorded beside it; any other game played is recorded only when asked.
    if ((modes == 1 || options.same_as) && !options.record) {
        // After this, every mode and every repeated game has a record path, which RunSim relies on
        // when it dereferences the opened record.
        options.record = DefaultRecordPath().string();
    }
    if (options.exported && !options.to) return std::string("falta --to ARQUIVO\n\n") + kUsage;
    // Checked after the mode count, so a mode needs no --orders; --orders, --draws, --submits and
    // --seed given alongside a mode are accepted and then ignored, because the mode returns first.
    if (modes == 0 && !options.orders) return std::string("falta --orders ARQUIVO\n\n") + kUsage;
    return {};
}

// One line per game, separated by tabs: number, start time, printable folder, operators, rounds,
// rounds played, state, and the seed or "relógio" when the game stored none.
std::string ListText(const std::vector<GameSummary>& games) {
    std::string out;
    for (const GameSummary& game : games) {
        out += IntegerText(game.id) + "\t" + game.started_at + "\t" + Printable(game.folder) +
               "\t" + IntegerText(game.operators) + "\t" + IntegerText(game.rounds) + "\t" +
               IntegerText(game.rounds_played) + "\t" + StateText(game.state) + "\t" +
               (game.seed ? std::to_string(*game.seed) : std::string("relógio")) + "\n";
    }
    return out;
}

// The parameters of a recorded game, round by round, for a game that repeats it.
class RecordedParameters final : public ParameterSource {
public:
    // Keeps references only, so both the stored game and the current parameters must outlive this
    // object; current is read again at each load to pick the round.
    RecordedParameters(const StoredGame& game, const GameParameters& current)
        : game_(game), current_(current) {}
    Fault LoadParameters(GameParameters& parameters) override {
        // A negative round counts as 0, and a round past the stored ones reuses the last: round 7
        // with 5 stored rounds loads index 4.
        const std::size_t round = static_cast<std::size_t>(std::max(current_.rodada, 0));
        if (game_.rounds.empty()) return std::string("a partida gravada não tem parâmetros");
        const std::size_t at = std::min(round, game_.rounds.size() - 1);
        parameters.SetValues(game_.rounds[at].parameters);
        return {};
    }
    Option ReadOption() override { return {1.0, std::nullopt}; }

private:
    const StoredGame& game_;
    const GameParameters& current_;
};

}  // namespace

SimResult RunSim(const std::vector<std::string>& args) {
    Options options;
    bool help = false;
    // A parse fault exits with status 2 and writes nothing to standard output; help exits with
    // status 0 and the usage text.
    if (Fault fault = ParseOptions(args, options, help)) return Failure(kUsageError, *fault);
    if (help) return {0, kUsage, {}};

    std::unique_ptr<GameRecord> record;
    std::string unrecorded;  // why a game that asked to be recorded is played unrecorded
    if (options.record) {
        // Listing, replaying and exporting only read: they create nothing, and read a record
        // in a folder that may not be written.
        const bool reading = options.list || options.replay || options.exported || options.links;
        GameRecord::Options how;
        // Only a game to be played may create the record file; every reading mode opens it
        // read-only.
        how.create = !reading;
        how.read_only = reading;
        Outcome<std::unique_ptr<GameRecord>> opened = GameRecord::Open(*options.record, how);
        // A record that opens read-only lets the game go on unrecorded, with the write fault kept
        // as a warning. --same-as fails instead, because it has to load the stored game from
        // record, which would stay null on this path.
        if (!opened && !reading) {
            // A record that can be read but not written: the game is played all the same.
            GameRecord::Options read;
            read.create = false;
            read.read_only = true;
            if (GameRecord::Open(*options.record, read) && !options.same_as) {
                unrecorded = *opened.fault;
            } else {
                return Failure(kUsageError, *opened.fault);
            }
        } else if (!opened) {
            return Failure(kUsageError, *opened.fault);
        } else {
            record = std::move(opened.value);
        }
    }
    // record is non-null here: every mode was given a record path in ParseOptions, and a reading
    // mode that could not open the record has already returned.
    if (options.list) {
        Outcome<std::vector<GameSummary>> games = record->ListGames();
        if (!games) return Failure(kUsageError, *games.fault);
        return {0, ListText(games.value), {}};
    }
    if (options.links) {
        // The game must be there; a game never opened to the teams has no links yet.
        Outcome<StoredGame> game = record->LoadGame(*options.links);
        if (!game) return Failure(kUsageError, *game.fault);
        Outcome<std::vector<TeamToken>> tokens = record->TeamTokens(*options.links);
        if (!tokens) return Failure(kUsageError, *tokens.fault);
        std::string out;
        for (const TeamToken& token : tokens.value) {
            // One line per team: its number, a tab, then "/e/" followed by the token.
            out += IntegerText(token.team) + "\t/e/" + token.token + "\n";
        }
        return {0, out, {}};
    }
    if (options.replay || options.exported) {
        Outcome<StoredGame> game =
            record->LoadGame(options.replay ? *options.replay : *options.exported);
        if (!game) return Failure(kUsageError, *game.fault);
        if (options.exported) {
            if (Fault fault = ExportGame(game.value, *options.to))
                return Failure(kUsageError, *fault);
            // An export produces only the file named by --to, and returns a result with no output.
            return {};
        }
        GameReplay replay(game.value);
        // The replay rebuilds the board from the record alone, and its final board and captions
        // are printed in the same layout as a played game.
        if (Fault fault = replay.Play()) return Failure(kGameError, *fault);
        return {0,
                GameOutput(replay.engine().board(), replay.RoundCaption(), replay.SubmitCaption(),
                           replay.SubmitEnabled(), replay.Log()),
                {}};
    }
    std::optional<StoredGame> repeated;
    if (options.same_as) {
        Outcome<StoredGame> game = record->LoadGame(*options.same_as);
        if (!game) return Failure(kUsageError, *game.fault);
        repeated = std::move(game.value);
    }

    std::optional<ListedDraws> listed;
    if (options.draws) {
        std::vector<float> draws;
        // The draws file is read before anything else is loaded, so a bad file fails without
        // touching the parameter files.
        if (Fault fault = ReadDraws(*options.draws, draws)) return Failure(kUsageError, *fault);
        listed.emplace(std::move(draws));
    }

    // The parameters are read once: the orders are checked against the very shape the game is
    // laid out with, whatever happens to the file meanwhile.
    GameParameters parameters;
    ParameterFiles files;
    // Gives the reference a target when no game is repeated; in that case parameter_source is
    // files and recorded_parameters is never called.
    static const StoredGame kNoGame;
    RecordedParameters recorded_parameters(repeated ? *repeated : kNoGame, parameters);
    ParameterSource& parameter_source =
        repeated ? static_cast<ParameterSource&>(recorded_parameters) : files;
    GameParameters loaded;
    // loaded is filled once and used both to size the orders and to start the game; parameters is
    // the engine's working copy, whose rodada RecordedParameters reads.
    if (Fault fault = parameter_source.LoadParameters(loaded)) return Failure(kGameError, *fault);
    Orders orders;
    // The orders are checked against the round and operator counts of these very parameters.
    if (Fault fault = ReadOrders(*options.orders, BoardCount(loaded.rods),
                                 BoardCount(loaded.totoper), orders)) {
        return Failure(kUsageError, *fault);
    }

    Pcg32Source generator;
    if (options.seed) generator.Seed(*options.seed);
    std::optional<ListedThen> same_draws;
    if (repeated) same_draws.emplace(AllDraws(*repeated), generator);
    // A --draws file comes first, then the stored draws of a repeated game (wrapped with the
    // generator), then the generator alone.
    UniformSource& source = listed       ? static_cast<UniformSource&>(*listed)
                            : same_draws ? static_cast<UniformSource&>(*same_draws)
                                         : generator;
    SystemClock system_clock;
    std::optional<SeededClock> seeded_clock;
    if (options.seed) seeded_clock.emplace(*options.seed);
    // With --seed the clock is also built from the seed instead of the system clock.
    Clock& clock = seeded_clock ? static_cast<Clock&>(*seeded_clock) : system_clock;
    // Draws and log lines go through these taps, which CaptureRound receives each round together
    // with view.log.
    DrawTap draws(source);
    RecordingView view;
    LogTap log(view);
    GameEngine engine(parameters, parameter_source, draws, clock, log);
    SimResult result;
    // Faults that are not fatal go to standard error with the program prefix, and the run goes on.
    const auto warn = [&result](const Fault& fault) {
        if (fault) result.err += "tarvok-sim: " + *fault + "\n";
    };
    if (!unrecorded.empty()) warn(unrecorded + "; a partida não é gravada");
    try {
        engine.StartGame(loaded);
        std::optional<GameRecorder> recorder;
        if (record) {
            GameInfo info;
            info.folder = std::filesystem::current_path().string();
            info.program_version = TARVOK_VERSION;
            // Draws from a file are the game's chance, whatever the seed.
            info.seed = options.draws ? std::nullopt : options.seed;
            info.same_as = options.same_as;
            info.parameters = parameters.Values();
            info.operators = engine.Operators();
            info.rounds = engine.Rounds();
            recorder.emplace(
                record.get(), info,
                CaptureRound(0, engine, parameters, BoardCells{}, {}, draws, log, view.log));
            warn(recorder->Flush());
        }
        // Without --submits the game is submitted once per round.
        const int total_submits = options.submits.value_or(engine.Rounds());
        BoardTable& matpri = engine.board().matpri;
        // Once the game is over a submit does nothing, so the submits left are skipped.
        for (int s = 0; s < total_submits && engine.InPlay(); ++s) {
            const int round = parameters.rodada;
            // orders is keyed by (round, operator) pairs, so lower_bound({round, 0}) lands on the
            // first order of this round, and the loop stops at the first key of another round.
            for (auto it = orders.lower_bound({round, 0});
                 it != orders.end() && it->first.first == round; ++it) {
                const int op = it->first.second;
                // Orders for an operator the board has no row for are skipped silently.
                if (op >= matpri.RowCount()) continue;
                for (TransportMode mode : kTransportModes) {
                    matpri.SetCellText(op, OrderColumn(mode),
                                       it->second.cells[static_cast<std::size_t>(mode)]);
                }
            }
            // The board before the submit and the typed orders are gathered only when recording,
            // because only the recorder uses them.
            const BoardCells before = recorder ? BoardCells(engine.board()) : BoardCells{};
            std::vector<OrderTexts> typed = recorder
                                                ? TypedOrders(engine.board(), engine.Operators())
                                                : std::vector<OrderTexts>{};
            warn(engine.SubmitRound());
            if (recorder) {
                warn(recorder->Add(CaptureRound(round, engine, parameters, before, std::move(typed),
                                                draws, log, view.log)));
            }
        }
        if (recorder) {
            // A run stopped early by --submits leaves the game unfinished in the record; Finish is
            // called only once the game has ended.
            if (!engine.InPlay()) warn(recorder->Finish());
            if (recorder->Game()) {
                result.err += "tarvok-sim: partida " + IntegerText(*recorder->Game()) +
                              " gravada em " + Printable(*options.record) + "\n";
            }
        }
    } catch (const DrawsExhausted& e) {
        // Everything gathered so far is dropped; the run ends with status 2 and reports how many
        // draws the game consumed.
        return Failure(kUsageError, "os sorteios de " + Printable(*options.draws) +
                                        " acabaram depois de " +
                                        IntegerText(static_cast<long long>(e.consumed)) +
                                        " sorteios consumidos pela partida");
    }
    // The printed result comes from what the view received, not from the engine's own captions.
    result.out = GameOutput(engine.board(), view.round_caption, view.submit_caption,
                            view.submit_enabled, view.log);
    return result;
}
