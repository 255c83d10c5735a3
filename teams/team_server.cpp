/*
 * Serves each team's page over HTTP and WebSocket on a single listening port, all from the owning
 * object's thread except the pages' own thread. Accept registers a connection, Read peeks at its
 * bytes, parses a head and either answers through Handle and Reply or hands a WebSocket upgrade to
 * Upgrade, which gives the socket to the WebSocket server. SocketReady then pairs the finished
 * WebSocket with its TCP socket through TakeUpgraded and moves both to the pages' thread, where
 * every later push goes through OnPages as a queued call. page_ids_ records which page ids each
 * team has open, sent_ the round and time of each team's last order, and crises_ each team's
 * crisis lines. Open must come before any traffic; Close tears everything down in a fixed order
 * and can be called again safely, since each step checks what is still there.
 */
#include "team_server.h"

#include "page_sockets.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

using teams::RequestHead;
using teams::Route;
using teams::TeamAccess;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// With port 8080 the ports 8080 to 8100 are tried in turn; port 0 is tried once, since it lets the
// system pick a free one.
constexpr int kPortsTried = 21;  // the port asked for and the next 20
// The pages' thread's nice value: 0 is the window's, 19 the lowest.
constexpr int kPagesNice = 10;
// The most bytes a connection holds unread: a whole head and body, and some to spare.
constexpr qint64 kReadBuffer = teams::kMaxHeadBytes + teams::kMaxBodyBytes + 1024;

// Any status not listed, 500 included, gets the text of 500.
const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

// The empty braces are the Allow value, and false keeps the connection open after the answer.
TeamServer::Answer JsonAnswer(int status, std::string body) {
    return {status, kJson, std::move(body), {}, false};
}

TeamServer::Answer ErrorAnswer(int status, std::string_view message) {
    return JsonAnswer(status, teams::ErrorJson(message));
}

// Chosen by the name's ending, first match wins: "app.js" gives JavaScript and a name with no
// known ending gives a generic binary type. Names reaching here have already passed RouteOf's
// character rules.
std::string ContentType(const std::string& name) {
    const auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".ico")) return "image/x-icon";
    if (ends(".json")) return "application/json; charset=utf-8";
    return "application/octet-stream";
}

// The address as a URL's host: IPv6 in brackets, an IPv4-mapped one as plain IPv4.
QString UrlHost(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) return QHostAddress(v4).toString();
    return u'[' + address.toString() + u']';
}

// The same unmapping as UrlHost but without brackets, so one client keeps one key in the
// per-address limit whether it came in over IPv4 or mapped IPv6.
QString PeerText(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

}  // namespace

TeamServer::TeamServer(GameEngine& engine, std::function<std::string()> log_text, QObject* parent)
    : QObject(parent), engine_(engine), log_text_(std::move(log_text)) {
    // clock_ is the time base of every rate window in OverLimit.
    clock_.start();
}

TeamServer::~TeamServer() {
    Close();
}

void TeamServer::SetTokens(std::vector<std::string> tokens) {
    tokens_ = std::move(tokens);
    // sent_ only grows, so a shorter token list keeps the marks already held, and every team
    // within tokens_ has a slot that Handle can index without checking.
    sent_.resize(std::max(sent_.size(), tokens_.size()));
}

void TeamServer::ReplaceToken(int team, std::string token) {
    // A team outside the token list is ignored. The new token takes effect for the next request,
    // since TeamOf reads tokens_ each time.
    if (team < 1 || team > static_cast<int>(tokens_.size())) return;
    tokens_[static_cast<std::size_t>(team - 1)] = std::move(token);
    // Only a team that had page ids gets its open pages shut, with a view marked Replaced; erasing
    // its entry also keeps later pushes from reaching it.
    if (page_ids_.erase(team) == 0) return;
    OnPages([pages = pages_, views = PageSockets::Views{ViewOf(team, TeamAccess::Replaced)}] {
        pages->Shut(views, QWebSocketProtocol::CloseCodePolicyViolated,
                    QStringLiteral("convite trocado"));
    });
}

