// What the teams' server reads of a request and writes back, without a socket.

#include "game_engine.h"
#include "scripted_game.h"
#include "team_links.h"
#include "team_protocol.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace teams;
using Status = RequestHead::Status;

namespace {

// Tests how the teams' server handles a request without a socket. A raw request head is parsed
// into a status and its fields, and its target is routed to a kind and a token. An order's JSON
// body is checked against a fixed set of fields, and answers are written as escaped JSON strings.
// The file also checks tokens, the filtering of the game log per team, a team's JSON view over a
// started GameEngine, and how tokens are stored and replaced in a GameRecord. Each HeadCase row
// pairs raw bytes with the status the parser must give, and its name becomes the test's name.
struct HeadCase {
    const char* name;
    std::string bytes;
    Status status;
};

// Parameterised fixture: each HeadCase value given to INSTANTIATE_TEST_SUITE_P runs as a separate
// test.
class RequestHeadTest : public ::testing::TestWithParam<HeadCase> {};

// Only the status is compared here; the parsed fields of a complete head are checked in
// ReadsMethodTargetHeadersAndBodyLength.
TEST_P(RequestHeadTest, Status) {
    EXPECT_EQ(ParseRequestHead(GetParam().bytes).status, GetParam().status);
}

// The two TooLarge rows show that an oversized head is refused whether or not its closing blank
// line has arrived. ControlInTarget builds its string with an explicit length so the embedded NUL
// is not taken as the end of the literal. The lambda turns each row's name into the test name, so
// names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Heads, RequestHeadTest,
    ::testing::Values(
        HeadCase{"Get", "GET /e/x HTTP/1.1\r\nHost: a\r\n\r\n", Status::Complete},
        HeadCase{"NoHeaders", "GET / HTTP/1.0\r\n\r\n", Status::Complete},
        HeadCase{"NotEnded", "GET / HTTP/1.1\r\nHost: a\r\n", Status::Incomplete},
        HeadCase{"EmptyFirstLine", "\r\nGET / HTTP/1.1\r\n", Status::Malformed},
        HeadCase{"NoVersion", "GET /\r\n\r\n", Status::Malformed},
        HeadCase{"Http2", "GET / HTTP/2.0\r\n\r\n", Status::Malformed},
        HeadCase{"SpaceInTarget", "GET /a b HTTP/1.1\r\n\r\n", Status::Malformed},
        HeadCase{"ControlInTarget", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 22),
                 Status::Malformed},
        HeadCase{"HeaderWithoutColon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", Status::Malformed},
        HeadCase{"SpaceInHeaderName", "GET / HTTP/1.1\r\nHo st: a\r\n\r\n", Status::Malformed},
        HeadCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                 Status::Malformed},
        HeadCase{"TwoLengths",
                 "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
                 Status::Malformed},
        HeadCase{"NegativeLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
                 Status::Malformed},
        HeadCase{"HugeLength", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
                 Status::Malformed},
        HeadCase{"TooLargeUnended", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'),
                 Status::TooLarge},
        HeadCase{"TooLargeEnded",
                 "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
                 Status::TooLarge}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The header name is matched without regard to case, and the blanks around "12" are dropped.
// "Connection: close" turns keep_alive off. The declared length is 12 although only 7 body bytes
// follow, so reading the head does not compare the two.
TEST(RequestHead, ReadsMethodTargetHeadersAndBodyLength) {
    const std::string bytes =
        "POST /e/abc/pedido?x=1 HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nCONTENT-length:  12 \r\n"
        "Connection: close\r\n\r\n{\"a\":1}";
    const RequestHead head = ParseRequestHead(bytes);
    ASSERT_EQ(head.status, Status::Complete);
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "/e/abc/pedido?x=1");
    EXPECT_EQ(head.content_length, 12u);
    EXPECT_FALSE(head.keep_alive);
    EXPECT_EQ(head.Header("host").value_or(""), "10.0.0.2:8080");
    // head_size counts the bytes up to and including the blank line, so the body starts at that
    // offset, here the "{".
    EXPECT_EQ(head.head_size, bytes.find("{"));
}

