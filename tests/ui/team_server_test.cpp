// The teams' server of a game in the window, on a local port, driven as the teams' phones drive
// it: HTTP through QNetworkAccessManager, WebSockets through QWebSocket, hostile bytes through a
// bare socket.

#include "team_server.h"
#include "app_setup.h"
#include "board_grid.h"
#include "board_table_model.h"
#include "game_recording.h"
#include "main_window_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A status of 0 with an empty body means that no reply came within ten seconds.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply* reply = nullptr;  // kept for its headers until the next request
    // Yields an empty object when the body is not a JSON object, so missing keys read as undefined
    // rather than failing.
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

class Client {
public:
    // Sends any method and waits up to ten seconds; the JSON content type goes on every POST and
    // on any request with a body. Each reply is owned by kept_ and lives as long as the Client, so
    // callers can read its headers after Send returns.
    Answer Send(const QString& method, const QString& url, const QByteArray& body = {}) {
        QNetworkRequest request{QUrl(url)};
        if (!body.isEmpty() || method == u"POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager_.sendCustomRequest(request, method.toLatin1(), body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // isFinished is checked first: a reply that had already finished would not emit finished
        // again, and the spy would wait out its ten seconds.
        if (!reply->isFinished() && !finished.wait(10000)) return {};
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.reply = reply;
        kept_.emplace_back(reply);
        return answer;
    }
    Answer Get(const QString& url) { return Send(QStringLiteral("GET"), url); }
    Answer Post(const QString& url, const QByteArray& body) {
        return Send(QStringLiteral("POST"), url, body);
    }

private:
    QNetworkAccessManager manager_;
    // Declared after manager_, so the replies are deleted before the manager that made them.
    std::vector<std::unique_ptr<QNetworkReply>> kept_;
};

// Bytes sent on a bare connection, and all that came back until the server closed it or the
// wait ended.
struct RawExchange {
    QByteArray received;
    bool closed = false;
};

// Connects to localhost, writes the bytes, then polls in 50 ms steps until the server closes the
// connection or wait_ms passes, gathering every byte read; a failed connection gives an empty
// exchange with closed false.
RawExchange Raw(quint16 port, const QByteArray& bytes, int wait_ms = 3000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000)) return {};
    socket.write(bytes);
    RawExchange exchange;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < wait_ms) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            exchange.closed = true;
            break;
        }
        // Both spies are made afresh each step, so gone reports only a disconnect seen during this
        // 50 ms wait; one that came earlier is caught by the state check.
        QSignalSpy spy(&socket, &QTcpSocket::readyRead);
        QSignalSpy gone(&socket, &QTcpSocket::disconnected);
        spy.wait(50);
        exchange.received += socket.readAll();
        if (!gone.isEmpty()) {
            exchange.closed = true;
            break;
        }
    }
    // A last read picks up bytes that came after the final wait.
    exchange.received += socket.readAll();
    return exchange;
}

// A socket a team's page opened, keeping every message.
struct Page {
    QWebSocket socket;
    QStringList messages;

    // The origin given is sent in the handshake's Origin header; the socket opens at once and
    // keeps every text message in order.
    Page(const QString& url, const QString& origin) : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { messages << m; });
        socket.open(QUrl(url));
    }
    // True once count messages have come in all, counting from the first, within ten seconds.
    bool WaitFor(int count) {
        return QTest::qWaitFor([&] { return messages.size() >= count; }, 10000);
    }
    QJsonObject Last() const { return QJsonDocument::fromJson(messages.last().toUtf8()).object(); }
};

// Builds the compact JSON body of an order from the four texts under "aereo", "rodo", "ferro" and
// "hidro", adding "rodada" only when round is above 0.
QByteArray Order(const char* air, const char* road, const char* rail, const char* water,
                 int round = 0) {
    QJsonObject order{{"aereo", air}, {"rodo", road}, {"ferro", rail}, {"hidro", water}};
    if (round > 0) order.insert("rodada", round);
    return QJsonDocument(order).toJson(QJsonDocument::Compact);
}

