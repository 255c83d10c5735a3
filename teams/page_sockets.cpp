#include "page_sockets.h"

#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <chrono>

namespace {

// How long a closed page may take to read its last state and the close before it is cut off.
constexpr std::chrono::seconds kCloseGrace{10};

}  // namespace

PageSockets::~PageSockets() {
    // Deleting an open page emits its disconnected(), whose handler would edit pages_.
    const auto pages = std::move(pages_);
    for (const auto& [team, open] : pages) {
        for (const Page& page : open) {
            page.socket->disconnect(this);
            delete page.socket;
        }
    }
}

void PageSockets::Adopt(quint64 id, QWebSocket* socket, const teams::TeamView& view) {
    const int team = view.team;
    // It may have gone on its way here.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        emit Left(id);
        return;
    }
    pages_[team].push_back({id, socket});
    connect(socket, &QWebSocket::disconnected, this, [this, id, team, socket] {
        auto found = pages_.find(team);
        if (found != pages_.end())
            std::erase_if(found->second, [id](const Page& page) { return page.id == id; });
        socket->deleteLater();
        emit Left(id);
    });
    Write(socket, StateText(view));
}

void PageSockets::Send(const Views& views) {
    for (const teams::TeamView& view : views) {
        const auto found = pages_.find(view.team);
        if (found == pages_.end() || found->second.empty()) continue;
        const QString text = StateText(view);
        for (const Page& page : found->second) Write(page.socket, text);
    }
}

void PageSockets::Shut(const Views& views, QWebSocketProtocol::CloseCode code,
                       const QString& reason) {
    for (const teams::TeamView& view : views) {
        const auto found = pages_.find(view.team);
        if (found == pages_.end()) continue;
        const std::vector<Page> open = std::move(found->second);
        pages_.erase(found);
        const QString text = StateText(view);
        for (const Page& page : open) {
            Write(page.socket, text);
            Close(page.socket, code, reason);
        }
    }
}

void PageSockets::ShutOne(quint64 id, QWebSocketProtocol::CloseCode code) {
    for (auto& [team, open] : pages_) {
        const auto found = std::find_if(open.begin(), open.end(),
                                        [id](const Page& page) { return page.id == id; });
        if (found == open.end()) continue;
        QWebSocket* socket = found->socket;
        open.erase(found);
        Close(socket, code, QString());
        return;
    }
}

QString PageSockets::StateText(const teams::TeamView& view) {
    return QString::fromStdString(teams::StateJson(view));
}

void PageSockets::Write(QWebSocket* socket, const QString& state) {
    socket->sendTextMessage(state);
    // Written now rather than when the event loop next polls every socket.
    socket->flush();
}

void PageSockets::Close(QWebSocket* socket, QWebSocketProtocol::CloseCode code,
                        const QString& reason) {
    socket->disconnect(this);
    socket->close(code, reason);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // A page slow to read keeps what was written for it until it has it all, or the grace ends;
    // it goes with this object at the latest.
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGrace, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}
