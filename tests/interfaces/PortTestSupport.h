#pragma once
// Real parts for the interface tests: a pseudo-terminal pair standing in for a serial device
// (also behind a fixed name that comes and goes with plugging),
// a UDP socket on 127.0.0.1 standing in for a network device, and a terminal with the
// interface list installed.

#include "uComPort.h"
#include "uPorts.h"
#include "uTerminal.h"
#include "uUDPPort.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skopra::test {

// Runs the event loop (the terminal's timers) until pred holds or the time is up.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Commands were dropped and the device took nothing for a while since: it does not read. A drop
// alone may come from a sender faster than the interface's thread.
inline bool Stalled(const TSKPort& port) {
    if (!port.NotReading())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return port.NotReading();
}

// A serial device: the interface opens the slave by name, the test plays the device on the
// master. Closing the master is unplugging the device.
struct Pty {
    int Master = -1;
    std::string SlaveName;
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&Master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        SlaveName = name;
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
    }
    ~Pty() { CloseMaster(); }
    void CloseMaster() {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }
    void Write(std::string_view s) const {
        while (!s.empty()) {
            const ssize_t n = ::write(Master, s.data(), s.size());
            if (n <= 0)
                throw std::runtime_error("pty write");
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // What the interface wrote, collected for up to timeoutMs or until want bytes arrived.
    std::string Read(std::size_t want, int timeoutMs = 2000) const {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                const ssize_t n = ::read(Master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got;
    }
};

// A serial device under a fixed name, as a USB adapter's /dev/ttyUSB0: plugging in makes a new
// pseudo-terminal and points the name at it, unplugging closes the device side and removes the
// name.
class PluggedDevice {
public:
    explicit PluggedDevice(std::string link) : Link(std::move(link)) {}
    ~PluggedDevice() { ::unlink(Link.c_str()); }
    void Plug() {
        fPty = std::make_unique<Pty>();
        const std::string temp = Link + ".new";
        ::unlink(temp.c_str());
        if (::symlink(fPty->SlaveName.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), Link.c_str()) != 0)
            throw std::runtime_error("link");
    }
    void Unplug() {
        fPty->CloseMaster();
        ::unlink(Link.c_str());
    }
    void Write(std::string_view s) const { fPty->Write(s); }
    const std::string Link;

private:
    std::unique_ptr<Pty> fPty;
};

// A UDP endpoint on 127.0.0.1 with an ephemeral port.
struct UdpPeer {
    int Fd = -1;
    int Port = 0;
    UdpPeer() {
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(Fd); }
    void SendTo(int port, std::string_view s) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::sendto(Fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram, or empty after the time-out.
    std::string Receive(int timeoutMs = 2000) const {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[65536];
        const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
};

// Counts the numbers delivered to the channels it listens to.
struct CountingListener : TChannelClient {
    std::atomic<long> Numbers{0};
    std::atomic<long> Texts{0};
    void Calculate() override { Numbers.fetch_add(1, std::memory_order_relaxed); }
    void DeliverText() override { Texts.fetch_add(1, std::memory_order_relaxed); }
};

// Checks on the reader thread that values arrive complete and in order.
struct SequenceListener : TChannelClient {
    explicit SequenceListener(int channel) : Channel(channel) {}
    void Calculate() override {
        const double v = Terminal->Kanal[Channel].Value;
        if (v != Last + 1)
            ++Gaps;
        if (v <= Last)
            ++Backwards;
        Last = v;
        Count.fetch_add(1, std::memory_order_release);
    }
    void DeliverText() override {}
    int Channel;
    double Last = 0;
    long Gaps = 0; // both read after the readers stopped
    long Backwards = 0;
    std::atomic<long> Count{0};
};

// The terminal page's producer side, recorded.
struct RecordingFeed : TTerminalFeed {
    std::mutex M;
    std::string Chars;
    std::vector<std::pair<std::string, bool>> Commands;
    void AddChars(const char* c, std::size_t n) override {
        std::lock_guard g(M);
        Chars.append(c, n);
    }
    void AddCommand(const std::string& text, bool delivered) override {
        std::lock_guard g(M);
        Commands.emplace_back(text, delivered);
    }
    std::string CharsSeen() {
        std::lock_guard g(M);
        return Chars;
    }
    std::vector<std::pair<std::string, bool>> CommandsSeen() {
        std::lock_guard g(M);
        return Commands;
    }
};

// A terminal with the interface list installed; every interface is removed afterwards.
class TerminalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fTerminal = std::make_unique<TTerminal>();
        Terminal = fTerminal.get();
        Terminal->Ports = &PortListHooks;
        TSKPort::TermPage = &Feed;
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        TSKPort::TermPage = nullptr;
        Terminal = nullptr;
        fTerminal.reset();
    }
    double Value(int channel) {
        std::lock_guard g(Terminal->Lock);
        return Terminal->Kanal[channel].Value;
    }
    std::string Text(int channel) {
        std::lock_guard g(Terminal->Lock);
        return Terminal->Kanal[channel].Text;
    }
    TComPort* AddCom(const Pty& pty) {
        TComPort* p = TComPort::AddComPort();
        p->SetPortName(pty.SlaveName);
        return p;
    }
    // Bound to 127.0.0.1 on an ephemeral port, with the given peer.
    TUDPPort* AddUdp(int peerPort) {
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort(std::to_string(peerPort));
        return p;
    }

    RecordingFeed Feed;
    std::unique_ptr<TTerminal> fTerminal;
};

} // namespace skopra::test
