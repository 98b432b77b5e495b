// The whole program with devices that print plain lines: a UDP device that prints CSV lines and
// reads plain values back, and a serial device (a pty) that prints name:value pairs and reads
// commands. In/out channels compute from what the lines carried and send it to both.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

class LineDevices : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/skopra-lines-XXXXXX";
        fDir = ::mkdtemp(dirTemplate);
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&fMaster, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        fAppPort = FreeUdpPort();
        std::ofstream project(fDir + "/lines.skop");
        project
            << "SKGENERAL\nshowCompileState true\n"
            << "SKUDPPORT\nip \"127.0.0.1\"\nport \"" << fAppPort
            << "\"\nclientIp \"127.0.0.1\"\nclientPort \"" << fDevice.Port
            << "\"\nfilterActive false\nfilterBounds x=50 y=999\n"
            << "inputFormat csv\nseparator auto\nfirstChannel 5\nsendPlain true\n"
            << "SKCOMPORT\nport \"" << name << "\"\nbaudrate 115200\n"
            << "inputFormat namevalue\nfirstChannel 20\nnames0 \"hum=30!\"\n"
            << "SKSHEET\nname \"Blatt 1\"\n"
            << "SKINOUT\ndenom \"Summe\"\ninSource \"#5+#6\"\noutSource \"#7\"\nposition x=20 y=20\n"
            << "SKINOUT\ndenom \"Klima\"\ninSource \"#20*100+#30\"\noutSource \"#8\"\nposition x=20 y=100\n";
        project.close();
        fApp = std::make_unique<SkopraProcess>(
            SKOPRA_PATH, std::vector<std::string>{fDir + "/lines.skop", "-runmode", "-connect"},
            fDir + "/skopra.log");
    }
    void TearDown() override {
        fApp.reset();
        ::close(fMaster);
        std::system(("rm -rf '" + fDir + "'").c_str());
    }
    void WritePty(const std::string& s) {
        ASSERT_EQ(::write(fMaster, s.data(), s.size()), ssize_t(s.size()));
    }
    // Whether the device receives `want` among the datagrams of the next timeoutMs.
    bool Sees(const std::string& want, int timeoutMs = 2000) {
        const auto end = steady_clock::now() + milliseconds(timeoutMs);
        while (steady_clock::now() < end) {
            const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
            if (fDevice.Receive(std::max(1, left)) == want)
                return true;
        }
        return false;
    }
    // What the program wrote to the serial device until `part` came, at most 2 s.
    std::string ReadPtyUntil(const std::string& part) {
        const auto end = steady_clock::now() + seconds(2);
        char buf[4096];
        while (fPtyIn.find(part) == std::string::npos && steady_clock::now() < end) {
            pollfd p{fMaster, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                if (const ssize_t n = ::read(fMaster, buf, sizeof buf); n > 0)
                    fPtyIn.append(buf, std::size_t(n));
        }
        return fPtyIn;
    }

    std::string fDir;
    int fMaster = -1;
    UdpDevice fDevice;
    int fAppPort = 0;
    std::unique_ptr<SkopraProcess> fApp;
    std::string fPtyIn;
};

TEST_F(LineDevices, ValuesFromLinesAreComputedAndSentInEachInterfacesForm) {
    // The program is connected once a CSV line comes back as a plain value. Each value of a
    // line makes the in/out compute and send, so "1.5,2" gives 1.5 and then 3.5.
    bool connected = false;
    const auto end = steady_clock::now() + seconds(30);
    while (!connected && steady_clock::now() < end && fApp->Running()) {
        fDevice.SendTo(fAppPort, "1.5,2\n");
        connected = Sees("3.5\n", 300);
    }
    ASSERT_TRUE(connected) << ReadFile(fDir + "/skopra.log");
    while (!fDevice.Receive(300).empty()) {
    }
    // The separator found in the first line stays; a line of one field is column 0 alone.
    fDevice.SendTo(fAppPort, "4,1\n");
    EXPECT_TRUE(Sees("5\n"));
    fDevice.SendTo(fAppPort, "7\n");
    EXPECT_TRUE(Sees("8\n"));
    // The serial interface sends commands: the sums went there too.
    EXPECT_NE(ReadPtyUntil("#7F8;").find("#7F6;#7F5;#7F8;"), std::string::npos) << fPtyIn;

    // Name:value pairs from the serial device, torn inside a line: "hum" is pinned to 30,
    // "temp" gets 20, the first free channel.
    WritePty(">temp:2\r\n>hum:");
    std::this_thread::sleep_for(milliseconds(30));
    WritePty("5\r\n");
    EXPECT_TRUE(Sees("205\n"));
    EXPECT_NE(ReadPtyUntil("#8F205;").find("#8F200;#8F205;"), std::string::npos) << fPtyIn;
    EXPECT_TRUE(fApp->Running());
    EXPECT_EQ(Complaints(ReadFile(fDir + "/skopra.log")), "");
}

} // namespace
