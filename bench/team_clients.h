#pragma once

// Clients of the teams' server for the benchmarks: blocking sockets, each page on a thread of its
// own, so that the server's event loop runs as it does with real phones.

#include <QtGlobal>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

inline int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) std::abort();
        sent += static_cast<std::size_t>(n);
    }
}

// Reads one response; returns its status.
inline int ReadResponse(int fd) {
    std::string bytes;
    char buffer[8192];
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        if (head_end == std::string::npos) {
            head_end = bytes.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const std::size_t at = bytes.find("Content-Length: ");
                length = std::stoul(bytes.substr(at + 16));
            }
        }
        if (head_end != std::string::npos && bytes.size() >= head_end + 4 + length) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) std::abort();
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return std::stoi(bytes.substr(9, 3));
}

// A page's WebSocket opened by hand, read and thrown away on a thread until the socket closes.
// The thread connects too: the server's event loop must run to accept it.
class Page {
public:
    Page(quint16 port, std::string token) {
        reader_ = std::thread([this, port, token] {
            const int fd = Connect(port);
            const std::string host = "127.0.0.1:" + std::to_string(port);
            SendAll(fd, "GET /e/" + token + "/ws HTTP/1.1\r\nHost: " +
                            host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://" +
                            host +
                            "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n");
            fd_ = fd;
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                bytes_ += static_cast<std::size_t>(n);
            }
        });
    }
    ~Page() {
        while (fd_ < 0) std::this_thread::yield();
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }
    bool Received() const { return bytes_ > 0; }
    // What the page has read so far, the handshake's answer included.
    std::size_t Bytes() const { return bytes_; }

private:
    std::atomic<int> fd_ = -1;
    std::atomic<std::size_t> bytes_ = 0;
    std::thread reader_;
};

using Pages = std::vector<std::unique_ptr<Page>>;

inline std::vector<std::size_t> BytesRead(const Pages& pages) {
    std::vector<std::size_t> bytes;
    for (const auto& page : pages) bytes.push_back(page->Bytes());
    return bytes;
}

// Whether every page has read more than it had at `before` (BytesRead).
inline bool EveryPageReadMore(const Pages& pages, const std::vector<std::size_t>& before) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i]->Bytes() <= before[i]) return false;
    }
    return true;
}
