/*
 * Keeps the game record in one SQLite file. Connect checks the header before SQLite opens the
 * file, then checks the schema's identity and migrates older schemas inside one transaction. Every
 * public call after that goes through Transaction, which reconnects when needed, commits only when
 * its body succeeds and rolls back otherwise. Each submit is one game_round row: parameters,
 * draws, cells, orders, crises and log lines are packed into blobs, and the log text is stored as
 * a difference from the previous round. InsertRound only appends the next round number. Prepared
 * statements are cached per connection through Session, and holds are one-byte locks in a side
 * file.
 */
#include "game_record.h"

#include "text_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

// PRAGMA application_id of every Tarvok record: "TVRK".
constexpr int kApplicationId = 0x5456524B;

// Declared ahead so that kMigrations can point at FoldRoundRows before Failed and Step are defined
// below.
struct Failed;
using Step = std::optional<Failed>;
Step FoldRoundRows(sqlite3* db);

// The schema, one step per version, applied in order inside one transaction. A step is never
// changed once released: a new version adds a step. A step's SQL runs first, then its code.
struct Migration {
    // The user_version the file carries once this step is done; Connect applies every step whose
    // version is above the file's current one.
    int version;
    const char* sql;
    // Runs after sql, in the same transaction, so a failure rolls back the schema change too;
    // nullptr when the step is SQL alone.
    Step (*code)(sqlite3* db) = nullptr;
};

// Connect walks this array front to back and skips steps at or below the file's version, so
// versions must rise from entry to entry; the last entry is the newest schema.
constexpr Migration kMigrations[] = {
    {1, R"sql(
-- One row per game. parameters: the sixteen parameters at the start, as 16 little-endian IEEE
-- doubles. seed: the 64 bits of the seed as a signed integer; NULL when seeded from the clock.
CREATE TABLE game (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at TEXT NOT NULL,
    folder TEXT NOT NULL,
    program_version TEXT NOT NULL,
    seed INTEGER,
    same_as INTEGER REFERENCES game(id),
    parameters BLOB NOT NULL CHECK (length(parameters) = 128),
    operators INTEGER NOT NULL,
    rounds INTEGER NOT NULL,
    state TEXT NOT NULL DEFAULT 'em jogo'
        CHECK (state IN ('em jogo', 'encerrada', 'abandonada'))
);
CREATE INDEX game_by_folder ON game(folder, state);

-- One row per submit; number 0 is the start of the game. draws: little-endian IEEE floats in
-- the order consumed. cells: per changed cell, in order, a byte of flags (bits 0-1 the colour:
-- 0 the table's own, 1 white, 2 red, 3 given next in 4 bytes, little endian; bit 2 set when the
-- cell stands right after the one before it, in the same table and row), then, unless bit 2 is
-- set, the table (one byte: 0 demanda, 1 matpri, 2 proaca, 3 quanto), row and column (unsigned
-- LEB128); then the colour when given, the text length (unsigned LEB128) and the text's bytes.
-- The log box's whole text is the first log_keep bytes of the previous round's text followed
-- by log_tail: a round that only appended lines keeps just those.
CREATE TABLE game_round (
    game INTEGER NOT NULL REFERENCES game(id),
    number INTEGER NOT NULL CHECK (number >= 0),
    parameters BLOB NOT NULL CHECK (length(parameters) = 128),
    draws BLOB NOT NULL,
    cells BLOB NOT NULL,
    log_keep INTEGER NOT NULL CHECK (log_keep >= 0),
    log_tail TEXT NOT NULL,
    PRIMARY KEY (game, number)
);

CREATE TABLE round_order (
    game INTEGER NOT NULL,
    round INTEGER NOT NULL,
    operator INTEGER NOT NULL,
    aereo TEXT NOT NULL,
    rodo TEXT NOT NULL,
    ferro TEXT NOT NULL,
    hidro TEXT NOT NULL,
    PRIMARY KEY (game, round, operator),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)
) WITHOUT ROWID;

CREATE TABLE round_crisis (
    game INTEGER NOT NULL,
    round INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    operator INTEGER NOT NULL,
    mode INTEGER NOT NULL CHECK (mode BETWEEN 0 AND 3),
    PRIMARY KEY (game, round, seq),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)
) WITHOUT ROWID;

CREATE TABLE round_log_line (
    game INTEGER NOT NULL,
    round INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (game, round, seq),
    FOREIGN KEY (game, round) REFERENCES game_round(game, number)
) WITHOUT ROWID;

CREATE TABLE team_token (
    game INTEGER NOT NULL REFERENCES game(id),
    team INTEGER NOT NULL,
    token TEXT NOT NULL,
    PRIMARY KEY (game, team)
);

CREATE TABLE team_order (
    id INTEGER PRIMARY KEY,
    game INTEGER NOT NULL REFERENCES game(id),
    team INTEGER NOT NULL,
    received_at TEXT NOT NULL,
    address TEXT NOT NULL,
    aereo TEXT NOT NULL,
    rodo TEXT NOT NULL,
    ferro TEXT NOT NULL,
    hidro TEXT NOT NULL,
    round INTEGER NOT NULL
);
CREATE INDEX team_order_by_game ON team_order(game, id);
)sql"},
    {2, R"sql(
-- A round's orders, crises and log lines move into its own row, packed, so that a submit
-- writes a single row. orders: the four texts of each operator in turn, operator 1 first
-- (aereo, rodo, ferro, hidro), each as its length (unsigned LEB128) and its bytes. crises: per
-- crisis in the order fired, the operator (unsigned LEB128) and the mode (one byte, 0 to 3).
-- log_lines: each line appended, as its length and its bytes. The rows of the three tables
-- they replace are folded in, and the tables dropped.
ALTER TABLE game_round ADD COLUMN orders BLOB NOT NULL DEFAULT x'';
ALTER TABLE game_round ADD COLUMN crises BLOB NOT NULL DEFAULT x'';
ALTER TABLE game_round ADD COLUMN log_lines BLOB NOT NULL DEFAULT x'';
)sql",
     FoldRoundRows},
};

// The newest schema this code knows; HeaderProblem and Connect refuse any file that claims a
// higher user_version.
constexpr int kLatestVersion = kMigrations[std::size(kMigrations) - 1].version;
// Ties the header's declared schema version to the migration list, so adding a step without
// updating the header fails to compile.
static_assert(kLatestVersion == GameRecord::kSchemaVersion);

// What an SQLite result code means to the person playing.
std::string Explain(int code, const std::string& sqlite_text) {
    const char* what;
    // With SQLITE_OPEN_EXRESCODE the codes are extended ones, whose low byte is the primary code;
    // for example SQLITE_IOERR_WRITE falls into the SQLITE_IOERR case.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        what = "o disco está cheio";
        break;
    case SQLITE_READONLY:
        what = "o arquivo não pode ser gravado";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = "o arquivo está bloqueado por outro programa";
        break;
    case SQLITE_NOTADB:
        what = "o arquivo não é um banco de dados SQLite";
        break;
    case SQLITE_CORRUPT:
        what = "o arquivo está danificado";
        break;
    case SQLITE_CANTOPEN:
        what = "não foi possível abrir o arquivo";
        break;
    case SQLITE_IOERR:
        what = "erro de leitura ou gravação no disco";
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        what = "sem permissão de acesso";
        break;
    case SQLITE_NOMEM:
        what = "falta memória";
        break;
    case SQLITE_CONSTRAINT:
        what = "os dados não cabem no registro";
        break;
    default:
        what = "erro do banco de dados";
        break;
    }
    // SQLite's own text is kept in parentheses after the plain explanation so the exact cause
    // stays visible.
    return std::string(what) + " (SQLite: " + sqlite_text + ")";
}

// Shared by HeaderProblem and Connect for a file that carries another application id, or that has
// a user_version of 0 but already holds tables.
std::string ForeignText() {
    return "não é um registro de partidas do Tarvok; não será alterado";
}

