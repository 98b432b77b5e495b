// The serial interface against a pseudo-terminal: framing across reads, passive commands, the
// terminal page feed, line settings, a lost device and sending while receiving.
#include "PortTestSupport.h"

#include <asm/ioctls.h>
#include <grp.h>
#include <sys/ioctl.h>

// The kernel's termios with free speeds; glibc does not declare it.
struct termios2 {
    // Order and sizes must match what the kernel fills in for TCGETS2: four 4-byte flag words, 1 +
    // 19 bytes of characters, then two 4-byte speeds, 44 bytes in all. Another length for c_cc
    // would shift c_ospeed and the rate read back would be nonsense.
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

using namespace skopra;
using namespace skopra::test;

namespace {

class ComPortTest : public TerminalFixture {
protected:
    // An open, receiving interface on a fresh pty.
    TComPort* Open() {
        TComPort* p = AddCom(fPty);
        p->Connect();
        // EXPECT rather than ASSERT, as ASSERT needs a function returning void; a failed connect
        // is therefore reported here, and the calling test goes on with the closed interface.
        EXPECT_TRUE(p->Connected());
        p->StartReceiving();
        return p;
    }
    Pty fPty;
    CountingListener fListener;
};

TEST(ComPortDefaults, NewInterfaceMatchesItsProjectDefaults) {
    TComPort p;
    std::string d;
    p.GetDescription(d);
    EXPECT_EQ(d, "COM5 | 115200");
    EXPECT_EQ(p.PortName(), "COM5");
    EXPECT_EQ(p.Baud(), 115200);
    EXPECT_EQ(p.DataBits(), 8);
    EXPECT_EQ(p.Parity(), 'N');
    // 0 stands for one stop bit: the frame format table below expects no CSTOPB for it, and CSTOPB
    // for 2.
    EXPECT_EQ(p.StopBits(), 0);
    EXPECT_STREQ(p.FileSetName(), "SKCOMPORT");
    // The stale entry shows that EnumeratePorts replaces the list rather than appending to it; "-"
    // then comes first, whatever devices the machine has.
    std::vector<std::string> devices{"stale"};
    TComPort::EnumeratePorts(devices);
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front(), "-");
}

TEST_F(ComPortTest, CommandSplitOverReadsIsDecodedOnce) {
    Terminal->AddListener(5, &fListener);
    Open();
    const std::string cmd = "#5F12,3;";
    // Cuts 1 to 7 of the 8 characters, so both parts hold at least one character and every inner
    // position is tried: inside "12,3" as well as just before the ';'.
    for (std::size_t cut = 1; cut < cmd.size(); ++cut) {
        const long before = fListener.Numbers;
        fPty.Write(cmd.substr(0, cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // lets the reader take the head alone
        fPty.Write(cmd.substr(cut));
        ASSERT_TRUE(WaitFor([&] { return fListener.Numbers == before + 1; })) << cut;
        EXPECT_DOUBLE_EQ(Value(5), 12.3);
    }
    // The waits above end at the first matching count, so a late second decoding of the last
    // command would go unseen. After this pause the total must still be 7, one for each cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fListener.Numbers, static_cast<long>(cmd.size() - 1));
}

TEST_F(ComPortTest, NoiseIsShownButNeverDecodedAndPassiveNotifiesNobody) {
    Terminal->AddListener(6, &fListener);
    Terminal->AddListener(7, &fListener);
    TComPort* p = Open();
    TSKPort::SetTerminalPort(1);
    // Without a '#', "F9;" and "banner 8F1;" are no commands. "#6F7;" is an ordinary one, the '/'
    // makes "#7F4;" passive, the stray x is skipped, and the last text carries a CR, LF and tab.
    fPty.Write("F9;banner 8F1;#6F7;/#7F4;x#7S\r\nA\tB;");
    // The text command is the last in the stream, so once it is notified everything before it has
    // been handled and the checks below need no waits of their own.
    ASSERT_TRUE(WaitFor([&] { return fListener.Texts == 1; }));
    EXPECT_DOUBLE_EQ(Value(6), 7);
    EXPECT_DOUBLE_EQ(Value(7), 4);   // passive: stored
    EXPECT_EQ(fListener.Numbers, 1); // only #6F7; notified
    // The LF and the tab are dropped from the text while the CR stays; the character feed checked
    // below still shows all of them as received.
    EXPECT_EQ(Text(7), "\rAB");
    EXPECT_DOUBLE_EQ(Value(8), 0);
    EXPECT_EQ(Feed.CharsSeen(), "F9;banner 8F1;#6F7;/#7F4;x#7S\r\nA\tB;");
    const auto cmds = Feed.CommandsSeen();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], std::make_pair(std::string("'#6F7;'"), true));
    EXPECT_EQ(cmds[1], std::make_pair(std::string("'#7F4;'"), false));
    EXPECT_EQ(cmds[2], std::make_pair(std::string("'#7S\rAB;'"), true));
    (void)p;
}

TEST_F(ComPortTest, ReceiveFilterBlocksOnlyChannelsOutsideTheRange) {
    TComPort* p = AddCom(fPty);
    p->SetFilterActive(true);
    p->SetFilterBounds(50, 59);
    p->Connect();
    p->StartReceiving();
    // With bounds 50 to 59, only 60 is held back here; 55 lies inside, and 42 and 1 pass although
    // they lie below the lower bound.
    fPty.Write("#60F1;#42F2;#55F3;#1F9;");
    // Channel 1 is written last, so its arrival proves that "#60F1;" was already processed.
    // Without that order the zero on channel 60 could merely mean it had not come yet.
    ASSERT_TRUE(WaitFor([&] { return Value(1) == 9; }));
    EXPECT_DOUBLE_EQ(Value(60), 0);
    EXPECT_DOUBLE_EQ(Value(42), 2);
    EXPECT_DOUBLE_EQ(Value(55), 3);
}

TEST_F(ComPortTest, ReconnectsAfterDisconnectAndIgnoresASecondConnect) {
    TComPort* p = Open();
    TComThread* first = p->Thread();
    p->Connect(); // already connected: nothing happens
    EXPECT_EQ(p->Thread(), first);
    for (int round = 1; round <= 3; ++round) {
        fPty.Write(BuildCommand(9, 'F', std::to_string(round)));
        // Each round sends a different value, 1 to 3, so a value left from the round before cannot
        // satisfy the wait.
        ASSERT_TRUE(WaitFor([&] { return Value(9) == round; })) << round;
        p->Disconnect();
        EXPECT_FALSE(p->Connected());
        EXPECT_EQ(p->Thread(), nullptr);
        p->Connect();
        ASSERT_TRUE(p->Connected());
        // Disconnect ends the thread, and Connect alone is not relied on to bring it back:
        // receiving is started again after each new connection, as in Open.
        p->StartReceiving();
    }
}

TEST_F(ComPortTest, DeviceThatCannotBeOpenedLeavesTheInterfaceClosed) {
    // Two different failures: the first path does not exist, so opening it fails, while /dev/null
    // opens but is no terminal and refuses the terminal settings.
    for (const char* name : {"/nonexistent/ttyX", "/dev/null"}) {
        TComPort* p = TComPort::AddComPort();
        p->SetPortName(name);
        p->Connect();
        EXPECT_FALSE(p->Connected()) << name;
        p->StartReceiving(); // no thread runs on a closed device
        p->Disconnect();
        EXPECT_EQ(p->Thread(), nullptr);
        delete p;
    }
}

TEST(ComPortLineSettings, FrameFormatTable) {
    // Mark and space parity share CMSPAR and differ in PARODD: 'M' sets both, 'S' only CMSPAR,
    // each together with PARENB.
    const struct {
        int dataBits;
        char parity;
        int stopBits;
        tcflag_t expected;
    } cases[] = {
        {8, 'N', 0, CS8},
        {7, 'E', 2, CS7 | PARENB | CSTOPB},
        {8, 'O', 0, CS8 | PARENB | PARODD},
        {7, 'M', 0, CS7 | PARENB | PARODD | CMSPAR},
        {8, 'S', 2, CS8 | PARENB | CMSPAR | CSTOPB},
    };
    const tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    for (const auto& c : cases) {
        termios t{};
        // Starts with flags that must go. If SetLineSettings only added bits, the 8N row would
        // still carry PARODD and CRTSCTS; the mask includes CRTSCTS, which no row expects.
        t.c_cflag = CRTSCTS | PARODD | CS5;
        t.c_iflag = IXON | IXOFF;
        t.c_lflag = ICANON | ECHO;
        TPortFailure failure;
        ASSERT_TRUE(SetLineSettings(t, c.dataBits, c.parity, c.stopBits, failure)) << c.parity;
        EXPECT_EQ(t.c_cflag & mask, c.expected) << c.parity;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    }
    termios t{};
    TPortFailure failure;
    EXPECT_FALSE(SetLineSettings(t, 8, 'X', 0, failure));
    // Reasons are compared by the address of the message object, so a rewording or translation of
    // the text does not matter; Arg1 carries the refused value as text.
    EXPECT_EQ(failure.Reason, &uports::sreasonparity);
    EXPECT_EQ(failure.Arg1, "X");
    EXPECT_FALSE(SetLineSettings(t, 9, 'N', 0, failure));
    EXPECT_EQ(failure.Reason, &uports::sreasondatabits);
    EXPECT_EQ(failure.Arg1, "9");
}

// A pty keeps only the settings it can carry (it forces 8 bits without parity); stop bits and
// the parity kind reach it.
TEST_F(ComPortTest, LineSettingsReachTheDevice) {
    TComPort* p = AddCom(fPty);
    p->SetBaud(19200);
    p->SetParity('M');
    p->SetStopBits(2);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    // Terminal settings belong to the device and not to a descriptor, so a second open of the
    // slave reads what the interface set. O_NOCTTY keeps it from becoming the controlling terminal
    // of the test process.
    const int fd = ::open(fPty.SlaveName.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), PARODD | CMSPAR | CSTOPB);
    EXPECT_EQ(::cfgetospeed(&t), B19200);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    delete p;

