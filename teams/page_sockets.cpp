#include "page_sockets.h"

#include <QWebSocket>

#include <algorithm>

PageSockets::~PageSockets() {
    for (auto& [team, open] : pages_) {
        for (const Page& page : open) delete page.socket;
    }
}

void PageSockets::Adopt(quint64 id, int team, QWebSocket* socket, const std::string& state) {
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
    Write(socket, state);
}

void PageSockets::Send(const States& states) {
    for (const auto& [team, state] : states) {
        const auto found = pages_.find(team);
        if (found == pages_.end()) continue;
        for (const Page& page : found->second) Write(page.socket, state);
    }
}

void PageSockets::Shut(const States& states, QWebSocketProtocol::CloseCode code,
                       const QString& reason) {
    for (const auto& [team, state] : states) {
        const auto found = pages_.find(team);
        if (found == pages_.end()) continue;
        const std::vector<Page> open = std::move(found->second);
        pages_.erase(found);
        for (const Page& page : open) {
            Write(page.socket, state);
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

void PageSockets::Write(QWebSocket* socket, const std::string& state) {
    socket->sendTextMessage(QString::fromStdString(state));
    // Written now rather than when the event loop next polls every socket.
    socket->flush();
}

void PageSockets::Close(QWebSocket* socket, QWebSocketProtocol::CloseCode code,
                        const QString& reason) {
    socket->disconnect(this);
    socket->close(code, reason);
    socket->deleteLater();
}
