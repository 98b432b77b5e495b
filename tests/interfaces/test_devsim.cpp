// The device simulator as users run it: a separate process talking to the interfaces over UDP
// on 127.0.0.1 and over the pseudo-terminal it creates.
#include "MosquittoBroker.h"
#include "PortTestSupport.h"
#include "uMQTTPort.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

using namespace skopra;
using namespace skopra::test;

namespace {

// The simulator with its standard output on a pipe.
class DevSim {
public:
    explicit DevSim(std::vector<std::string> args) {
        args.insert(args.begin(), DEVSIM_PATH);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so the vector must not change from here on;
        // that is why the program path is inserted first. args is taken by value because argv
        // needs writable characters.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // O_CLOEXEC closes both pipe ends in the simulator, while the copy that dup2 makes on
        // descriptor 1 has no such flag and stays open as its standard output.
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (posix_spawn(&fPid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // The parent's own write end is closed by now. If it stayed open, a read would never
        // report the end of output after the simulator exits.
        fOut = out[0];
    }
    ~DevSim() {
        // Stops the process before the read end closes; otherwise a simulator still printing would
        // write into a broken pipe.
        Finish();
        ::close(fOut);
    }
    // Output until it contains text (or the time is up).
    std::string ReadUntil(const std::string& text, int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // fText is never cleared, so text that arrived during an earlier call counts too. The
        // result is everything read so far, even when the time ran out, so callers search it again
        // themselves.
        while (fText.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fOut, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[4096];
                const ssize_t n = ::read(fOut, buf, sizeof buf);
                // 0 means the simulator has closed its output, so waiting longer would bring
                // nothing.
                if (n <= 0)
                    break;
                fText.append(buf, static_cast<std::size_t>(n));
            }
        }
        return fText;
    }
    // Stops it (or waits for its own end) and answers its exit status.
    int Finish(bool stop = true) {
        // A second call answers the stored status. Since fPid is 0 after the first, the destructor
        // can neither signal nor wait for a process number that is no longer its own.
        if (fPid <= 0)
            return fStatus;
        if (stop)
            ::kill(fPid, SIGTERM);
        int status = 0;
        ::waitpid(fPid, &status, 0);
        fPid = 0;
        // A process killed by the signal gives -1, so the zero the tests expect after SIGTERM
        // means the simulator caught it and ended by itself.
        fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return fStatus;
    }

private:
    pid_t fPid = 0;
    int fOut = -1;
    int fStatus = -1;
    std::string fText;
};

class DevSimTest : public TerminalFixture {
protected:
    void TearDown() override {
        TerminalFixture::TearDown();
        // The option is global; resetting it here also covers a test that left early through a
        // failed ASSERT.
        AutoReconnectOption = false;
    }
    // A command sent on channel 20 reaches the simulator, and its echo comes back.
    void ExpectEcho(DevSim& sim) {
        bool sent = false;
        Terminal->Send(20, "#20F5;", sent);
        // A failed ASSERT in here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(sent);
        EXPECT_TRUE(WaitFor([&] { return Value(20) == 5; }));
        EXPECT_NE(sim.ReadUntil("recv #20F5;").find("recv #20F5;"), std::string::npos);
    }

    CountingListener fListener;
};

TEST_F(DevSimTest, UdpCountsEchoesAndReportsWhatItReceived) {
    Terminal->AddListener(7, &fListener);
    int simPort;
    {
        // The inner block closes the probe's socket again, so its port number is free for the
        // simulator to bind.
        UdpPeer probe; // an ephemeral port for the simulator
        simPort = probe.Port;
    }
    TUDPPort* p = AddUdp(simPort);
    // Connected before the simulator starts, because the port number given to --peer is known only
    // once the interface has its own socket.
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    DevSim sim({"--udp", "--local", "127.0.0.1:" + std::to_string(simPort), "--peer",
                "127.0.0.1:" + std::to_string(p->Thread()->LocalPort()), "--counter", "7", "--sine", "8:1:5",
                "--rate", "200", "--echo"});
    ASSERT_NE(sim.ReadUntil("udp:").find("udp: 127.0.0.1"), std::string::npos);
    // The counter starts at 0, so the tenth value is 9, hence the bound below.
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers >= 10; }));
    {
        // The interface's thread may write channels at any moment, so both are read under the
        // terminal's lock.
        std::lock_guard g(Terminal->Lock);
        EXPECT_GE(Terminal->Kanal[7].Value, 9);
        EXPECT_LE(std::abs(Terminal->Kanal[8].Value), 5);
    }
    ExpectEcho(sim);
    EXPECT_EQ(sim.Finish(), 0);
    // Output printed before the exit is still in the pipe and can be read after Finish.
    EXPECT_NE(sim.ReadUntil("received 1").find("received 1"), std::string::npos);
}