    TComPort* bad = AddCom(fPty);
    // The device itself can be opened; the refused parity alone must leave the interface closed.
    bad->SetParity('X');
    bad->Connect();
    EXPECT_FALSE(bad->Connected());
}

TEST_F(ComPortTest, RateWithoutStandardConstantIsSetExactly) {
    TComPort* p = AddCom(fPty);
    // There is no B14400 constant, so cfgetospeed could not name this rate; termios2 gives it as a
    // plain number.
    p->SetBaud(14400);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    termios2 t2{};
    const int fd = ::open(fPty.SlaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::ioctl(fd, TCGETS2, &t2), 0);
    ::close(fd);
    EXPECT_EQ(t2.c_ospeed, 14400u);
}

TEST_F(ComPortTest, UnpluggingWhileConnectedDisconnectsFromTheLoop) {
    Terminal->AddListener(5, &fListener);
    TComPort* p = AddCom(fPty);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    fPty.Write("#5F1;#5F2");
    // The first command must be counted before the master closes, as closing may discard data the
    // reader has not yet taken.
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers == 1; }));
    fPty.CloseMaster();
    // Without the event loop nothing disconnects yet: the loss shows in AnyLost.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A hand-written wait instead of WaitFor, which would let the event loop run and disconnect at
    // once. The reader only marks the loss; the disconnection is left to the loop, so IsConnected
    // must still be true below.
    while (!TSKPort::AnyLost() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(TSKPort::AnyLost());
    EXPECT_TRUE(Terminal->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return !Terminal->IsConnected(); }));
    EXPECT_FALSE(p->Connected());
    EXPECT_FALSE(p->IsLost()); // no longer connected
    EXPECT_DOUBLE_EQ(Value(5), 1); // the cut-off "#5F2" is not decoded as a value
    EXPECT_EQ(fListener.Numbers, 1);
    // It keeps why: the device failed with an input/output error.
    EXPECT_EQ(p->Failure().Reason, &uports::sreasonio);
}

