#pragma once

#include "team_protocol.h"

#include <QObject>
#include <QString>
#include <QWebSocketProtocol>

#include <unordered_map>
#include <vector>

class QWebSocket;

// The teams' open pages, one WebSocket each, kept on a thread of their own: a state pushed to
// every page is written out there while the window goes on. Nothing here reads the game: each
// team's view of it comes made, with what it shares with the others, from the server's thread,
// which calls every function below through a queued call, so that they run on the pages' thread
// in the order they were made. Here the views become JSON and are written.
class PageSockets final : public QObject {
    Q_OBJECT

public:
    ~PageSockets() override;

    using Views = std::vector<teams::TeamView>;

    // Takes the team's page, already moved to this object's thread, and sends it its first state.
    void Adopt(quint64 id, QWebSocket* socket, const teams::TeamView& view);
    // Each team's state to every page it has open.
    void Send(const Views& views);
    // Each team's last state to every page it has open, then the pages are closed.
    void Shut(const Views& views, QWebSocketProtocol::CloseCode code, const QString& reason);
    // One page closed, if it is still open.
    void ShutOne(quint64 id, QWebSocketProtocol::CloseCode code);

signals:
    // The page left by itself (not through Shut or ShutOne).
    void Left(quint64 id);

private:
    struct Page {
        quint64 id = 0;
        QWebSocket* socket = nullptr;
    };

    static void Write(QWebSocket* socket, const QString& state);
    static QString StateText(const teams::TeamView& view);
    void Close(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason);

    std::unordered_map<int, std::vector<Page>> pages_;  // by team
};
