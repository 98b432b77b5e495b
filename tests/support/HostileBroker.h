#pragma once
// A scripted fake broker on 127.0.0.1 for brokers that misbehave: each connection it takes plays
// a script of sends and reads against the client. And a probe of the event loop's longest pause.

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace skopra::test {

class HostileBroker {
public:
    // One accepted client. Every wait ends when the broker is stopped or the client has gone.
    class Peer {
    public:
        Peer(int fd, const std::atomic<bool>& stop) : fFd(fd), fStop(stop) {}
        bool Alive() const { return !fStop.load() && !fGone; }
        bool Send(std::string_view bytes) {
            while (!bytes.empty() && Alive()) {
                const ssize_t n = ::send(fFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    bytes.remove_prefix(std::size_t(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    fGone = true;
                else
                    Readable(10, POLLOUT);
            }
            return bytes.empty();
        }
        // The next whole packet from the client (first byte, length, body); empty if none came
        // within the time.
        std::string ReadPacket(int timeoutMs = 4000) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            for (;;) {
                if (std::size_t size = 0; Whole(size)) {
                    std::string packet = fIn.substr(0, size);
                    fIn.erase(0, size);
                    return packet;
                }
                if (!Alive() || std::chrono::steady_clock::now() >= end)
                    return {};
                if (!Readable(10, POLLIN))
                    continue;
                char buf[4096];
                const ssize_t n = ::recv(fFd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0)
                    fIn.append(buf, std::size_t(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    fGone = true;
            }
        }
        // Reads and drops what comes until the client goes or the broker stops.
        void Drain() {
            while (Alive())
                ReadPacket(50);
        }
        void Pause(int ms) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (Alive() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

    private:
        bool Readable(int ms, short events) {
            pollfd p{fFd, events, 0};
            return ::poll(&p, 1, ms) > 0;
        }
        bool Whole(std::size_t& size) const {
            std::size_t length = 0, i = 1;
            for (int shift = 0; i < fIn.size() && i <= 4; shift += 7, ++i) {
                length |= std::size_t(fIn[i] & 0x7F) << shift;
                if (!(fIn[i] & 0x80)) {
                    size = i + 1 + length;
                    return fIn.size() >= size;
                }
            }
            return false;
        }
        int fFd;
        const std::atomic<bool>& fStop;
        bool fGone = false;
        std::string fIn;
    };
    using Script = std::function<void(Peer&)>;

    // receiveBuffer: the bytes each connection's socket holds unread (0: the system's), small
    // for a broker that stops reading and should fill the client's way soon.
    explicit HostileBroker(Script script, int receiveBuffer = 0) : fScript(std::move(script)) {
        fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fListener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fListener, 8);
        socklen_t len = sizeof a;
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        fAccepter = std::thread([this] { Accept(); });
    }
    ~HostileBroker() {
        fStop = true;
        fAccepter.join();
        for (std::thread& t : fClients)
            t.join();
        ::close(fListener);
    }
    HostileBroker(const HostileBroker&) = delete;
    HostileBroker& operator=(const HostileBroker&) = delete;

    int Port = 0;

    // The packets a well-behaved broker answers with.
    static std::string ConnAck(int code = 0) { return std::string("\x20\x02\x00", 3) + char(code); }
    static std::string SubAck(int id = 1, int code = 0) {
        return std::string("\x90\x03\x00", 3) + char(id) + char(code);
    }
    static std::string Publish(std::string_view topic, std::string_view payload, int qos = 0, int id = 0) {
        std::string body;
        body += char(topic.size() >> 8);
        body += char(topic.size() & 0xFF);
        body += topic;
        if (qos > 0) {
            body += char(id >> 8);
            body += char(id & 0xFF);
        }
        body += payload;
        std::string p(1, char(0x30 | qos << 1));
        for (std::size_t n = body.size();; n /= 128) {
            p += char(n % 128 | (n >= 128 ? 0x80 : 0));
            if (n < 128)
                break;
        }
        return p + body;
    }
    // Takes CONNECT and SUBSCRIBE and answers both, as a broker does.
    static bool Greet(Peer& peer) {
        return peer.ReadPacket()[0] == '\x10' && peer.Send(ConnAck()) && peer.ReadPacket()[0] == '\x82' &&
               peer.Send(SubAck());
    }

private:
    void Accept() {
        while (!fStop) {
            pollfd p{fListener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            fClients.emplace_back([this, fd] {
                Peer peer(fd, fStop);
                fScript(peer);
                peer.Drain();
                ::close(fd);
            });
        }
    }
    Script fScript;
    int fListener = -1;
    std::atomic<bool> fStop{false};
    std::thread fAccepter;
    std::vector<std::thread> fClients; // accepter thread only, until it is joined
};

// The longest pause of the event loop while it lives: a timer that should fire every 5 ms.
// Time the thread spent ready but waiting for a processor (a loaded machine) is not counted:
// it says nothing of what the loop itself waits for.
class GapProbe {
public:
    GapProbe() {
        fLast = std::chrono::steady_clock::now();
        fLastQueued = Queued();
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
        fTimer.start(5);
    }
    std::chrono::milliseconds Longest() {
        Tick();
        return std::chrono::duration_cast<std::chrono::milliseconds>(fLongest);
    }

private:
    // The time this thread waited on a run queue so far (the kernel's schedstat).
    static std::chrono::nanoseconds Queued() {
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        in >> running >> waiting;
        return std::chrono::nanoseconds(waiting);
    }
    void Tick() {
        const auto now = std::chrono::steady_clock::now();
        const auto queued = Queued();
        fLongest = std::max(fLongest, (now - fLast) - (queued - fLastQueued));
        fLast = now;
        fLastQueued = queued;
    }
    QTimer fTimer;
    std::chrono::steady_clock::time_point fLast;
    std::chrono::nanoseconds fLastQueued{};
    std::chrono::steady_clock::duration fLongest{};
};

} // namespace skopra::test
