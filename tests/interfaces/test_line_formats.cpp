// Interfaces that read CSV or name:value lines instead of commands, through a real pty and real
// UDP sockets on 127.0.0.1: values reach the channels and their listeners through the filter,
// lines torn over reads and datagrams, dropped lines counted, names shown, plain values sent.
#include "PortTestSupport.h"

using namespace skopra;
using namespace skopra::test;

namespace {

class LineFormatTest : public TerminalFixture {
protected:
    CountingListener fListener;
};

TEST_F(LineFormatTest, SerialCsvLinesReachTheChannelsThroughTheFilter) {
    Pty pty;
    TComPort* p = AddCom(pty);
    p->Input.SetFormat(TInputFormat::Csv);
    p->Input.SetFirstChannel(48);
    p->SetFilterActive(true);
    p->SetFilterBounds(50, 50);
    Terminal->AddListener(49, &fListener);
    Terminal->AddListener(50, &fListener);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    TSKPort::SetTerminalPort(1);

    // A header, then lines torn inside a number and inside a CR LF; channel 51 is filtered.
    pty.Write("Zeit;Temp;Feuchte;Druck\r");
    pty.Write("\n1;21,");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Write("5;40;1013\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Write("\n2;offen;;7\n");
    ASSERT_TRUE(WaitFor([&] { return Value(48) == 2; }));
    EXPECT_DOUBLE_EQ(Value(49), 21.5);
    EXPECT_EQ(Text(49), "offen");
    EXPECT_DOUBLE_EQ(Value(50), 40);
    EXPECT_DOUBLE_EQ(Value(51), 0);
    EXPECT_EQ(fListener.Numbers, 2);
    EXPECT_EQ(fListener.Texts, 1);
    EXPECT_EQ(DeviceChannelName(49), "Temp");
    EXPECT_EQ(DeviceChannelName(51), "Druck");
    EXPECT_EQ(DeviceChannelName(52), "");
    // The terminal page lists each value as the command that would have carried it.
    const auto commands = Feed.CommandsSeen();
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[1], std::make_pair(std::string("'#49F21.5;'"), true));
    EXPECT_EQ(commands[4], std::make_pair(std::string("'#49Soffen;'"), true));
    EXPECT_NE(Feed.CharsSeen().find("21,5;40"), std::string::npos);
    TSKPort::SetTerminalPort(0);

    // Bytes that are not text and an overlong line are dropped, counted and kept cut short.
    pty.Write("\x1B[1m\x01\n");
    pty.Write(std::string(MaxLineLength + 10, '9') + "\n3;1\n");
    ASSERT_TRUE(WaitFor([&] { return Value(48) == 3; }));
    {
        std::lock_guard g(Terminal->Lock);
        EXPECT_EQ(p->Input.Lines()->DroppedLines(), 2u);
        EXPECT_EQ(p->Input.Lines()->LastBadLine(), std::string(BadLineShown, '9') + "\xE2\x80\xA6");
    }
}

TEST_F(LineFormatTest, SerialSendsPlainValueLinesWhenChosen) {
    Pty pty;
    TComPort* p = AddCom(pty);
    p->Input.SetFormat(TInputFormat::Csv);
    p->Input.SetSendPlain(true);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    bool sent = false;
    for (const char* cmd : {"#5F12,5;", "#6STür auf;", "#7F-1E-7;"}) {
        Terminal->Send(5, cmd, sent);
        EXPECT_TRUE(sent);
    }
    const std::string want = "12.5\nTür auf\n-1E-7\n";
    EXPECT_EQ(pty.Read(want.size()), want);
    // Commands again when switched back.
    Terminal->Disconnect();
    p->Input.SetSendPlain(false);
    Terminal->Connect();
    Terminal->Send(5, "#5F1;", sent);
    EXPECT_EQ(pty.Read(5), "#5F1;");
}

TEST_F(LineFormatTest, UdpNameValueDatagramsFillTheNameTable) {
    UdpPeer peer;
    TUDPPort* p = AddUdp(peer.Port);
    p->Input.SetFormat(TInputFormat::NameValue);
    p->Input.SetFirstChannel(10);
    ASSERT_TRUE(p->Input.Pairs.Names().Pin("hum", 30));
    p->Input.SetSendPlain(true);
    Terminal->AddListener(10, &fListener);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    const int port = p->Thread()->LocalPort();

    // A datagram ends its last line, so ">temp:" is a label of its own and names the value
    // alone in the next datagram.
    peer.SendTo(port, ">temp:23.5");
    peer.SendTo(port, "hum=40\n>temp:");
    peer.SendTo(port, "24\nx:1");
    peer.SendTo(port, "a:,b:\n5,6\n");
    ASSERT_TRUE(WaitFor([&] { return Value(13) == 6; }));
    EXPECT_DOUBLE_EQ(Value(10), 24);
    EXPECT_DOUBLE_EQ(Value(30), 40);
    EXPECT_DOUBLE_EQ(Value(11), 1);
    EXPECT_DOUBLE_EQ(Value(12), 5);
    EXPECT_EQ(fListener.Numbers, 2);
    EXPECT_EQ(DeviceChannelName(30), "hum");
    {
        std::lock_guard g(Terminal->Lock);
        std::vector<std::string> names;
        for (const auto& e : p->Input.Pairs.Names().Entries())
            names.push_back(e.Name + "=" + std::to_string(e.Channel) + (e.Pinned ? "!" : ""));
        EXPECT_EQ(names, (std::vector<std::string>{"hum=30!", "temp=10", "x=11", "a=12", "b=13"}));
    }

    bool sent = false;
    Terminal->Send(60, "#60F3,25;", sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(peer.Receive(), "3.25\n");
}

TEST(PlainValueLine, CommandsBecomeTheirValueAndALineEnd) {
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"#5F12,3;", "12.3\n"},
        {"#5F-4;", "-4\n"},
        {"#123SHallo Welt;", "Hallo Welt\n"},
        {"#1S;", "\n"},
        {"#5F1E15;", "1E15\n"},
        {"#1S1,5;", "1,5\n"},
        // Not a command: as it is.
        {"hello", "hello"},
        {"#F1;", "#F1;"},
        {"#5X1;", "#5X1;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainValueLine(c.command), c.line) << c.command;
}

} // namespace
