#pragma once

#include "board_table.h"
#include "game_parameters.h"
#include "game_ports.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value, or the fault that kept it from being had (then value is left as default).
template <typename T>
struct Outcome {
    T value{};
    Fault fault;

    explicit operator bool() const { return !fault; }
};

// The sixteen parameters in the order of GameParameters::Values().
using ParameterValues = std::array<double, GameParameters::kCount>;

// The four quantities of one row of matpri, air to waterway, as typed.
using OrderTexts = std::array<std::string, 4>;

enum class GameState { EmJogo, Encerrada, Abandonada };

// "em jogo", "encerrada", "abandonada": the texts the record keeps and the window shows.
const char* StateText(GameState state);

enum class BoardTableId : std::uint8_t { Demanda, Matpri, Proaca, Quanto };

// "demanda", "matpri", "proaca", "quanto".
const char* TableName(BoardTableId table);

// A board cell as a submit (or the start) left it.
struct CellChange {
    BoardTableId table = BoardTableId::Demanda;
    int row = 0;  // 0 <= row, column <= 65535
    int column = 0;
    std::string text;
    Rgb color = BoardTable::kDefaultColor;  // any 32-bit value, kDefaultColor included

    bool operator==(const CellChange&) const = default;
};

// A crisis that fired in a round.
struct Crisis {
    int op = 1;    // 1 to the number of operators
    int mode = 0;  // 0 air, 1 road, 2 rail, 3 waterway (TransportMode)

    bool operator==(const Crisis&) const = default;
};

// Everything one submit did, or, as round 0, what the start of the game did.
struct RoundRecord {
    int number = 0;                      // 0: the start of the game; 1 to rounds: a submit
    ParameterValues parameters{};        // the parameters in force for it
    std::vector<OrderTexts> orders;      // operator 1 first; empty for round 0
    std::vector<float> draws;            // every uniform draw consumed, in the order consumed
    std::vector<Crisis> crises;          // in the order they fired
    std::vector<CellChange> cells;       // every cell the submit changed, kept in the order given
    std::vector<std::string> log_lines;  // the lines appended to the log, each with its CR LF
    std::string log_text;                // the log box's whole text afterwards
};

// Two rounds are the same when every field is, floats and doubles bit for bit.
bool SameRound(const RoundRecord& a, const RoundRecord& b);

// What is known of a game when it starts.
struct GameInfo {
    std::string started_at;  // UTC, ISO 8601 ("2024-03-05T14:07:09Z"); empty: now
    std::string folder;      // the working folder, as the caller names it (compared as text)
    std::string program_version;
    std::optional<std::uint64_t> seed;    // nullopt: seeded from the clock
    std::optional<std::int64_t> same_as;  // the id of the game this one repeats
    ParameterValues parameters{};         // at the start
    int operators = 0;
    int rounds = 0;
};

// One row of the list of games.
struct GameSummary {
    std::int64_t id = 0;
    std::string started_at;
    std::string folder;
    int operators = 0;
    int rounds = 0;
    int rounds_played = 0;  // submits recorded, round 0 not counted
    GameState state = GameState::EmJogo;
    std::optional<std::uint64_t> seed;
};

// A whole game as recorded, for replay and export.
struct StoredGame {
    std::int64_t id = 0;
    GameInfo info;  // started_at as stored
    GameState state = GameState::EmJogo;
    std::vector<RoundRecord> rounds;  // round 0 first, then every submit in order
};

struct TeamToken {
    int team = 0;
    std::string token;

    bool operator==(const TeamToken&) const = default;
};

// An order a team sent for its row.
struct TeamOrder {
    int team = 0;
    std::string received_at;  // UTC, ISO 8601; empty: now
    std::string address;      // where it came from
    OrderTexts texts;
    int round = 0;

    bool operator==(const TeamOrder&) const = default;
};

// The current time as UTC ISO 8601 text to the second: "2024-03-05T14:07:09Z".
std::string UtcNowText();

// $XDG_DATA_HOME/Tarvok/partidas.sqlite, or ~/.local/share/Tarvok/partidas.sqlite when
// XDG_DATA_HOME is unset, empty or not an absolute path. Creates nothing.
std::filesystem::path DefaultRecordPath();

