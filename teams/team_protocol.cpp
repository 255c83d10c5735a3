/*
 * Reads and answers the HTTP side of the teams' pages. ParseRequestHead splits a request head into
 * method, target, headers and body length. RouteOf maps /e/TOKEN paths to a kind of route, and
 * ParseOrderBody reads an order from a flat JSON object through FlatJson. On the way out,
 * TeamViewOf gathers one team's view of the engine's board, and SharedJsonOf and DemandJson
 * prebuild the parts all teams share. StateJson then writes the view, with AppendJsonString
 * escaping every text, while NewToken, Base64Url and SameToken make and compare the link tokens.
 */
#include "team_protocol.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace teams {

namespace {

// Index m means the same mode in the seen flags of ParseOrderBody, in OrderBody::texts and in
// TeamView::order, and StateJson writes the modes in this order.
constexpr std::array<const char*, 4> kModeKeys = {"aereo", "rodo", "ferro", "hidro"};
// Limits RouteOf puts on a token and on a file name; NewToken's tokens have 22 characters.
constexpr std::size_t kMaxTokenChars = 64;
constexpr std::size_t kMaxNameChars = 64;

// Lowers ASCII only, whatever the locale; other bytes, UTF-8 ones included, pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// A header name's characters (RFC 9110 token).
bool IsNameChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only blanks and tabs are trimmed, the optional whitespace around a header value.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// At most 18 digits, so the value stays below 10^18. A sign, a blank or empty text gives nullopt.
std::optional<std::size_t> DecimalSize(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// The length of the UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t Utf8Length(std::string_view text) {
    // Callers pass at least one byte. Lead bytes C0, C1 and F5 upward are refused at once, since
    // they can only begin overlong or out-of-range sequences.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Three bytes carrying a code point below 0x800 are refused as overlong. Two-byte overlongs
    // are already excluded by the 0xC2 lower bound.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return 0;
    return length;
}

// Encodes code points up to 0x10FFFF; its only caller, String, never passes a surrogate.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A small reader of one flat JSON object whose values are strings or whole numbers.
class FlatJson {
public:
    explicit FlatJson(std::string_view text) : text_(text) {}

    struct Value {
        bool is_string = false;
        std::string text;      // the string's value
        long long number = 0;  // the number's value
        bool whole = true;     // a number without fraction or exponent, within range
    };

    // Calls member(key, value) for every member; returns an error sentence or empty.
    template <typename Member>
    std::string Read(Member&& member) {
        Blank();
        if (!Take('{')) return "O pedido deve ser um objeto JSON.";
        Blank();
        if (Take('}')) return End();
        // Each pass reads one key and value, hands them to member, then expects ',' or the closing
        // brace. An error returned by member stops the reading at once.
        for (;;) {
            Blank();
            std::string key;
            if (!String(key)) return "O pedido não é um JSON válido.";
            Blank();
            if (!Take(':')) return "O pedido não é um JSON válido.";
            Blank();
            Value value;
            if (Peek() == '"') {
                value.is_string = true;
                if (!String(value.text)) return "O pedido não é um JSON válido.";
            } else if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
                if (!Number(value)) return "O pedido não é um JSON válido.";
            } else if (Peek() == '{' || Peek() == '[' || Peek() == 't' || Peek() == 'f' ||
                       Peek() == 'n') {
                return "O campo \"" + key + "\" tem um valor que o pedido não aceita.";
            } else {
                return "O pedido não é um JSON válido.";
            }
            if (std::string error = member(key, value); !error.empty()) return error;
            Blank();
            if (Take('}')) return End();
            if (!Take(',')) return "O pedido não é um JSON válido.";
        }
    }

private:
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool Take(char c) {
        // Peek gives '\0' past the end, and the bound check keeps that from counting as a match.
        if (Peek() != c || at_ >= text_.size()) return false;
        ++at_;
        return true;
    }
    void Blank() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Only whitespace may follow the closing brace; any other trailing byte makes the request
    // invalid.
    std::string End() {
        Blank();
        return at_ == text_.size() ? std::string() : "O pedido não é um JSON válido.";
    }
    bool Hex4(std::uint32_t& code) {
        if (text_.size() - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            code = code * 16 + digit;
        }
        return true;
    }
    // Raw bytes must form valid UTF-8, and bytes below 0x20 must arrive escaped. On failure out
    // may hold part of the string, but every caller then gives up.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                const std::size_t length = Utf8Length(text_.substr(at_));
                if (length == 0) return false;
                out.append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) return false;
            const char escaped = text_[at_++];
            switch (escaped) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::uint32_t code = 0;
                if (!Hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    // Follows JSON's number grammar but keeps only the first 18 integer digits. A fraction, an
    // exponent or more digits is still consumed but marks the value not whole. Example: -42 gives
    // -42, whole; 1e3 gives 1, not whole.
    bool Number(Value& value) {
        const bool negative = Take('-');
        if (!(Peek() >= '0' && Peek() <= '9')) return false;
        const bool leading_zero = Peek() == '0';
        std::size_t digits = 0;
        long long magnitude = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            if (digits < 18) magnitude = magnitude * 10 + (text_[at_] - '0');
            ++digits;
            ++at_;
        }
        // Leading zeros are refused: "0" and "-0" pass, "012" fails.
        if (leading_zero && digits > 1) return false;
        if (digits > 18) value.whole = false;
        if (Take('.')) {
            value.whole = false;
            if (!(Peek() >= '0' && Peek() <= '9')) return false;
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            value.whole = false;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!(Peek() >= '0' && Peek() <= '9')) return false;
            while (Peek() >= '0' && Peek() <= '9') ++at_;
        }
        value.number = negative ? -magnitude : magnitude;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

