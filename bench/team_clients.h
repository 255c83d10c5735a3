#pragma once

// Clients of the teams' server for the benchmarks: blocking sockets, each page on a thread of its
// own, so that the server's event loop runs as it does with real phones.

#include <QtGlobal>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// Whole messages read by every page, for a waiter to be woken when they change.
struct MessagesRead {
    std::mutex mutex;
    std::condition_variable changed;
};
inline MessagesRead messages_read;

// The whole WebSocket frames in bytes (unmasked, as a server sends them), and how many bytes
// they take; a frame not yet whole is left.
inline std::pair<int, std::size_t> WholeFrames(const std::string& bytes) {
    int frames = 0;
    std::size_t at = 0;
    for (;;) {
        if (bytes.size() - at < 2) break;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        std::uint64_t length = byte(1) & 0x7Fu;
        std::size_t head = 2;
        if (length == 126 || length == 127) {
            const std::size_t size = length == 126 ? 2 : 8;
            if (bytes.size() - at < 2 + size) break;
            length = 0;
            for (std::size_t i = 0; i < size; ++i) length = (length << 8) | byte(2 + i);
            head += size;
        }
        if (bytes.size() - at - head < length) break;
        at += head + static_cast<std::size_t>(length);
        ++frames;
    }
    return {frames, at};
}

// A page's WebSocket opened by hand and read on a thread until the socket closes, counting the
// messages (one frame each) that come after the handshake's answer. The thread connects too:
// the server's event loop must run to accept it.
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
            std::string bytes;
            bool upgraded = false;
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
                if (!upgraded) {
                    const std::size_t end = bytes.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    bytes.erase(0, end + 4);
                    upgraded = true;
                }
                const auto [frames, used] = WholeFrames(bytes);
                bytes.erase(0, used);
                if (frames == 0) continue;
                {
                    const std::lock_guard lock(messages_read.mutex);
                    messages_ += frames;
                }
                messages_read.changed.notify_all();
            }
        });
    }
    ~Page() {
        while (fd_ < 0) std::this_thread::yield();
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }
    // Whether its first state has come.
    bool Received() const { return messages_ > 0; }
    int Messages() const { return messages_; }

private:
    std::atomic<int> fd_ = -1;
    std::atomic<int> messages_ = 0;
    std::thread reader_;
};

using Pages = std::vector<std::unique_ptr<Page>>;

inline std::vector<int> MessagesOf(const Pages& pages) {
    std::vector<int> messages;
    for (const auto& page : pages) messages.push_back(page->Messages());
    return messages;
}

// Waits, asleep, until every page has read a whole message more than at `before` (MessagesOf).
inline void WaitForEveryPage(const Pages& pages, const std::vector<int>& before) {
    std::unique_lock lock(messages_read.mutex);
    messages_read.changed.wait(lock, [&] {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i]->Messages() <= before[i]) return false;
        }
        return true;
    });
}