TEST_F(DevSimTest, MqttPublishesThroughTheBrokerAndAnswersOnItsTopic) {
    if (MosquittoBroker::Program().empty())
        GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start());
    Terminal->AddListener(7, &fListener);
    TMQTTPort* p = TMQTTPort::AddMQTTPort();
    p->SetHost("127.0.0.1");
    p->SetBrokerPort(broker.Port);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    DevSim sim({"--mqtt", "127.0.0.1:" + std::to_string(broker.Port), "--counter", "7", "--rate", "200", "--echo"});
    // No topics are passed, so these are the simulator's own, and the interface, left at its own
    // topics too, has to fit them for the echo to arrive.
    ASSERT_NE(sim.ReadUntil("mqtt:").find("publish skopra/in/devsim listen skopra/out"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers >= 10; }));
    EXPECT_GE(Value(7), 9);
    ExpectEcho(sim);
    EXPECT_EQ(sim.Finish(), 0);
}

TEST_F(DevSimTest, PtyDeviceAnswersByScript) {
    Terminal->AddListener(3, &fListener);
    const std::string script = testing::TempDir() + "devsim_script.txt";
    {
        std::ofstream f(script);
        // Each line is a pattern, '=' and the replies. '*' matches the rest, $v repeats the
        // received value and $c the channel: "#30F2,5;" is answered by "#31F2,5;", and "#32SPing;"
        // by "Pong" on 33 and the number 32 on 34.
        f << "// replies\n#30F* = #31F$v;\n#32SPing; = #33SPong;#34F$c;\n";
    }
    DevSim sim({"--pty", "--counter", "3", "--rate", "100", "--script", script, "--quiet"});
    const std::string out = sim.ReadUntil("\n");
    const std::size_t at = out.find("device: ");
    ASSERT_NE(at, std::string::npos) << out;
    // 8 is the length of "device: "; the name runs from there to the end of that line.
    const std::string device = out.substr(at + 8, out.find('\n', at) - at - 8);
    TComPort* p = TComPort::AddComPort();
    p->SetPortName(device);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers >= 5; }));
    bool sent = false;
    Terminal->Send(30, "#30F2,5;", sent);
    Terminal->Send(32, "#32SPing;", sent);
    EXPECT_TRUE(WaitFor([&] { return Value(31) == 2.5 && Text(33) == "Pong" && Value(34) == 32; }));
}

