/*
 * Exercises GameRecord, the SQLite file that keeps each game's settings and, for every round, its
 * parameters, draws, orders, crises, board cells and log. All tests run on real files in a scratch
 * folder. CreateGame makes a game together with its round 0, WriteRound extends it one round at a
 * time, and LoadGame, ListGames and LastRound read it back. Other calls set a game's state, keep
 * team tokens and received orders, and hold a game for one process. Helpers inspect the file
 * through SQLite connections of their own, and forked child processes act as other programs that
 * hold a game, write or die mid-write.
 */
#include "game_record.h"

#include "file_bytes.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Writes the bytes exactly, replacing any file already there; binary mode keeps CR LF and NUL
// bytes as given.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first column of the first row of sql, through a connection of its own.
std::string Ask(const fs::path& path, const char* sql) {
    // Returns "(could not open)" when the file does not open and "(no row)" when the query fails
    // or yields no row, so a bad query shows up in the expectation's message. The read-only open
    // neither creates the file nor writes to it.
    sqlite3* db = nullptr;
    std::string value = "(could not open)";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        value = "(no row)";
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // sqlite3_finalize and sqlite3_close both accept a null handle, so they run whatever
        // failed above.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

// Runs a script on a read-write connection, creating the file if it is missing. An ASSERT here
// ends only this helper, not the calling test.
void Exec(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Builds a value from its exact bit pattern, which no decimal literal can express for a NaN with a
// payload.
double DoubleBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}
float FloatBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Values whose bits a careless store would change: a NaN with a payload, negative zero, the
// smallest subnormal, and numbers with no short decimal form.
const ParameterValues kParameters = {
    1.5,      5,     3,         2,  1, 5, 60, 80, -0.0, 0.1, DoubleBits(0x7FF8000000000123),
    4.9e-324, 1e308, 2.0 / 3.0, 99, 99};

// A round with every field filled, different for every number, with texts in UTF-8 and CR LF.
RoundRecord SampleRound(int number, int operators) {
    // Round 0, as CreateGame stores it, has no orders, crises or log; every later round has one
    // order per operator.
    RoundRecord r;
    r.number = number;
    r.parameters = kParameters;
    // Parameter 0 becomes number + 0.25, so each round's parameters differ from the game's and
    // from every other round's.
    r.parameters[0] = number + 0.25;
    if (number > 0) {
        for (int op = 1; op <= operators; ++op)
            r.orders.push_back({std::to_string(op), "", std::to_string(number), "999"});
    }
    // Edge draws: zero, the largest float below one, the smallest subnormal, 0.1, and a value
    // given only by its bits.
    r.draws = {0.0f, std::nextafter(1.0f, 0.0f), 1e-45f, 0.1f, FloatBits(0x7FC12345)};
    // Forty more draws of (i × number mod 97) / 97. In round 0 every one is 0; in later rounds
    // they differ by round.
    for (int i = 0; i < 40; ++i) r.draws.push_back(static_cast<float>(i * number % 97) / 97.0f);
    // The crises name operator 1 and the last operator, with modes 0, 3 and 2; 3 is the highest
    // mode.
    if (number > 0) r.crises = {{1, 0}, {operators, 3}, {1, 2}};
    // The cells cover range and content edges: a demand cell that changes by round, an empty text
    // with a color, a negative number, the header cell (0, 0) with UTF-8 and CR LF, and row and
    // column 65535 with a 300-character text and color 0.
    r.cells = {
        {BoardTableId::Demanda, number, 1, std::to_string(1000 + number) + ".25", kWhite},
        {BoardTableId::Matpri, 1, 2, "", kRed},
        {BoardTableId::Proaca, operators, 9, "-12.5", BoardTable::kDefaultColor},
        {BoardTableId::Quanto, 0, 0, "ação\r\nlinha", kLightYellow},
        {BoardTableId::Quanto, 65535, 65535, std::string(300, 'x'), 0},
    };
    if (number > 0) {
        r.log_lines = {"operador 1 crise aerea \r\n", "Atenção: çãõé ü\r\n"};
        // std::string("a\0b", 3) keeps the NUL in the middle, where a plain literal would stop.
        r.log_text = "rodada " + std::to_string(number) + "\r\n" + std::string("a\0b", 3) +
                     "\r\nÚltima linha sem fim";
    }
    return r;
}

// operators is a parameter so the listing and crash tests can record games of other sizes.
GameInfo SampleInfo(const std::string& folder, int operators = 4) {
    GameInfo info;
    info.started_at = "2024-03-05T14:07:09Z";
    info.folder = folder;
    info.program_version = "Tarvok 1.0";
    // The largest uint64, above any signed 64-bit SQLite integer, so the record must keep all 64
    // bits.
    info.seed = std::numeric_limits<std::uint64_t>::max();
    info.parameters = kParameters;
    info.operators = operators;
    info.rounds = 6;
    return info;
}

class GameRecordTest : public ::testing::Test {
protected:
    // Tests that need another file set path again before opening.
    void SetUp() override { path = dir / "partidas.sqlite"; }

    // EXPECT rather than ASSERT, so a fault hands back a null record for the caller's own
    // ASSERT_TRUE. gtest evaluates the streamed message only when the expectation fails, so the
    // fault is dereferenced only when it exists.
    std::unique_ptr<GameRecord> OpenRecord() {
        auto opened = GameRecord::Open(path);
        EXPECT_FALSE(opened.fault) << *opened.fault;
        return std::move(opened.value);
    }

    // A game with rounds 0 to `played`, as SampleRound makes them.
    std::int64_t RecordGame(GameRecord& record, const std::string& folder, int played,
                            int operators = 4) {
        // Round 0 goes in with the game, and rounds 1 to played follow with one WriteRound each.
        auto created = record.CreateGame(SampleInfo(folder, operators), SampleRound(0, operators));
        EXPECT_TRUE(created) << *created.fault;
        for (int n = 1; n <= played; ++n) {
            const Fault fault = record.WriteRound(created.value, SampleRound(n, operators));
            EXPECT_FALSE(fault) << *fault;
        }
        return created.value;
    }

    // Declared before dir, which is initialized from it; members initialize in declaration order.
    TemporaryFolder scratch{"tarvok-record"};
    const fs::path dir = scratch.path();
    fs::path path;
};

TEST_F(GameRecordTest, AGameIsReadBackExactlyAfterTheFileIsOpenedAgain) {
    path = dir / "nova" / "pasta" / "partidas.sqlite";  // folders made on the way
    std::int64_t first = 0, second = 0;
    {
        auto record = OpenRecord();
        ASSERT_TRUE(record);
        first = RecordGame(*record, "/home/prof/turma ç", 3);
        // The second game has no start time and no seed and repeats the first. Both records close
        // with this block before anything is read back.
        GameInfo info = SampleInfo("/outra");
        info.started_at.clear();
        info.seed.reset();
        info.same_as = first;
        auto created = record->CreateGame(info, SampleRound(0, 4));
        ASSERT_TRUE(created) << *created.fault;
        second = created.value;
    }
    // After the record is destroyed, a separate connection sees schema version 2 and write-ahead
    // logging.
    EXPECT_EQ(Ask(path, "PRAGMA user_version"), "2");
    EXPECT_EQ(Ask(path, "PRAGMA journal_mode"), "wal");

    auto record = OpenRecord();
    ASSERT_TRUE(record);
    auto loaded = record->LoadGame(first);
    ASSERT_TRUE(loaded) << *loaded.fault;
    const StoredGame& game = loaded.value;
    EXPECT_EQ(game.id, first);
    EXPECT_EQ(game.state, GameState::EmJogo);
    EXPECT_EQ(game.info.started_at, "2024-03-05T14:07:09Z");
    EXPECT_EQ(game.info.folder, "/home/prof/turma ç");
    EXPECT_EQ(game.info.program_version, "Tarvok 1.0");
    EXPECT_EQ(game.info.seed, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(game.info.same_as);
    EXPECT_EQ(game.info.operators, 4);
    EXPECT_EQ(game.info.rounds, 6);
    // Parameter 10 must keep its NaN payload bit for bit, and parameter 8 its negative sign; a
    // comparison by value would miss both.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(game.info.parameters[10]), 0x7FF8000000000123u);
    EXPECT_TRUE(std::signbit(game.info.parameters[8]));
    ASSERT_EQ(game.rounds.size(), 4u);
    for (int n = 0; n <= 3; ++n) {
        const RoundRecord& r = game.rounds[static_cast<std::size_t>(n)];
        // SameRound compares each loaded round with a fresh SampleRound; the checks after it look
        // at the bit-level cases directly.
        EXPECT_TRUE(SameRound(r, SampleRound(n, 4))) << "round " << n;
    }
    const RoundRecord& r2 = game.rounds[2];
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r2.draws[4]), 0x7FC12345u);
    EXPECT_EQ(r2.draws[1], std::nextafter(1.0f, 0.0f));
    EXPECT_EQ(r2.log_text, "rodada 2\r\n" + std::string("a\0b", 3) + "\r\nÚltima linha sem fim");
    EXPECT_EQ(r2.cells[3].text, "ação\r\nlinha");
    EXPECT_EQ(r2.cells[2].color, BoardTable::kDefaultColor);
    EXPECT_EQ(r2.orders.size(), 4u);
    // Round 2's order for operator 4: the operator's number, an empty road, the round number and
    // 999.
    EXPECT_EQ(r2.orders[3], (OrderTexts{"4", "", "2", "999"}));
    // The second crisis names the last operator, 4, with mode 3.
    EXPECT_EQ(r2.crises[1], (Crisis{4, 3}));

    auto other = record->LoadGame(second);
    ASSERT_TRUE(other) << *other.fault;
    EXPECT_FALSE(other.value.info.seed);
    EXPECT_EQ(other.value.info.same_as, first);
    // The empty start time was filled in at creation, in UTC to the second.
    EXPECT_TRUE(std::regex_match(other.value.info.started_at,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << other.value.info.started_at;
    // The id after the last game made names no game.
    EXPECT_FALSE(record->LoadGame(second + 1)) << "no such game";
}

TEST_F(GameRecordTest, ListingShowsEveryGameNewestFirstWithItsStateAndRoundsPlayed) {
    auto record = OpenRecord();
    ASSERT_TRUE(record);
    // a, b and c are made in that order, with 3, 5 and 2 operators and 2, 0 and 6 rounds played.
    const std::int64_t a = RecordGame(*record, "/aula", 2, 3);
    const std::int64_t b = RecordGame(*record, "/aula", 0, 5);
    const std::int64_t c = RecordGame(*record, "/outra", 6, 2);
    ASSERT_FALSE(record->SetState(c, GameState::Encerrada));
    ASSERT_FALSE(record->SetState(a, GameState::Abandonada));
    // A state change for an id that names no game fails with a fault saying so.
    const Fault missing = record->SetState(c + 10, GameState::Encerrada);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("não está no registro"), std::string::npos) << *missing;

    // Newest first means by id, descending: c, then b, then a.
    auto listed = record->ListGames();
    ASSERT_TRUE(listed) << *listed.fault;
    ASSERT_EQ(listed.value.size(), 3u);
    const GameSummary& newest = listed.value[0];
    EXPECT_EQ(newest.id, c);
    EXPECT_EQ(newest.folder, "/outra");
    EXPECT_EQ(newest.operators, 2);
    EXPECT_EQ(newest.rounds, 6);
    EXPECT_EQ(newest.rounds_played, 6);
    EXPECT_EQ(newest.state, GameState::Encerrada);
    // The listing carries the seed at its full 64 bits, as LoadGame does.
    EXPECT_EQ(newest.seed, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(newest.started_at, "2024-03-05T14:07:09Z");
    EXPECT_EQ(listed.value[1].id, b);
    EXPECT_EQ(listed.value[1].rounds_played, 0);
    EXPECT_EQ(listed.value[1].state, GameState::EmJogo);
    EXPECT_EQ(listed.value[2].id, a);
    EXPECT_EQ(listed.value[2].rounds_played, 2);
    EXPECT_EQ(listed.value[2].state, GameState::Abandonada);
    // The states are stored as these texts, read straight from the file.
    EXPECT_EQ(Ask(path, "SELECT group_concat(state, '|') FROM game ORDER BY id"),
              "abandonada|em jogo|encerrada");

    // A finished or abandoned game can return to play.
    ASSERT_FALSE(record->SetState(a, GameState::EmJogo)) << "a game may be taken up again";
    EXPECT_EQ(record->LoadGame(a).value.state, GameState::EmJogo);
}

// A caller whose earlier commit failed writes every missing round again from LastRound() + 1,
// and may write again one that did get in.
TEST_F(GameRecordTest, RoundsGoInOrderAndARecordedRoundIsNeverChanged) {
    auto record = OpenRecord();
    ASSERT_TRUE(record);
    const std::int64_t game = RecordGame(*record, "/aula", 2);
    EXPECT_EQ(record->LastRound(game).value, 2);

    // Writing again a round already stored, with the same content, succeeds and changes nothing.
    EXPECT_FALSE(record->WriteRound(game, SampleRound(1, 4))) << "the same round again";
    EXPECT_FALSE(record->WriteRound(game, SampleRound(0, 4)));

    RoundRecord changed = SampleRound(1, 4);
    // Draw 3 moves by one step, so the round differs from the stored one only in its bits.
    changed.draws[3] = std::nextafter(changed.draws[3], 1.0f);
    // The main file and the WAL are read together, since a committed write may sit in either.
    const std::string before = ReadBytes(path) + ReadBytes(dir / "partidas.sqlite-wal");
    Fault fault = record->WriteRound(game, changed);
    ASSERT_TRUE(fault);
    // The fault names the round, the game and the path of the file.
    EXPECT_NE(fault->find("a rodada 1 da partida " + std::to_string(game) + " já está gravada"),
              std::string::npos)
        << *fault;
    EXPECT_NE(fault->find(path.string()), std::string::npos) << *fault;
    // A refused write leaves both files byte for byte as they were.
    EXPECT_EQ(ReadBytes(path) + ReadBytes(dir / "partidas.sqlite-wal"), before);

    // Round 4 after round 2 is refused because round 3 is missing.
    fault = record->WriteRound(game, SampleRound(4, 4));
    ASSERT_TRUE(fault) << "round 3 is missing";
    EXPECT_NE(fault->find("antes da rodada 3"), std::string::npos) << *fault;
    EXPECT_TRUE(record->WriteRound(game + 1, SampleRound(1, 4))) << "no such game";
    // Mode 4 lies outside 0 to 3. The whole round is refused, nothing of it is kept, and LastRound
    // stays at 2.
    RoundRecord bad_mode = SampleRound(3, 4);
    bad_mode.crises.push_back({2, 4});
    EXPECT_TRUE(record->WriteRound(game, bad_mode));
    EXPECT_EQ(record->LastRound(game).value, 2);

    // Rounds 3 and 4 then go in order, and round 1 still holds its first content.
    ASSERT_FALSE(record->WriteRound(game, SampleRound(3, 4)));
    ASSERT_FALSE(record->WriteRound(game, SampleRound(4, 4)));
    auto loaded = record->LoadGame(game);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded.value.rounds.size(), 5u);
    EXPECT_TRUE(SameRound(loaded.value.rounds[1], SampleRound(1, 4)));
    EXPECT_TRUE(SameRound(loaded.value.rounds[4], SampleRound(4, 4)));
}

TEST_F(GameRecordTest, TeamTokensAndOrders) {
    auto record = OpenRecord();
    ASSERT_TRUE(record);
    // Two games share the record, so tokens and orders must stay with their own game.
    const std::int64_t a = RecordGame(*record, "/aula", 0);
    const std::int64_t b = RecordGame(*record, "/aula", 0);
    ASSERT_FALSE(record->SetTeamToken(a, 2, "beta"));
    ASSERT_FALSE(record->SetTeamToken(a, 1, "alfa"));
    // A second token for the same team replaces the first.
    ASSERT_FALSE(record->SetTeamToken(a, 2, "beta-2"));
    ASSERT_FALSE(record->SetTeamToken(b, 1, "outra"));
    // Listed by team number; b's token is kept apart.
    EXPECT_EQ(record->TeamTokens(a).value, (std::vector<TeamToken>{{1, "alfa"}, {2, "beta-2"}}));

    // Fields in the order of the team_order columns of the first schema: team, received_at,
    // address, the four mode texts, then round.
    const TeamOrder first{3, "2024-03-05T14:10:00Z", "192.0.2.7:5000", {"1", "", "3", "44"}, 1};
    const TeamOrder second{1, "2024-03-05T14:09:00Z", "[::1]:6000", {"", "", "", ""}, 1};
    ASSERT_FALSE(record->AppendTeamOrder(a, first));
    ASSERT_FALSE(record->AppendTeamOrder(b, second));
    ASSERT_FALSE(record->AppendTeamOrder(a, second));
    // Orders come back in the order they were appended, whatever their times, and b's order stays
    // with b.
    EXPECT_EQ(record->TeamOrders(a).value, (std::vector<TeamOrder>{first, second}));
    TeamOrder undated = first;
    undated.received_at.clear();
    // An empty received_at is filled in when the order is appended.
    ASSERT_FALSE(record->AppendTeamOrder(b, undated));
    EXPECT_FALSE(record->TeamOrders(b).value.back().received_at.empty());
    // Setting a token for a game that does not exist fails.
    EXPECT_TRUE(record->SetTeamToken(b + 1, 1, "x")) << "no such game";
}

// Files the record must not take for its own: each is refused at open, by name and with its
// reason, and left byte for byte as it was.
TEST_F(GameRecordTest, FilesThatAreNotAUsableRecordAreRefusedAndLeftUntouched) {
    // Made once: a record of this program, with a few rounds.
    const fs::path ours = dir / "ours.sqlite";
    {
        auto opened = GameRecord::Open(ours);
        ASSERT_TRUE(opened) << *opened.fault;
        // Twelve rounds of thirty operators make the file larger than four pages of 4096 bytes,
        // which the damaged case needs.
        const std::int64_t game = RecordGame(*opened.value, "/aula", 12, 30);
        ASSERT_GT(game, 0);
    }
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
        bool read_by_sqlite = false;  // SQLite may leave its side files beside it
        // The file is kept locked by a second connection while Open runs.
        bool locked = false;
    };
    const Case cases[] = {
        {"a text file", [](const fs::path& p) { WriteBytes(p, "isto não é um banco\r\n"); },
         "não é um banco de dados SQLite"},
        {"a short binary file", [](const fs::path& p) { WriteBytes(p, std::string("SQLite", 6)); },
         "não é um banco de dados SQLite"},
        {"another program's database",
         [](const fs::path& p) {
             // A valid SQLite file that lacks the record's tables and marks.
             Exec(p, "CREATE TABLE alunos (nome TEXT); INSERT INTO alunos VALUES ('x')");
         },
         "não é um registro de partidas do Tarvok"},
        {"a newer schema",
         [&](const fs::path& p) {
             // A copy of the real record with only its schema version raised to 3.
             fs::copy_file(ours, p);
             Exec(p, "PRAGMA user_version = 3");
         },
         "versão mais nova do Tarvok (esquema 3; esta versão conhece até o esquema 2)"},
        {"a damaged record",
         [&](const fs::path& p) {
             std::string bytes = ReadBytes(ours);
             ASSERT_GT(bytes.size(), 4u * 4096);
             // Overwrites the second 4096-byte page, from its ninth byte to its end, with one
             // filler byte, leaving the first page intact.
             for (std::size_t i = 4096 + 8; i < 2 * 4096; ++i) bytes[i] = '\xA5';
             WriteBytes(p, bytes);
         },
         "o arquivo está danificado", true},
        {"a record another process keeps locked",
         [&](const fs::path& p) { fs::copy_file(ours, p); }, "bloqueado por outro programa", true,
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own file name, so earlier cases' files sit in the folder listing
        // unchanged between before and after.
        const fs::path p = dir / ("case" + std::to_string(index++) + ".sqlite");
        c.make(p);
        sqlite3* holder = nullptr;
        if (c.locked) {
            // A connection in exclusive locking mode with an exclusive transaction open keeps
            // every other connection out until it closes.
            ASSERT_EQ(sqlite3_open(p.c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(holder);
        }
        const std::string before = ReadBytes(p);
        const auto side_files = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
            std::sort(names.begin(), names.end());
            return names;
        };
        // The folder listing before Open, so a refused file can be shown to leave no journal, WAL
        // or lock file beside it.
        const std::vector<std::string> files_before = side_files();
        GameRecord::Options quick;
        // A short busy timeout makes the locked case fail after about 100 ms rather than waiting.
        quick.busy_timeout = std::chrono::milliseconds(100);
        auto opened = GameRecord::Open(p, quick);
        // The holder closes right after Open, so the byte comparison below and the later cases see
        // an unlocked file.
        if (holder) sqlite3_close(holder);
        ASSERT_TRUE(opened.fault);
        EXPECT_FALSE(opened.value);
        // The fault starts with the file's path followed by a colon and a space.
        EXPECT_EQ(opened.fault->rfind(p.string() + ": ", 0), 0u) << *opened.fault;
        EXPECT_NE(opened.fault->find(c.reason), std::string::npos) << *opened.fault;
        EXPECT_EQ(ReadBytes(p), before);
        if (!c.read_by_sqlite) {
            EXPECT_EQ(side_files(), files_before);
        }
    }
}

// A record written by the first version of the schema, with its orders, crises and log lines
// in tables of their own, is brought up to date when opened, losing nothing.
TEST_F(GameRecordTest, ARecordOfTheFirstSchemaIsBroughtUpToDateWhole) {
    // The first schema, built by hand. Orders, crises and log lines sit in tables of their own,
    // rows go in out of their operator and seq order, and user_version is 1.
    Exec(path, R"sql(
CREATE TABLE game (
    id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT NOT NULL, folder TEXT NOT NULL,
    program_version TEXT NOT NULL, seed INTEGER, same_as INTEGER REFERENCES game(id),
    parameters BLOB NOT NULL CHECK (length(parameters) = 128), operators INTEGER NOT NULL,
    rounds INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'em jogo'
        CHECK (state IN ('em jogo', 'encerrada', 'abandonada')));
CREATE INDEX game_by_folder ON game(folder, state);
CREATE TABLE game_round (
    game INTEGER NOT NULL REFERENCES game(id), number INTEGER NOT NULL CHECK (number >= 0),
    parameters BLOB NOT NULL CHECK (length(parameters) = 128), draws BLOB NOT NULL,
    cells BLOB NOT NULL, log_keep INTEGER NOT NULL CHECK (log_keep >= 0),
    log_tail TEXT NOT NULL, PRIMARY KEY (game, number));
CREATE TABLE round_order (
    game INTEGER NOT NULL, round INTEGER NOT NULL, operator INTEGER NOT NULL,
    aereo TEXT NOT NULL, rodo TEXT NOT NULL, ferro TEXT NOT NULL, hidro TEXT NOT NULL,
    PRIMARY KEY (game, round, operator),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)) WITHOUT ROWID;
CREATE TABLE round_crisis (
    game INTEGER NOT NULL, round INTEGER NOT NULL, seq INTEGER NOT NULL,
    operator INTEGER NOT NULL, mode INTEGER NOT NULL CHECK (mode BETWEEN 0 AND 3),
    PRIMARY KEY (game, round, seq),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)) WITHOUT ROWID;
CREATE TABLE round_log_line (
    game INTEGER NOT NULL, round INTEGER NOT NULL, seq INTEGER NOT NULL, text TEXT NOT NULL,
    PRIMARY KEY (game, round, seq),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)) WITHOUT ROWID;
CREATE TABLE team_token (
    game INTEGER NOT NULL REFERENCES game(id), team INTEGER NOT NULL, token TEXT NOT NULL,
    PRIMARY KEY (game, team));
CREATE TABLE team_order (
    id INTEGER PRIMARY KEY, game INTEGER NOT NULL REFERENCES game(id), team INTEGER NOT NULL,
    received_at TEXT NOT NULL, address TEXT NOT NULL, aereo TEXT NOT NULL, rodo TEXT NOT NULL,
    ferro TEXT NOT NULL, hidro TEXT NOT NULL, round INTEGER NOT NULL);
CREATE INDEX team_order_by_game ON team_order(game, id);
INSERT INTO game VALUES (1, '2024-03-05T14:07:09Z', '/aula', 'Tarvok 1.0', 7, NULL,
                         zeroblob(128), 2, 6, 'em jogo');
INSERT INTO game_round VALUES (1, 0, zeroblob(128), x'', x'', 0, ''),
                              (1, 1, zeroblob(128), x'', x'', 0, 'linha 1'),
                              (1, 2, zeroblob(128), x'', x'', 7, ' e mais');
INSERT INTO round_order VALUES (1, 1, 1, '12', '', '3', '0'), (1, 1, 2, 'ação', '1', '', ''),
                               (1, 2, 2, '9', '9', '9', '9'), (1, 2, 1, '', '', '', '');
INSERT INTO round_crisis VALUES (1, 2, 1, 1, 3), (1, 2, 0, 2, 0);
INSERT INTO round_log_line VALUES (1, 1, 0, 'linha 1'), (1, 2, 1, 'segunda'), (1, 2, 0, 'primeira');
PRAGMA application_id = 1414943307;
PRAGMA user_version = 1;
)sql");

    auto record = OpenRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(Ask(path, "PRAGMA user_version"), "2");
    // After the upgrade, no table whose name starts with round_ remains.
    EXPECT_EQ(Ask(path, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'round_%'"), "0");
    auto loaded = record->LoadGame(1);
    ASSERT_TRUE(loaded) << *loaded.fault;
    const std::vector<RoundRecord>& rounds = loaded.value.rounds;
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_TRUE(rounds[0].orders.empty());
    EXPECT_EQ(rounds[1].orders,
              (std::vector<OrderTexts>{{"12", "", "3", "0"}, {"ação", "1", "", ""}}));
    // Round 2's orders come back by operator, though operator 2's row went in first.
    EXPECT_EQ(rounds[2].orders, (std::vector<OrderTexts>{{"", "", "", ""}, {"9", "9", "9", "9"}}));
    EXPECT_TRUE(rounds[1].crises.empty());
    // Crises come back in seq order: seq 0 is (2, 0) and seq 1 is (1, 3).
    EXPECT_EQ(rounds[2].crises, (std::vector<Crisis>{{2, 0}, {1, 3}}));
    EXPECT_EQ(rounds[1].log_lines, std::vector<std::string>{"linha 1"});
    EXPECT_EQ(rounds[2].log_lines, (std::vector<std::string>{"primeira", "segunda"}));
    // Round 2's text fits keeping log_keep = 7 characters of round 1's 'linha 1' and then adding
    // its log_tail ' e mais'.
    EXPECT_EQ(rounds[2].log_text, "linha 1 e mais");

    // The game goes on in the new form.
    RoundRecord third = SampleRound(3, 2);
    ASSERT_FALSE(record->WriteRound(1, third));
    auto again = record->LoadGame(1);
    ASSERT_TRUE(again) << *again.fault;
    ASSERT_EQ(again.value.rounds.size(), 4u);
    EXPECT_EQ(again.value.rounds[3].orders, third.orders);
    EXPECT_EQ(again.value.rounds[3].crises, third.crises);
    EXPECT_EQ(again.value.rounds[3].log_lines, third.log_lines);
}

// An empty file is a database with nothing in it yet, as SQLite sees it: it becomes a record.
TEST_F(GameRecordTest, AnEmptyFileBecomesARecord) {
    // A zero-byte file, not a missing one.
    WriteBytes(path, "");
    auto record = OpenRecord();
    ASSERT_TRUE(record);
    EXPECT_GT(RecordGame(*record, "/aula", 1), 0);
    EXPECT_EQ(Ask(path, "PRAGMA user_version"), "2");
}

// A game is held by the process playing it; a process that dies, however it dies, holds nothing.
TEST_F(GameRecordTest, AHoldEndsWithTheProcessThatHeldIt) {
    // Three games: older and newer in /aula, and one in /outra that a search in /aula must pass
    // over.
    std::int64_t older = 0, newer = 0;
    {
        auto record = OpenRecord();
        ASSERT_TRUE(record);
        older = RecordGame(*record, "/aula", 1);
        newer = RecordGame(*record, "/aula", 2);
        RecordGame(*record, "/outra", 0);
    }
    // The pipe tells the parent when the child holds the game.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ends only through _exit, so it never runs its copy of the test program's exit
    // handlers or returns into the test runner. After holding the game it pauses until it is
    // killed.
    if (child == 0) {
        ::close(ready[0]);
        auto opened = GameRecord::Open(path);
        // Exits with 2 if the open or the hold fails, and the parent then reads no byte.
        if (!opened || opened.value->Hold(newer)) ::_exit(2);
        const char byte = 'h';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Reading one byte succeeds only once the child holds the game. If the child exits early, the
    // pipe has no writer left and the read returns 0.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not hold the game";
    ::close(ready[0]);

    auto record = OpenRecord();
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->IsHeld(newer).value);
    EXPECT_FALSE(record->IsHeld(older).value);
    // newer is held, so the newest game in /aula that no process holds is older.
    EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, older);
    const Fault refused = record->Hold(newer);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("já está sendo jogada"), std::string::npos) << *refused;

    // SIGKILL gives the child no chance to release anything itself.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    // After the kill the hold is gone without any release call, and this process may take the
    // game.
    EXPECT_FALSE(record->IsHeld(newer).value);
    EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, newer);
    EXPECT_FALSE(record->Hold(newer));
}