// Tokens may hold letters, digits, '-' and '_'. A page may end in '/', and a query is dropped from
// the route. A file name must match exactly, case included. Names that begin with a dot, nested
// paths, ".." and percent escapes are all NotFound, and every refused route carries an empty token
// and name.
TEST(Route, Table) {
    struct Case {
        const char* target;
        Route::Kind kind;
        const char* token;
        const char* name;
    };
    const Case cases[] = {
        {"/e/AbC-_9", Route::Kind::Page, "AbC-_9", ""},
        {"/e/AbC/", Route::Kind::Page, "AbC", ""},
        {"/e/AbC/estado?t=3", Route::Kind::State, "AbC", ""},
        {"/e/AbC/pedido", Route::Kind::Order, "AbC", ""},
        {"/e/AbC/ws", Route::Kind::Socket, "AbC", ""},
        {"/e/AbC/app.js", Route::Kind::File, "AbC", "app.js"},
        {"/e/AbC/.hidden", Route::Kind::NotFound, "", ""},
        {"/e/AbC/../x", Route::Kind::NotFound, "", ""},
        {"/e/AbC/a/b", Route::Kind::NotFound, "", ""},
        {"/e/AbC/APP.JS", Route::Kind::NotFound, "", ""},
        {"/e/", Route::Kind::NotFound, "", ""},
        {"/e/a%2Fb", Route::Kind::NotFound, "", ""},
        {"/", Route::Kind::NotFound, "", ""},
        {"/parametros", Route::Kind::NotFound, "", ""},
    };
    for (const Case& c : cases) {
        const Route route = RouteOf(c.target);
        EXPECT_EQ(route.kind, c.kind) << c.target;
        EXPECT_EQ(route.token, c.token) << c.target;
        EXPECT_EQ(route.name, c.name) << c.target;
    }
    // A token of 65 characters is refused, so the router caps token length.
    EXPECT_EQ(RouteOf("/e/" + std::string(65, 'a')).kind, Route::Kind::NotFound);
}

// Blanks around and inside the object are ignored, and an empty text is a valid mode. "rodada" may
// be left out, in which case round stays nullopt.
TEST(OrderBody, AcceptsTheFourModesAndAnOptionalRound) {
    const OrderBody order =
        ParseOrderBody(R"( {"aereo":"12", "rodo":"", "ferro":"3","hidro":"0" , "rodada":5} )");
    EXPECT_EQ(order.error, "");
    EXPECT_EQ(order.texts, (OrderRow{"12", "", "3", "0"}));
    EXPECT_EQ(order.round, 5);
    const OrderBody escaped = ParseOrderBody(R"({"aereo":"\u0031","rodo":"","ferro":"","hidro":""})");
    EXPECT_EQ(escaped.texts[0], "1");
    EXPECT_FALSE(escaped.round.has_value());
}

// Each refusal yields one message that names the offending field. A field that is valid JSON but
// breaks the 0-to-3-digits rule gets its own text, apart from the messages for wrong types,
// missing, repeated or unexpected fields. Trailing text, a trailing comma, a lone surrogate
// escape, a raw invalid byte and the number 01 all fail as invalid JSON.
TEST(OrderBody, RefusesWhatBreaksTheKeyRuleOrTheGrammar) {
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {R"({"aereo":"1234","rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" deve ter de 0 a 3 algarismos, sem outros sinais."},
        {R"({"aereo":"-1","rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" deve ter de 0 a 3 algarismos, sem outros sinais."},
        {R"({"aereo":" 1","rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" deve ter de 0 a 3 algarismos, sem outros sinais."},
        {R"({"aereo":"","rodo":"x","ferro":"","hidro":""})",
         "O campo \"rodo\" deve ter de 0 a 3 algarismos, sem outros sinais."},
        {R"({"aereo":12,"rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" deve ser um texto entre aspas, de 0 a 3 algarismos."},
        {R"({"aereo":"","rodo":"","ferro":""})", "Falta o campo \"hidro\" no pedido."},
        {R"({"aereo":"","aereo":"","rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" aparece duas vezes."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":"","rodada":"2"})",
         "O campo \"rodada\" deve ser um número inteiro."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":"","rodada":2.5})",
         "O campo \"rodada\" deve ser um número inteiro."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":"","equipe":2})",
         "O pedido tem um campo que não se espera: \"equipe\"."},
        {R"({"aereo":[],"rodo":"","ferro":"","hidro":""})",
         "O campo \"aereo\" tem um valor que o pedido não aceita."},
        {R"(["aereo"])", "O pedido deve ser um objeto JSON."},
        {"", "O pedido deve ser um objeto JSON."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":""} x)", "O pedido não é um JSON válido."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":"",})", "O pedido não é um JSON válido."},
        {R"({"aereo":"\ud800","rodo":"","ferro":"","hidro":""})",
         "O pedido não é um JSON válido."},
        {"{\"aereo\":\"\xff\",\"rodo\":\"\",\"ferro\":\"\",\"hidro\":\"\"}",
         "O pedido não é um JSON válido."},
        {R"({"aereo":"","rodo":"","ferro":"","hidro":"","rodada":01})",
         "O pedido não é um JSON válido."},
    };
    // The texts must be empty whenever there is an error, so a refused order never hands on the
    // fields it did read.
    for (const Case& c : cases) {
        const OrderBody order = ParseOrderBody(c.body);
        EXPECT_EQ(order.error, c.error) << c.body;
        EXPECT_EQ(order.texts, OrderRow{}) << c.body;
    }
}

