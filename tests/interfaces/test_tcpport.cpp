// The TCP interface on 127.0.0.1 in both modes: a command split anywhere over reads, one framing
// stream per device, sends to every device, the allowed peers, devices that drop, a flood
// without a frame, a device that stops reading, and the reasons of a failed open.
#include "PortTestSupport.h"

#include "uTCPPort.h"

#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace skopra;
using namespace skopra::test;

namespace {

// A TCP socket on 127.0.0.1 played by the test: a device that connects, or one that listens.
struct TcpEnd {
    int Fd = -1;
    ~TcpEnd() { Close(); }
    void Close() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    bool ConnectTo(int port) {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in a = Loopback(port);
        return ::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Listens on an ephemeral port; answers it.
    int Listen() {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    int AcceptOne() const { return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC); }
    void Write(std::string_view s) const {
        while (!s.empty()) {
            const ssize_t n = ::send(Fd, s.data(), s.size(), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("tcp write");
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // What arrived, collected until want bytes came or the time is up; empty string at the
    // end of the stream too.
    std::string Read(std::size_t want, int timeoutMs = 2000) const {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[65536];
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got;
    }
    // The other side closed the connection (a reset, if it left data unread).
    bool Ended(int timeoutMs = 2000) const {
        pollfd p{Fd, POLLIN, 0};
        char c;
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(Fd, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
    // Closes with a reset: the port keeps no waiting state and can listen again at once.
    void Reset() {
        const linger l{1, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
};

class TcpPortTest : public TerminalFixture {
protected:
    TTCPPort* AddTcp(int mode, int port, const std::string& peers = TTCPPort::DefaultPeers) {
        auto* p = new TTCPPort;
        p->SetMode(mode);
        p->SetAddress("127.0.0.1");
        p->SetPort(std::to_string(port));
        p->SetPeers(peers);
        return p;
    }
    // An open, receiving server on an ephemeral port.
    TTCPPort* OpenServer(const std::string& peers = TTCPPort::DefaultPeers) {
        TTCPPort* p = AddTcp(TTCPPort::Server, 0, peers);
        p->Connect();
        EXPECT_TRUE(p->Connected()) << (p->Failure() ? p->Failure().Reason->Text : "");
        p->StartReceiving();
        fServerPort = p->Thread()->LocalPort();
        return p;
    }
    // A client connected to fDevice's listener; fPeer is the accepted end.
    TTCPPort* OpenClient() {
        const int port = fDevice.Listen();
        TTCPPort* p = AddTcp(TTCPPort::Client, port);
        p->Connect();
        EXPECT_TRUE(p->Connected());
        p->StartReceiving();
        fPeer.Fd = fDevice.AcceptOne();
        return p;
    }
    bool WaitValue(int channel, double v) {
        return WaitFor([&] { return Value(channel) == v; });
    }
    int fServerPort = 0;
    TcpEnd fDevice, fPeer;
};

TEST(TcpPeerFilter, AddressesAndNetworks) {
    struct Case {
        const char* List;
        const char* Peer;
        bool Allowed;
    } cases[] = {
        {TTCPPort::DefaultPeers, "127.0.0.1", true},
        {TTCPPort::DefaultPeers, "127.200.3.4", true},
        {TTCPPort::DefaultPeers, "::1", true},
        {TTCPPort::DefaultPeers, "::ffff:127.0.0.1", true}, // an IPv4 peer on a dual-stack listener
        {TTCPPort::DefaultPeers, "198.51.100.5", false}, // a documentation address
        {"127.1.1.0/24, 127.2.2.3", "127.1.1.77", true},
        {"127.1.1.0/24, 127.2.2.3", "127.1.2.1", false},
        {"127.1.1.0/24, 127.2.2.3", "127.2.2.3", true},
        {"127.1.1.0/24, 127.2.2.3", "127.2.2.4", false},
        {"127.8.0.0/13", "127.15.255.255", true},
        {"127.8.0.0/13", "127.16.0.0", false},
        {"2001:db8::/32", "2001:db8::1", true},
        {"", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        TPeerFilter f;
        std::string bad;
        ASSERT_TRUE(f.Parse(c.List, bad)) << c.List;
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* a = nullptr;
        ASSERT_EQ(::getaddrinfo(c.Peer, nullptr, &hints, &a), 0) << c.Peer;
        EXPECT_EQ(f.Allows(a->ai_addr), c.Allowed) << c.List << " / " << c.Peer;
        ::freeaddrinfo(a);
    }
    for (const char* wrong : {"localhost", "127.0.0.0/33", "::1/129", "1.2.3.4/", "1.2.3"}) {
        TPeerFilter f;
        std::string bad;
        EXPECT_FALSE(f.Parse(std::string("127.0.0.1 ") + wrong, bad)) << wrong;
        EXPECT_EQ(bad, wrong);
    }
}

TEST_F(TcpPortTest, ClientFramesACommandSplitAtEveryBytePosition) {
    TTCPPort* p = OpenClient();
    TSKPort::SetTerminalPort(1);
    const std::string stream = "#7F12,5;/#8Sab;";
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        { std::lock_guard g(Terminal->Lock); Terminal->Kanal[7].Value = 0; Terminal->Kanal[8].Text.clear(); }
        const std::size_t before = Feed.CharsSeen().size();
        fPeer.Write(stream.substr(0, cut));
        // The first part has been read on its own before the rest is sent.
        ASSERT_TRUE(WaitFor([&] { return Feed.CharsSeen().size() == before + cut; })) << cut;
        fPeer.Write(stream.substr(cut));
        ASSERT_TRUE(WaitFor([&] { return Value(7) == 12.5 && Text(8) == "ab"; })) << "cut at " << cut;
    }
    TSKPort::SetTerminalPort(0);
    (void)p;
}

TEST_F(TcpPortTest, ClientSendsAndNoticesThePeerClosing) {
    TTCPPort* p = OpenClient();
    bool sent = false;
    TSKPort::SendAll(60, BuildCommand(60, 'F', "1"), sent);
    EXPECT_EQ(fPeer.Read(6), "#60F1;");
    EXPECT_FALSE(p->DeviceGone());
    fPeer.Close();
    EXPECT_TRUE(WaitFor([&] { return p->DeviceGone(); }));
}

TEST_F(TcpPortTest, ServerKeepsOneStreamPerDeviceAndSendsToAll) {
    OpenServer();
    constexpr int Devices = 20;
    std::vector<TcpEnd> devices(Devices);
    for (TcpEnd& d : devices)
        ASSERT_TRUE(d.ConnectTo(fServerPort));
    TTCPPort* p = static_cast<TTCPPort*>(TSKPort::PortList.back());
    ASSERT_TRUE(WaitFor([&] { return p->Thread()->Devices() == Devices; }));
    // Every device begins its command, then every device ends it: the halves interleave.
    for (int i = 0; i < Devices; ++i)
        devices[std::size_t(i)].Write("#" + std::to_string(100 + i) + "F");
    for (int i = 0; i < Devices; ++i)
        devices[std::size_t(i)].Write(std::to_string(i + 1) + ";");
    for (int i = 0; i < Devices; ++i)
        EXPECT_TRUE(WaitValue(100 + i, i + 1)) << i;
    bool sent = false;
    TSKPort::SendAll(61, BuildCommand(61, 'S', "hi"), sent);
    for (TcpEnd& d : devices)
        EXPECT_EQ(d.Read(7), "#61Shi;");
}

TEST_F(TcpPortTest, ServerOutlivesDevicesThatConnectAndDrop) {
    TTCPPort* p = OpenServer();
    for (int round = 0; round < 5; ++round) {
        TcpEnd d;
        ASSERT_TRUE(d.ConnectTo(fServerPort));
        d.Write("#9F" + std::to_string(round + 1) + ";#9F"); // the second command never ends
        ASSERT_TRUE(WaitValue(9, round + 1));
    }
    EXPECT_TRUE(WaitFor([&] { return p->Thread()->Devices() == 0; }));
    EXPECT_TRUE(p->Connected());
    EXPECT_FALSE(p->DeviceGone());
    // A new device starts with a fresh frame: the dropped half-command is gone.
    TcpEnd d;
    ASSERT_TRUE(d.ConnectTo(fServerPort));
    d.Write("5;#9F8;");
    EXPECT_TRUE(WaitValue(9, 8));
}

TEST_F(TcpPortTest, ServerTakesOnlyAllowedPeers) {
    OpenServer("127.9.0.0/16"); // not the device's 127.0.0.1
    TcpEnd d;
    ASSERT_TRUE(d.ConnectTo(fServerPort)); // the kernel accepts; the interface closes it
    d.Write("#11F1;");
    EXPECT_TRUE(d.Ended());
    EXPECT_DOUBLE_EQ(Value(11), 0);
}

TEST_F(TcpPortTest, MegabyteWithoutAFrameEndCostsNothingButItself) {
    OpenClient();
    const std::string flood(1 << 20, 'x');
    fPeer.Write("#12F1" + flood); // an open frame that overflows, then plain text
    fPeer.Write("#12F2;");
    EXPECT_TRUE(WaitValue(12, 2));
}

TEST_F(TcpPortTest, DeviceThatStopsReadingHoldsUpNoSender) {
    OpenServer();
    TcpEnd stuck, reader;
    ASSERT_TRUE(stuck.ConnectTo(fServerPort));
    ASSERT_TRUE(reader.ConnectTo(fServerPort));
    TTCPPort* p = static_cast<TTCPPort*>(TSKPort::PortList.back());
    ASSERT_TRUE(WaitFor([&] { return p->Thread()->Devices() == 2; }));
    // Far more than the socket buffers and the queue hold; the reading device drains as it goes.
    std::string got;
    // Long texts: the flood is far more than the socket buffers hold however fast it is sent.
    const std::string pad(100, 'x');
    const std::string last = BuildCommand(62, 'S', pad + "199999");
    // Reads until the newest command has come (a sanitizer build takes longer to send them all).
    std::thread drain([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end && !got.ends_with(last))
            got += reader.Read(std::size_t(-1), 100);
    });
    std::size_t bytes = 0;
    // Seen while the flood lasts: afterwards the kernel may still grow the stuck socket's buffer
    // and take a little more, which ends the state.
    bool notReading = false;
    std::chrono::steady_clock::duration longest{};
    for (int i = 0; i < 200000; ++i) {
        const std::string c = BuildCommand(62, 'S', pad + std::to_string(i));
        bytes += c.size();
        bool sent = false;
        const auto before = std::chrono::steady_clock::now();
        TSKPort::SendAll(62, c, sent);
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
        if (i % 1000 == 0)
            notReading = notReading || p->Thread()->AnyNotReading();
    }
    // No single send waits on the device (a sanitizer build is slower as a whole, not per send).
    EXPECT_LT(longest, std::chrono::milliseconds(100));
    EXPECT_TRUE(WaitFor([&] { return p->SendFailures() > 0; }));
    EXPECT_TRUE(notReading || p->Thread()->AnyNotReading());
    drain.join();
    // The reading device gets whole commands up to the newest, whatever the stuck one does.
    ASSERT_GE(got.size(), last.size());
    EXPECT_EQ(got.substr(got.size() - last.size()), last);
    EXPECT_EQ(got.front(), '#');
    EXPECT_LE(got.size(), bytes);
}

TEST_F(TcpPortTest, FailedOpenTellsWhy) {
    TcpEnd busy;
    const int busyPort = busy.Listen();
    TcpEnd closed;
    const int closedPort = closed.Listen();
    closed.Close(); // nobody listens there now
    struct Case {
        int Mode;
        std::string Address, Port;
        const TResString* Reason;
        bool Lasting;
    } cases[] = {
        {TTCPPort::Client, "127.0.0.1", std::to_string(closedPort), &uports::sreasonrefused, false},
        {TTCPPort::Client, "127.0.0.1", "0", &uports::sreasonport, true},
        {TTCPPort::Client, "127.0.0.1", "70000", &uports::sreasonport, true},
        {TTCPPort::Client, "no-such-host.invalid", "15010", &uports::sreasonresolve, false},
        {TTCPPort::Server, "127.0.0.1", std::to_string(busyPort), &uports::sreasoninuse, false},
        {TTCPPort::Server, "192.0.2.1", "0", &uports::sreasonaddress, false},
    };
    for (const Case& c : cases) {
        TTCPPort* p = AddTcp(c.Mode, 0);
        p->SetAddress(c.Address);
        p->SetPort(c.Port);
        p->Connect();
        EXPECT_FALSE(p->Connected()) << c.Address << " " << c.Port;
        EXPECT_EQ(p->Failure().Reason, c.Reason) << c.Address << " " << c.Port << ": "
                                                 << (p->Failure() ? p->Failure().Reason->Text : "none");
        EXPECT_EQ(p->Failure().Lasting, c.Lasting) << c.Address << " " << c.Port;
        delete p;
    }
    TTCPPort server;
    server.SetMode(TTCPPort::Server);
    server.SetPort("0");
    server.SetPeers("127.9.0.0/16 localhost");
    server.Connect();
    EXPECT_EQ(server.Failure().Reason, &utcpport::speers);
    EXPECT_EQ(server.Failure().Arg1, "localhost");
}

TEST_F(TcpPortTest, LostClientComesBackWhenTheDeviceListensAgain) {
    TTCPPort* p = OpenClient();
    const int port = std::stoi(p->Port());
    fPeer.Reset();
    fDevice.Close();
    ASSERT_TRUE(WaitFor([&] { return p->DeviceGone(); }));
    p->Disconnect();
    EXPECT_FALSE(static_cast<TSKPort*>(p)->Connected());
    // The same port listens again; reopening finds it.
    TcpEnd again;
    again.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(again.Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = TcpEnd::Loopback(port);
    ASSERT_EQ(::bind(again.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(again.Fd, 1);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    p->StartReceiving();
    TcpEnd peer;
    peer.Fd = again.AcceptOne();
    peer.Write("#13F3;");
    EXPECT_TRUE(WaitValue(13, 3));
}

} // namespace