TEST_F(GameRecordTest, HoldsWithinOneProcessAndTheGameInPlayLeftBehind) {
    auto record = OpenRecord();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->IsHeld(1).value) << "no lock file yet, nothing held";
    EXPECT_FALSE(record->NewestUnheldInPlay("/aula").value) << "no game at all";
    const std::int64_t older = RecordGame(*record, "/aula", 1);
    const std::int64_t newer = RecordGame(*record, "/aula", 1);

    ASSERT_FALSE(record->Hold(newer));
    // Holding a game it already holds is accepted.
    ASSERT_FALSE(record->Hold(newer)) << "holding again what it holds";
    EXPECT_TRUE(record->IsHeld(newer).value) << "its own hold counts";
    EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, older);
    EXPECT_FALSE(record->NewestUnheldInPlay("/aula/").value) << "folders compare as text";

    {
        auto other = OpenRecord();  // a second window of this process
        ASSERT_TRUE(other);
        // A second record in the same process is refused the game the first one holds, but may
        // hold another.
        EXPECT_TRUE(other->Hold(newer));
        EXPECT_TRUE(other->IsHeld(newer).value);
        ASSERT_FALSE(other->Hold(older));
    }
    EXPECT_FALSE(record->IsHeld(older).value) << "released when its record ended";

    // After an explicit release, newer is the newest unheld game again.
    record->Release(newer);
    EXPECT_FALSE(record->IsHeld(newer).value);
    EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, newer);
    ASSERT_FALSE(record->SetState(newer, GameState::Encerrada));
    EXPECT_EQ(record->NewestUnheldInPlay("/aula").value, older) << "a finished game is not left";
    // Holds live in a lock file beside the record, with the -trava suffix, and the file stays
    // after every release.
    EXPECT_TRUE(fs::exists(dir / "partidas.sqlite-trava"));
}