TEST(JsonString, EscapesQuotesControlsMarkupAndBadUtf8) {
    EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(JsonString("\r\n\t\x01"), R"("\r\n\t\u0001")");
    EXPECT_EQ(JsonString("<script>&'"), R"("\u003cscript\u003e\u0026\u0027")");
    EXPECT_EQ(JsonString("crise aérea"), "\"crise aérea\"");
    EXPECT_EQ(JsonString("a\xff" "b\xe2\x80\xa8"), R"("a\ufffdb\u2028")");
    EXPECT_EQ(JsonString("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")");  // a surrogate's bytes
}

// 22 base64url characters without padding hold the 16 bytes of a 128-bit value, since 128 / 6
// rounds up to 22. Each token must also be accepted whole by RouteOf, and all 200 must differ.
TEST(Tokens, AreFreshUrlSafe128BitValuesComparedWhole) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string token = NewToken();
        ASSERT_EQ(token.size(), 22u);
        EXPECT_EQ(token.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(RouteOf("/e/" + token).token, token);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200u);
    const unsigned char bytes[] = {0xFB, 0xFF, 0x00};
    // 0xFB 0xFF 0x00 is 11111011 11111111 00000000, which splits into the 6-bit groups 62, 63, 60,
    // 0, that is "-_8A". With one byte the groups are 111110 and 110000, 62 and 48, giving "-w"
    // with no '=' padding.
    EXPECT_EQ(Base64Url(bytes, 3), "-_8A");
    EXPECT_EQ(Base64Url(bytes, 1), "-w");
    // Equality needs the whole strings to match, so a prefix or a shorter string is never equal.
    EXPECT_TRUE(SameToken("abc", "abc"));
    EXPECT_FALSE(SameToken("abc", "abd"));
    EXPECT_FALSE(SameToken("abc", "ab"));
    EXPECT_FALSE(SameToken("", "a"));
}

TEST(TeamLogLines, KeepsOnlyTheTeamsCrises) {
    // The game writes its numbers with a blank before them, as in "rodada  1 - operador  2".
    const std::string log =
        "rodada 1 - operador 1 crise aerea \r\nrodada 1 - operador 12 crise rodo \r\n"
        "nota: operador 1 crise hidro\r\nrodada 2 - operador 1 crise hidro \r\n"
        "rodada  3 - operador  1 crise ferro \r\nrodada  3 - operador  2 crise rodo \r\n";
    // The operator number is compared as a whole number, so operator 1 does not pick up operator
    // 12's line. A line must begin with "rodada", which drops the "nota:" line, and the trailing
    // blank and CRLF are cut.
    EXPECT_EQ(TeamLogLines(log, 1),
              (std::vector<std::string>{"rodada 1 - operador 1 crise aerea",
                                        "rodada 2 - operador 1 crise hidro",
                                        "rodada  3 - operador  1 crise ferro"}));
    EXPECT_EQ(TeamLogLines(log, 12),
              (std::vector<std::string>{"rodada 1 - operador 12 crise rodo"}));
    EXPECT_EQ(TeamLogLines(log, 2),
              (std::vector<std::string>{"rodada  3 - operador  2 crise rodo"}));
    EXPECT_TRUE(TeamLogLines(log, 3).empty());
}

// A game of 3 operators and 4 rounds with no crisis.
struct SmallGame {
    GameParameters parameters;
    MemoryParameters files;
    RecordingView view;
    ScriptedClock clock;
    Pcg32Source source;
    // Members are built in the order they are declared, and the engine takes references to all the
    // members above it, so it must stay the last member.
    GameEngine engine{parameters, files, source, clock, view};

    // StartGame reads the stored values through LoadParameters, so they have to be set before the
    // call.
    SmallGame() {
        files.stored.totoper = 3;
        files.stored.rods = 4;
        files.stored.cria = files.stored.crir = files.stored.crif = files.stored.crih = 0;
        engine.StartGame();
    }
};