void AppendJsonList(std::string& out, const std::vector<std::string>& items) {
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendJsonString(out, items[i]);
    }
    out.push_back(']');
}

// Columns first_column to last_column inclusive; an empty range gives an empty list, and the max
// keeps the reserve from going negative.
std::vector<std::string> RowTexts(const BoardTable& table, int row, int first_column,
                                  int last_column) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(std::max(last_column - first_column + 1, 0)));
    for (int c = first_column; c <= last_column; ++c) texts.push_back(table.Text(row, c));
    return texts;
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out;
    AppendJsonList(out, items);
    return out;
}

}  // namespace

// ParseRequestHead stores names lower-cased, so lower_name must be lower-case too. Of repeated
// headers, the first is returned.
std::optional<std::string_view> RequestHead::Header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers) {
        if (name == lower_name) return std::string_view(value);
    }
    return std::nullopt;
}

RequestHead ParseRequestHead(std::string_view bytes) {
    RequestHead head;
    // bytes is what has arrived so far; the head ends at the first empty line.
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        head.status = bytes.size() >= kMaxHeadBytes ? RequestHead::Status::TooLarge
                                                    : RequestHead::Status::Incomplete;
        // A first line that cannot begin a request is refused before more is read.
        const std::size_t line_end = bytes.find("\r\n");
        if (head.status == RequestHead::Status::Incomplete && line_end == 0)
            head.status = RequestHead::Status::Malformed;
        return head;
    }
    // The blank line counts toward the limit; head_size is where the body begins.
    if (end + 4 > kMaxHeadBytes) {
        head.status = RequestHead::Status::TooLarge;
        return head;
    }
    head.head_size = end + 4;
    // Set first, so every early return below reports Malformed.
    head.status = RequestHead::Status::Malformed;
    // Keeps the last header's CRLF but drops the empty line, so every line in rest ends in CRLF
    // and each find below succeeds.
    std::string_view rest = bytes.substr(0, end + 2);

    const std::size_t line_end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, line_end);
    rest.remove_prefix(line_end + 2);
    const std::size_t space1 = line.find(' ');
    // Needs a non-empty method and target, each followed by one space. Any further space lands in
    // the version and fails its check.
    if (space1 == std::string_view::npos || space1 == 0) return head;
    const std::size_t space2 = line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || space2 == space1 + 1) return head;
    head.method = std::string(line.substr(0, space1));
    head.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
    head.version = std::string(line.substr(space2 + 1));
    if (!std::all_of(head.method.begin(), head.method.end(), IsNameChar)) return head;
    if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0") return head;
    for (char c : head.target) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return head;
    }
    // HTTP/1.1 keeps the connection by default and HTTP/1.0 does not; a Connection header can
    // change either.
    head.keep_alive = head.version == "HTTP/1.1";

    std::optional<std::size_t> length;
    while (!rest.empty()) {
        const std::size_t header_end = rest.find("\r\n");
        const std::string_view header = rest.substr(0, header_end);
        rest.remove_prefix(header_end + 2);
        const std::size_t colon = header.find(':');
        // A header with no colon or an empty name is malformed. A folded line starts with a blank
        // and fails the name check.
        if (colon == std::string_view::npos || colon == 0) return head;
        const std::string_view name = header.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsNameChar)) return head;
        const std::string_view value = Trimmed(header.substr(colon + 1));
        for (char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F) return head;
        }
        std::string lower = LowerText(name);
        if (lower == "content-length") {
            const std::optional<std::size_t> n = DecimalSize(value);
            // Repeated Content-Length headers pass only when they agree: 5 and 5 pass, but 5 and 6
            // leave the head Malformed.
            if (!n || (length && *length != *n)) return head;
            length = n;
        } else if (lower == "transfer-encoding") {
            // Any Transfer-Encoding leaves the head Malformed, so a body is only ever sized by
            // Content-Length.
            return head;
        } else if (lower == "connection") {
            const std::string v = LowerText(value);
            if (v.find("close") != std::string::npos) head.keep_alive = false;
            // Checked after close, so a value that names both keeps the connection.
            if (v.find("keep-alive") != std::string::npos) head.keep_alive = true;
        }
        head.headers.emplace_back(std::move(lower), std::string(value));
    }
    head.content_length = length.value_or(0);
    head.status = RequestHead::Status::Complete;
    return head;
}