// Returns an empty string on success, including when already listening, and otherwise the first
// listen error, or a fixed sentence when no port could even be tried.
QString TeamServer::Open(const Options& options) {
    if (IsOpen()) return {};
    Close();  // whatever is left of an earlier opening
    options_ = options;
    tcp_ = new QTcpServer(this);
    tcp_->setMaxPendingConnections(options.max_connections);
    QString fault;
    const int tries = options.port == 0 ? 1 : kPortsTried;
    bool listening = false;
    for (int i = 0; i < tries && !listening; ++i) {
        const int port = options.port + i;
        // Stops before going past the highest TCP port, so a start near 65535 gets fewer tries.
        if (port > 65535) break;
        listening = tcp_->listen(QHostAddress::Any, static_cast<quint16>(port));
        if (!listening && fault.isEmpty()) fault = tcp_->errorString();
    }
    if (!listening) {
        delete tcp_;
        tcp_ = nullptr;
        return fault.isEmpty() ? QStringLiteral("nenhuma porta livre") : fault;
    }
    connect(tcp_, &QTcpServer::newConnection, this, &TeamServer::Accept);
    // crises_ is rebuilt from the whole log here, since LogAppended only adds to it while the
    // server is open.
    LogReplaced();
    sockets_server_ = new QWebSocketServer(QStringLiteral("Tarvok"),
                                           QWebSocketServer::NonSecureMode, this);
    // The handshake gets the same time limit as a plain request.
    sockets_server_->setHandshakeTimeout(static_cast<int>(options.request_timeout.count()));
    sockets_server_->setMaxPendingConnections(options.max_connections);
    // Queued: a new page moves to the pages' thread once the handshake's code is done with it.
    connect(sockets_server_, &QWebSocketServer::newConnection, this, &TeamServer::SocketReady,
            Qt::QueuedConnection);
    pages_thread_ = new QThread(this);
    pages_thread_->setObjectName(QStringLiteral("team pages"));
    pages_ = new PageSockets;
    pages_->moveToThread(pages_thread_);
    // The pages object is deleted on its own thread once that thread ends, which is why Close only
    // nulls pages_.
    connect(pages_thread_, &QThread::finished, pages_, &QObject::deleteLater);
    connect(pages_, &PageSockets::Left, this, &TeamServer::PageLeft);
    pages_thread_->start();
    // Below the window's priority, so that a push to 99 phones does not hold up the teacher's
    // window or the display server; unlike an idle thread, it still gets its share of a machine
    // that something else keeps busy. On Linux the nice value is the thread's own.
    OnPages([] { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPagesNice); });
    return {};
}

void TeamServer::Close() {
    // Every team with an open page is shut with a view marked Closed; the quit is queued after
    // that shut, so queued order makes the pages close before the thread stops, and wait blocks
    // until it has.
    if (pages_thread_ != nullptr) {
        PageSockets::Views views;
        for (const auto& [team, ids] : page_ids_) {
            if (!ids.empty()) views.push_back(ViewOf(team, TeamAccess::Closed));
        }
        OnPages([pages = pages_, views = std::move(views)] {
            pages->Shut(views, QWebSocketProtocol::CloseCodeGoingAway,
                        QStringLiteral("partida fechada às equipes"));
        });
        // The pages are told and closed before their thread ends, and it deletes them.
        OnPages([thread = pages_thread_] { thread->quit(); });
        pages_thread_->wait();
        delete pages_thread_;
        pages_thread_ = nullptr;
        pages_ = nullptr;
    }
    page_ids_.clear();
    // A copy of the keys, because Drop erases from connections_ while the loop runs.
    const QList<QTcpSocket*> open = connections_.keys();
    for (QTcpSocket* socket : open) Drop(socket);
    if (tcp_ != nullptr) {
        tcp_->close();
        delete tcp_;
        tcp_ = nullptr;
    }
    if (sockets_server_ != nullptr) {
        // deleteLater rather than delete, since this can run from within one of its own signals.
        sockets_server_->deleteLater();
        sockets_server_ = nullptr;
    }
    // Forgetting the rate windows gives a reopened server fresh limits.
    by_address_.clear();
    by_token_.clear();
}

