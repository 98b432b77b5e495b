// The UDP interface on 127.0.0.1: several commands per datagram, no frame across datagrams,
// passive commands, only the peer's datagrams, filters both ways, one datagram per command.
#include "PortTestSupport.h"

using namespace skopra;
using namespace skopra::test;

namespace {

// Each test has a bound peer socket of its own and drives the interface from there. Deliver sends
// to fLocalPort, which stays 0 until Open or the test itself reads it from the connected
// interface, so connecting comes first.
class UdpPortTest : public TerminalFixture {
protected:
    // An open, receiving interface whose peer is fPeer.
    TUDPPort* Open() {
        TUDPPort* p = AddUdp(fPeer.Port);
        p->Connect();
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_TRUE(p->Connected());
        p->StartReceiving();
        fLocalPort = p->Thread()->LocalPort();
        return p;
    }
    // Sends the datagrams, then a marker, and waits until the marker arrived: everything before
    // it has been handled then.
    void Deliver(std::initializer_list<std::string_view> datagrams, const UdpPeer* from = nullptr) {
        // Only the datagrams can come from another sender. The marker comes from fPeer in either
        // case, since a stranger's marker would not be decoded and the wait would run out.
        for (std::string_view d : datagrams)
            (from ? *from : fPeer).SendTo(fLocalPort, d);
        // The marker counts up, so a second call waits for 2 while channel 49 still holds 1 from
        // the first. Channel 49 is therefore taken and no test may use it for its own values.
        const double marker = ++fMarker;
        fPeer.SendTo(fLocalPort, BuildCommand(49, 'F', std::to_string(fMarker)));
        ASSERT_TRUE(WaitFor([&] { return Value(49) == marker; }));
    }
    UdpPeer fPeer;
    int fLocalPort = 0;
    int fMarker = 0;
    // A member and not a local of the test, so that it still exists when TearDown runs.
    CountingListener fListener;
};

// Both ports default to 15005, so the two addresses have to differ: with equal ones the interface
// would be its own peer.
TEST(UdpPortDefaults, NewInterfaceMatchesItsProjectDefaults) {
    TUDPPort p;
    std::string d;
    p.GetDescription(d);
    EXPECT_EQ(d, std::string("UDP ") + TUDPPort::DefaultPeerIP + " /15005");
    EXPECT_NE(p.LocalIP(), p.PeerIP());
    EXPECT_EQ(p.LocalPort(), "15005");
    EXPECT_EQ(p.PeerPort(), "15005");
    EXPECT_STREQ(p.FileSetName(), "SKUDPPORT");
}

TEST_F(UdpPortTest, DatagramCarriesSeveralCommandsButNoneAcrossTwo) {
    Terminal->AddListener(1, &fListener);
    Terminal->AddListener(2, &fListener);
    Open();
    // The first datagram holds two whole commands. "#3F1" and "2;" would make 12 on channel 3 if
    // they were joined; "#4F4" has no end and "#4F;" no number, so channel 4 keeps 0 as well.
    Deliver({"#1F1;#2F2;", "#3F1", "2;", "#4F4", "#4F;"});
    EXPECT_DOUBLE_EQ(Value(1), 1);
    EXPECT_DOUBLE_EQ(Value(2), 2);
    EXPECT_DOUBLE_EQ(Value(3), 0);
    EXPECT_DOUBLE_EQ(Value(4), 0);
    EXPECT_EQ(fListener.Numbers, 2);
}

TEST_F(UdpPortTest, BannerIsShownPassiveIsStoredAndOverlongFrameDropsTheRest) {
    Terminal->AddListener(5, &fListener);
    TUDPPort* p = Open();
    TSKPort::SetTerminalPort(1);
    // The text is 309 characters long. The valid #7F7; at its end shows that decoding does not
    // start again within the datagram once a frame has overflowed.
    const std::string overlong = "#6S" + std::string(300, 'a') + ";#7F7;";
    Deliver({"hello #5F1;", "/#5F2;", overlong});
    EXPECT_DOUBLE_EQ(Value(5), 2);
    // Channel 5 ends at 2 though the listener was told once: the passive command stored its value
    // without a call.
    EXPECT_EQ(fListener.Numbers, 1);
    EXPECT_EQ(Text(6), "");
    EXPECT_DOUBLE_EQ(Value(7), 0);
    // The terminal port is set on the class and not on p, so it is put back for whatever runs
    // next.
    TSKPort::SetTerminalPort(0);
    const std::string chars = Feed.CharsSeen();
    // Each datagram is closed by a bar: 11 + 1 and 6 + 1 characters make the 19 at which the
    // overlong one starts. Only parts are compared because the marker's characters follow.
    EXPECT_EQ(chars.substr(0, 19), "hello #5F1;|/#5F2;|");
    // The overlong datagram is shown up to the character that overflowed the frame.
    EXPECT_EQ(chars.substr(19, 256), overlong.substr(0, 255) + "|");
    const auto cmds = Feed.CommandsSeen();
    // The marker may add a command of its own, so the count is a lower bound; it also guards the
    // two indexes below.
    ASSERT_GE(cmds.size(), 2u);
    // The flag in the pair is true for the active command and false for the passive one.
    EXPECT_EQ(cmds[0], std::make_pair(std::string("'#5F1;'"), true));
    EXPECT_EQ(cmds[1], std::make_pair(std::string("'#5F2;'"), false));
    (void)p;
}

TEST_F(UdpPortTest, OnlyThePeersDatagramsAreDecoded) {
    Open();
    UdpPeer stranger;
    Deliver({"#8F8;"}, &stranger);
    EXPECT_DOUBLE_EQ(Value(8), 0);
    // The same channel now takes a value from fPeer, so the 0 above came from the sender and not
    // from a deaf interface.
    Deliver({"#8F9;"});
    EXPECT_DOUBLE_EQ(Value(8), 9);
}

TEST_F(UdpPortTest, FiltersApplyToReceivingAndSending) {
    TUDPPort* p = AddUdp(fPeer.Port);
    p->SetFilterActive(true);
    p->SetFilterBounds(50, 59);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    // Open is not used here, because the filter is set before connecting; Deliver still needs the
    // port.
    fLocalPort = p->Thread()->LocalPort();
    // 60 lies above the bounds and is held back, 55 lies inside and passes. 42, below the lower
    // bound, is expected to pass too, as the marker on 49 must.
    Deliver({"#60F1;#55F2;#42F3;"});
    EXPECT_DOUBLE_EQ(Value(60), 0);
    EXPECT_DOUBLE_EQ(Value(55), 2);
    EXPECT_DOUBLE_EQ(Value(42), 3);

    // Starts as true, so only Send can have made it false.
    bool sent = true;
    Terminal->Send(60, "#60F1;", sent);
    EXPECT_FALSE(sent);
    // The number handed over is 55 each time, whatever number the text carries. The texts must
    // arrive unchanged, decimal comma included.
    for (const char* cmd : {"#55F2;", "#12F3,5;", "#0SHallo;"}) {
        Terminal->Send(55, cmd, sent);
        EXPECT_TRUE(sent);
    }
    // One datagram per command, nothing added.
    EXPECT_EQ(fPeer.Receive(), "#55F2;");
    EXPECT_EQ(fPeer.Receive(), "#12F3,5;");
    EXPECT_EQ(fPeer.Receive(), "#0SHallo;");
    // Had #60F1; gone out, it would have been the first one received; this short wait shows that
    // nothing follows the three.
    EXPECT_EQ(fPeer.Receive(50), "");
}

TEST_F(UdpPortTest, SendToAPeerThatIsNotListeningLosesOnlyThatDatagram) {
    TUDPPort* p;
    int port;
    {
        // Borrows a free port and gives it up at the end of the block, so the number is known and
        // nobody listens there.
        UdpPeer gone;
        port = gone.Port;
    }
    p = AddUdp(port);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    p->StartReceiving(); // its thread writes what is sent
    p->Send("#1F1;"); // refused by the closed port
    ASSERT_TRUE(WaitFor([&] { return p->SendQueue().Count() == 0; })); // gone out
    // An empty queue says only that the datagram was taken out. The pause lets the refusal come
    // back before the port is bound again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    UdpPeer back; // the device comes back on the same port
    ASSERT_EQ(::close(back.Fd), 0);
    // The peer's own socket is on another port, so it is replaced by one bound to the old number;
    // Receive then reads from the new socket through the same Fd.
    back.Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(back.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    p->Send("#1F2;");
    EXPECT_EQ(back.Receive(), "#1F2;");
}

// Each failure keeps its reason; ports are taken as the user may type them only: the resolver
// would bind 99999 as port 34463 and send to port 0.
TEST_F(UdpPortTest, BindOrAddressFailureLeavesTheInterfaceClosedWithItsReason) {
    const std::string peer = std::to_string(fPeer.Port);
    // Each row spoils one setting: the first asks for the port fPeer already holds, two have
    // addresses that do not resolve, the others a port that is no number or out of range. Local
    // port 0 is allowed and lets the system choose; peer port 0 is not.
    const struct {
        const char* localIP;
        std::string localPort;
        const char* peerIP;
        std::string peerPort;
        const TResString* reason;
        // True for the rows with an unusable port text, which stays wrong until it is edited;
        // false where the cause can pass by itself.
        bool lasting;
    } cases[] = {
        {"127.0.0.1", peer, "127.0.0.1", peer, &uports::sreasoninuse, false},
        {"999.1.1.1", "0", "127.0.0.1", peer, &uports::sreasonresolve, false},
        {"127.0.0.1", "0", "not an address", peer, &uports::sreasonresolve, false},
        {"127.0.0.1", "notaport", "127.0.0.1", peer, &uports::sreasonport, true},
        {"127.0.0.1", "99999", "127.0.0.1", peer, &uports::sreasonport, true},
        {"127.0.0.1", "-1", "127.0.0.1", peer, &uports::sreasonport, true},
        {"127.0.0.1", "0", "127.0.0.1", "0", &uports::sreasonport, true},
        {"127.0.0.1", "0", "127.0.0.1", "65536", &uports::sreasonport, true},
        {"127.0.0.1", "0", "127.0.0.1", "", &uports::sreasonport, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.localIP) + " /" + c.localPort + " | " + c.peerIP + " /" + c.peerPort;
        // A new interface for each row, so no reason can be left over from the row before.
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP(c.localIP);
        p->SetLocalPort(c.localPort);
        p->SetPeerIP(c.peerIP);
        p->SetPeerPort(c.peerPort);
        p->Connect();
        EXPECT_FALSE(p->Connected()) << name;
        EXPECT_EQ(p->Failure().Reason, c.reason) << name;
        EXPECT_EQ(p->Failure().Lasting, c.lasting) << name;
        delete p;
    }
}

// A datagram the kernel refuses to send is counted and told with its reason, not only traced.
TEST_F(UdpPortTest, FailedSendsAreCountedAndToldWithTheReason) {
    TUDPPort* p = Open();
    std::vector<std::pair<unsigned, const TResString*>> told;
    TSKPort::OnSendFailed = [&](const TSKPort&, unsigned count, const TPortFailure& reason) {
        told.emplace_back(count, reason.Reason);
    };
    // More than the 65507 bytes an IPv4 datagram can carry, so the kernel refuses it whatever the
    // peer does.
    const std::string tooLong(70000, 'x');
    p->Send(tooLong);
    p->Send(tooLong);
    p->Send("#1F2;");
    // Sent last, so its arrival also means that both refused datagrams have been dealt with before
    // the count is read.
    EXPECT_EQ(fPeer.Receive(), "#1F2;");
    EXPECT_EQ(p->SendFailures(), 2u);
    TSKPort::ReportSendFailures();
    // Two failures with the same reason make one call with the count 2.
    EXPECT_EQ(told, (std::vector<std::pair<unsigned, const TResString*>>{{2, &uports::sreasontoolong}}));
    // The callback holds told by reference and belongs to the class, so it must be gone before
    // told is. The checks above are all EXPECT, so this line is reached even when one fails.
    TSKPort::OnSendFailed = nullptr;
}

TEST(UdpLocalAddresses, AreNumericAddresses) {
    std::vector<std::string> list;
    TUDPPort::GetLocalAddresses(list);
    // An empty list passes. The buffer has room for the 16 bytes of an IPv6 address; an address
    // with a zone suffix would be rejected by inet_pton.
    for (const std::string& a : list) {
        unsigned char buf[16];
        EXPECT_TRUE(::inet_pton(AF_INET, a.c_str(), buf) == 1 || ::inet_pton(AF_INET6, a.c_str(), buf) == 1)
            << a;
    }
}

} // namespace
