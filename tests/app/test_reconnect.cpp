// A recorder behind a real UDP interface on 127.0.0.1: rows come from the reader thread, and a
// second connection appends to the file and continues the numbering.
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

// Joins a real UDP port to a peer socket, with a temporary folder as the project folder. TearDown
// runs before the members are destroyed, so the connection ends while the peer and the workspace
// still exist.
class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        // The file sets are static and outlive a test, so they are built just once per process.
        if (!TSKFileRec::FileSet)
            TSKFileRec::BuildFileSet();
        if (!TSKInOut::FileSet)
            TSKInOut::BuildFileSet();
        Terminal->Ports = &PortListHooks;
        // The function holds this, so TearDown has to clear it before the fixture is gone.
        SKProjectDir = [this] { return dir.path().toStdString() + "/"; };
        port = TUDPPort::AddUDPPort();
        port->SetLocalIP("127.0.0.1");
        // Port 0 lets the system pick a free one; Connect returns the number actually bound.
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
        // 0 stands for a failed connection, as no bound socket has that port.
        return Terminal->IsConnected() ? port->Thread()->LocalPort() : 0;
    }
    std::string File() const {
        // Opened afresh on each call to see rows added since. A file not there yet reads as empty,
        // so WaitForFile simply keeps trying.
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
    // The second column's value goes first, so it is in place when #60 brings the row "1 1 7".
    device.SendTo(local, "#61F7;#60F1;");
    device.SendTo(local, "#60F2;");
    // The newlines on both sides make sure that a complete row is matched.
    ASSERT_TRUE(WaitForFile("\n2 2 7\n")) << File();
    Terminal->Disconnect();

    // The port may differ after reconnecting, so it is fetched again.
    local = Connect();
    ASSERT_NE(local, 0);
    device.SendTo(local, "#60F3;");
    ASSERT_TRUE(WaitForFile("\n3 3 7\n")) << File();
    Terminal->Disconnect();

    std::istringstream lines(File());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l.rfind("--- ", 0) == 0 ? "header" : l);
    // Row 3 carries on the numbering, and its 7 was received during the first connection.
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
    // Nothing here calls RefreshAll, so forwarding must work without it. Answers are expected in
    // sending order: 99 comes back last, as "#61F198;".
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(device.Receive(), "#61F" + std::to_string(2 * i) + ";");
}

} // namespace