// --format csv and namevalue: a board that prints its values as lines, read by interfaces set to
// those formats, and plain value lines from the program printed as received.
TEST_F(DevSimTest, PrintsCsvAndNameValueLinesThatTheLineFormatsRead) {
    DevSim csv({"--pty", "--format", "csv", "--separator", "semicolon", "--header", "--counter", "3", "--sine",
                "4:1:0.5", "--rate", "200"});
    const std::string out = csv.ReadUntil("\n");
    const std::size_t at = out.find("device: ");
    ASSERT_NE(at, std::string::npos) << out;
    TComPort* p = TComPort::AddComPort();
    p->SetPortName(out.substr(at + 8, out.find('\n', at) - at - 8));
    p->Input.SetFormat(TInputFormat::Csv);
    // Columns fill channels upwards from here: counter3 goes to 10 and sine4 to 11.
    p->Input.SetFirstChannel(10);
    p->Input.SetSendPlain(true);
    Terminal->AddListener(10, &fListener);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers >= 20; }));
    EXPECT_GE(Value(10), 19);
    EXPECT_LE(std::abs(Value(11)), 0.5);
    {
        // Held for as long as names is used, since it refers to the interface's own list, which
        // the reader may change.
        std::lock_guard g(Terminal->Lock);
        // The header was printed before the program listened, or is the first line it read.
        const auto& names = p->Input.Csv.ColumnNames();
        if (!names.empty())
            EXPECT_EQ(names, (std::vector<std::string>{"counter3", "sine4"}));
        EXPECT_EQ(p->Input.Lines()->DroppedLines(), 0u);
    }
    bool sent = false;
    Terminal->Send(20, "#20F2,5;", sent);
    // With plain sending, "#20F2,5;" leaves as the bare value "2.5" and a line end: no channel,
    // and a point instead of the comma.
    EXPECT_NE(csv.ReadUntil("recv 2.5").find("recv 2.5\n"), std::string::npos);

    // Name:value lines over UDP: each source under its kind and channel.
    Terminal->Disconnect();
    int simPort;
    {
        UdpPeer probe;
        simPort = probe.Port;
    }
    TUDPPort* u = AddUdp(simPort);
    u->Input.SetFormat(TInputFormat::NameValue);
    u->Input.SetFirstChannel(40);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    DevSim named({"--udp", "--local", "127.0.0.1:" + std::to_string(simPort), "--peer",
                  "127.0.0.1:" + std::to_string(u->Thread()->LocalPort()), "--format", "namevalue", "--counter", "7",
                  "--ramp", "8", "--rate", "200"});
    ASSERT_TRUE(WaitFor([&] { return Value(40) >= 10; }));
    // Named values are given channels from 40 on, and the channel takes the name from the line.
    EXPECT_EQ(DeviceChannelName(40), "counter7");
    EXPECT_EQ(DeviceChannelName(41), "ramp8");
}

// By hand: a simulator under a fixed name, stopped (unplugged) and started again (plugged in),
// with automatic reconnection on.
TEST_F(DevSimTest, PtyLinkNamesEachNewDeviceAndGoesWithTheSimulator) {
    // The process number keeps test runs going on at the same time from sharing one link.
    const std::string link = testing::TempDir() + "devsim_link_" + std::to_string(::getpid());
    auto deviceOf = [](DevSim& sim) {
        // Waits for the link line rather than the device line, so the link is in place when the
        // caller goes on.
        const std::string out = sim.ReadUntil("link: ");
        const std::size_t at = out.find("device: ");
        return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('\n', at) - at - 8);
    };
    auto target = [&] {
        char buf[256] = {};
        // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
        return ::readlink(link.c_str(), buf, sizeof buf - 1) > 0 ? std::string(buf) : std::string();
    };
    AutoReconnectOption = true;
    Terminal->AddListener(3, &fListener);
    TComPort* p = TComPort::AddComPort();
    p->SetPortName(link);
    std::string first;
    {
        DevSim sim({"--pty", "--link", link, "--counter", "3", "--rate", "100", "--quiet"});
        first = deviceOf(sim);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(target(), first);
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());
        ASSERT_TRUE(WaitFor([&] { return fListener.Numbers >= 5; }));
        EXPECT_EQ(sim.Finish(), 0);
    }
    struct stat st{};
    // lstat looks at the link itself. stat would follow it and also fail for a link left behind
    // that points to a device already gone.
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the name outlived the device";
    // With automatic reconnection the interface waits for its device, and the terminal as a whole
    // still counts as connected.
    ASSERT_TRUE(WaitFor([&] { return p->Waiting(); }));
    EXPECT_TRUE(Terminal->IsConnected());
    {
        DevSim sim({"--pty", "--link", link, "--counter", "3", "--rate", "100", "--quiet"});
        ASSERT_FALSE(deviceOf(sim).empty());
        // Taken after the new simulator is up, so the five further numbers have to come from the
        // second device through the same name.
        const long before = fListener.Numbers;
        EXPECT_TRUE(WaitFor([&] { return fListener.Numbers >= before + 5; }, 2500));
        EXPECT_FALSE(p->Waiting());
    }
    AutoReconnectOption = false;

    // Only a link is replaced under that name, never a file.
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the simulator looks at it.
        std::ofstream(link) << "keep";
        DevSim sim({"--pty", "--link", link, "--counter", "3"});
        // Finish does not signal here: the simulator must give up by itself, with status 1 for a
        // name it may not take.
        EXPECT_EQ(sim.Finish(false), 1);
    }
    std::ifstream kept(link);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    ::unlink(link.c_str());
}

