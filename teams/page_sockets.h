#pragma once

#include <QObject>
#include <QString>
#include <QWebSocketProtocol>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QWebSocket;

// The teams' open pages, one WebSocket each, kept on a thread of their own: a state pushed to
// every page is written out there while the window goes on. Nothing here reads the game; each
// state comes as finished text from the server's thread, which calls every function below
// through a queued call, so that they run on the pages' thread in the order they were made.
class PageSockets final : public QObject {
    Q_OBJECT

public:
    ~PageSockets() override;

    using States = std::vector<std::pair<int, std::string>>;  // team, its state as JSON

    // Takes the page, already moved to this object's thread, and sends it its first state.
    void Adopt(quint64 id, int team, QWebSocket* socket, const std::string& state);
    // Each team's state to every page it has open.
    void Send(const States& states);
    // Each team's last state to every page it has open, then the pages are closed.
    void Shut(const States& states, QWebSocketProtocol::CloseCode code, const QString& reason);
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
    void Close(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason);

    std::unordered_map<int, std::vector<Page>> pages_;  // by team
};