// A game of `operators` operators open to the teams on a free port.
struct OpenGame {
    GameFixture fixture;
    Client client;

    // Writes the parameters, opens the window, applies the server options and only then opens the
    // game to the teams; any fault from opening ends the whole run through qFatal.
    explicit OpenGame(int operators, int rounds = 4,
                      TeamServer::Options options = TeamServer::Options(),
                      GameParameters values = GameParameters::SetupDefaults()) {
        fixture.WriteParameters(operators, rounds, values);
        fixture.Open();
        fixture.window->SetTeamsOptions(options);
        const QString fault = fixture.window->OpenToTeams(0);
        if (!fault.isEmpty()) qFatal("%s", qPrintable(fault));
    }
    MainWindow& window() { return *fixture.window; }
    quint16 Port() { return window().teams().Port(); }
    QString Base() { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
    // Teams are numbered from 1, while Tokens() is indexed from 0.
    QString Token(int team) {
        return QString::fromStdString(
            window().teams().Tokens()[static_cast<std::size_t>(team - 1)]);
    }
    // A team's link is the base, then "/e/", the token and rest; Url(1, "/estado") is team 1's
    // state.
    QString Url(int team, const QString& rest = {}) {
        return Base() + QStringLiteral("/e/") + Token(team) + rest;
    }
    QString SocketUrl(int team) {
        return QStringLiteral("ws://127.0.0.1:%1/e/%2/ws").arg(Port()).arg(Token(team));
    }
    OrderRow Row(int op) { return window().engine().OrderRowOf(op); }
    void Submit() {
        QTest::mouseClick(window().findChild<QPushButton*>("Command1"), Qt::LeftButton);
    }
};

}  // namespace

class TeamServerTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { TeamServer::BeforeApplication(); }