// The message names both schema numbers, for example 3 against a kLatestVersion of 2, so the
// player can see that the file is newer than this program.
std::string NewerText(int version) {
    return "o registro foi gravado por uma versão mais nova do Tarvok (esquema " +
           std::to_string(version) + "; esta versão conhece até o esquema " +
           std::to_string(kLatestVersion) + ") e não será alterado";
}

// A failure inside a transaction: an SQLite code with SQLite's text, or (code 0) a text of our
// own.
struct Failed {
    // Zero marks a text of our own; fault_of and Connect's failed show such a text alone, without
    // passing it through Explain.
    int code = 0;
    std::string text;
};
using Step = std::optional<Failed>;

// Wraps a message of our own as a Failed with code 0.
Failed Own(std::string text) {
    return Failed{0, std::move(text)};
}

// One use of a prepared statement: binds, steps and reads columns, and leaves the statement
// reset for the next use. The first failing call is remembered and makes the later ones no-ops.
class Query {
public:
    // A null statement means Session::Prepared failed. The connection's error code is taken at
    // once, so every later call does nothing and Failure reports it.
    Query(sqlite3* db, sqlite3_stmt* statement) : db_(db), s_(statement) {
        if (!s_) rc_ = sqlite3_extended_errcode(db_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // The statement belongs to the Session cache, so it is reset and unbound here rather than
    // finalized; the next Query of the same SQL then starts clean.
    ~Query() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }

    // Every binder does nothing once a failure is recorded, so calls can be chained and checked
    // once at Run or Failure.
    Query& Int(int index, std::int64_t value) {
        if (rc_ == SQLITE_OK) Check(sqlite3_bind_int64(s_, index, value));
        return *this;
    }
    Query& Null(int index) {
        if (rc_ == SQLITE_OK) Check(sqlite3_bind_null(s_, index));
        return *this;
    }
    // Texts and blobs are bound as they are, byte for byte; empty ones stay empty, not NULL.
    Query& Text(int index, std::string_view text) {
        // SQLITE_STATIC means SQLite does not copy the text, so it must outlive the stepping. An
        // empty view may have a null data(), so "" is passed to bind a zero-length value and not
        // NULL.
        if (rc_ == SQLITE_OK)
            Check(sqlite3_bind_text64(s_, index, text.empty() ? "" : text.data(), text.size(),
                                      SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Query& Blob(int index, std::string_view bytes) {
        // Same rule as Text: a packed temporary such as PackOrders(...) lives to the end of the
        // full expression, which includes the chained Run().
        if (rc_ == SQLITE_OK)
            Check(sqlite3_bind_blob64(s_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                      SQLITE_STATIC));
        return *this;
    }

    // True while a row is there to read; false at the end or on a failure (see Failure()).
    bool Row() {
        // After a failure no further steps are taken, so loops such as "while (q.Row())" end on
        // their own.
        if (rc_ != SQLITE_OK) return false;
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        // SQLITE_DONE is the normal end; any other code is kept as the failure.
        if (rc != SQLITE_DONE) Check(rc);
        return false;
    }
    // Runs a statement that returns no rows.
    Step Run() {
        // Steps until SQLITE_DONE, so a statement that happens to return rows is still run to its
        // end.
        while (Row()) {
        }
        return Failure();
    }

    bool IsNull(int column) { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
    std::int64_t Int64(int column) { return sqlite3_column_int64(s_, column); }
    int Int32(int column) { return sqlite3_column_int(s_, column); }
    std::string Str(int column) {
        // The text is fetched before its byte count, the order SQLite needs for the count to match
        // the converted text; a NULL column gives an empty string.
        const auto* text = sqlite3_column_text(s_, column);
        const int size = sqlite3_column_bytes(s_, column);
        if (!text) return {};
        return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    }
    std::string_view Bytes(int column) {
        // The view points into SQLite's buffer and lasts only until the next Row or the Query's
        // end, so the Unpack functions read it before then.
        const void* data = sqlite3_column_blob(s_, column);
        const int size = sqlite3_column_bytes(s_, column);
        if (!data) return {};
        return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
    }

    Step Failure() const {
        // Carries the first failing code and the SQLite text captured with it.
        if (rc_ == SQLITE_OK) return std::nullopt;
        return Failed{rc_, text_};
    }

private:
    void Check(int rc) {
        // Only the first failure is kept, and its message is read at once because a later call on
        // the connection would replace sqlite3_errmsg.
        if (rc != SQLITE_OK && rc_ == SQLITE_OK) {
            rc_ = rc;
            text_ = sqlite3_errmsg(db_);
        }
    }

    sqlite3* db_;
    sqlite3_stmt* s_;
    int rc_ = SQLITE_OK;
    std::string text_;
};

// Runs SQL text with no parameters and no rows wanted.
Step Exec(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return std::nullopt;
    return Failed{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// The first column of the first row of a statement without parameters.
Step Single(sqlite3* db, const char* sql, std::string& value) {
    // Prepared and finalized on each call, outside the Session cache, because Connect uses it on a
    // connection that may still be refused.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return Failed{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
    Step step;
    {
        Query q(db, s);
        // When the statement returns no row, value is left as the caller set it.
        if (q.Row()) value = q.Str(0);
        step = q.Failure();
    }
    sqlite3_finalize(s);
    return step;
}

// --- The packed forms of numbers and cells -------------------------------------------------

void PutU32(std::string& out, std::uint32_t v) {
    // Little-endian: the low byte goes first, as the schema describes for draws and given colours.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutVarint(std::string& out, std::uint64_t v) {
    // Unsigned LEB128 puts 7 bits in each byte, low bits first, with the high bit set on every
    // byte but the last; for example, 300 is written as 0xAC 0x02.
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Reads the packed forms back; any overrun or excess marks the whole as bad.
class Unpacker {
public:
    explicit Unpacker(std::string_view bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // Reads size bytes, low byte first. The length check subtracts rather than adds, so it cannot
    // overflow near the end of the bytes.
    std::uint64_t Fixed(int size) {
        if (bytes_.size() - at_ < static_cast<std::size_t>(size)) return Fail();
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[at_++])} << (8 * i);
        return v;
    }
    std::uint64_t Varint() {
        std::uint64_t v = 0;
        // Takes at most ten bytes, for shifts 0 to 63; a run with no ending byte within that
        // fails.
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= bytes_.size()) return Fail();
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            v |= std::uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return v;
        }
        return Fail();
    }
    std::string_view Take(std::uint64_t size) {
        // A length beyond the remaining bytes fails and yields an empty view rather than a partial
        // one.
        if (bytes_.size() - at_ < size) {
            Fail();
            return {};
        }
        const std::string_view part = bytes_.substr(at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
        return part;
    }

private:
    // Moving to the end stops every "while Ok and not AtEnd" loop, and the 0 returned keeps
    // callers' arithmetic harmless until they check Ok.
    std::uint64_t Fail() {
        ok_ = false;
        at_ = bytes_.size();
        return 0;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Eight bytes per value; the schema's CHECK asks for 128 bytes, which matches the sixteen
// parameters it describes.
std::string PackParameters(const ParameterValues& values) {
    std::string out;
    out.reserve(values.size() * 8);
    for (double v : values) PutU64(out, std::bit_cast<std::uint64_t>(v));
    return out;
}

// Fills every element of values; too few bytes fail through Ok, and leftover bytes fail through
// AtEnd.
bool UnpackParameters(std::string_view bytes, ParameterValues& values) {
    Unpacker in(bytes);
    for (double& v : values) v = std::bit_cast<double>(in.Fixed(8));
    return in.Ok() && in.AtEnd();
}

// bit_cast keeps the exact bits of each float, so a replay consumes the very same draws.
std::string PackDraws(const std::vector<float>& draws) {
    std::string out;
    out.reserve(draws.size() * 4);
    for (float u : draws) PutU32(out, std::bit_cast<std::uint32_t>(u));
    return out;
}

bool UnpackDraws(std::string_view bytes, std::vector<float>& draws) {
    // The count of draws follows from the length alone, so a length that is not a multiple of 4 is
    // refused before anything is read.
    if (bytes.size() % 4 != 0) return false;
    Unpacker in(bytes);
    draws.resize(bytes.size() / 4);
    for (float& u : draws) u = std::bit_cast<float>(static_cast<std::uint32_t>(in.Fixed(4)));
    return in.Ok();
}

// Texts end to end, each as its length and its bytes.
std::string PackTexts(const std::vector<std::string_view>& texts) {
    std::string out;
    for (std::string_view t : texts) {
        PutVarint(out, t.size());
        out += t;
    }
    return out;
}

// Appends to texts until the bytes run out; empty bytes give no texts, and a truncated length or
// text fails the whole.
bool UnpackTexts(std::string_view bytes, std::vector<std::string>& texts) {
    Unpacker in(bytes);
    while (in.Ok() && !in.AtEnd()) texts.emplace_back(in.Take(in.Varint()));
    return in.Ok();
}

// Four texts per operator, in the order OrderTexts iterates them, one operator after another.
std::string PackOrders(const std::vector<OrderTexts>& orders) {
    std::vector<std::string_view> texts;
    texts.reserve(orders.size() * 4);
    for (const OrderTexts& o : orders) texts.insert(texts.end(), o.begin(), o.end());
    return PackTexts(texts);
}

bool UnpackOrders(std::string_view bytes, std::vector<OrderTexts>& orders) {
    std::vector<std::string> texts;
    // The texts are regrouped by fours, so a count that is not a multiple of 4 is refused as
    // damaged.
    if (!UnpackTexts(bytes, texts) || texts.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < texts.size(); i += 4) {
        orders.push_back({std::move(texts[i]), std::move(texts[i + 1]), std::move(texts[i + 2]),
                          std::move(texts[i + 3])});
    }
    return true;
}

// The operator is written as a varint and the mode as one byte; RoundProblem has already kept the
// mode within 0 to 3.
std::string PackCrises(const std::vector<Crisis>& crises) {
    std::string out;
    for (const Crisis& c : crises) {
        PutVarint(out, static_cast<std::uint64_t>(c.op));
        out.push_back(static_cast<char>(c.mode));
    }
    return out;
}

bool UnpackCrises(std::string_view bytes, std::vector<Crisis>& crises) {
    Unpacker in(bytes);
    // A failed Varint makes the following Fixed fail as well, so a truncated pair ends the loop
    // with Ok false.
    while (in.Ok() && !in.AtEnd()) {
        const std::uint64_t op = in.Varint();
        const std::uint64_t mode = in.Fixed(1);
        // Rejects an operator that does not fit in an int and a mode above 3.
        if (op > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) || mode > 3)
            return false;
        crises.push_back({static_cast<int>(op), static_cast<int>(mode)});
    }
    return in.Ok();
}

std::string PackLines(const std::vector<std::string>& lines) {
    // The views point into lines, which outlives the call.
    return PackTexts({lines.begin(), lines.end()});
}

// Upper bound on a cell's row and column, on both the writing side and the reading side.
constexpr int kLargestCellIndex = 65535;

// Colours that are coded in the flag bits alone; any other colour is written in full.
constexpr Rgb kWhiteColor = 0xFFFFFF;
constexpr Rgb kRedColor = 0xFF0000;
// Flag bits 0-1 equal to 3 mean a 4-byte colour follows the position.
constexpr unsigned kColorGiven = 3;
// Flag bit 2 marks a cell that sits in the same table and row, one column right of the cell packed
// before it.
constexpr unsigned kNextCell = 4;

// Example: (quanto, 2, 5, own colour, "7") then (quanto, 2, 6, red, "") packs to 00 03 02 05 01 37
// then 06 00. The second cell's flags are 2|4, and the position is implied.
std::string PackCells(const std::vector<CellChange>& cells) {
    std::string out;
    std::size_t text_bytes = 0;
    for (const CellChange& c : cells) text_bytes += c.text.size();
    // A rough lower bound of three bytes a cell plus the texts, which saves most regrowth.
    out.reserve(cells.size() * 3 + text_bytes);
    const CellChange* previous = nullptr;
    for (const CellChange& c : cells) {
        unsigned flags = c.color == BoardTable::kDefaultColor ? 0
                         : c.color == kWhiteColor             ? 1
                         : c.color == kRedColor               ? 2
                                                              : kColorGiven;
        // Only the cell just before in the vector is compared, so the saving depends on the
        // caller's order; a jump in column or a new row writes the position in full.
        const bool next = previous != nullptr && previous->table == c.table &&
                          previous->row == c.row && previous->column + 1 == c.column;
        if (next) flags |= kNextCell;
        out.push_back(static_cast<char>(flags));
        if (!next) {
            // The table is one byte, its BoardTableId value; RoundProblem has already kept it
            // within 0 to 3.
            out.push_back(static_cast<char>(c.table));
            PutVarint(out, static_cast<std::uint64_t>(c.row));
            PutVarint(out, static_cast<std::uint64_t>(c.column));
        }
        if ((flags & 3) == kColorGiven) PutU32(out, c.color);
        PutVarint(out, c.text.size());
        out += c.text;
        previous = &c;
    }
    return out;
}

// Rebuilds the cells in order; any value outside the ranges the writer allows makes the whole blob
// damaged.
bool UnpackCells(std::string_view bytes, std::vector<CellChange>& cells) {
    Unpacker in(bytes);
    while (in.Ok() && !in.AtEnd()) {
        CellChange c;
        const std::uint64_t flags = in.Fixed(1);
        // Flags above 7 are unknown, and a continuation needs a cell before it to continue from.
        if (flags > 7 || ((flags & kNextCell) && cells.empty())) return false;
        if (flags & kNextCell) {
            // A continuation takes its table and row from the last cell decoded, and moves one
            // column right.
            c.table = cells.back().table;
            c.row = cells.back().row;
            c.column = cells.back().column + 1;
            // A continuation past the last column is refused, the same bound a cell with a full
            // position has.
            if (c.column > kLargestCellIndex) return false;
        } else {
            const std::uint64_t table = in.Fixed(1);
            const std::uint64_t row = in.Varint();
            const std::uint64_t column = in.Varint();
            if (table > 3 || row > kLargestCellIndex || column > kLargestCellIndex) return false;
            c.table = static_cast<BoardTableId>(table);
            c.row = static_cast<int>(row);
            c.column = static_cast<int>(column);
        }
        switch (flags & 3) {
        case 0:
            c.color = BoardTable::kDefaultColor;
            break;
        case 1:
            c.color = kWhiteColor;
            break;
        case 2:
            c.color = kRedColor;
            break;
        default:
            // After masking with 3 only the value 3 is left here: the colour given in 4 bytes.
            c.color = static_cast<Rgb>(in.Fixed(4));
        }
        // When the length's Varint fails, Take gets size 0 and an empty view, and the loop ends
        // with Ok false.
        c.text = in.Take(in.Varint());
        cells.push_back(std::move(c));
    }
    return in.Ok();
}

// The inverse of StateText over the three states; any other text gives nullopt, which callers
// report as damage.
std::optional<GameState> StateFromText(std::string_view text) {
    for (GameState s : {GameState::EmJogo, GameState::Encerrada, GameState::Abandonada})
        if (text == StateText(s)) return s;
    return std::nullopt;
}

std::string GameText(std::int64_t game) {
    return "a partida " + std::to_string(game);
}

// Why a round cannot be recorded as it is, if it cannot.
std::optional<std::string> RoundProblem(const RoundRecord& round) {
    if (round.number < 0) return "o número da rodada é negativo";
    for (const Crisis& c : round.crises)
        if (c.op < 1)
            return "a crise do operador " + std::to_string(c.op) + " está fora da partida";
    for (const Crisis& c : round.crises)
        if (c.mode < 0 || c.mode > 3)
            return "a crise do operador " + std::to_string(c.op) + " tem o modo " +
                   std::to_string(c.mode) + ", que não existe";
    for (const CellChange& c : round.cells)
        if (c.row < 0 || c.row > kLargestCellIndex || c.column < 0 ||
            c.column > kLargestCellIndex || static_cast<int>(c.table) > 3)
            return "uma célula fora do quadro (" + std::to_string(c.row) + ", " +
                   std::to_string(c.column) + ")";
    return std::nullopt;
}

std::int64_t SeedColumn(std::uint64_t seed) {
    // Seeds from 2^63 upward come out negative, for example 2^64-1 becomes -1; readers cast back
    // to uint64_t and get the same bits.
    return static_cast<std::int64_t>(seed);  // the same 64 bits
}

// Makes a new file's name durable in its folder.
void SyncFolder(const fs::path& folder) {
    // An empty folder means the current directory; when the folder cannot be opened the sync is
    // skipped without a fault.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// These texts must match the schema's CHECK on game.state and StateFromText; the return after the
// switch covers values outside the enum.
const char* StateText(GameState state) {
    switch (state) {
    case GameState::EmJogo:
        return "em jogo";
    case GameState::Encerrada:
        return "encerrada";
    case GameState::Abandonada:
        return "abandonada";
    }
    return "em jogo";
}

// The names follow the table bytes 0 to 3 that the cells blob uses; the return after the switch
// covers values outside the enum.
const char* TableName(BoardTableId table) {
    switch (table) {
    case BoardTableId::Demanda:
        return "demanda";
    case BoardTableId::Matpri:
        return "matpri";
    case BoardTableId::Proaca:
        return "proaca";
    case BoardTableId::Quanto:
        return "quanto";
    }
    return "demanda";
}

bool SameRound(const RoundRecord& a, const RoundRecord& b) {
    // Parameters and draws are compared as packed bytes, so the comparison is by bits: a NaN
    // equals itself, and 0.0 differs from -0.0.
    return a.number == b.number && PackParameters(a.parameters) == PackParameters(b.parameters) &&
           a.orders == b.orders && PackDraws(a.draws) == PackDraws(b.draws) &&
           a.crises == b.crises && a.cells == b.cells && a.log_lines == b.log_lines &&
           a.log_text == b.log_text;
}

std::string UtcNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    // ISO 8601 in UTC with a trailing Z, the form stored in started_at and received_at when no
    // time is given.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

fs::path DefaultRecordPath() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // XDG_DATA_HOME counts only when it is set, non-empty and absolute; otherwise the base is
    // HOME/.local/share, then the passwd home directory.
    if (data_home && *data_home && fs::path(data_home).is_absolute()) {
        base = data_home;
    } else {
        const char* home = std::getenv("HOME");
        if (home && *home) {
            base = home;
        } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
            base = user->pw_dir;
        }
        // When neither HOME nor a passwd entry gives a folder, base stays empty and the path
        // becomes relative to the current directory.
        base = base / ".local" / "share";
    }
    return base / "Tarvok" / "partidas.sqlite";
}

namespace {

// The connection and its prepared statements, as the steps of a transaction use them.
struct Session {
    sqlite3* db;
    // Keyed by the pointer to the SQL literal rather than its text, which is why Prepared asks for
    // string literals.
    std::unordered_map<const char*, sqlite3_stmt*>& cache;

    // A statement prepared once per connection; sql must be a string literal.
    sqlite3_stmt* Prepared(const char* sql) {
        // A statement stays cached until Disconnect (or, in FoldRoundRows, the end of the
        // migration) finalizes it.
        if (auto found = cache.find(sql); found != cache.end()) return found->second;
        sqlite3_stmt* s = nullptr;
        // A statement that fails to prepare is not cached, so it is prepared again on the next
        // use; the nullptr makes the Query report the error.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            return nullptr;
        cache.emplace(sql, s);
        return s;
    }
    Query Use(const char* sql) { return Query(db, Prepared(sql)); }
};

std::string RoundText(std::int64_t game, int number) {
    return "a rodada " + std::to_string(number) + " da partida " + std::to_string(game);
}

// The log box's text after each round of a game, from round 0 to `last`.
Step LogTexts(Session& s, std::int64_t game, int last, std::vector<std::string>& texts) {
    Query q = s.Use(
        "SELECT number, log_keep, log_tail FROM game_round "
        "WHERE game = ?1 AND number <= ?2 ORDER BY number");
    q.Int(1, game).Int(2, last);
    while (q.Row()) {
        const std::int64_t keep = q.Int64(1);
        // Copied rather than referenced, because push_back below may reallocate texts.
        const std::string previous = texts.empty() ? std::string() : texts.back();
        if (q.Int32(0) != static_cast<int>(texts.size()) || keep < 0 ||
            static_cast<std::uint64_t>(keep) > previous.size()) {
            return Failed{SQLITE_CORRUPT,
                          RoundText(game, q.Int32(0)) + " está gravada de forma ilegível"};
        }
        texts.push_back(previous.substr(0, static_cast<std::size_t>(keep)) + q.Str(2));
    }
    return q.Failure();
}

// Rounds first to last of a game, in order, each whole.
Step LoadRounds(Session& s, std::int64_t game, int first, int last,
                std::vector<RoundRecord>& rounds) {
    // New rounds are appended after what rounds already holds, and the number check counts from
    // there.
    const std::size_t base = rounds.size();
    const auto damaged = [&](int number) {
        return Failed{SQLITE_CORRUPT, RoundText(game, number) + " está gravada de forma ilegível"};
    };
    {
        Query q = s.Use(
            "SELECT number, parameters, draws, cells, orders, crises, log_lines FROM game_round "
            "WHERE game = ?1 AND number BETWEEN ?2 AND ?3 ORDER BY number");
        q.Int(1, game).Int(2, first).Int(3, last);
        while (q.Row()) {
            RoundRecord r;
            r.number = q.Int32(0);
            // Rounds must run first, first+1 and so on without gaps, and every blob must unpack
            // whole.
            if (r.number != first + static_cast<int>(rounds.size() - base) ||
                !UnpackParameters(q.Bytes(1), r.parameters) || !UnpackDraws(q.Bytes(2), r.draws) ||
                !UnpackCells(q.Bytes(3), r.cells) || !UnpackOrders(q.Bytes(4), r.orders) ||
                !UnpackCrises(q.Bytes(5), r.crises) || !UnpackTexts(q.Bytes(6), r.log_lines))
                return damaged(r.number);
            rounds.push_back(std::move(r));
        }
        if (Step f = q.Failure()) return f;
    }
    // A round's log text depends on every round before it, so the chain is rebuilt from round 0 up
    // to last even when first is higher.
    if (rounds.size() > base) {
        std::vector<std::string> texts;
        if (Step f = LogTexts(s, game, last, texts)) return f;
        for (std::size_t i = base; i < rounds.size(); ++i) {
            const auto number = static_cast<std::size_t>(rounds[i].number);
            // A round with no rebuilt text, which happens when the log chain stops early, is
            // reported as damaged.
            if (number >= texts.size()) return damaged(rounds[i].number);
            rounds[i].log_text = std::move(texts[number]);
        }
    }
    return std::nullopt;
}

// The last round recorded for a game: -1 when none, nullopt when there is no such game.
Step LastRoundOf(Session& s, std::int64_t game, std::optional<int>& last) {
    Query q = s.Use(
        "SELECT (SELECT max(number) FROM game_round WHERE game = ?1) FROM game WHERE id = ?1");
    q.Int(1, game);
    last.reset();
    // last stays reset when there is no game, and is -1 for a game with no rounds.
    if (q.Row()) last = q.IsNull(0) ? -1 : q.Int32(0);
    return q.Failure();
}

// Writes a round after the last one recorded; a round recorded already is compared instead, and
// keep is cleared so that nothing changes.
// `known` is the log text after the round before, when the caller has it.
Step InsertRound(Session& s, std::int64_t game, const RoundRecord& round, bool& keep,
                 const std::string* known = nullptr) {
    // The checks run in this order: what the packed forms can hold, that the game exists, whether
    // the round is stored already, and that there is no gap.
    if (std::optional<std::string> problem = RoundProblem(round))
        return Own(RoundText(game, round.number) + " não pode ser gravada: " + *problem);
    std::optional<int> last;
    if (Step f = LastRoundOf(s, game, last)) return f;
    if (!last) return Own(GameText(game) + " não está no registro");
    // A round stored already is loaded and compared; only identical content counts as success, and
    // keep is cleared so Transaction rolls back the empty write.
    if (round.number <= *last) {
        keep = false;
        std::vector<RoundRecord> stored;
        if (Step f = LoadRounds(s, game, round.number, round.number, stored)) return f;
        if (stored.size() == 1 && SameRound(stored[0], round)) return std::nullopt;
        return Own(RoundText(game, round.number) +
                   " já está gravada, com outro conteúdo; o registro não foi alterado");
    }
    // Only the round after the last one may be written; for example, with round 3 stored, round 5
    // is refused.
    if (round.number != *last + 1)
        return Own(RoundText(game, round.number) + " não pode ser gravada antes da rodada " +
                   std::to_string(*last + 1));

    const std::string parameters = PackParameters(round.parameters);
    const std::string draws = PackDraws(round.draws);
    const std::string cells = PackCells(round.cells);
    std::vector<std::string> texts;
    // Round 0 has no previous text; otherwise the chain is rebuilt from the file unless the caller
    // passed the previous round's text.
    if (round.number > 0 && known == nullptr) {
        if (Step f = LogTexts(s, game, round.number - 1, texts)) return f;
    }
    const std::string& previous = known != nullptr ? *known
                                  : texts.empty()  ? std::string()
                                                   : texts.back();
    // kept is the length of the common prefix of the previous text and the new one. For example,
    // "a\nb\n" against "a\nb\nc\n" gives 4 and the tail "c\n"; "abc" against "abX" gives 2 and the
    // tail "X".
    const std::size_t kept =
        static_cast<std::size_t>(std::mismatch(previous.begin(), previous.end(),
                                               round.log_text.begin(), round.log_text.end())
                                     .first -
                                 previous.begin());
    Query q = s.Use(
        "INSERT INTO game_round (game, number, parameters, draws, cells, log_keep, log_tail, "
        "orders, crises, log_lines) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.Int(1, game).Int(2, round.number).Blob(3, parameters).Blob(4, draws).Blob(5, cells);
    q.Int(6, static_cast<std::int64_t>(kept))
        .Text(7, std::string_view(round.log_text).substr(kept));
    // The packed temporaries live until Run returns at the end of this expression, as the
    // SQLITE_STATIC binding needs.
    return q.Blob(8, PackOrders(round.orders))
        .Blob(9, PackCrises(round.crises))
        .Blob(10, PackLines(round.log_lines))
        .Run();
}

// Folds the rows of the tables that held each round's orders, crises and log lines into the
// round's own row, and drops those tables.
Step FoldRoundRows(sqlite3* db) {
    // Runs inside Connect's migration transaction, right after version 2's ALTERs. It has a cache
    // of its own, which is finalized below on every path before the tables are dropped.
    std::unordered_map<const char*, sqlite3_stmt*> cache;
    Session s{db, cache};
    Step step = [&]() -> Step {
        struct Folded {
            std::int64_t game;
            int number;
            std::vector<OrderTexts> orders;
            std::vector<Crisis> crises;
            std::vector<std::string> lines;
        };
        std::vector<Folded> rounds;
        {
            // All (game, number) pairs are read first, and this Query is reset at the end of its
            // block before any UPDATE changes game_round.
            Query q = s.Use("SELECT game, number FROM game_round ORDER BY game, number");
            while (q.Row()) rounds.push_back({q.Int64(0), q.Int32(1), {}, {}, {}});
            if (Step f = q.Failure()) return f;
        }
        for (Folded& r : rounds) {
            {
                Query q = s.Use(
                    "SELECT aereo, rodo, ferro, hidro FROM round_order "
                    "WHERE game = ?1 AND round = ?2 ORDER BY operator");
                q.Int(1, r.game).Int(2, r.number);
                while (q.Row()) r.orders.push_back({q.Str(0), q.Str(1), q.Str(2), q.Str(3)});
                if (Step f = q.Failure()) return f;
            }
            {
                Query q = s.Use(
                    "SELECT operator, mode FROM round_crisis "
                    "WHERE game = ?1 AND round = ?2 ORDER BY seq");
                q.Int(1, r.game).Int(2, r.number);
                while (q.Row()) r.crises.push_back({q.Int32(0), q.Int32(1)});
                if (Step f = q.Failure()) return f;
            }
            {
                Query q = s.Use(
                    "SELECT text FROM round_log_line WHERE game = ?1 AND round = ?2 ORDER BY seq");
                q.Int(1, r.game).Int(2, r.number);
                while (q.Row()) r.lines.push_back(q.Str(0));
                if (Step f = q.Failure()) return f;
            }
            Query q = s.Use(
                "UPDATE game_round SET orders = ?3, crises = ?4, log_lines = ?5 "
                "WHERE game = ?1 AND number = ?2");
            q.Int(1, r.game).Int(2, r.number);
            if (Step f = q.Blob(3, PackOrders(r.orders))
                             .Blob(4, PackCrises(r.crises))
                             .Blob(5, PackLines(r.lines))
                             .Run())
                return f;
        }
        return std::nullopt;
    }();
    for (auto& [sql, statement] : cache) sqlite3_finalize(statement);
    // Any failure is returned without dropping the tables; Connect then rolls the whole migration
    // back.
    if (step) return step;
    return Exec(db, "DROP TABLE round_order; DROP TABLE round_crisis; DROP TABLE round_log_line;");
}

// What the first 100 bytes of an existing file tell before SQLite opens it: a file that is not
// an SQLite database, or is another program's, or a newer Tarvok's, is refused without SQLite
// ever touching it or leaving its side files beside it. Reads nothing from an empty file.
std::optional<std::string> HeaderProblem(const fs::path& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO. A file that does not exist is no
    // problem here; whether it may be created is decided by Connect.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string(errno == EACCES ? "sem permissão de acesso" : "não foi possível abrir") +
               " (" + DescribeError(errno) + ")";
    }
    unsigned char header[100];
    std::size_t got = 0;
    // Reads until 100 bytes or the end of the file, retrying reads cut short by a signal.
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // An empty file is treated like a new one, which SQLite will set up.
    if (got == 0) return std::nullopt;
    // sizeof kMagic is 16, so the NUL after the text is compared too, as it stands in the SQLite
    // header.
    static constexpr char kMagic[] = "SQLite format 3";  // with its final NUL
    // A non-empty file shorter than a whole header cannot be an SQLite database.
    if (got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return Explain(SQLITE_NOTADB, "file is not a database");
    const auto big_endian = [&](int at) {
        return static_cast<std::int32_t>(std::uint32_t{header[at]} << 24 |
                                         std::uint32_t{header[at + 1]} << 16 |
                                         std::uint32_t{header[at + 2]} << 8 | header[at + 3]);
    };
    // user_version sits at offset 60 of the SQLite header and application_id at offset 68, both
    // big-endian. A version of 0 leaves the decision to Connect, which counts the schema objects.
    const std::int32_t version = big_endian(60);
    if (version != 0 && big_endian(68) != kApplicationId) return ForeignText();
    if (version > kLatestVersion) return NewerText(version);
    return std::nullopt;
}

std::string HoldPath(const fs::path& path) {
    // The hold file sits beside the record and is never opened by SQLite.
    return path.string() + "-trava";
}

// Each game holds the one byte at offset equal to its id; ids start at 1, and Hold refuses 0 and
// below.
struct flock HoldRange(std::int64_t game, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(game);
    range.l_len = 1;
    return range;
}

}  // namespace

// --- Opening --------------------------------------------------------------------------------

GameRecord::GameRecord(fs::path path, Options options)
    : path_(std::move(path)), options_(options) {}

GameRecord::~GameRecord() {
    // Closing hold_fd_ drops every hold this record took, since the locks belong to that open file
    // description.
    Disconnect();
    if (hold_fd_ >= 0) ::close(hold_fd_);
}

Outcome<std::unique_ptr<GameRecord>> GameRecord::Open(const fs::path& path, Options options) {
    Outcome<std::unique_ptr<GameRecord>> result;
    try {
        // Connect's refusal and any exception both become a fault prefixed with the record's path;
        // value is set only on success.
        std::unique_ptr<GameRecord> record(new GameRecord(path, options));
        if (std::optional<std::string> why = record->Connect()) {
            result.fault = Printable(path.string()) + ": " + *why;
        } else {
            result.value = std::move(record);
        }
    } catch (const std::exception& e) {
        result.fault = Printable(path.string()) + ": " + e.what();
    }
    return result;
}

void GameRecord::Disconnect() {
    // Every cached statement is finalized before the connection closes.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::optional<std::string> GameRecord::Connect() {
    // Transaction calls this before every use, so an open connection is simply kept.
    if (db_) return std::nullopt;
    // Closes whatever was opened so far, so the next Connect starts from nothing.
    const auto refuse = [&](std::string why) -> std::optional<std::string> {
        Disconnect();
        return why;
    };
    const auto failed = [&](const Failed& f) {
        return refuse(f.code ? Explain(f.code, f.text) : f.text);
    };

    std::error_code ec;
    // Only a regular file is opened: a FIFO would make the first read wait for ever, and a
    // device would get SQLite's side files beside it.
    struct stat kind {};
    // The stat runs before HeaderProblem opens the file; a path that does not exist falls through
    // to the create check.
    if (::stat(path_.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode)) {
        return refuse(DescribeError(S_ISDIR(kind.st_mode)    ? EISDIR
                                    : S_ISFIFO(kind.st_mode) ? kNotRegularFifo
                                    : S_ISCHR(kind.st_mode) || S_ISBLK(kind.st_mode)
                                        ? kNotRegularDevice
                                        : kNotRegularOther));
    }
    // Without create, a missing file is refused here instead of being made by SQLite.
    if (!options_.create && !fs::exists(path_, ec)) return refuse(DescribeError(ENOENT));
    const fs::path folder = path_.parent_path();
    if (options_.create && !folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return refuse("não foi possível criar a pasta (" + DescribeError(ec.value()) + ")");
    }
    // Noted before SQLite may create the file, so the folder is synced only when a new file
    // appeared.
    const bool existed = fs::exists(path_, ec);
    if (std::optional<std::string> problem = HeaderProblem(path_)) return refuse(*problem);

    const int flags = options_.read_only ? SQLITE_OPEN_READONLY
                      : options_.create  ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                         : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        return refuse(Explain(rc, text));
    }
    // Reached when the file is opened read-only and its folder cannot be written. The file is
    // opened again as an immutable URI, so SQLite reads it without locks or journal side files.
    if (options_.read_only &&
        ::access(path_.parent_path().empty() ? "." : path_.parent_path().c_str(), W_OK) != 0) {
        // A journal needs its side files beside the record, which a folder that may not be
        // written cannot take: the record is read as it stands on the disk.
        Disconnect();
        std::string uri = "file:";
        for (const char byte : fs::absolute(path_, ec).string()) {
            const auto c = static_cast<unsigned char>(byte);
            // Bytes that mean something in a URI, control bytes and non-ASCII bytes are
            // percent-encoded so the path survives byte for byte; for example, "%" becomes "%25".
            if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                uri += escaped;
            } else {
                uri += static_cast<char>(c);
            }
        }
        uri += "?immutable=1";
        const int immutable = sqlite3_open_v2(
            uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE,
            nullptr);
        if (immutable != SQLITE_OK) {
            const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(immutable);
            return refuse(Explain(immutable, text));
        }
    }
    // Waits up to the given time for another process's lock before a call reports SQLITE_BUSY.
    sqlite3_busy_timeout(db_, static_cast<int>(options_.busy_timeout.count()));
    // Until the file is known to be ours, closing must not fold a write-ahead log into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::string version_text, application_text, objects_text;
    if (Step s = Single(db_, "PRAGMA user_version", version_text)) return failed(*s);
    if (Step s = Single(db_, "PRAGMA application_id", application_text)) return failed(*s);
    if (Step s = Single(db_, "SELECT count(*) FROM sqlite_schema", objects_text)) return failed(*s);
    // A user_version of 0 passes only when the file has no schema objects, that is, when it is
    // new; any other version needs Tarvok's application id.
    const int version = std::atoi(version_text.c_str());
    const bool foreign =
        version == 0 ? objects_text != "0" : std::atoi(application_text.c_str()) != kApplicationId;
    if (foreign) return refuse(ForeignText());
    if (version > kLatestVersion) return refuse(NewerText(version));
    std::string check;
    // quick_check(1) stops at the first problem, and that problem's text is what gets reported.
    if (Step s = Single(db_, "PRAGMA quick_check(1)", check)) return failed(*s);
    if (check != "ok") return refuse(Explain(SQLITE_CORRUPT, check));

    // A file that can only be read keeps its journal: it is read as it is, writes say why not.
    const bool read_only = sqlite3_db_readonly(db_, "main") == 1;
    if (!read_only) {
        std::string mode;
        // WAL is asked for only on a writable file; the mode SQLite reports back is not checked.
        if (Step s = Single(db_, "PRAGMA journal_mode=WAL", mode)) return failed(*s);
    }
    // synchronous and foreign_keys apply per connection, so they are set on every Connect.
    if (Step s = Exec(db_, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON")) return failed(*s);

    if (version < kLatestVersion) {
        // An older schema cannot be migrated in a file that cannot be written, so such a file is
        // refused.
        if (read_only)
            return refuse(Explain(SQLITE_READONLY, "attempt to write a readonly database"));
        // BEGIN IMMEDIATE takes the write lock first, so two processes cannot migrate at once; the
        // version is read again once the lock is held.
        if (Step s = Exec(db_, "BEGIN IMMEDIATE")) return failed(*s);
        const auto undo = [&](const Failed& f) {
            Exec(db_, "ROLLBACK");
            return failed(f);
        };
        // Another process may have brought the file up to date meanwhile.
        std::string now_text;
        if (Step s = Single(db_, "PRAGMA user_version", now_text)) return undo(*s);
        const int now = std::atoi(now_text.c_str());
        for (const Migration& m : kMigrations) {
            if (m.version <= now) continue;
            if (Step s = Exec(db_, m.sql)) return undo(*s);
            if (m.code != nullptr) {
                if (Step s = m.code(db_)) return undo(*s);
            }
            // user_version and application_id are set after each step, in the same transaction, so
            // COMMIT makes all steps and their marks durable together.
            const std::string set = "PRAGMA user_version = " + std::to_string(m.version) +
                                    "; PRAGMA application_id = " + std::to_string(kApplicationId);
            if (Step s = Exec(db_, set.c_str())) return undo(*s);
        }
        if (Step s = Exec(db_, "COMMIT")) return undo(*s);
        if (!existed) SyncFolder(folder);
    }
    // The file is now known to be ours, so closing may fold its write-ahead log back into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return std::nullopt;
}

// Runs body inside one transaction and commits it, flushed to the disk, unless body fails or
// clears keep to leave things as they were. body: Step(Session&, bool& keep).
template <typename Body>
Fault GameRecord::Transaction(bool write, const std::string& what, Body&& body) {
    // Every fault starts with the path and what was being done, so all calls report in the same
    // form.
    const std::string head = Printable(path_.string()) + ": não foi possível " + what + ": ";
    const auto fault_of = [&](const Failed& f) -> Fault {
        std::string text = head + (f.code ? Explain(f.code, f.text) : f.text);
        // A file that failed as a file is opened anew at the next call.
        switch (f.code & 0xFF) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            Disconnect();
            break;
        default:
            break;
        }
        return text;
    };
    try {
        if (std::optional<std::string> why = Connect()) return head + *why;
        // A connection opened read-only is reopened once before a write, since the file or folder
        // may have become writable.
        if (write && sqlite3_db_readonly(db_, "main") == 1) {
            // Opened when it could only be read: it may be writable by now.
            Disconnect();
            if (std::optional<std::string> why = Connect()) return head + *why;
            if (sqlite3_db_readonly(db_, "main") == 1)
                return fault_of(Failed{SQLITE_READONLY, "attempt to write a readonly database"});
        }
        // Writes take the lock at BEGIN, so a busy file fails before the body runs rather than
        // halfway through it.
        if (Step s = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN")) return fault_of(*s);
        Session session{db_, statements_};
        bool keep = true;
        Step step = body(session, keep);
        // COMMIT runs only when the body succeeded and kept its changes.
        if (!step && keep) step = Exec(db_, "COMMIT");
        // Rolls back when the transaction is still open; a failed COMMIT can leave it open.
        if ((step || !keep) && sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
        if (step) return fault_of(*step);
        return {};
    } catch (const std::exception& e) {
        // An exception from the body still leaves no transaction open.
        if (db_ && sqlite3_get_autocommit(db_) == 0) Exec(db_, "ROLLBACK");
        return head + e.what();
    }
}

// --- Games and rounds -----------------------------------------------------------------------

Outcome<std::int64_t> GameRecord::CreateGame(const GameInfo& info, const RoundRecord& start) {
    Outcome<std::int64_t> result;
    // A game must start with round 0, since InsertRound would refuse any other first round anyway.
    if (start.number != 0) {
        result.fault = Printable(path_.string()) +
                       ": não foi possível gravar a nova partida: o começo da " +
                       "partida é a rodada 0, não a " + std::to_string(start.number);
        return result;
    }
    result.fault = Transaction(true, "gravar a nova partida", [&](Session& s, bool& keep) -> Step {
        // An empty started_at is filled with the current UTC time.
        const std::string started_at = info.started_at.empty() ? UtcNowText() : info.started_at;
        const std::string parameters = PackParameters(info.parameters);
        {
            Query q = s.Use(
                "INSERT INTO game (started_at, folder, program_version, seed, same_as, "
                "parameters, operators, rounds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            q.Text(1, started_at).Text(2, info.folder).Text(3, info.program_version);
            if (info.seed)
                q.Int(4, SeedColumn(*info.seed));
            else
                q.Null(4);
            if (info.same_as)
                q.Int(5, *info.same_as);
            else
                q.Null(5);
            q.Blob(6, parameters).Int(7, info.operators).Int(8, info.rounds);
            if (Step f = q.Run()) return f;
        }
        // The new game's id. Round 0 is then written in the same transaction, so a refused round
        // leaves no game behind.
        result.value = sqlite3_last_insert_rowid(s.db);
        return InsertRound(s, result.value, start, keep);
    });
    // A failed transaction was rolled back, so the id it produced is cleared.
    if (result.fault) {
        result.value = 0;
    } else {
        // Seeds the log cache so WriteRound for round 1 needs no read of the log chain.
        last_log_[result.value] = {0, start.log_text};
    }
    return result;
}

Fault GameRecord::WriteRound(std::int64_t game, const RoundRecord& round) {
    const auto cached = last_log_.find(game);
    // The cached text is used only when it belongs to the round just before this one; otherwise
    // InsertRound rebuilds it from the file.
    const std::string* known = cached != last_log_.end() && cached->second.round == round.number - 1
                                   ? &cached->second.text
                                   : nullptr;
    Fault fault = Transaction(
        true, "gravar " + RoundText(game, round.number),
        [&](Session& s, bool& keep) { return InsertRound(s, game, round, keep, known); });
    // Also updated when the round was stored already with the same content, since that also
    // returns no fault.
    if (!fault) last_log_[game] = {round.number, round.log_text};
    return fault;
}

Outcome<int> GameRecord::LastRound(std::int64_t game) {
    Outcome<int> result;
    // -1 when the game has no rounds; a missing game is a fault.
    result.fault = Transaction(false, "ler a última rodada de " + GameText(game),
                               [&](Session& s, bool&) -> Step {
                                   std::optional<int> last;
                                   if (Step f = LastRoundOf(s, game, last)) return f;
                                   if (!last) return Own(GameText(game) + " não está no registro");
                                   result.value = *last;
                                   return std::nullopt;
                               });
    return result;
}

Fault GameRecord::SetState(std::int64_t game, GameState state) {
    return Transaction(true, std::string("marcar ") + GameText(game) + " como " + StateText(state),
                       [&](Session& s, bool&) -> Step {
                           Query q = s.Use("UPDATE game SET state = ? WHERE id = ?");
                           if (Step f = q.Text(1, StateText(state)).Int(2, game).Run()) return f;
                           // No row changed means no game with that id.
                           if (sqlite3_changes(s.db) == 0)
                               return Own(GameText(game) + " não está no registro");
                           return std::nullopt;
                       });
}

Outcome<std::vector<GameSummary>> GameRecord::ListGames() {
    Outcome<std::vector<GameSummary>> result;
    result.fault = Transaction(false, "ler a lista de partidas", [&](Session& s, bool&) -> Step {
        // Newest first. The start, round 0, is not counted among the rounds played.
        Query q = s.Use(
            "SELECT id, started_at, folder, operators, rounds, (SELECT count(*) FROM "
            "game_round r WHERE r.game = g.id AND r.number > 0), state, seed "
            "FROM game g ORDER BY id DESC");
        while (q.Row()) {
            GameSummary g;
            g.id = q.Int64(0);
            g.started_at = q.Str(1);
            g.folder = q.Str(2);
            g.operators = q.Int32(3);
            g.rounds = q.Int32(4);
            g.rounds_played = q.Int32(5);
            const std::optional<GameState> state = StateFromText(q.Str(6));
            if (!state) return Failed{SQLITE_CORRUPT, GameText(g.id) + " tem um estado ilegível"};
            g.state = *state;
            // A NULL seed means the game was seeded from the clock; any other value is cast back
            // to the unsigned 64 bits it was stored from.
            if (!q.IsNull(7)) g.seed = static_cast<std::uint64_t>(q.Int64(7));
            result.value.push_back(std::move(g));
        }
        return q.Failure();
    });
    if (result.fault) result.value.clear();
    return result;
}

Outcome<StoredGame> GameRecord::LoadGame(std::int64_t game) {
    Outcome<StoredGame> result;
    // On any fault the partly filled game is dropped so callers never see half of it.
    result.fault = Transaction(false, "ler " + GameText(game), [&](Session& s, bool&) -> Step {
        StoredGame& g = result.value;
        {
            Query q = s.Use(
                "SELECT started_at, folder, program_version, seed, same_as, parameters, "
                "operators, rounds, state FROM game WHERE id = ?");
            q.Int(1, game);
            // No row means either a failed step or a missing game; the step's failure is checked
            // first.
            if (!q.Row()) {
                if (Step f = q.Failure()) return f;
                return Own(GameText(game) + " não está no registro");
            }
            g.id = game;
            g.info.started_at = q.Str(0);
            g.info.folder = q.Str(1);
            g.info.program_version = q.Str(2);
            if (!q.IsNull(3)) g.info.seed = static_cast<std::uint64_t>(q.Int64(3));
            if (!q.IsNull(4)) g.info.same_as = q.Int64(4);
            const std::optional<GameState> state = StateFromText(q.Str(8));
            // Damaged parameters or a state outside the three known ones make the whole game
            // unreadable.
            if (!UnpackParameters(q.Bytes(5), g.info.parameters) || !state)
                return Failed{SQLITE_CORRUPT, GameText(game) + " está gravada de forma ilegível"};
            g.info.operators = q.Int32(6);
            g.info.rounds = q.Int32(7);
            g.state = *state;
        }
        // The largest int serves as "no upper bound", so every round stored is loaded.
        return LoadRounds(s, game, 0, std::numeric_limits<int>::max(), g.rounds);
    });
    if (result.fault) result.value = {};
    return result;
}

// --- Teams ----------------------------------------------------------------------------------

Fault GameRecord::SetTeamToken(std::int64_t game, int team, const std::string& token) {
    return Transaction(true,
                       "gravar a senha da equipe " + std::to_string(team) + " de " + GameText(game),
                       [&](Session& s, bool&) -> Step {
                           // One token per team and game; setting it again replaces the old token.
                           Query q = s.Use(
                               "INSERT INTO team_token (game, team, token) VALUES (?, ?, ?) "
                               "ON CONFLICT (game, team) DO UPDATE SET token = excluded.token");
                           return q.Int(1, game).Int(2, team).Text(3, token).Run();
                       });
}

Outcome<std::vector<TeamToken>> GameRecord::TeamTokens(std::int64_t game) {
    Outcome<std::vector<TeamToken>> result;
    result.fault = Transaction(false, "ler as senhas das equipes de " + GameText(game),
                               [&](Session& s, bool&) -> Step {
                                   // Ordered by team number.
                                   Query q = s.Use(
                                       "SELECT team, token FROM team_token WHERE game = ? "
                                       "ORDER BY team");
                                   q.Int(1, game);
                                   while (q.Row()) result.value.push_back({q.Int32(0), q.Str(1)});
                                   return q.Failure();
                               });
    if (result.fault) result.value.clear();
    return result;
}

Fault GameRecord::AppendTeamOrder(std::int64_t game, const TeamOrder& order) {
    return Transaction(
        true, "gravar o pedido da equipe " + std::to_string(order.team) + " de " + GameText(game),
        [&](Session& s, bool&) -> Step {
            // An empty received_at is filled with the current UTC time.
            const std::string received_at =
                order.received_at.empty() ? UtcNowText() : order.received_at;
            // Orders are only appended, never replaced, so a team sending twice leaves two rows.
            Query q = s.Use(
                "INSERT INTO team_order (game, team, received_at, address, aereo, rodo, ferro, "
                "hidro, round) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            q.Int(1, game).Int(2, order.team).Text(3, received_at).Text(4, order.address);
            // texts[0] to texts[3] go to aereo, rodo, ferro and hidro, in that order.
            q.Text(5, order.texts[0]).Text(6, order.texts[1]).Text(7, order.texts[2]);
            return q.Text(8, order.texts[3]).Int(9, order.round).Run();
        });
}

Outcome<std::vector<TeamOrder>> GameRecord::TeamOrders(std::int64_t game) {
    Outcome<std::vector<TeamOrder>> result;
    result.fault = Transaction(
        false, "ler os pedidos das equipes de " + GameText(game), [&](Session& s, bool&) -> Step {
            Query q = s.Use(
                "SELECT team, received_at, address, aereo, rodo, ferro, hidro, round "
                "FROM team_order WHERE game = ? ORDER BY id");
            q.Int(1, game);
            while (q.Row())
                result.value.push_back({q.Int32(0),
                                        q.Str(1),
                                        q.Str(2),
                                        {q.Str(3), q.Str(4), q.Str(5), q.Str(6)},
                                        q.Int32(7)});
            return q.Failure();
        });
    if (result.fault) result.value.clear();
    return result;
}

// --- Holds ----------------------------------------------------------------------------------

Fault GameRecord::Hold(std::int64_t game) {
    const std::string lock_path = HoldPath(path_);
    const auto fault = [&](const std::string& why) -> Fault {
        return lock_path + ": não foi possível reservar " + GameText(game) + ": " + why;
    };
    // Game ids start at 1, and a lock at offset 0 or below could not be held.
    if (game <= 0) return fault("não há partida com esse número");
    if (hold_fd_ < 0) {
        // The hold file is opened once and kept open, so every hold of this record lives on the
        // same description.
        hold_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (hold_fd_ < 0) return fault(DescribeError(errno));
    }
    struct flock range = HoldRange(game, F_WRLCK);
    // An open-file-description lock conflicts with any other description, even in this process,
    // and F_OFD_SETLK does not wait. Holding the same game again through this record succeeds.
    if (::fcntl(hold_fd_, F_OFD_SETLK, &range) == 0) return {};
    // The byte is locked through another description: another window or program plays this game.
    if (errno == EAGAIN || errno == EACCES)
        return fault("ela já está sendo jogada em outra janela ou programa");
    return fault(DescribeError(errno));
}

void GameRecord::Release(std::int64_t game) {
    // Nothing is held without the hold file, or for an id that Hold refuses; an unlock failure is
    // ignored.
    if (hold_fd_ < 0 || game <= 0) return;
    struct flock range = HoldRange(game, F_UNLCK);
    ::fcntl(hold_fd_, F_OFD_SETLK, &range);
}

Outcome<bool> GameRecord::IsHeld(std::int64_t game) {
    Outcome<bool> result;
    const std::string lock_path = HoldPath(path_);
    // A description of its own, which holds nothing, sees every hold, this record's included.
    const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Without the file nobody can hold anything.
        if (errno != ENOENT)
            result.fault = lock_path + ": não foi possível ver se " + GameText(game) +
                           " está reservada: " + DescribeError(errno);
        return result;
    }
    struct flock range = HoldRange(game, F_WRLCK);
    // F_OFD_GETLK reports a conflicting lock in range, or sets l_type to F_UNLCK when there is
    // none.
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0) {
        result.value = range.l_type != F_UNLCK;
    } else {
        result.fault = lock_path + ": não foi possível ver se " + GameText(game) +
                       " está reservada: " + DescribeError(errno);
    }
    ::close(fd);
    return result;
}

Outcome<std::optional<std::int64_t>> GameRecord::NewestUnheldInPlay(const std::string& folder) {
    Outcome<std::optional<std::int64_t>> result;
    std::vector<std::int64_t> in_play;
    // The ids are read in one read transaction, and the holds are checked after it ends.
    result.fault =
        Transaction(false, "procurar uma partida em jogo", [&](Session& s, bool&) -> Step {
            Query q = s.Use(
                "SELECT id FROM game WHERE folder = ? AND state = 'em jogo' ORDER BY id DESC");
            q.Text(1, folder);
            while (q.Row()) in_play.push_back(q.Int64(0));
            return q.Failure();
        });
    if (result.fault) return result;
    // Newest first; the first game nobody holds is the answer, and none found leaves value empty.
    for (std::int64_t game : in_play) {
        Outcome<bool> held = IsHeld(game);
        // A failure to check any one game ends the search with that fault.
        if (held.fault) {
            result.fault = held.fault;
            return result;
        }
        if (!held.value) {
            result.value = game;
            break;
        }
    }
    return result;
}