bool TeamServer::IsOpen() const {
    return tcp_ != nullptr && tcp_->isListening();
}

quint16 TeamServer::Port() const {
    return IsOpen() ? tcp_->serverPort() : 0;
}

QStringList TeamServer::Addresses() {
    QStringList found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                found.append(entry.ip().toString());
        }
    }
    found.append(QStringLiteral("127.0.0.1"));
    return found;
}

void TeamServer::BeforeApplication() {
    // A value already set in the environment is kept. It only takes effect when set before the
    // application object is made.
    if (!qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB")) qputenv("QT_NO_THREADED_GLIB", "1");
}

int TeamServer::OpenPages() const {
    int count = 0;
    for (const auto& [team, ids] : page_ids_) count += static_cast<int>(ids.size());
    return count;
}

// Does nothing when there is no pages object, so calls made while closed are dropped. Lambdas are
// queued, so they run on the pages' thread in the order they were posted.
template <class Call>
void TeamServer::OnPages(Call call) {
    if (pages_ != nullptr) QMetaObject::invokeMethod(pages_, std::move(call), Qt::QueuedConnection);
}

// Connected to PageSockets::Left; an id is in at most one team's list, so the first removal ends
// the search.
void TeamServer::PageLeft(quint64 id) {
    for (auto& [team, ids] : page_ids_) {
        if (std::erase(ids, id) > 0) return;
    }
}

void TeamServer::GameChanged() {
    // Skips the work of building views when no page would receive them.
    if (OpenPages() == 0) return;
    // What every team's state shares is made once.
    const auto shared = std::make_shared<const teams::SharedJson>(teams::SharedJsonOf(engine_));
    PageSockets::Views views;
    for (const auto& [team, ids] : page_ids_) {
        if (!ids.empty()) views.push_back(ViewOf(team, TeamAccess::Open, shared));
    }
    OnPages([pages = pages_, views = std::move(views)] { pages->Send(views); });
}

void TeamServer::LogAppended(std::string_view text) {
    if (!IsOpen()) return;
    // Sized to the current number of operators first, so lines for a team added since the last
    // rebuild have a slot.
    crises_.resize(static_cast<std::size_t>(std::max(engine_.Operators(), 0)));
    teams::AddCrises(text, crises_);
}

void TeamServer::LogReplaced() {
    // With no log source the lists start empty, one per operator.
    crises_ = teams::CrisesByTeam(log_text_ ? log_text_() : std::string(), engine_.Operators());
}

void TeamServer::SetSent(int team, int round, std::string hours_minutes) {
    // A team above the current size grows sent_, so marks can be set before SetTokens has sized
    // it.
    if (team < 1) return;
    if (team > static_cast<int>(sent_.size())) sent_.resize(static_cast<std::size_t>(team));
    sent_[static_cast<std::size_t>(team - 1)] = {round, std::move(hours_minutes)};
}

// Marks from earlier rounds stay in sent_ but count only while their round is the engine's current
// one.
int TeamServer::SentCount() const {
    const int round = engine_.Round();
    return static_cast<int>(
        std::count_if(sent_.begin(), sent_.end(), [&](const SentMark& m) { return m.round == round; }));
}

bool TeamServer::Sent(int team) const {
    return team >= 1 && team <= static_cast<int>(sent_.size()) &&
           sent_[static_cast<std::size_t>(team - 1)].round == engine_.Round();
}

// The loop never stops early: with tokens "a" and "b" and token "b", found is 2. Empty tokens
// never match, so an empty request token finds no team. Returns 0 for no match.
int TeamServer::TeamOf(std::string_view token) const {
    // Every token is compared, each in constant time, so that the time taken tells nothing.
    int found = 0;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const bool same = !tokens_[i].empty() && teams::SameToken(tokens_[i], token);
        found = same ? static_cast<int>(i) + 1 : found;
    }
    return found;
}