// Steps of the read-only check, as the exit codes of the process that runs it.
enum ReadOnlyStep {
    // Values run from 0 to 9 in the same order as the step texts of the test that reads them. The
    // setup failures 100 to 102 lie outside this list.
    kAllWell = 0,
    kFirstWriteFailed,
    kReadOnlyOpenFailed,
    kReadOnlyReadFailed,
    kReadOnlyWriteSucceeded,
    kReadOnlyFileChanged,
    kSameRecordWriteFailed,
    kReadOnlyFolderOpened,
    kWriteAfterwardsFailed,
    kRoundMissing,
};

// Makes every entry in the folder, and the folder itself, writable again or read-only; the folder
// keeps its execute bits either way, so its files stay reachable.
void MakeAllWritable(const fs::path& dir, bool writable) {
    for (const auto& e : fs::directory_iterator(dir))
        ::chmod(e.path().c_str(), writable ? 0644 : 0444);
    ::chmod(dir.c_str(), writable ? 0755 : 0555);
}

// Records a game, then writes through two read-only spells, as an ordinary user (root may write
// anything): a run as root does it in a child process that has become nobody. In the first only
// the files are read-only: records open and read, a write is refused, and each record writes once
// the files are writable again, whether it tried to write before or not. In the second the folder
// is read-only too, where SQLite cannot even read the file: opening fails, and a later open writes.
int WriteThroughReadOnlySpells(const fs::path& dir) {
    // run returns the first step that went wrong, as a ReadOnlyStep.
    const auto run = [&dir]() -> int {
        const fs::path path = dir / "partidas.sqlite";
        std::int64_t game = 0;
        {
            // The game is made with rounds 0 and 1 while everything is writable, and the record
            // closes with the block.
            auto opened = GameRecord::Open(path);
            if (!opened) return kFirstWriteFailed;
            auto created = opened.value->CreateGame(SampleInfo("/aula"), SampleRound(0, 4));
            if (!created || opened.value->WriteRound(created.value, SampleRound(1, 4)))
                return kFirstWriteFailed;
            game = created.value;
        }
        // Only the main file becomes read-only here; the folder stays writable.
        std::string before = ReadBytes(path);
        ::chmod(path.c_str(), 0444);
        {
            // One record tries to write while it cannot; the other first writes afterwards.
            auto reader = GameRecord::Open(path);
            auto opened = GameRecord::Open(path);
            if (!reader || !opened) return kReadOnlyOpenFailed;
            auto listed = opened.value->ListGames();
            if (!listed || listed.value.size() != 1) return kReadOnlyReadFailed;
            // The write through opened must fail with a message that the file cannot be written,
            // and must leave the file as it was.
            const Fault refused = opened.value->WriteRound(game, SampleRound(2, 4));
            if (!refused || refused->find("o arquivo não pode ser gravado") == std::string::npos)
                return kReadOnlyWriteSucceeded;
            if (ReadBytes(path) != before) return kReadOnlyFileChanged;
            MakeAllWritable(dir, true);
            // reader never tried to write while the file was read-only. Both records must now
            // write, rounds 2 and 3.
            if (reader.value->WriteRound(game, SampleRound(2, 4))) return kSameRecordWriteFailed;
            if (opened.value->WriteRound(game, SampleRound(3, 4))) return kSameRecordWriteFailed;
        }
        before = ReadBytes(path);
        // Now the folder and every file in it are read-only.
        MakeAllWritable(dir, false);
        auto opened = GameRecord::Open(path);
        // Open must fail with a fault that starts with the path, and must leave the file
        // unchanged.
        if (opened || opened.fault->find(path.string()) != 0) return kReadOnlyFolderOpened;
        if (ReadBytes(path) != before) return kReadOnlyFileChanged;
        MakeAllWritable(dir, true);
        opened = GameRecord::Open(path);
        if (!opened || opened.value->WriteRound(game, SampleRound(4, 4)))
            return kWriteAfterwardsFailed;
        if (opened.value->LastRound(game).value != 4) return kRoundMissing;
        return kAllWell;
    };
    // For an ordinary user, the check runs in this process.
    if (::geteuid() != 0) return run();
    constexpr uid_t kNobody = 65534;
    // The folder passes to nobody so that the child, once it has become nobody, may write there.
    if (::chown(dir.c_str(), kNobody, kNobody) != 0) return 100;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is set before the user, because once the process stops being root it can no
        // longer change its group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(101);
        ::_exit(run());
    }
    int status = 0;
    // 102 covers a failed fork, a failed wait, and a child ended by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
    return WEXITSTATUS(status);
}