// Example: "/e/abc/estado?x=1" gives State with token abc. "/e/abc" and "/e/abc/" give Page, and
// "/e/abc/app.js" gives File named app.js.
Route RouteOf(std::string_view target) {
    Route route;
    if (const std::size_t query = target.find('?'); query != std::string_view::npos)
        target = target.substr(0, query);
    constexpr std::string_view kPrefix = "/e/";
    // Targets outside /e/ get the route as built, with an empty token.
    if (target.substr(0, kPrefix.size()) != kPrefix) return route;
    target.remove_prefix(kPrefix.size());
    const std::size_t slash = target.find('/');
    const std::string_view token = target.substr(0, slash);
    // Only Base64url characters are allowed, at most kMaxTokenChars of them; the token is not
    // matched against any team here.
    if (token.empty() || token.size() > kMaxTokenChars ||
        !std::all_of(token.begin(), token.end(), IsTokenChar))
        return route;
    route.token = std::string(token);
    if (slash == std::string_view::npos) {
        route.kind = Route::Kind::Page;
        return route;
    }
    // After the token's slash comes either one of three fixed names, an empty name for the page,
    // or a file name. A file name holds only lower-case letters, digits, '.', '_' and '-', and
    // does not start with '.', so it can be neither ".." nor contain '/'.
    const std::string_view name = target.substr(slash + 1);
    if (name == "estado") {
        route.kind = Route::Kind::State;
    } else if (name == "pedido") {
        route.kind = Route::Kind::Order;
    } else if (name == "ws") {
        route.kind = Route::Kind::Socket;
    } else if (name.empty()) {
        route.kind = Route::Kind::Page;
    } else if (name.size() <= kMaxNameChars && name.front() != '.' &&
               std::all_of(name.begin(), name.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
               })) {
        route.kind = Route::Kind::File;
        route.name = std::string(name);
    } else {
        // Any other name clears the token.
        route.token.clear();
    }
    return route;
}

// Each of the four mode keys must appear exactly once, rodada at most once, and any other key is
// refused. Example: {} reads cleanly but then fails with the missing "aereo".
OrderBody ParseOrderBody(std::string_view body) {
    OrderBody order;
    std::array<bool, 4> seen{};
    bool round_seen = false;
    order.error = FlatJson(body).Read([&](const std::string& key, const FlatJson::Value& value) {
        if (key == "rodada") {
            if (round_seen) return std::string("O campo \"rodada\" aparece duas vezes.");
            round_seen = true;
            // 2.0 and 1e2 are not whole and are refused, as is "2".
            if (value.is_string || !value.whole)
                return std::string("O campo \"rodada\" deve ser um número inteiro.");
            order.round = value.number;
            return std::string();
        }
        for (std::size_t m = 0; m < kModeKeys.size(); ++m) {
            if (key != kModeKeys[m]) continue;
            const std::string quoted = std::string("O campo \"") + kModeKeys[m] + "\"";
            if (seen[m]) return quoted + " aparece duas vezes.";
            seen[m] = true;
            if (!value.is_string)
                return quoted + " deve ser um texto entre aspas, de 0 a 3 algarismos.";
            if (!ValidOrderText(value.text))
                return quoted + " deve ter de 0 a 3 algarismos, sem outros sinais.";
            order.texts[m] = value.text;
            return std::string();
        }
        // The key goes through JsonString, so whatever it holds reaches the message escaped.
        return "O pedido tem um campo que não se espera: " + JsonString(key) + ".";
    });
    if (order.error.empty()) {
        // Checked only after a clean read and in kModeKeys order; only the first missing key is
        // named.
        for (std::size_t m = 0; m < kModeKeys.size(); ++m) {
            if (!seen[m]) {
                order.error = std::string("Falta o campo \"") + kModeKeys[m] + "\" no pedido.";
                break;
            }
        }
    }
    if (!order.error.empty()) {
        // On any error the texts and round are cleared, so a caller never gets part of an order.
        order.texts = {};
        order.round.reset();
    }
    return order;
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text.substr(at));
            if (length == 0) {
                out += "\\ufffd";
                ++at;
                continue;
            }
            const std::string_view sequence = text.substr(at, length);
            // Line and paragraph separators, which some script parsers take as line ends.
            if (sequence == "\xE2\x80\xA8") {
                out += "\\u2028";
            } else if (sequence == "\xE2\x80\xA9") {
                out += "\\u2029";
            } else {
                out.append(sequence);
            }
            at += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Markup characters too, so that the text is inert wherever it is pasted.
            if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '\'') {
                // c is below 0x80 here, so the escape is six characters and fits with its
                // terminator.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++at;
    }
    out.push_back('"');
}