bool TeamServer::OverLimit(std::unordered_map<std::string, Window>& windows,
                           const std::string& key, int limit) {
    // A limit of zero or less turns the limit off.
    if (limit <= 0) return false;
    const qint64 now = clock_.elapsed();
    // Windows at rest are forgotten, so that many addresses or tokens leave no trace.
    if (windows.size() > 4096) {
        std::erase_if(windows, [now](const auto& item) { return now - item.second.start >= 1000; });
    }
    Window& window = windows[key];
    // A start below zero marks a window never used. Counts are per fixed second from the window's
    // start: with a limit of 5, the sixth call within that second is over the limit, and the first
    // call a second later starts a new window at 1.
    if (window.start < 0 || now - window.start >= 1000) window = {now, 0};
    return ++window.count > limit;
}

teams::TeamView TeamServer::ViewOf(int team, TeamAccess access,
                                   std::shared_ptr<const teams::SharedJson> shared) const {
    std::optional<std::string> sent;
    // The time is shown only while the team's mark is for the current round.
    if (Sent(team)) sent = sent_[static_cast<std::size_t>(team - 1)].time;
    std::vector<std::string> crises;
    if (team >= 1 && team <= static_cast<int>(crises_.size()))
        crises = crises_[static_cast<std::size_t>(team - 1)];
    // Made here when the caller did not pass the shared part; GameChanged passes one so that every
    // team's view shares a single copy.
    if (!shared) shared = std::make_shared<const teams::SharedJson>(teams::SharedJsonOf(engine_));
    return teams::TeamViewOf(engine_, team, access, std::move(sent), std::move(crises),
                             std::move(shared));
}

std::string TeamServer::StateOf(int team, TeamAccess access) const {
    return teams::StateJson(ViewOf(team, access));
}

void TeamServer::Push(int team, TeamAccess access) {
    // Only teams with at least one open page get a view built and sent.
    const auto found = page_ids_.find(team);
    if (found == page_ids_.end() || found->second.empty()) return;
    OnPages([pages = pages_, views = PageSockets::Views{ViewOf(team, access)}] {
        pages->Send(views);
    });
}