TEST_F(GameRecordTest, AReadOnlyRecordSaysSoAndIsWrittenOnceItMayBe) {
    const char* const steps[] = {"all well",
                                 "the first write failed",
                                 "a read-only file did not open",
                                 "a read-only file could not be read",
                                 "a read-only file was written",
                                 "a read-only file changed",
                                 "a write once writable failed",
                                 "a read-only folder's record opened",
                                 "a later open and write failed",
                                 "a round is missing"};
    const int step = WriteThroughReadOnlySpells(dir);
    // A step beyond the texts means the root path failed in setup.
    EXPECT_EQ(step, kAllWell) << (step < static_cast<int>(std::size(steps)) ? steps[step]
                                                                            : "no ordinary user");
}

// SQLite's promise, kept through this record: a process killed at any moment leaves a whole
// database, holding every round whose write had returned.
TEST_F(GameRecordTest, AWriterKilledAtAnyMomentLeavesAWholeRecord) {
    // Thirty operators make each round's write larger, widening the span in which a kill can fall
    // inside one.
    constexpr int kOperators = 30;
    std::int64_t game = 0;
    {
        auto record = OpenRecord();
        ASSERT_TRUE(record);
        game = RecordGame(*record, "/aula", 0, kOperators);
    }
    // A fixed seed, so the kill delays are the same on every run.
    std::mt19937 chance(12345);
    // The highest round any child reported as written; rounds 0 up to it must all be in the file.
    int reported = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        int rounds[2];
        ASSERT_EQ(::pipe(rounds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(rounds[0]);
            auto opened = GameRecord::Open(path);
            if (!opened) ::_exit(2);
            auto last = opened.value->LastRound(game);
            if (!last) ::_exit(3);
            // Each child continues from the last stored round, so every attempt extends the same
            // game.
            for (int n = last.value + 1;; ++n) {
                if (opened.value->WriteRound(game, SampleRound(n, kOperators))) ::_exit(4);
                // A round is reported only after its WriteRound returned without fault.
                if (::write(rounds[1], &n, sizeof n) != sizeof n) ::_exit(5);
            }
        }
        ::close(rounds[1]);
        // Let it write a few rounds, then kill it somewhere inside a later one.
        int n = 0;
        // Each attempt waits for two reports before the kill.
        for (int seen = 0; seen < 2; ++seen) {
            ASSERT_EQ(::read(rounds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
            reported = std::max(reported, n);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(chance));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // The child is dead and the parent closed its write end, so this loop drains the reports
        // left in the pipe and then stops.
        while (::read(rounds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
            reported = std::max(reported, n);
        ::close(rounds[0]);

        // Checked through a connection of its own before the record opens the file.
        EXPECT_EQ(Ask(path, "PRAGMA integrity_check"), "ok");
        auto record = OpenRecord();
        ASSERT_TRUE(record);
        auto loaded = record->LoadGame(game);
        ASSERT_TRUE(loaded) << *loaded.fault;
        // Every reported round, round 0 included, must be present; a round written but not yet
        // reported may be present too.
        ASSERT_GE(loaded.value.rounds.size(), static_cast<std::size_t>(reported) + 1);
        for (const RoundRecord& r : loaded.value.rounds)
            ASSERT_TRUE(SameRound(r, SampleRound(r.number, kOperators))) << "round " << r.number;
    }
    // Each attempt reads two new reports, so six attempts reach at least round 12.
    EXPECT_GE(reported, 12);
}

TEST(DefaultRecordPathTest, FollowsXdgDataHomeWhenItIsAnAbsolutePath) {
    // The old values are copied, since setenv may invalidate the pointers that getenv returned.
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::string xdg = saved_xdg ? saved_xdg : "";
    const std::string home = saved_home ? saved_home : "";
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expected;
    };
    ::setenv("HOME", "/home/prof", 1);
    // An absolute XDG_DATA_HOME is used as it stands, even with a trailing slash. An unset, empty
    // or relative value falls back to .local/share under HOME.
    for (const Case& c : {Case{"/dados", "/dados/Tarvok/partidas.sqlite"},
                          Case{"/dados/", "/dados/Tarvok/partidas.sqlite"},
                          Case{nullptr, "/home/prof/.local/share/Tarvok/partidas.sqlite"},
                          Case{"", "/home/prof/.local/share/Tarvok/partidas.sqlite"},
                          Case{"dados", "/home/prof/.local/share/Tarvok/partidas.sqlite"}}) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // lexically_normal keeps a trailing slash in the variable from changing the comparison.
        EXPECT_EQ(DefaultRecordPath().lexically_normal(), fs::path(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
    }
    // Restores both variables as they were, unset included.
    if (saved_xdg)
        ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (saved_home)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