private slots:
    void initTestCase() { SetUpApplication(); }

    // Every answer of the API, each earned by a request.
    void everyAnswerOfTheApi() {
        TeamServer::Options options;
        options.per_address_per_second = 0;  // many requests in a row from this one address
        OpenGame game(3, 4, options);
        Answer state = game.client.Get(game.Url(1, "/estado"));
        QCOMPARE(state.status, 200);
        QCOMPARE(state.Json()["equipe"].toInt(), 1);
        QCOMPARE(state.Json()["equipes"].toInt(), 3);
        QCOMPARE(state.Json()["situacao"].toString(), QStringLiteral("aberta"));
        QVERIFY(state.Json()["enviado"].isNull());

        Answer page = game.client.Get(game.Url(1));
        QCOMPARE(page.status, 200);
        QVERIFY(page.reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith("text/html"));
        QCOMPARE(page.reply->rawHeader("Content-Security-Policy"),
                 QByteArray("default-src 'self'"));
        QCOMPARE(page.reply->rawHeader("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(page.reply->rawHeader("Referrer-Policy"), QByteArray("no-referrer"));
        QCOMPARE(page.reply->rawHeader("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(game.client.Get(game.Url(1, "/app.js")).status, 200);

        // The order of team 2 for round 1 fills operator 2's row, marks it and counts it in the
        // status bar; RowMark takes the operator number, while headerData takes the zero-based
        // section, so section 1 reads "operador 2".
        Answer sent = game.client.Post(game.Url(2, "/pedido"), Order("12", "", "3", "0", 1));
        QCOMPARE(sent.status, 200);
        QCOMPARE(game.Row(2), (OrderRow{"12", "", "3", "0"}));
        QCOMPARE(sent.Json()["pedido"].toObject()["aereo"].toString(), QStringLiteral("12"));
        QVERIFY(sent.Json()["enviado"].isString());
        QCOMPARE(game.window().StatusText(), QStringLiteral("Pedidos recebidos: 1 de 3"));
        QVERIFY(game.window().ordersModel().RowMark(2).isValid());
        QVERIFY(!game.window().ordersModel().RowMark(1).isValid());
        QCOMPARE(game.window().ordersModel().headerData(1, Qt::Vertical).toString(),
                 QStringLiteral("operador 2"));

        // A four-digit air order gets 400 with the error text, and so does a body that is not
        // JSON; neither changes the row sent before.
        Answer refused = game.client.Post(game.Url(2, "/pedido"), Order("1234", "", "", ""));
        QCOMPARE(refused.status, 400);
        QCOMPARE(
            refused.Json()["erro"].toString(),
            QStringLiteral("O campo \"aereo\" deve ter de 0 a 3 algarismos, sem outros sinais."));
        QCOMPARE(game.client.Post(game.Url(2, "/pedido"), "{nada").status, 400);
        QCOMPARE(game.Row(2), (OrderRow{"12", "", "3", "0"}));

        // Round 2 is not the round in play, so 409; a well-formed token that no team holds gets
        // 403 for both GET and POST.
        QCOMPARE(game.client.Post(game.Url(2, "/pedido"), Order("1", "", "", "", 2)).status, 409);
        QCOMPARE(game.client.Get(game.Base() + "/e/AAAAAAAAAAAAAAAAAAAAAA/estado").status, 403);
        QCOMPARE(game.client
                     .Post(game.Base() + "/e/AAAAAAAAAAAAAAAAAAAAAA/pedido", Order("1", "", "", ""))
                     .status,
                 403);
        // Wrong methods give 405, with Allow naming POST for the order path; unknown paths give
        // 404, and a 5000-byte body gives 413 without touching team 1's row.
        Answer wrong_method = game.client.Get(game.Url(1, "/pedido"));
        QCOMPARE(wrong_method.status, 405);
        QCOMPARE(wrong_method.reply->rawHeader("Allow"), QByteArray("POST"));
        QCOMPARE(game.client.Post(game.Url(1, "/estado"), "{}").status, 405);
        QCOMPARE(game.client.Send("DELETE", game.Url(1)).status, 405);
        QCOMPARE(game.client.Get(game.Base() + "/").status, 404);
        QCOMPARE(game.client.Get(game.Base() + "/parametros").status, 404);
        QCOMPARE(game.client.Get(game.Url(1, "/nada.js")).status, 404);
        QCOMPARE(game.client.Post(game.Url(1, "/pedido"), QByteArray(5000, ' ')).status, 413);
        QCOMPARE(game.Row(1), OrderRow{});
    }

    // Requests sent back to back on one connection: past 20 in a second, from one address or
    // with one token, 429.
    void tooManyRequestsInASecond() {
        // All 25 requests go in one write on one connection with the default options; Raw waits
        // one second, and the status lines must number exactly 20 and 5.
        OpenGame game(3);
        QByteArray many;
        for (int i = 0; i < 25; ++i) {
            many += "GET /e/" + game.Token(3).toLatin1() + "/estado HTTP/1.1\r\nHost: x\r\n\r\n";
        }
        const RawExchange burst = Raw(game.Port(), many, 1000);
        QCOMPARE(burst.received.count("HTTP/1.1 200 OK"), 20);
        QCOMPARE(burst.received.count("HTTP/1.1 429 Too Many Requests"), 5);
    }

    // An order for round N that arrives after the submit of round N is refused, and the row of
    // round N + 1 is left empty and unmarked.
    void anOrderForASettledRoundIsRefused() {
        OpenGame game(3);
        // The order for round 1 is accepted, and the submit moves to round 2 and clears operator
        // 1's mark.
        QCOMPARE(game.client.Post(game.Url(1, "/pedido"), Order("5", "", "", "", 1)).status, 200);
        game.Submit();
        QCOMPARE(game.window().engine().Round(), 2);
        QVERIFY(!game.window().ordersModel().RowMark(1).isValid());
        // Still naming round 1 after the submit, the order gets 409 with an error naming the
        // round, and the team's state shows nothing sent.
        const Answer late = game.client.Post(game.Url(1, "/pedido"), Order("7", "", "", "", 1));
        QCOMPARE(late.status, 409);
        QVERIFY(late.Json()["erro"].toString().contains("rodada 1"));
        QCOMPARE(game.Row(1), OrderRow{});
        QVERIFY(!game.window().ordersModel().RowMark(1).isValid());
        QCOMPARE(game.client.Get(game.Url(1, "/estado")).Json()["enviado"].isNull(), true);
    }

    void anOrderAfterTheGameIsOverIsRefused() {
        // With two rounds, two submits end the game; the page hears of the opening and of each
        // submit, so its third message is the closing one.
        OpenGame game(2, 2);
        Page page(game.SocketUrl(1), game.Base());
        QVERIFY(page.WaitFor(1));
        game.Submit();
        game.Submit();
        QVERIFY(!game.window().engine().InPlay());
        QVERIFY(page.WaitFor(3));
        QCOMPARE(page.Last()["situacao"].toString(), QStringLiteral("encerrada"));
        QCOMPARE(game.client.Post(game.Url(1, "/pedido"), Order("1", "", "", "")).status, 409);
        QCOMPARE(game.client.Get(game.Url(1, "/estado")).Json()["situacao"].toString(),
                 QStringLiteral("encerrada"));
    }

    // A replaced link stops at once: its open page is told and let go, its requests get 403.
    void aReplacedLinkStopsAtOnce() {
        OpenGame game(3);
        Page page(game.SocketUrl(2), game.Base());
        QVERIFY(page.WaitFor(1));
        QCOMPARE(page.Last()["equipe"].toInt(), 2);
        const QString old_url = game.Url(2, "/pedido");
        // An empty string from ReplaceTeamLink means it worked; the page's second message carries
        // "substituido", the socket must reach unconnected within five seconds, and the new link,
        // read afresh through Url, is accepted at once.
        QCOMPARE(game.window().ReplaceTeamLink(2), QString());
        QVERIFY(page.WaitFor(2));
        QCOMPARE(page.Last()["situacao"].toString(), QStringLiteral("substituido"));
        QVERIFY(QTest::qWaitFor(
            [&] { return page.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QCOMPARE(game.client.Post(old_url, Order("1", "", "", "")).status, 403);
        QCOMPARE(game.client.Post(game.Url(2, "/pedido"), Order("1", "", "", "")).status, 200);
        QCOMPARE(game.Row(2), (OrderRow{"1", "", "", ""}));
    }

    // 99 teams, each with its page open, all hear of the next round.
    void ninetyNineOpenPagesHearOfTheNextRound() {
        TeamServer::Options options;
        options.per_address_per_second = 0;  // every page comes from this one address here
        OpenGame game(99, 4, options);
        std::vector<std::unique_ptr<Page>> pages;
        // Every page must get its opening message before the submit; otherwise a page opened late
        // could count the round message as its first.
        for (int team = 1; team <= 99; ++team)
            pages.push_back(std::make_unique<Page>(game.SocketUrl(team), game.Base()));
        for (auto& page : pages) QVERIFY(page->WaitFor(1));
        game.Submit();
        for (int team = 1; team <= 99; ++team) {
            Page& page = *pages[static_cast<std::size_t>(team - 1)];
            QVERIFY(page.WaitFor(2));
            QCOMPARE(page.Last()["equipe"].toInt(), team);
            QCOMPARE(page.Last()["rodada"].toInt(), 2);
        }
    }

    // Each page hears of its own team's crises as the game logged them, both when it opens and
    // when the round it is in is submitted.
    void eachPageHasItsOwnCrises() {
        GameParameters values = GameParameters::SetupDefaults();
        values.cria = 100;  // every operator's air order is cancelled, every round
        OpenGame game(2, 4, TeamServer::Options(), values);
        // The first page opens before any round is played, so its list is empty; the second opens
        // after the submit and must get round 1's crises in its very first message.
        Page first(game.SocketUrl(1), game.Base());
        QVERIFY(first.WaitFor(1));
        QCOMPARE(first.Last()["crises"].toArray().size(), 0);
        game.Submit();
        QVERIFY(first.WaitFor(2));
        Page second(game.SocketUrl(2), game.Base());
        QVERIFY(second.WaitFor(1));

        const QString log =
            game.window().findChild<QPlainTextEdit*>(QStringLiteral("cri"))->toPlainText();
        // For each team, the log's crisis lines that name it, trimmed, must equal the page's list
        // in the same order; the double space in the pattern follows the log's own layout.
        for (auto [page, team] : {std::pair{&first, 1}, std::pair{&second, 2}}) {
            QStringList logged;
            for (const QString& line : log.split(u'\n')) {
                if (line.contains(QStringLiteral("operador  %1 crise").arg(team)))
                    logged << line.trimmed();
            }
            const QString air = QStringLiteral("rodada  1 - operador  %1 crise aerea").arg(team);
            QVERIFY(logged.contains(air));
            QStringList shown;
            for (const QJsonValue& line : page->Last()["crises"].toArray())
                shown << line.toString();
            QCOMPARE(shown, logged);
        }
    }

    // A team with more pages open than it may keeps the newest ones; the oldest are closed and
    // hear of no later round. Pages that go are no longer counted, and no connection is left
    // on the server's side of the handshake.
    void pagesThatGoLeaveNothingBehind() {
        TeamServer::Options options;
        options.per_address_per_second = 0;
        // Each page gets its opening message before the next one opens, so the order is fixed and
        // pages[0] is the one pushed out by the limit of two.
        options.max_sockets_per_team = 2;
        OpenGame game(2, 4, options);
        std::vector<std::unique_ptr<Page>> pages;
        for (int i = 0; i < 3; ++i) {
            pages.push_back(std::make_unique<Page>(game.SocketUrl(1), game.Base()));
            QVERIFY(pages.back()->WaitFor(1));
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return pages[0]->socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QCOMPARE(game.window().teams().OpenPages(), 2);
        game.Submit();
        QVERIFY(pages[1]->WaitFor(2));
        QVERIFY(pages[2]->WaitFor(2));
        QCOMPARE(pages[0]->messages.size(), 1);

        // findChildren of QTcpSocket on the server object is how the test sees the connections the
        // server still holds.
        for (auto& page : pages) page->socket.close();
        QVERIFY(QTest::qWaitFor([&] { return game.window().teams().OpenPages() == 0; }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return game.window().teams().findChildren<QTcpSocket*>().isEmpty(); }, 5000));
    }

    // Orders arriving while the teacher types in another row leave the teacher's cell, and the
    // cell the digits go to, as they were.
    void ordersLeaveTheTeachersTypingAlone() {
        OpenGame game(3);
        auto* grid = game.window().findChild<BoardGrid*>("matpri");
        // The window is shown and the grid focused so that key clicks reach it; the teacher's cell
        // is row 1, column 3 of matpri.
        game.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&game.window()));
        grid->setFocus();
        game.window().engine().board().matpri.SetCurrentCell(1, 3);
        QTest::keyClick(grid, Qt::Key_4);
        QCOMPARE(game.client.Post(game.Url(2, "/pedido"), Order("9", "8", "7", "6")).status, 200);
        QTest::keyClick(grid, Qt::Key_2);
        QCOMPARE(game.client.Post(game.Url(3, "/pedido"), Order("", "", "", "1")).status, 200);
        QTest::keyClick(grid, Qt::Key_Backspace);
        QTest::keyClick(grid, Qt::Key_5);
        // Team 2's and team 3's orders come between keystrokes; "4", "2", Backspace and "5" give
        // "45" in operator 1's third column, and the current cell stays at row 1, column 3.
        QCOMPARE(game.Row(1), (OrderRow{"", "", "45", ""}));
        QCOMPARE(game.Row(3), (OrderRow{"", "", "", "1"}));
        QCOMPARE(game.Row(2), (OrderRow{"9", "8", "7", "6"}));
        const BoardTable& matpri = game.window().engine().board().matpri;
        QCOMPARE(matpri.CurrentRow(), 1);
        QCOMPARE(matpri.CurrentColumn(), 3);
        // The team's own row, corrected by the teacher, is what the team sees.
        game.window().engine().board().matpri.SetCurrentCell(2, 1);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(game.client.Get(game.Url(2, "/estado")).Json()["pedido"].toObject()["aereo"],
                 QJsonValue(""));
    }

    // A game cut short comes back with the orders received for its round, and the same links.
    void aResumedGameHasItsOrdersAndLinksBack() {
        // The first window plays round 1 and takes two orders from team 3 for round 2; a second
        // window built from the stored game must start in round 2 with the later order in row 3
        // and the same token.
        QTemporaryDir dir;
        auto record = GameRecord::Open(dir.filePath("partidas.sqlite").toStdString());
        QVERIFY(record);
        std::int64_t id = 0;
        QString token;
        {
            GameFixture fixture;
            fixture.WriteParameters(3, 4);
            Pcg32Source source;
            SeededClock clock{7};
            RecordedPlay::Setup setup{record.value.get(), "/aula", "1.0", 7, std::nullopt, {}};
            MainWindow window(fixture.parameters, fixture.files, source, clock, fixture.settings,
                              nullptr, QString(), setup);
            QCOMPARE(window.OpenToTeams(0), QString());
            QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
            Client client;
            const QString base =
                QStringLiteral("http://127.0.0.1:%1/e/").arg(window.teams().Port());
            // Index 2 is team 3's token.
            token = QString::fromStdString(window.teams().Tokens()[2]);
            QCOMPARE(client.Post(base + token + "/pedido", Order("3", "2", "1", "")).status, 200);
            QCOMPARE(client.Post(base + token + "/pedido", Order("33", "2", "1", "")).status, 200);
            id = *window.RecordedGame();
        }
        const auto orders = record.value->TeamOrders(id);
        QCOMPARE(orders.value.size(), size_t{2});
        QCOMPARE(orders.value[1].team, 3);
        QCOMPARE(orders.value[1].round, 2);
        QCOMPARE(orders.value[1].address, std::string("127.0.0.1"));
        QCOMPARE(orders.value[1].texts, (OrderTexts{"33", "2", "1", ""}));

        const Outcome<StoredGame> stored = record.value->LoadGame(id);
        QVERIFY(stored);
        GameFixture fixture;
        fixture.WriteParameters(3, 4);
        Pcg32Source source;
        SeededClock clock{7};
        RecordedPlay::Setup setup{record.value.get(), "/aula", "1.0", 7, std::nullopt, {}};
        MainWindow window(fixture.parameters, fixture.files, source, clock, fixture.settings,
                          nullptr, QString(), setup, &stored.value);
        QCOMPARE(window.engine().Round(), 2);
        QCOMPARE(window.engine().OrderRowOf(3), (OrderRow{"33", "2", "1", ""}));
        QVERIFY(window.ordersModel().RowMark(3).isValid());
        QVERIFY(!window.ordersModel().RowMark(1).isValid());
        QCOMPARE(window.OpenToTeams(0), QString());
        QCOMPARE(QString::fromStdString(window.teams().Tokens()[2]), token);
        // After team 3's two orders, SentCount is 1.
        QCOMPARE(window.teams().SentCount(), 1);
        Client client;
        const Answer state = client.Get(QStringLiteral("http://127.0.0.1:%1/e/%2/estado")
                                            .arg(window.teams().Port())
                                            .arg(token));
        QCOMPARE(state.status, 200);
        QVERIFY(state.Json()["enviado"].isString());
    }

    // Bytes that are not a request, a head past its limit and a body that never ends are let
    // go; the game and the other teams go on.
    void hostileRequestsAreDropped() {
        TeamServer::Options options;
        // Short timeouts let the slow and silent connections be dropped well inside Raw's
        // three-second wait.
        options.request_timeout = std::chrono::milliseconds(300);
        options.idle_timeout = std::chrono::milliseconds(300);
        OpenGame game(3, 4, options);

        // Bytes that are not an HTTP request get a 400, and the connection is closed.
        const RawExchange garbage = Raw(game.Port(), "\x16\x03\x01 hello\r\n\r\n");
        QVERIFY(garbage.closed);
        QVERIFY(garbage.received.startsWith("HTTP/1.1 400 "));

        // A 20000-character header gets 431, and the connection is closed.
        const RawExchange huge =
            Raw(game.Port(), "GET / HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n");
        QVERIFY(huge.closed);
        QVERIFY(huge.received.startsWith("HTTP/1.1 431 "));

        // A head that promises 60 bytes of body and sends only a few is closed when the request
        // timeout runs out, with no reply at all.
        const QByteArray slow_head = "POST /e/" + game.Token(1).toLatin1() +
                                     "/pedido HTTP/1.1\r\nContent-Length: 60\r\n\r\n{\"aereo\":";
        const RawExchange slow = Raw(game.Port(), slow_head);
        QVERIFY(slow.closed);
        QVERIFY(slow.received.isEmpty());

        // A connection that sends nothing and a head cut off in mid-line are both closed, with
        // nothing sent back.
        const RawExchange silent = Raw(game.Port(), "");
        QVERIFY(silent.closed);
        const RawExchange half_head = Raw(game.Port(), "GET /e/x/estado HTTP/1.1\r\nHost");
        QVERIFY(half_head.closed);
        QVERIFY(half_head.received.isEmpty());

        // After all of these, team 1's row is still empty, and its next order is accepted.
        QCOMPARE(game.Row(1), OrderRow{});
        QCOMPARE(game.client.Post(game.Url(1, "/pedido"), Order("1", "", "", "")).status, 200);
        QCOMPARE(game.Row(1), (OrderRow{"1", "", "", ""}));
    }

    // A page's socket needs a team's token and the server's own origin.
    void aSocketNeedsItsTokenAndTheServersOrigin() {
        OpenGame game(3);
        // Each refused page must be disconnected within five seconds without ever getting a
        // message.
        const auto refused = [&](const QString& url, const QString& origin) {
            Page page(url, origin);
            QSignalSpy gone(&page.socket, &QWebSocket::disconnected);
            QVERIFY(gone.wait(5000));
            QVERIFY(page.messages.isEmpty());
        };
        refused(game.SocketUrl(1), QStringLiteral("http://evil.example"));
        refused(game.SocketUrl(1), QString());
        refused(game.SocketUrl(1), QStringLiteral("http://127.0.0.1:1"));
        // A well-formed token that no team holds, sent with the server's own origin, is refused
        // too.
        refused(QStringLiteral("ws://127.0.0.1:%1/e/AAAAAAAAAAAAAAAAAAAAAA/ws").arg(game.Port()),
                game.Base());
        // The page came from another host than the one this request went to.
        refused(game.SocketUrl(1), QStringLiteral("http://localhost:%1").arg(game.Port()));
        Page own(game.SocketUrl(1), game.Base());
        QVERIFY(own.WaitFor(1));
        // A page that sends more than a request's body is let go.
        QSignalSpy closed(&own.socket, &QWebSocket::disconnected);
        // A 10000-character text message makes the server drop that socket, while the team's HTTP
        // link still answers.
        own.socket.sendTextMessage(QString(10000, u'a'));
        QVERIFY(closed.wait(5000));
        QCOMPARE(game.client.Get(game.Url(1, "/estado")).status, 200);
    }

    // Closing the game to the teams tells the pages and closes the port; opening it again takes
    // that port again.
    void closingTheGameClosesThePort() {
        OpenGame game(3);
        Page page(game.SocketUrl(1), game.Base());
        QVERIFY(page.WaitFor(1));
        // The port is kept so that a plain connect after closing can show that nothing listens
        // there any more.
        const quint16 port = game.Port();
        game.window().CloseToTeams();
        QVERIFY(!game.window().OpenToTeamsNow());
        QVERIFY(page.WaitFor(2));
        QCOMPARE(page.Last()["situacao"].toString(), QStringLiteral("fechada"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(2000));
        QCOMPARE(game.window().TeamLinks(), QStringList());

        // Opened again from the menu, it listens on the same port with the same links, so
        // that the teams' pages and printed cards go on working.
        game.window().findChild<QAction*>("mnuTeamsOpen")->trigger();
        QVERIFY(game.window().OpenToTeamsNow());
        QCOMPARE(game.window().teams().Port(), port);
        QCOMPARE(game.client.Get(game.Url(1, "/estado")).status, 200);
    }

    // With the option on, the round is submitted once every team has sent; without, never.
    void theRoundIsSubmittedWhenEveryTeamHasSent() {
        // Auto-submit is off at first, so three orders leave the round at 1; the short waits give
        // any submit a chance to happen.
        OpenGame game(3);
        for (int team = 1; team <= 3; ++team)
            QCOMPARE(game.client.Post(game.Url(team, "/pedido"), Order("1", "", "", "")).status,
                     200);
        QTest::qWait(50);
        QCOMPARE(game.window().engine().Round(), 1);
        QCOMPARE(game.window().StatusText(), QStringLiteral("Pedidos recebidos: 3 de 3"));
        // Checked when every team has sent, the option submits at once.
        game.window().SetAutoSubmit(true);
        QVERIFY(QTest::qWaitFor([&] { return game.window().engine().Round() == 2; }, 5000));
        game.window().SetAutoSubmit(false);
        for (int team = 1; team <= 3; ++team)
            QCOMPARE(game.client.Post(game.Url(team, "/pedido"), Order("1", "", "", "")).status,
                     200);
        QTest::qWait(50);
        QCOMPARE(game.window().engine().Round(), 2);
        game.Submit();
        QCOMPARE(game.window().StatusText(), QStringLiteral("Pedidos recebidos: 0 de 3"));
        // With auto-submit on from the start of round 3, the round must hold through the first two
        // orders and move only after the third.
        game.window().SetAutoSubmit(true);
        Answer last;
        for (int team = 1; team <= 3; ++team) {
            last = game.client.Post(game.Url(team, "/pedido"), Order("2", "", "", ""));
            QCOMPARE(last.status, 200);
            QTest::qWait(20);
            if (team < 3) QCOMPARE(game.window().engine().Round(), 3);
        }
        QCOMPARE(last.Json()["rodada"].toInt(), 3);  // answered before the submit
        QVERIFY(QTest::qWaitFor([&] { return game.window().engine().Round() == 4; }, 5000));
        QCOMPARE(game.window().StatusText(), QStringLiteral("Pedidos recebidos: 0 de 3"));
    }

    // The menu sits after "&Relatório" and before "&Ajuda"; the other entries keep their order.
    void theTeamsMenu() {
        // The invitations entry stays disabled until the game is open to the teams; the open
        // entry's caption switches between opening and closing, and the status bar ends with the
        // port.
        GameFixture fixture;
        fixture.WriteParameters(3, 4);
        MainWindow& window = fixture.Open();
        QStringList captions;
        for (QAction* action : window.menuBar()->actions()) captions << action->text();
        QCOMPARE(captions, QStringList({"&Imprimir Tela", "&Parâmetros", "&Relatório", "&Equipes",
                                        "&Ajuda", "&Fim"}));
        auto* open = window.findChild<QAction*>("mnuTeamsOpen");
        QCOMPARE(open->text(), QStringLiteral("&Abrir a partida às equipes"));
        QVERIFY(!window.findChild<QAction*>("mnuTeamsInvites")->isEnabled());
        QSignalSpy invitations(&window, &MainWindow::InvitationsRequested);
        QCOMPARE(window.OpenToTeams(0), QString());
        QCOMPARE(open->text(), QStringLiteral("&Fechar a partida às equipes"));
        QVERIFY(window.StatusText().startsWith("Partida aberta às equipes em http://"));
        QVERIFY(window.StatusText().endsWith(QStringLiteral(":%1").arg(window.teams().Port())));
        // Triggering the invitations entry emits InvitationsRequested once, and TeamLinks holds
        // one link per team, each ending in "/e/" and that team's token.
        window.findChild<QAction*>("mnuTeamsInvites")->trigger();
        QCOMPARE(invitations.size(), 1);
        QCOMPARE(window.TeamLinks().size(), 3);
        QVERIFY(window.TeamLinks()[0].endsWith(
            QString::fromStdString("/e/" + window.teams().Tokens()[0])));
        // Triggering the same action again closes the game to the teams.
        open->trigger();
        QVERIFY(!window.OpenToTeamsNow());
        QCOMPARE(open->text(), QStringLiteral("&Abrir a partida às equipes"));
    }
};

QTEST_MAIN(TeamServerTest)
#include "team_server_test.moc"