// CrisesByTeam is asked for `team` teams, so this team's lines are in the last slot and lines for
// higher numbers are skipped.
std::vector<std::string> TeamLogLines(std::string_view log_text, int team) {
    if (team < 1) return {};
    return std::move(CrisesByTeam(log_text, team)[static_cast<std::size_t>(team - 1)]);
}

TeamView TeamViewOf(const GameEngine& engine, int team, TeamAccess access,
                    std::optional<std::string> sent, std::string_view log_text) {
    // Builds the shared part for this view alone; the other overload lets views made together
    // share one SharedJson.
    return TeamViewOf(engine, team, access, std::move(sent), TeamLogLines(log_text, team),
                      std::make_shared<const SharedJson>(SharedJsonOf(engine)));
}

TeamView TeamViewOf(const GameEngine& engine, int team, TeamAccess access,
                    std::optional<std::string> sent, std::vector<std::string> crises,
                    std::shared_ptr<const SharedJson> shared) {
    const Board& board = engine.board();
    TeamView view;
    view.team = team;
    view.teams = engine.Operators();
    view.rounds = engine.Rounds();
    view.round = std::min(engine.Round(), engine.Rounds());
    // Replaced outranks Closed, and Closed outranks a finished game; a game in play leaves message
    // empty.
    if (access == TeamAccess::Replaced) {
        view.situation = "substituido";
        view.message = "Este convite foi trocado por outro. Peça o novo convite ao professor.";
    } else if (access == TeamAccess::Closed) {
        view.situation = "fechada";
        view.message = "O professor fechou a partida às equipes.";
    } else if (!engine.InPlay()) {
        view.situation = "encerrada";
        view.message = "A partida terminou; não se aceitam mais pedidos.";
    } else {
        view.situation = "aberta";
    }
    view.order = engine.OrderRowOf(team);
    view.sent = std::move(sent);
    // Row `team` gives this team's values. Column 0 is skipped, matching the column heads
    // SharedJsonOf takes from row 0.
    view.balance_values = RowTexts(board.proaca, team, 1, board.proaca.ColumnCount() - 1);
    view.arrivals_values = RowTexts(board.quanto, team, 1, board.quanto.ColumnCount() - 1);
    view.shared = std::move(shared);
    view.crises = std::move(crises);
    return view;
}

// Row 0 of proaca and quanto, from column 1, gives the column heads every team's view shares.
SharedJson SharedJsonOf(const GameEngine& engine) {
    const Board& board = engine.board();
    return {JsonList(RowTexts(board.proaca, 0, 1, board.proaca.ColumnCount() - 1)),
            JsonList(RowTexts(board.quanto, 0, 1, board.quanto.ColumnCount() - 1)),
            DemandJson(engine)};
}

std::string DemandJson(const GameEngine& engine) {
    const BoardTable& demanda = engine.board().demanda;
    std::string out = "{\"colunas\":";
    AppendJsonList(out, RowTexts(demanda, 0, 0, 1));
    out += ",\"linhas\":[";
    // Only columns 0 and 1 are used. Rows stop at the number of rounds or at the table's end,
    // whichever comes first: 5 rounds and 4 rows give rows 1 to 3.
    for (int r = 1; r <= engine.Rounds() && r < demanda.RowCount(); ++r) {
        if (r > 1) out.push_back(',');
        AppendJsonList(out, RowTexts(demanda, r, 0, 1));
    }
    out += "]}";
    return out;
}

std::vector<std::vector<std::string>> CrisesByTeam(std::string_view log_text, int teams) {
    std::vector<std::vector<std::string>> by_team(static_cast<std::size_t>(std::max(teams, 0)));
    AddCrises(log_text, by_team);
    return by_team;
}