// The durable record of every game played: an SQLite database, one per user, that a class can
// replay or export a game from and resume a game that a crash cut short.
//
// Every write is one transaction, committed and flushed to the disk (WAL, synchronous=FULL)
// before the call returns. No function throws: each says what went wrong in a Portuguese
// message naming the file, and the file is never deleted or written over. A failed write changes
// nothing; the game goes on, and the caller writes the rounds that are missing once the record
// can be written again (LastRound() says from where). After a failure of the file itself (it
// became read-only, could not be opened, ...) the next call opens it anew.
//
// Not for use by two threads at once; several processes may share one file.
class GameRecord {
public:
    struct Options {
        // How long a call waits for another process that is writing the same file.
        std::chrono::milliseconds busy_timeout{5000};
        // Whether a missing file (and its folder) is made. A record only read is not.
        bool create = true;
        // Only reading: a record in a folder its user may not write can still be listed,
        // replayed and exported.
        bool read_only = false;
    };

    // Opens the record at path, creating its folder and the file (with the current schema) when
    // missing, or bringing an older schema up to date. A file that is not an SQLite database, is
    // damaged, belongs to another program, comes from a newer Tarvok, or stays locked by another
    // process beyond the busy timeout is refused and left untouched (SQLite may leave its empty
    // "-wal" and "-shm" files beside a damaged or locked one that it had to read; the others
    // are refused on their first bytes alone). Checks every page of the file, so the time it
    // takes grows with the file (some 80 ms for ten 99 x 99 games).
    static Outcome<std::unique_ptr<GameRecord>> Open(const std::filesystem::path& path,
                                                     Options options);
    static Outcome<std::unique_ptr<GameRecord>> Open(const std::filesystem::path& path) {
        return Open(path, Options{});
    }

    ~GameRecord();
    GameRecord(const GameRecord&) = delete;
    GameRecord& operator=(const GameRecord&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The schema version this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 2;

    // Records a new game "em jogo" with its round 0 (start.number must be 0), both or neither.
    // Returns the game's id, which grows with every game recorded in the file.
    Outcome<std::int64_t> CreateGame(const GameInfo& info, const RoundRecord& start);

    // Records a submit, in one transaction. Rounds go in order: round n needs round n - 1.
    // Writing a round that is already recorded changes nothing: it succeeds when the round
    // given is the same (SameRound) as the one recorded, and is refused when it differs.
    Fault WriteRound(std::int64_t game, const RoundRecord& round);

    // The number of the last round recorded (0 once the game is created).
    Outcome<int> LastRound(std::int64_t game);

    Fault SetState(std::int64_t game, GameState state);

    // Every game, newest first.
    Outcome<std::vector<GameSummary>> ListGames();

    Outcome<StoredGame> LoadGame(std::int64_t game);

    // One token per team and game; setting it again replaces it.
    Fault SetTeamToken(std::int64_t game, int team, const std::string& token);
    // In team order.
    Outcome<std::vector<TeamToken>> TeamTokens(std::int64_t game);

    Fault AppendTeamOrder(std::int64_t game, const TeamOrder& order);
    // In the order they were appended.
    Outcome<std::vector<TeamOrder>> TeamOrders(std::int64_t game);

    // Holding marks a game as being played by this record until Release, the record's end or
    // the process's end, however it ends. The hold is an OFD lock on byte `game` of the file
    // "<path>-trava" beside the database, so it is seen by other processes and by other
    // GameRecord objects of this process; a child made by fork() shares it. Holding a game
    // that someone else holds is refused; holding it again here succeeds.
    Fault Hold(std::int64_t game);
    void Release(std::int64_t game);
    // Whether anyone, this record included, holds the game.
    Outcome<bool> IsHeld(std::int64_t game);

    // The newest game "em jogo" whose folder is exactly `folder` and that nobody (this record
    // included) holds: the game a crash left behind there. nullopt when there is none.
    Outcome<std::optional<std::int64_t>> NewestUnheldInPlay(const std::string& folder);

private:
    GameRecord(std::filesystem::path path, Options options);

    // Opens the connection when there is none; returns why it could not.
    std::optional<std::string> Connect();
    void Disconnect();
    template <typename Body>
    Fault Transaction(bool write, const std::string& what, Body&& body);

    std::filesystem::path path_;
    Options options_;
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    int hold_fd_ = -1;
    // The log box's text after the last round this record wrote, by game, so that writing the
    // next round need not read the texts of all the rounds before it.
    struct LastLog {
        int round = -1;
        std::string text;
    };
    std::unordered_map<std::int64_t, LastLog> last_log_;
};