// A device the user may not open names the group that owns it, as the fix on Debian is to
// join that group. Run as another user, as root may open anything.
TEST_F(ComPortTest, AccessDeniedNamesTheGroupOwningTheDevice) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const group* dialout = ::getgrnam("dialout");
    const gid_t gid = dialout ? dialout->gr_gid : 20;
    const std::string groupName = dialout ? "dialout" : std::string(::getgrgid(gid)->gr_name);
    ASSERT_EQ(::chown(fPty.SlaveName.c_str(), 0, gid), 0);
    ASSERT_EQ(::chmod(fPty.SlaveName.c_str(), 0660), 0);
    TComPort* p = AddCom(fPty);
    auto connectAsNobody = [p] {
        // The group changes first, while the process is still root; with the user already
        // switched, setegid would be refused. The way back runs in reverse, as user 0 must return
        // before the group can.
        ASSERT_EQ(::setegid(65534), 0);
        ASSERT_EQ(::seteuid(65534), 0);
        p->Connect();
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::setegid(0), 0);
    };
    connectAsNobody();
    EXPECT_FALSE(p->Connected());
    EXPECT_EQ(p->Failure().Reason, &uports::sreasonaccessgroup);
    EXPECT_EQ(p->Failure().Arg1, groupName);
    EXPECT_EQ(p->Failure().Arg2, "nobody");
    EXPECT_EQ(p->Failure().Detail, fPty.SlaveName);

    // Owned by root's own group, joining it is no advice to give.
    ASSERT_EQ(::chown(fPty.SlaveName.c_str(), 0, 0), 0);
    connectAsNobody();
    EXPECT_FALSE(p->Connected());
    // Same denial, but the reason is now the plain one without a group to join.
    EXPECT_EQ(p->Failure().Reason, &uports::sreasonaccess);
}