// Keeps lines of the form "rodada ... - operador N crise ..." for teams 1 to by_team.size(). Lines
// are appended, so earlier ones stay.
void AddCrises(std::string_view log_text, std::vector<std::vector<std::string>>& by_team) {
    const int teams = static_cast<int>(by_team.size());
    constexpr std::string_view kOperator = " - operador ";
    while (!log_text.empty()) {
        // Lines end at CR or LF. A CRLF yields an empty line in between, which the prefix test
        // skips.
        const std::size_t end = log_text.find_first_of("\r\n");
        std::string_view line = log_text.substr(0, end);
        log_text.remove_prefix(end == std::string_view::npos ? log_text.size() : end + 1);
        if (line.substr(0, 7) != "rodada ") continue;
        const std::size_t at = line.find(kOperator);
        if (at == std::string_view::npos) continue;
        std::size_t digits_end = at + kOperator.size();
        // The game writes a blank before a positive number.
        while (digits_end < line.size() && line[digits_end] == ' ') ++digits_end;
        int team = 0;
        // Reading stops once the number passes teams, so a long digit run cannot overflow: with 3
        // teams, "12" stops at 12 and is skipped.
        while (digits_end < line.size() && line[digits_end] >= '0' && line[digits_end] <= '9' &&
               team <= teams) {
            team = team * 10 + (line[digits_end] - '0');
            ++digits_end;
        }
        if (team < 1 || team > teams || line.substr(digits_end, 7) != " crise ") continue;
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        by_team[static_cast<std::size_t>(team - 1)].emplace_back(line);
    }
}

// Without shared parts, empty lists and an empty demand table are written, so the keys stay the
// same. The shared parts are pasted in as JSON already built.
std::string StateJson(const TeamView& view) {
    static const SharedJson kNone{"[]", "[]", R"({"colunas":[],"linhas":[]})"};
    const SharedJson& shared = view.shared ? *view.shared : kNone;
    std::string out;
    out.reserve(1024 + shared.demand.size() + shared.arrivals_columns.size() * 2);
    out += "{\"equipe\":" + std::to_string(view.team);
    out += ",\"equipes\":" + std::to_string(view.teams);
    out += ",\"rodada\":" + std::to_string(view.round);
    out += ",\"rodadas\":" + std::to_string(view.rounds);
    out += ",\"situacao\":";
    AppendJsonString(out, view.situation);
    out += ",\"mensagem\":";
    AppendJsonString(out, view.message);
    out += ",\"pedido\":{";
    for (std::size_t m = 0; m < kModeKeys.size(); ++m) {
        if (m > 0) out.push_back(',');
        AppendJsonString(out, kModeKeys[m]);
        out.push_back(':');
        AppendJsonString(out, view.order[m]);
    }
    out += "},\"enviado\":";
    if (view.sent) {
        AppendJsonString(out, *view.sent);
    } else {
        out += "null";
    }
    out += ",\"saldo\":{\"colunas\":";
    out += shared.balance_columns;
    out += ",\"valores\":";
    AppendJsonList(out, view.balance_values);
    out += "},\"chegadas\":{\"colunas\":";
    out += shared.arrivals_columns;
    out += ",\"valores\":";
    AppendJsonList(out, view.arrivals_values);
    out += "},\"demanda\":";
    out += shared.demand;
    out += ",\"crises\":";
    AppendJsonList(out, view.crises);
    out += "}";
    return out;
}

std::string ErrorJson(std::string_view message) {
    return "{\"erro\":" + JsonString(message) + "}";
}

// Every byte is compared, with no early exit, so the time taken does not depend on where the
// tokens first differ.
bool SameToken(std::string_view a, std::string_view b) {
    // The length of a token is no secret: every token has the same.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// Base64url without padding. Each 6 bits give one character, and leftover bits are zero-filled
// into a last one: 16 bytes are 128 bits, which give 21 characters plus 1 for the last 2 bits.
// Only the low 13 bits of bits are ever used, so what shifts out the top does not matter.
std::string Base64Url(const unsigned char* bytes, std::size_t count) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bits = (bits << 8) | bytes[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.push_back(kAlphabet[(bits >> held) & 0x3F]);
        }
    }
    if (held > 0) out.push_back(kAlphabet[(bits << (6 - held)) & 0x3F]);
    return out;
}

// Loops over short reads and retries on EINTR. Any other error gives an empty text, which the
// callers take as failure.
std::string NewToken() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    return Base64Url(bytes.data(), bytes.size());
}

}  // namespace teams
