// The TCP interface on 127.0.0.1 in both modes: a command split anywhere over reads, one framing
// stream per device (commands and lines), sends to every device, the allowed peers, devices
// that drop, a flood without a frame, a device that stops reading, the reasons of a failed
// open, a connect that never holds up its caller, and the reconnection.
#include "PortTestSupport.h"

#include "uMQTTLink.h"
#include "uTCPPort.h"

#include <set>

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
    // Listens on the port (an ephemeral one for 0); answers it.
    int Listen(int port = 0, int backlog = 8) {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = Loopback(port);
        if (::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return 0;
        ::listen(Fd, backlog);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    // Listens but never accepts, its backlog filled by the queued connections: a connect there
    // gets no answer at all, as from an address where nothing answers.
    int ListenSilently(std::vector<TcpEnd>& queued) {
        const int port = Listen(0, 0);
        for (TcpEnd& q : queued) {
            q.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a = Loopback(port);
            ::connect(q.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return port;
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

// The lamp of an interface's box, as the connected loop sets it.
struct LampBox : TPortBoxHooks {
    bool NotReading = false;
    void UpdateLamp(bool, const TPortFailure&) override {}
    void HideLamp() override {}
    void ShowWaiting(const TPortFailure&) override {}
    void ShowNotReading(bool on) override { NotReading = on; }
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

// Two devices print CSV lines at once, each line split at odd places: each device's half lines
// join only with its own.
TEST_F(TcpPortTest, ServerCutsLinesPerDevice) {
    TTCPPort* p = AddTcp(TTCPPort::Server, 0);
    p->Input.SetFormat(TInputFormat::Csv);
    p->Input.SetSeparator(TFieldSeparator::Comma);
    p->Input.SetFirstChannel(20);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    p->StartReceiving();
    TSKPort::SetTerminalPort(1);
    TcpEnd a, b;
    ASSERT_TRUE(a.ConnectTo(p->Thread()->LocalPort()));
    ASSERT_TRUE(b.ConnectTo(p->Thread()->LocalPort()));
    ASSERT_TRUE(WaitFor([&] { return p->Thread()->Devices() == 2; }));
    std::multiset<std::string> want;
    std::size_t sentBytes = 0;
    for (std::size_t cut : {1, 3, 5, 7}) {
        const int base = int(cut) * 10;
        const std::string la = std::to_string(base + 1) + "," + std::to_string(base + 2) + "\r\n";
        const std::string lb = std::to_string(base + 5) + "," + std::to_string(base + 6) + "\n";
        for (int v : {base + 1, base + 5})
            want.insert(BuildNumberCommand(20, v));
        for (int v : {base + 2, base + 6})
            want.insert(BuildNumberCommand(21, v));
        // Each piece is read before the next is sent, so the halves meet in the reader.
        auto send = [&](TcpEnd& d, std::string_view piece) {
            d.Write(piece);
            sentBytes += piece.size();
            return WaitFor([&] { return Feed.CharsSeen().size() == sentBytes; });
        };
        ASSERT_TRUE(send(a, std::string_view(la).substr(0, cut))) << cut;
        ASSERT_TRUE(send(b, std::string_view(lb).substr(0, std::min(cut, lb.size() - 1)))) << cut;
        ASSERT_TRUE(send(a, std::string_view(la).substr(cut))) << cut;
        ASSERT_TRUE(send(b, std::string_view(lb).substr(std::min(cut, lb.size() - 1)))) << cut;
    }
    ASSERT_TRUE(WaitFor([&] { return Feed.CommandsSeen().size() >= want.size(); }));
    std::multiset<std::string> got;
    for (const auto& [text, delivered] : Feed.CommandsSeen())
        got.insert(text.substr(1, text.size() - 2)); // without the apostrophes
    EXPECT_EQ(got, want);
    EXPECT_EQ(p->Input.Csv.DroppedLines(), 0u);
    TSKPort::SetTerminalPort(0);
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
    LampBox lamp;
    p->PortBox = &lamp;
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
        if (i % 1000 == 0) {
            // As the connected loop does, without its once-a-second limit.
            TSKPort::ReportSendFailures(false);
            notReading = notReading || lamp.NotReading;
        }
    }
    // No single send waits on the device (a sanitizer build is slower as a whole, not per send).
    EXPECT_LT(longest, std::chrono::milliseconds(100));
    EXPECT_TRUE(WaitFor([&] { return p->SendFailures() > 0; }));
    TSKPort::ReportSendFailures(false);
    EXPECT_TRUE(notReading || lamp.NotReading);
    drain.join();
    p->PortBox = nullptr;
    // The reading device gets whole commands up to the newest, whatever the stuck one does.
    ASSERT_GE(got.size(), last.size());
    EXPECT_EQ(got.substr(got.size() - last.size()), last);
    EXPECT_EQ(got.front(), '#');
    EXPECT_LE(got.size(), bytes);
}

// Settings that are wrong and a listener that cannot be had fail at once.
TEST_F(TcpPortTest, FailedOpenTellsWhy) {
    TcpEnd busy;
    const int busyPort = busy.Listen();
    struct Case {
        int Mode;
        std::string Address, Port;
        const TResString* Reason;
        bool Lasting;
    } cases[] = {
        {TTCPPort::Client, "127.0.0.1", "0", &uports::sreasonport, true},
        {TTCPPort::Client, "127.0.0.1", "70000", &uports::sreasonport, true},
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

// Connecting never holds up the window: the connection starts at once and the connected loop
// tells later why the device was not reached. (A connect that waited would take the whole
// connect time of 3 s at the silent listener.)
TEST_F(TcpPortTest, ClientConnectReturnsAtOnceAndTellsWhyLater) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr auto AtOnce = std::chrono::milliseconds(500); // starting a thread costs far more there
#else
    constexpr auto AtOnce = std::chrono::milliseconds(50);
#endif
    TcpEnd closed;
    const int closedPort = closed.Listen();
    closed.Close(); // nobody listens there now
    TcpEnd silent;
    std::vector<TcpEnd> queued(3);
    const int silentPort = silent.ListenSilently(queued);
    // A name that does not resolve, without asking any name server.
    const TMQTTLink::TResolver resolver = TMQTTLink::Resolver;
    TMQTTLink::Resolver = [](const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
        return std::string_view(host) == "device.invalid" ? EAI_NONAME : ::getaddrinfo(host, service, hints, found);
    };
    std::vector<const TResString*> told;
    TSKPort::OnConnectFailed = [&](const TSKPort& port) { told.push_back(port.Failure().Reason); };
    struct Case {
        const char* Address;
        int Port;
        const TResString* Reason;
    } cases[] = {
        {"127.0.0.1", closedPort, &uports::sreasonrefused},
        {"127.0.0.1", silentPort, &uports::sreasontimeout},
        {"device.invalid", closedPort, &uports::sreasonresolve},
    };
    for (const Case& c : cases) {
        TTCPPort* p = AddTcp(TTCPPort::Client, c.Port);
        p->SetAddress(c.Address);
        told.clear();
        const auto before = std::chrono::steady_clock::now();
        Terminal->Connect();
        EXPECT_LT(std::chrono::steady_clock::now() - before, AtOnce) << c.Port;
        EXPECT_TRUE(Terminal->IsConnected());
        // Without automatic reconnection the connection ends, as when the device is lost.
        EXPECT_TRUE(WaitFor([&] { return !Terminal->IsConnected(); }, 6000)) << c.Port;
        ASSERT_EQ(told.size(), 1u) << c.Port;
        EXPECT_EQ(told[0], c.Reason) << c.Port << ": " << told[0]->Text;
        EXPECT_NE(p->Failure().Detail.find(std::to_string(c.Port)), std::string::npos) << p->Failure().Detail;
        delete p;
    }
    TSKPort::OnConnectFailed = nullptr;
    TMQTTLink::Resolver = resolver;
}

// With automatic reconnection a client waits for its device, from the start and after a loss,
// and takes it once it listens.
TEST_F(TcpPortTest, ClientWaitsForItsDeviceAndComesBack) {
    TcpEnd closed;
    const int port = closed.Listen();
    closed.Close();
    TTCPPort* p = AddTcp(TTCPPort::Client, port);
    AutoReconnectOption = true;
    Terminal->Connect();
    ASSERT_TRUE(WaitFor([&] { return p->Waiting(); }));
    EXPECT_EQ(p->Failure().Reason, &uports::sreasonrefused);
    for (int round = 0; round < 2; ++round) {
        TcpEnd device;
        ASSERT_EQ(device.Listen(port), port);
        ASSERT_TRUE(WaitFor([&] { return p->Connected() && !p->Waiting(); }, 4000)) << round;
        EXPECT_TRUE(Terminal->IsConnected());
        TcpEnd peer;
        peer.Fd = device.AcceptOne();
        peer.Write("#13F" + std::to_string(round + 3) + ";");
        EXPECT_TRUE(WaitValue(13, round + 3)) << round;
        bool sent = false;
        TSKPort::SendAll(60, BuildCommand(60, 'F', "1"), sent);
        EXPECT_EQ(peer.Read(6), "#60F1;") << round;
        // Unplugged: the device's end goes and nothing listens there any more.
        peer.Reset();
        device.Close();
        ASSERT_TRUE(WaitFor([&] { return p->Waiting(); })) << round;
        EXPECT_EQ(p->Failure().Reason, &uports::sreasonclosed) << round;
        EXPECT_TRUE(Terminal->IsConnected());
    }
    Terminal->Disconnect();
    AutoReconnectOption = false;
}

// Commands queued right before the connection ends still reach the device.
TEST_F(TcpPortTest, CommandsSentJustBeforeTheEndGoOut) {
    for (int mode : {TTCPPort::Client, TTCPPort::Server}) {
        TcpEnd device, peer;
        TTCPPort* p = nullptr;
        if (mode == TTCPPort::Client) {
            p = OpenClient();
            ASSERT_TRUE(WaitFor([&] { return !p->Opening(); }));
        } else {
            p = OpenServer();
            ASSERT_TRUE(device.ConnectTo(fServerPort));
            ASSERT_TRUE(WaitFor([&] { return p->Thread()->Devices() == 1; }));
        }
        TcpEnd& end = mode == TTCPPort::Client ? fPeer : device;
        // The end is asked for before the thread wakes for the commands, as a rule.
        bool sent = false;
        for (int i = 0; i < 20; ++i)
            TSKPort::SendAll(60, BuildCommand(60, 'F', std::to_string(i)), sent);
        p->Disconnect();
        std::string want;
        for (int i = 0; i < 20; ++i)
            want += BuildCommand(60, 'F', std::to_string(i));
        EXPECT_EQ(end.Read(want.size()), want) << mode;
        delete p;
        fPeer.Close();
        fDevice.Close();
    }
}

} // namespace