TEST_F(ComPortTest, SendingAndReceivingAtOnceLoseNothing) {
    Terminal->AddListener(5, &fListener);
    AddCom(fPty);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());

    // A send while the reader waits for data goes out at once.
    const auto t0 = std::chrono::steady_clock::now();
    bool sent = false;
    Terminal->Send(1, "#1F0;", sent);
    EXPECT_TRUE(sent);
    // The reader is idle in its wait for data at this point. The limit fails if a send had to sit
    // out that wait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
    EXPECT_EQ(fPty.Read(5), "#1F0;");

    constexpr int N = 3000;
    std::vector<std::string> out;
    std::string expectOut;
    for (int i = 0; i < N; ++i) {
        // With 3000 rounds the numbers run from 1000 to 3999, always four digits, so all commands
        // have the same length.
        out.push_back(BuildCommand(60, 'F', std::to_string(1000 + i % 9000)));
        expectOut += out.back();
    }
    std::thread device([&] {
        for (int i = 1; i <= N; ++i)
            fPty.Write(BuildCommand(5, 'F', std::to_string(i)));
    });
    std::string got;
    // Reads the device side while the main thread sends. Without it the pty buffer would fill up
    // and sending would stall.
    std::thread drain([&] { got = fPty.Read(expectOut.size(), 10000); });
    for (const std::string& cmd : out)
        Terminal->Send(60, cmd, sent);
    device.join();
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers == N; }));
    drain.join();
    EXPECT_DOUBLE_EQ(Value(5), N);
    EXPECT_EQ(got.size(), expectOut.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long strings; the size check
    // before it tells lost bytes from altered ones.
    EXPECT_TRUE(got == expectOut);
}

} // namespace