// SetOrderRow returns true because the row changed. The JSON keys come in a fixed order, so a
// prefix and a suffix pin the shape without spelling out every demand row. The crises list keeps
// only team 2's lines, trimmed.
TEST(TeamView, IsTheTeamsRowsAndTheDemandAsJson) {
    SmallGame game;
    EXPECT_TRUE(game.engine.SetOrderRow(2, {"12", "", "3", "0"}));
    const std::string json = StateJson(TeamViewOf(game.engine, 2, TeamAccess::Open, "10:42",
                                                  "rodada 1 - operador 2 crise ferro \r\n"));
    EXPECT_TRUE(json.starts_with(
        R"({"equipe":2,"equipes":3,"rodada":1,"rodadas":4,"situacao":"aberta","mensagem":"",)"
        R"("pedido":{"aereo":"12","rodo":"","ferro":"3","hidro":"0"},"enviado":"10:42",)"
        R"("saldo":{"colunas":["$transp.","$est.tran.","$fixo","demanda","qua.disp.",)"
        R"("qua.usada","$est.oper.","$falta","$total"],"valores":["","","","","","","","",""]},)"
        R"("chegadas":{"colunas":[" 1"," 2"," 3"," 4"],"valores":["","","",""]},)"
        R"("demanda":{"colunas":["rodada","Quantidade"],"linhas":[[" 1",)"))
        << json;
    EXPECT_TRUE(json.ends_with(R"(]]},"crises":["rodada 1 - operador 2 crise ferro"]})")) << json;

    // After the submit the round is 2 and the order row is cleared. The 12 sent by air shows in
    // the first arrivals column.
    game.engine.SubmitRound();
    const TeamView after = TeamViewOf(game.engine, 2, TeamAccess::Open, std::nullopt, "");
    EXPECT_EQ(after.round, 2);
    EXPECT_EQ(after.order, OrderRow{});
    EXPECT_EQ(after.arrivals_values[0], " 12");  // air arrives in the round it is sent
    EXPECT_EQ(TeamViewOf(game.engine, 1, TeamAccess::Replaced, {}, "").situation, "substituido");
    EXPECT_EQ(TeamViewOf(game.engine, 1, TeamAccess::Closed, {}, "").situation, "fechada");
    while (game.engine.InPlay()) game.engine.SubmitRound();
    const TeamView over = TeamViewOf(game.engine, 1, TeamAccess::Open, {}, "");
    EXPECT_EQ(over.situation, "encerrada");
    EXPECT_EQ(over.round, 4);
    EXPECT_NE(over.message, "");
}

// Row 0 and column 0 of matpri are header cells, so (1,2) is a data cell of team 1's row. Writing
// team 3's row neither moves that current cell nor ends the entry there, so the second key extends
// "5" to "56".
TEST(TeamView, AnOrderRowLeavesTheCurrentCellAndOtherRowsAlone) {
    SmallGame game;
    BoardTable& matpri = game.engine.board().matpri;
    matpri.SetCurrentCell(1, 2);
    game.engine.TypeOrderKey('5');
    EXPECT_TRUE(game.engine.SetOrderRow(3, {"1", "2", "3", "4"}));
    // Writing the same row again returns false: nothing changed.
    EXPECT_FALSE(game.engine.SetOrderRow(3, {"1", "2", "3", "4"}));
    game.engine.TypeOrderKey('6');
    EXPECT_EQ(matpri.Text(1, 2), "56");
    EXPECT_EQ(matpri.CurrentRow(), 1);
    EXPECT_EQ(matpri.CurrentColumn(), 2);
    EXPECT_EQ(game.engine.OrderRowOf(3), (OrderRow{"1", "2", "3", "4"}));
}

// With no record, fresh tokens are made each time. With a record, the tokens are stored with the
// game, so a second call returns the same ones.
TEST(TeamLinks, TokensAreMadeOnceAndReplacedOneByOne) {
    const auto fresh = TokensForGame(nullptr, std::nullopt, 3);
    ASSERT_FALSE(fresh.fault);
    ASSERT_EQ(fresh.value.size(), 3u);
    EXPECT_NE(fresh.value[0], fresh.value[1]);
    EXPECT_EQ(LinkPath("abc"), "/e/abc");

    TemporaryFolder folder;
    auto record = GameRecord::Open(folder.path() / "r.sqlite");
    ASSERT_TRUE(record);
    GameInfo info;
    info.operators = 3;
    info.rounds = 4;
    const auto game = record.value->CreateGame(info, RoundRecord{});
    ASSERT_TRUE(game);
    const auto first = TokensForGame(record.value.get(), game.value, 3);
    ASSERT_FALSE(first.fault);
    // Opened again, as after a resume, the game keeps its links.
    EXPECT_EQ(TokensForGame(record.value.get(), game.value, 3).value, first.value);
    // Teams are numbered from 1 and the vector from 0, so replacing team 2's token changes only
    // now[1].
    const auto replaced = ReplaceTeamToken(record.value.get(), game.value, 2);
    ASSERT_FALSE(replaced.fault);
    const auto now = TokensForGame(record.value.get(), game.value, 3).value;
    EXPECT_EQ(now[0], first.value[0]);
    EXPECT_EQ(now[1], replaced.value);
    EXPECT_NE(now[1], first.value[1]);
    EXPECT_EQ(now[2], first.value[2]);
}

}  // namespace
