#pragma once

#include "game_engine.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the teams' server understands of a request and says back, as plain functions on bytes
// and on the board, so that each can be checked (and fuzzed) without a socket.

namespace teams {

// The most a request's head (request line and headers) and body may hold.
constexpr std::size_t kMaxHeadBytes = 8192;
constexpr std::size_t kMaxBodyBytes = 4096;

// A request head read from the start of a connection's bytes.
struct RequestHead {
    enum class Status {
        Incomplete,  // the head has not ended yet and may still end within the limit
        Complete,
        Malformed,   // not HTTP/1.x, or a line that breaks its grammar
        TooLarge,    // more than kMaxHeadBytes before its end
    };
    Status status = Status::Incomplete;
    std::size_t head_size = 0;  // bytes of the head, its blank line included
    std::string method;
    std::string target;   // as sent
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    // Header names in lower case, values without the blanks around them, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t content_length = 0;
    bool keep_alive = true;

    // The first value of a header, by its lower-case name.
    std::optional<std::string_view> Header(std::string_view lower_name) const;
};

// Reads the head at the start of bytes. A body given with Transfer-Encoding, or two different
// Content-Length values, is Malformed.
RequestHead ParseRequestHead(std::string_view bytes);

// What a request's path asks for.
struct Route {
    enum class Kind {
        NotFound,
        Page,    // /e/TOKEN: the team's page
        File,    // /e/TOKEN/NAME: a file of the page (name holds NAME)
        State,   // /e/TOKEN/estado
        Order,   // /e/TOKEN/pedido
        Socket,  // /e/TOKEN/ws
    };
    Kind kind = Kind::NotFound;
    std::string token;
    std::string name;
};

// The route of a request target; a query string is ignored. A token is 1 to 64 characters of
// the URL-safe base64 alphabet; a file name is 1 to 64 of [a-z0-9._-] not starting with a dot.
Route RouteOf(std::string_view target);

// The order a team sent: its four texts and, when it said so, the round it meant.
struct OrderBody {
    OrderRow texts;
    std::optional<long long> round;
    std::string error;  // a sentence in Portuguese when the body is refused; empty when accepted
};

// Reads a JSON object {"aereo":"12","rodo":"","ferro":"3","hidro":"0","rodada":5}: the four
// modes are required strings that the order cells can hold (ValidOrderText), "rodada" an
// optional whole number; anything else, or a key given twice, is refused.
OrderBody ParseOrderBody(std::string_view body);

// text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
// The same appended to out.
void AppendJsonString(std::string& out, std::string_view text);

// What every team's state shares, as JSON: made once when the state goes to every page.
struct SharedJson {
    std::string balance_columns;   // the balance table's headers, a list
    std::string arrivals_columns;  // the arrivals table's headers, a list
    std::string demand;            // DemandJson
};

// What a team's page shows.
struct TeamView {
    int team = 0;
    int teams = 0;
    int round = 0;
    int rounds = 0;
    std::string situation;  // "aberta", "encerrada", "fechada" or "substituido"
    std::string message;
    OrderRow order;
    std::optional<std::string> sent;  // HH:MM
    std::vector<std::string> balance_values, arrivals_values;
    std::shared_ptr<const SharedJson> shared;  // the headers and the demand, as every team has them
    std::vector<std::string> crises;
};

// What the team's page says of the game's state.
enum class TeamAccess { Open, Closed, Replaced };

// The team's view of the game: the board as it stands, its log lines. 1 <= team <=
// engine.Operators(), engine started.
TeamView TeamViewOf(const GameEngine& engine, int team, TeamAccess access,
                    std::optional<std::string> sent, std::string_view log_text);
// The same with the parts every team shares made once: SharedJsonOf and the team's log lines
// (CrisesByTeam).
TeamView TeamViewOf(const GameEngine& engine, int team, TeamAccess access,
                    std::optional<std::string> sent, std::vector<std::string> crises,
                    std::shared_ptr<const SharedJson> shared);

SharedJson SharedJsonOf(const GameEngine& engine);

// The demand table as JSON: {"colunas": header row, "linhas": one row per round}.
std::string DemandJson(const GameEngine& engine);

// The log's crisis lines by team (index team - 1), read once for every team.
std::vector<std::vector<std::string>> CrisesByTeam(std::string_view log_text, int teams);
// The crisis lines of more of the log added to those already found (by_team.size() teams).
void AddCrises(std::string_view log_text, std::vector<std::vector<std::string>>& by_team);

// The state JSON of the team's page.
std::string StateJson(const TeamView& view);

// {"erro": message}
std::string ErrorJson(std::string_view message);

// The lines of the log that concern the team: its crises, "rodada N - operador TEAM crise ...".
std::vector<std::string> TeamLogLines(std::string_view log_text, int team);

// Whether two tokens are the same, in a time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b);

// A fresh token: 128 bits from the system's secure random source, URL-safe base64 without
// padding (22 characters). Empty when the source fails.
std::string NewToken();

// bytes in URL-safe base64 without padding.
std::string Base64Url(const unsigned char* bytes, std::size_t count);

}  // namespace teams
