// A recorder behind a real UDP interface on 127.0.0.1: rows come from the reader thread, and a
// second connection appends to the file and continues the numbering. A serial device behind a
// fixed name that is unplugged and plugged in again while a UDP device keeps streaming, with
// automatic reconnection on and off.
#include "PortTestSupport.h"
#include "TestWorkspace.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace skopra;
using namespace skopra::test;

namespace {

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKFileRec::FileSet)
            TSKFileRec::BuildFileSet();
        if (!TSKInOut::FileSet)
            TSKInOut::BuildFileSet();
        Terminal->Ports = &PortListHooks;
        SKProjectDir = [this] { return dir.path().toStdString() + "/"; };
        port = TUDPPort::AddUDPPort();
        port->SetLocalIP("127.0.0.1");
        port->SetLocalPort("0");
        port->SetPeerIP("127.0.0.1");
        port->SetPeerPort(std::to_string(device.Port));
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        SKProjectDir = nullptr;
    }
    int Connect() {
        Terminal->Connect();
        return Terminal->IsConnected() ? port->Thread()->LocalPort() : 0;
    }
    std::string File() const {
        std::ifstream in(dir.path().toStdString() + "/record.dat");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Ticks until the file holds part.
    bool WaitForFile(const std::string& part) {
        return WaitFor([&] {
            Terminal->RefreshAll();
            return File().find(part) != std::string::npos;
        });
    }

    QTemporaryDir dir;
    UdpPeer device;
    TWorkspace ws;
    TUDPPort* port = nullptr;
};

TEST_F(ReconnectTest, SecondConnectionAppendsAndContinuesTheRows) {
    auto* rec = static_cast<TSKFileRec*>(TSKFileRec::CreateInstance());
    rec->SetFileName("");
    rec->SetChannelQty(2);
    rec->SetSource("#60");
    rec->SetColumnSource(2, "#61");
    CompileAll();

    int local = Connect();
    ASSERT_NE(local, 0);
    device.SendTo(local, "#61F7;#60F1;");
    device.SendTo(local, "#60F2;");
    ASSERT_TRUE(WaitForFile("\n2 2 7\n")) << File();
    Terminal->Disconnect();

    local = Connect();
    ASSERT_NE(local, 0);
    device.SendTo(local, "#60F3;");
    ASSERT_TRUE(WaitForFile("\n3 3 7\n")) << File();
    Terminal->Disconnect();

    std::istringstream lines(File());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l.rfind("--- ", 0) == 0 ? "header" : l);
    EXPECT_EQ(got, (std::vector<std::string>{"header", "1 1 7", "2 2 7", "header", "3 3 7"}));
}

TEST_F(ReconnectTest, InOutForwardsFromTheReaderThread) {
    auto* io = static_cast<TSKInOut*>(TSKInOut::CreateInstance());
    io->SetSource("#60*2");
    io->SetOutSource("#61");
    CompileAll();
    const int local = Connect();
    ASSERT_NE(local, 0);
    for (int i = 0; i < 100; ++i)
        device.SendTo(local, "#60F" + std::to_string(i) + ";");
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(device.Receive(), "#61F" + std::to_string(2 * i) + ";");
}