TeamServer::Answer TeamServer::Handle(const RequestHead& head, std::string_view body,
                                      const QString& peer) {
    // The per-address limit is counted before the route is read, so even requests for unknown
    // paths use up the address's window.
    if (OverLimit(by_address_, peer.toStdString(), options_.per_address_per_second))
        return ErrorAnswer(429, "Pedidos demais em pouco tempo; espere um segundo.");
    const Route route = teams::RouteOf(head.target);
    if (route.kind == Route::Kind::NotFound) return ErrorAnswer(404, "Endereço desconhecido.");
    const int team = TeamOf(route.token);
    // A token for a team beyond the engine's operators, or any token before the game starts, is
    // refused like an unknown one.
    if (team == 0 || !engine_.Started() || team > engine_.Operators())
        return ErrorAnswer(403, "Convite desconhecido ou trocado; peça o convite ao professor.");
    // Counted only after the token proved valid, so guesses with wrong tokens use the address's
    // window but never a real team's.
    if (OverLimit(by_token_, route.token, options_.per_token_per_second))
        return ErrorAnswer(429, "Pedidos demais em pouco tempo; espere um segundo.");

    // Only the order route takes POST; every other route takes GET. A wrong method gets 405 with
    // Allow naming the one accepted.
    const std::string wanted = route.kind == Route::Kind::Order ? "POST" : "GET";
    if (head.method != wanted) {
        Answer answer = ErrorAnswer(405, "Método não aceito neste endereço.");
        answer.allow = wanted;
        return answer;
    }
    switch (route.kind) {
    case Route::Kind::Page:
    case Route::Kind::File: {
        const std::string name = route.kind == Route::Kind::Page ? "index.html" : route.name;
        // Files come from the Qt resources under ":/equipes/"; the page route serves index.html.
        QFile file(QStringLiteral(":/equipes/") + QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly)) return ErrorAnswer(404, "Arquivo desconhecido.");
        std::string bytes = file.readAll().toStdString();
        // The page lies at /e/TOKEN, where a relative link would leave the token out: it names
        // its own files as /e/@TOKEN@/NAME. The token is URL-safe base64, safe in HTML.
        if (route.kind == Route::Kind::Page) {
            static constexpr std::string_view kMark = "@TOKEN@";
            for (std::size_t at = bytes.find(kMark); at != std::string::npos;
                 at = bytes.find(kMark, at + route.token.size())) {
                bytes.replace(at, kMark.size(), route.token);
            }
        }
        return {200, ContentType(name), std::move(bytes), {}, false};
    }
    case Route::Kind::State:
        return JsonAnswer(200, StateOf(team, TeamAccess::Open));
    case Route::Kind::Socket:
        // An upgrade to this route is taken in Read before Handle; a plain request arriving here
        // is refused.
        return ErrorAnswer(400, "Este endereço só aceita WebSocket.");
    case Route::Kind::Order: {
        if (!engine_.InPlay())
            return ErrorAnswer(409, "A partida terminou; não se aceitam mais pedidos.");
        const teams::OrderBody order = teams::ParseOrderBody(body);
        if (!order.error.empty()) return ErrorAnswer(400, order.error);
        // An order that names a round must name the current one; one without a round is taken for
        // whatever round is in play.
        if (order.round && *order.round != engine_.Round()) {
            return ErrorAnswer(409, "O pedido é da rodada " + std::to_string(*order.round) +
                                        ", mas a rodada em jogo é a " +
                                        std::to_string(engine_.Round()) + ".");
        }
        engine_.SetOrderRow(team, order.texts);
        // team is within tokens_ here, and sent_ is at least that long, so the slot exists.
        sent_[static_cast<std::size_t>(team - 1)] = {
            engine_.Round(), QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString()};
        emit OrderAccepted(team, order.texts, peer);
        // Other open pages of the same team get the new state, and the answer carries it to the
        // sender.
        Push(team);
        return JsonAnswer(200, StateOf(team, TeamAccess::Open));
    }
    case Route::Kind::NotFound:
        break;
    }
    return ErrorAnswer(404, "Endereço desconhecido.");
}