// One second at 10 000 ticks per second arrives whole on a UDP socket: every tick one datagram
// with the next counter value, spread over the second rather than bunched at its end.
TEST(DevSimRate, UdpDeliversTenThousandCommandsInOneSecond) {
    UdpPeer receiver;
    // Room for the whole second, so a busy test process loses nothing (forced as root).
    const int room = 16 << 20;
    if (::setsockopt(receiver.Fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(receiver.Fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    int simPort;
    {
        UdpPeer probe;
        simPort = probe.Port;
    }
    DevSim sim({"--udp", "--local", "127.0.0.1:" + std::to_string(simPort), "--peer",
                "127.0.0.1:" + std::to_string(receiver.Port), "--counter", "1", "--rate", "10000", "--duration",
                "1", "--quiet"});
    using Clock = std::chrono::steady_clock;
    long count = 0, gaps = 0;
    // Makes 0 the first expected value. A lost, repeated or swapped datagram breaks the step of
    // one and counts as a gap.
    double last = -1;
    Clock::time_point first{}, middle{}, end{};
    char buf[256];
    // Until nothing more comes for half a second after the end (or far too long).
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd p{receiver.Fd, POLLIN, 0};
        // Up to 3 seconds for the simulator to start and send its first datagram, then half a
        // second of silence ends the loop.
        if (::poll(&p, 1, count > 0 ? 500 : 3000) <= 0)
            break;
        const ssize_t n = ::recv(receiver.Fd, buf, sizeof buf - 1, 0);
        if (n <= 3)
            continue;
        // recv was given one byte less than the buffer holds, so the terminator always fits;
        // strtod then stops at the ';'.
        buf[n] = '\0';
        const auto now = Clock::now();
        if (count == 0)
            first = now;
        // Tested before counting up, so this is the arrival of the 5001st datagram, half a second
        // into an even run.
        if (count == 5000)
            middle = now;
        end = now;
        ++count;
        const double v = std::strtod(buf + 3, nullptr); // "#1F<n>;"
        if (v != last + 1)
            ++gaps;
        last = v;
    }
    // Not stopped: --duration has to end it, and the totals are printed by then.
    EXPECT_EQ(sim.Finish(false), 0);
    EXPECT_NE(sim.ReadUntil("received").find("sent 10000 received 0"), std::string::npos)
        << sim.ReadUntil("received");
    EXPECT_EQ(gaps, 0);
    ASSERT_EQ(count, 10000);
    // 10000 ticks at 10000 per second put the last about 1 s after the first and the middle at
    // about 0.5 s. Sent in one burst at the end, they would fall below both lower bounds.
    const double spread = std::chrono::duration<double>(end - first).count();
    const double half = std::chrono::duration<double>(middle - first).count();
    EXPECT_GT(spread, 0.9);
    EXPECT_LT(spread, 1.5);
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.8);
}

TEST(DevSimOptions, HelpAndBadOptions) {
    {
        DevSim sim({"--help"});
        EXPECT_NE(sim.ReadUntil("--script").find("Usage: skopra-devsim"), std::string::npos);
    }
    // Some entries fail on a single value, such as a rate of 0, others on a combination, such as a
    // script together with csv lines. Status 2 sets them apart from the 1 for a link name that is
    // taken.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--bogus"}, {"--counter", "1000"},
                                        {"--rate", "0"}, {"--sine", "5:x"},
                                        {"--link", "/tmp/x"}, {"--mqtt", "127.0.0.1:1", "--topic", "a/#"},
                                        {"--format", "json"}, {"--separator", "|"},
                                        {"--format", "csv", "--script", "/dev/null"}}) {
        DevSim sim(bad);
        EXPECT_EQ(sim.Finish(false), 2) << bad[0];
    }
}

} // namespace