// A UDP device sending #60F1;, #60F2;, ... every 2 ms from a thread of its own.
class UdpStream {
public:
    UdpStream(const UdpPeer& device, int port)
        : fThread([this, &device, port] {
              for (long i = 1; !fStop.load(); ++i) {
                  device.SendTo(port, "#60F" + std::to_string(i) + ";");
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~UdpStream() {
        fStop = true;
        fThread.join();
    }

private:
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

// Sends on every tenth value it hears, from the reader thread, as an in/out channel does: the
// sends reach the serial interface while it is closed and opened again.
struct Forwarder : TChannelClient {
    long Heard = 0; // under Terminal->Lock
    void Calculate() override {
        bool sent = false;
        if (++Heard % 10 == 0)
            Terminal->SendInLock(70, "#70F1;", sent);
    }
    void DeliverText() override {}
};

class AutoReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Terminal->Ports = &PortListHooks;
        Terminal->AddListener(5, &fSerial);
        Terminal->AddListener(60, &fStream);
        Terminal->AddListener(60, &fForwarder);
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        AutoReconnectOption = false;
    }
    double Value(int channel) {
        std::lock_guard g(Terminal->Lock);
        return Terminal->Kanal[channel].Value;
    }
    // How many stream values arrive within the time.
    long StreamedWithin(int ms) {
        const long before = fStream.Count.load();
        WaitFor([] { return false; }, ms);
        return fStream.Count.load() - before;
    }

    QTemporaryDir dir;
    TWorkspace ws;
    CountingListener fSerial;
    SequenceListener fStream{60};
    Forwarder fForwarder;
};

TEST_F(AutoReconnectTest, UnpluggedSerialDeviceWithTheOptionOnAndOff) {
    const struct {
        bool option;
        bool staysConnected; // the UDP interface and the connection go on
        bool valuesReturn;   // within 2 s of plugging in again
    } cases[] = {{false, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? "option on" : "option off");
        AutoReconnectOption = c.option;
        fSerial.Numbers = 0;
        PluggedDevice device(dir.filePath("ttyUSB0").toStdString());
        device.Plug();
        TComPort* com = TComPort::AddComPort();
        com->SetPortName(device.Link);
        UdpPeer udpDevice;
        TUDPPort* udp = TUDPPort::AddUDPPort();
        udp->SetLocalIP("127.0.0.1");
        udp->SetLocalPort("0");
        udp->SetPeerIP("127.0.0.1");
        udp->SetPeerPort(std::to_string(udpDevice.Port));
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());
        {
            UdpStream stream(udpDevice, udp->Thread()->LocalPort());
            device.Write("#5F1;");
            ASSERT_TRUE(WaitFor([&] { return Value(5) == 1 && fStream.Count > 10; }))
                << Value(5) << " " << fStream.Count << " " << fSerial.Numbers;

            // Unplugged in the middle of a command.
            device.Write("#5F12");
            ASSERT_TRUE(WaitFor([&] { return fSerial.Numbers == 1; }));
            device.Unplug();
            ASSERT_TRUE(WaitFor([&] { return com->Waiting() || !Terminal->IsConnected(); }));
            EXPECT_EQ(Terminal->IsConnected(), c.staysConnected);
            EXPECT_EQ(udp->Connected(), c.staysConnected);
            EXPECT_FALSE(com->Connected());
            EXPECT_EQ(com->Waiting(), c.option);
            if (c.staysConnected)
                EXPECT_GT(StreamedWithin(300), 50) << "the other interface stopped";

            device.Plug();
            const auto plugged = std::chrono::steady_clock::now();
            auto lastWrite = plugged - std::chrono::seconds(1);
            const bool returned = WaitFor(
                [&] {
                    // The device sends every 100 ms, whether anyone listens or not.
                    if (std::chrono::steady_clock::now() - lastWrite > std::chrono::milliseconds(100)) {
                        device.Write("#5F7;");
                        lastWrite = std::chrono::steady_clock::now();
                    }
                    return Value(5) == 7;
                },
                2000);
            EXPECT_EQ(returned, c.valuesReturn);
            EXPECT_EQ(com->Connected(), c.valuesReturn);
            EXPECT_FALSE(com->Waiting());
            if (c.staysConnected)
                EXPECT_GT(StreamedWithin(200), 30) << "the other interface stopped";
        }
        Terminal->Disconnect();
        // Nothing came of the cut-off #5F12.
        EXPECT_NE(Value(5), 12);
        EXPECT_EQ(fSerial.Numbers >= 2, c.valuesReturn);
        if (c.staysConnected) {
            EXPECT_EQ(fStream.Gaps, 0) << "the other interface lost values";
            EXPECT_EQ(fStream.Backwards, 0);
        }
        TSKPort::RemoveAll();
        fStream.Last = 0;
        fStream.Gaps = fStream.Backwards = 0;
    }
}

} // namespace