void TeamServer::Accept() {
    while (tcp_ != nullptr && tcp_->hasPendingConnections()) {
        QTcpSocket* socket = tcp_->nextPendingConnection();
        // Past the limit a new connection is cut at once instead of waiting.
        if (connections_.size() >= options_.max_connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Caps what Qt buffers unread, so a client cannot make a connection hold more than one
        // full request and some to spare.
        socket->setReadBufferSize(kReadBuffer);
        Connection connection;
        connection.socket = socket;
        connection.address = PeerText(socket->peerAddress());
        // The timer is a child of the socket, so it goes when the socket is deleted.
        connection.timer = new QTimer(socket);
        connection.timer->setSingleShot(true);
        connection.timer->start(options_.request_timeout);
        connection.in_request = true;
        connect(connection.timer, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
        connections_.insert(socket, connection);
        // Bytes may already be waiting before readyRead was connected.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

// Safe to call twice: only a socket still in connections_ is cut, so the timer, disconnected and
// Close may all reach it.
void TeamServer::Drop(QTcpSocket* socket) {
    auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    connections_.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Every answer gets a length, so a kept-alive connection can read the next answer.
void TeamServer::Reply(Connection& connection, const Answer& answer) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\nContent-Type: " + answer.content_type +
                      "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                      "\r\nContent-Security-Policy: default-src 'self'"
                      "\r\nX-Content-Type-Options: nosniff"
                      "\r\nReferrer-Policy: no-referrer"
                      "\r\nCache-Control: no-store";
    if (!answer.allow.empty()) out += "\r\nAllow: " + answer.allow;
    out += answer.close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\n\r\n";
    out += answer.body;
    connection.socket->write(out.data(), static_cast<qint64>(out.size()));
    // On close the socket leaves connections_ at once, so Drop and Read ignore it from here on; it
    // is deleted when it disconnects, after what was written is flushed.
    if (answer.close) {
        QTcpSocket* socket = connection.socket;
        connections_.remove(socket);
        socket->disconnect(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        // A peer that never reads what is left is cut off.
        QTimer::singleShot(options_.request_timeout, socket, [socket] { socket->abort(); });
    }
}

// Loops so that several requests sent back to back on one connection are each answered in turn.
void TeamServer::Read(QTcpSocket* socket) {
    for (;;) {
        auto found = connections_.find(socket);
        if (found == connections_.end()) return;
        Connection& connection = *found;
        const qint64 available = socket->bytesAvailable();
        if (available <= 0) return;
        // A new request after an idle stretch switches the timer from the idle limit back to the
        // request limit.
        if (!connection.in_request) {
            connection.in_request = true;
            connection.timer->start(options_.request_timeout);
        }
        // peek leaves the bytes in the socket, so an incomplete head or body is parsed again from
        // the start when more arrives; they are skipped only once handled.
        const QByteArray bytes = socket->peek(std::min(available, kReadBuffer));
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const RequestHead head = teams::ParseRequestHead(view);
        switch (head.status) {
        case RequestHead::Status::Incomplete:
            return;
        case RequestHead::Status::TooLarge: {
            Answer answer = ErrorAnswer(431, "Cabeçalho grande demais.");
            answer.close = true;
            Reply(connection, answer);
            return;
        }
        case RequestHead::Status::Malformed: {
            Answer answer = ErrorAnswer(400, "Pedido HTTP malformado.");
            answer.close = true;
            Reply(connection, answer);
            return;
        }
        case RequestHead::Status::Complete:
            break;
        }
        // Checked before the body limit, since an upgrade has no body.
        if (teams::RouteOf(head.target).kind == Route::Kind::Socket && head.method == "GET" &&
            head.Header("upgrade")) {
            Upgrade(connection, head);
            return;
        }
        if (head.content_length > teams::kMaxBodyBytes) {
            Answer answer = ErrorAnswer(413, "O pedido passa de 4 KB.");
            answer.close = true;
            Reply(connection, answer);
            return;
        }
        const std::size_t whole = head.head_size + head.content_length;
        // Returns with the bytes still buffered; the request timer keeps running, so a body that
        // never finishes ends with Drop.
        if (view.size() < whole) return;  // the body is still on its way
        const std::string_view body = view.substr(head.head_size, head.content_length);
        Answer answer = Handle(head, body, connection.address);
        socket->skip(static_cast<qint64>(whole));
        // Handling may have closed the server and its connections.
        found = connections_.find(socket);
        if (found == connections_.end()) return;
        // A client that asked to close, or spoke HTTP/1.0 without keep-alive, as the parser
        // decides, gets Connection: close.
        answer.close = answer.close || !head.keep_alive;
        Reply(*found, answer);
        if (answer.close) return;
        found->in_request = false;
        // Between requests the connection only has the idle limit to stay open.
        found->timer->start(options_.idle_timeout);
    }
}

void TeamServer::Upgrade(Connection& connection, const RequestHead& head) {
    QTcpSocket* socket = connection.socket;
    const auto refuse = [&](int status, std::string_view message) {
        Answer answer = ErrorAnswer(status, message);
        answer.close = true;
        Reply(connection, answer);
    };
    // The same checks as Handle, since an upgrade never reaches it; each refusal closes the
    // connection.
    if (OverLimit(by_address_, connection.address.toStdString(), options_.per_address_per_second))
        return refuse(429, "Pedidos demais em pouco tempo; espere um segundo.");
    const Route route = teams::RouteOf(head.target);
    const int team = TeamOf(route.token);
    if (team == 0 || !engine_.Started() || team > engine_.Operators())
        return refuse(403, "Convite desconhecido ou trocado; peça o convite ao professor.");
    // The page must come from this server, by the address the request came to.
    const QString port = QString::number(socket->localPort());
    const QString host = QString::fromStdString(std::string(head.Header("host").value_or("")));
    const bool own_host = host == UrlHost(socket->localAddress()) + u':' + port ||
                          host == QStringLiteral("localhost:") + port;
    const std::string origin(head.Header("origin").value_or(""));
    if (!own_host || QString::fromStdString(origin) != QStringLiteral("http://") + host)
        return refuse(403, "Origem não aceita.");

    QTimer* timer = connection.timer;
    // After removal the connection reference points at nothing, so only socket and timer may be
    // used below.
    connections_.remove(socket);  // connection is gone from here on
    socket->disconnect(this);
    delete timer;
    // Zero lifts the read limit, since WebSocket frames are no longer bounded by a request's size.
    socket->setReadBufferSize(0);
    // upgrading_ holds guarded pointers; sockets deleted before their handshake ended become null
    // and are swept here.
    std::erase_if(upgrading_, [](const QPointer<QTcpSocket>& gone) { return gone.isNull(); });
    upgrading_.emplace_back(socket);
    sockets_server_->handleConnection(socket);
}

void TeamServer::SocketReady() {
    while (sockets_server_ != nullptr && sockets_server_->hasPendingConnections()) {
        QWebSocket* socket = sockets_server_->nextPendingConnection();
        // Unparented so that it can move threads; the WebSocket server would otherwise own it.
        socket->setParent(nullptr);
        // The connection under the WebSocket is not its child: it is made one, so that the two
        // move to the pages' thread together.
        QTcpSocket* connection = TakeUpgraded(*socket);
        if (connection != nullptr) {
            connection->setParent(socket);
            // Nor does the WebSocket server let it go: it would still delete it when it closes.
            connection->disconnect(sockets_server_);
        }
        // A page sends nothing that matters: a message longer than a request's body is refused.
        socket->setMaxAllowedIncomingFrameSize(teams::kMaxBodyBytes);
        socket->setMaxAllowedIncomingMessageSize(teams::kMaxBodyBytes);
        const Route route = teams::RouteOf(socket->requestUrl().path().toStdString());
        const int team = route.kind == Route::Kind::Socket ? TeamOf(route.token) : 0;
        // Without the TCP socket the WebSocket cannot move with it, so it is closed like one with
        // an unknown token.
        if (team == 0 || connection == nullptr) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        std::vector<quint64>& ids = page_ids_[team];
        // When the team already has its maximum of pages, the oldest is shut and forgotten before
        // the new one is added.
        if (static_cast<int>(ids.size()) >= options_.max_sockets_per_team) {
            OnPages([pages = pages_, oldest = ids.front()] {
                pages->ShutOne(oldest, QWebSocketProtocol::CloseCodeGoingAway);
            });
            ids.erase(ids.begin());
        }
        const quint64 id = ++last_page_id_;
        ids.push_back(id);
        // Moved here, on the owning thread, before Adopt runs on the pages' thread; the view is
        // built here because the engine is read only on this thread.
        socket->moveToThread(pages_thread_);
        OnPages([pages = pages_, id, socket, view = ViewOf(team, TeamAccess::Open)] {
            pages->Adopt(id, socket, view);
        });
    }
}

// The WebSocket and the TCP socket it came from share the same addresses and ports on both ends,
// so that four-part match finds the socket given to handleConnection. A match is removed from
// upgrading_; no match gives nullptr.
QTcpSocket* TeamServer::TakeUpgraded(const QWebSocket& socket) {
    const auto same = [&socket](const QPointer<QTcpSocket>& connection) {
        return !connection.isNull() && connection->peerPort() == socket.peerPort() &&
               connection->peerAddress() == socket.peerAddress() &&
               connection->localPort() == socket.localPort() &&
               connection->localAddress() == socket.localAddress();
    };
    const auto found = std::find_if(upgrading_.begin(), upgrading_.end(), same);
    if (found == upgrading_.end()) return nullptr;
    QTcpSocket* connection = found->data();
    upgrading_.erase(found);
    return connection;
}
