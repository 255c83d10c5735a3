#pragma once

#include "game_engine.h"
#include "team_protocol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PageSockets;
class QTcpServer;
class QTcpSocket;
class QThread;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The teams' own server: each team's page, its state and its orders over HTTP, and the state
// pushed over a WebSocket, on the window's event loop, so that it reads and writes the game with
// no lock. Each team reaches only its own row, by the secret token of its link. The pages'
// WebSockets, once open, are written on a thread of their own at a lower priority
// (PageSockets), which is handed each team's view and never reads the game.
//
// HTTP is read here, not by a library, so that every limit on hostile input is its own: a head
// of at most 8 KiB, a body of at most 4 KiB, a whole request within a time limit, requests per
// second per address and per token, a number of connections.
class TeamServer final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The port asked for; when it is taken, the next free one of the following 20. 0: any.
        quint16 port = 8080;
        std::chrono::milliseconds request_timeout{10000};  // from a request's first byte
        std::chrono::milliseconds idle_timeout{60000};     // a kept-alive connection at rest
        int per_address_per_second = 20;
        int per_token_per_second = 20;
        int max_connections = 600;
        int max_sockets_per_team = 8;
    };

    // The engine and the log text's source must outlive the server.
    TeamServer(GameEngine& engine, std::function<std::string()> log_text,
               QObject* parent = nullptr);
    ~TeamServer() override;

    // The tokens, team 1 first; one per operator of the game.
    void SetTokens(std::vector<std::string> tokens);
    const std::vector<std::string>& Tokens() const { return tokens_; }
    // Gives the team a new token: the old one stops working at once, and the pages open with it
    // are told so and disconnected.
    void ReplaceToken(int team, std::string token);

    // Starts listening; returns why it could not, or an empty text.
    QString Open(const Options& options);
    // Stops listening, tells every open page and closes every connection.
    void Close();
    bool IsOpen() const;
    quint16 Port() const;

    // The machine's network addresses the teams can reach, IPv4, loopback last.
    static QStringList Addresses();

    // To be called first thing in main(), before the application object: threads other than the
    // window's then run Qt's own event loop rather than GLib's, which makes a system call to wake
    // itself each time a socket starts or stops waiting to write, two for every page written.
    static void BeforeApplication();

    // The pages open over a WebSocket, every team's.
    int OpenPages() const;

    // The teams' pages are told of a change the teacher made (a submit).
    void GameChanged();

    // What the game added to the end of its log: the teams' crisis lines are read from it, while
    // the game is open to them. When it opens, and after LogReplaced(), the whole log is read.
    void LogAppended(std::string_view text);
    void LogReplaced();

    // A team's order for the round was received at the local time HH:MM (as after a resume).
    void SetSent(int team, int round, std::string hours_minutes);
    // The teams that sent an order for the current round.
    int SentCount() const;
    bool Sent(int team) const;

    // The answer to one request, as given to a connection: for tests and benchmarks that leave
    // sockets out. peer: the address it came from.
    struct Answer {
        int status = 200;
        std::string content_type;
        std::string body;
        std::string allow;  // for 405
        bool close = false;
    };
    Answer Handle(const teams::RequestHead& head, std::string_view body, const QString& peer);

signals:
    // A team's order was written into its row.
    void OrderAccepted(int team, const OrderRow& texts, const QString& address);

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        QTimer* timer = nullptr;
        QString address;
        bool in_request = false;
    };
    struct Window {
        qint64 start = -1;
        int count = 0;
    };
    struct SentMark {
        int round = 0;
        std::string time;
    };

    void Accept();
    void Read(QTcpSocket* socket);
    void Drop(QTcpSocket* socket);
    void Reply(Connection& connection, const Answer& answer);
    void Upgrade(Connection& connection, const teams::RequestHead& head);
    void SocketReady();
    // The connection under a page's WebSocket, among those handed to the WebSocket server.
    QTcpSocket* TakeUpgraded(const QWebSocket& socket);
    int TeamOf(std::string_view token) const;
    bool OverLimit(std::unordered_map<std::string, Window>& windows, const std::string& key,
                   int limit);
    // The team's view of the game; shared: what every team's view shares, made here if null.
    teams::TeamView ViewOf(int team, teams::TeamAccess access,
                           std::shared_ptr<const teams::SharedJson> shared = nullptr) const;
    std::string StateOf(int team, teams::TeamAccess access) const;
    void Push(int team, teams::TeamAccess access = teams::TeamAccess::Open);
    // Runs call on the pages' thread, after every call made before it.
    template <class Call>
    void OnPages(Call call);
    void PageLeft(quint64 id);

    GameEngine& engine_;
    std::function<std::string()> log_text_;
    Options options_;
    std::vector<std::string> tokens_;
    std::vector<SentMark> sent_;  // by team - 1
    std::vector<std::vector<std::string>> crises_;  // the log's crisis lines, by team - 1
    QTcpServer* tcp_ = nullptr;
    QWebSocketServer* sockets_server_ = nullptr;
    QHash<QTcpSocket*, Connection> connections_;
    std::vector<QPointer<QTcpSocket>> upgrading_;  // handed to the WebSocket server
    QThread* pages_thread_ = nullptr;
    PageSockets* pages_ = nullptr;  // lives on pages_thread_
    // The pages open, by team, as numbers that the pages' thread knows them by.
    std::unordered_map<int, std::vector<quint64>> page_ids_;
    quint64 last_page_id_ = 0;
    std::unordered_map<std::string, Window> by_address_;
    std::unordered_map<std::string, Window> by_token_;
    QElapsedTimer clock_;
};
