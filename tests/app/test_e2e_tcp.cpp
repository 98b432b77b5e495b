// The whole program over TCP on 127.0.0.1, both ways: a project whose TCP interface listens,
// reached by a device that connects, shows what it sends and sends a pressed button's command to
// it; and a project whose TCP interface connects to a device that is not there yet, tells why,
// waits, and takes the device (the simulator) once it listens.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

class EndToEndTcp : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/skopra-e2e-tcp-XXXXXX";
        fDir = ::mkdtemp(dirTemplate);
        fPort = FreeLoopbackPort(SOCK_STREAM);
    }
    void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }
    // A project with one TCP interface, a display of channel 5 and 7 and a button on channel 22.
    void WriteProject(int mode, bool autoReconnect) {
        std::ofstream(fDir + "/tcp.skop")
            << "SKGENERAL\nshowCompileState true\nautoReconnect " << (autoReconnect ? "true" : "false") << "\n"
            << "SKTCPPORT\nmode " << mode << "\naddress \"127.0.0.1\"\nport \"" << fPort
            << "\"\nfilterActive false\n"
            << "SKSHEET\nname \"Blatt 1\"\n"
            << "SKNUMERICDISP\ndenom \"Wert\"\nsource \"#5\"\nposition x=20 y=20\nsize x=200 y=50\n"
            << "SKNUMERICDISP\ndenom \"Zähler\"\nsource \"#7\"\nposition x=20 y=80\nsize x=200 y=50\n"
            << "SKBUTTON\ndenom \"Start\"\nsource \"#22\"\nposition x=20 y=150\nsize x=100 y=50\nmode standard\n";
    }
    void WriteScript(const std::string& steps) {
        std::ofstream(fDir + "/script.txt") << steps;
        ::setenv("SKOPRA_SCRIPT", (fDir + "/script.txt").c_str(), 1);
    }
    bool WaitForFile(const std::string& path, milliseconds timeout) {
        for (const auto end = steady_clock::now() + timeout; steady_clock::now() < end;) {
            if (!ReadFile(path).empty())
                return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }
    std::string fDir;
    int fPort = 0;
};

TEST_F(EndToEndTcp, DeviceConnectsToTheServerAndGetsTheButtonsCommand) {
    WriteProject(1, false);
    WriteScript("wait 2000\nreport " + fDir + "/r1.txt\nclick 70 175\nwait 1500\nquit\n");
    SkopraProcess app(SKOPRA_PATH, {fDir + "/tcp.skop", "-runmode", "-connect"}, fDir + "/skopra.log");
    ::unsetenv("SKOPRA_SCRIPT");
    // The device connects as soon as the program listens, sends a value now and then and
    // collects what comes back.
    std::atomic<bool> stop{false};
    std::string received;
    std::thread device([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(fPort));
        while (!stop && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            std::this_thread::sleep_for(milliseconds(50));
        for (int i = 0; !stop; ++i) {
            // Commands split over writes, as a device's stream may carry them.
            const std::string c = "#5F12,5;#7F" + std::to_string(i) + ";";
            ::send(fd, c.data(), 3, MSG_NOSIGNAL);
            std::this_thread::sleep_for(milliseconds(10));
            ::send(fd, c.data() + 3, c.size() - 3, MSG_NOSIGNAL);
            pollfd p{fd, POLLIN, 0};
            char buf[256];
            if (::poll(&p, 1, 40) > 0) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                received.append(buf, std::size_t(n));
            }
        }
        ::close(fd);
    });
    const int rc = app.Wait(30000);
    stop = true;
    device.join();
    const std::string log = ReadFile(fDir + "/skopra.log");
    EXPECT_EQ(rc, 0) << log;
    const std::string r1 = ReadFile(fDir + "/r1.txt");
    EXPECT_NE(r1.find("connected 1"), std::string::npos) << r1 << log;
    EXPECT_NE(r1.find("value 5 12.5"), std::string::npos) << r1;
    EXPECT_EQ(r1.find("value 7 0\n"), std::string::npos) << r1;
    EXPECT_NE(received.find("#22F1;"), std::string::npos) << received;
    EXPECT_EQ(Complaints(log), "");
}

TEST_F(EndToEndTcp, ClientTellsWhyItWaitsAndTakesTheDeviceOnceItListens) {
    WriteProject(0, true);
    WriteScript("wait 1500\nreport " + fDir + "/r1.txt\nwait 4000\nreport " + fDir + "/r2.txt\nquit\n");
    SkopraProcess app(SKOPRA_PATH, {fDir + "/tcp.skop", "-runmode", "-connect"}, fDir + "/skopra.log");
    ::unsetenv("SKOPRA_SCRIPT");
    // Nothing listens yet: the program connects, fails and waits; then the device comes.
    ASSERT_TRUE(WaitForFile(fDir + "/r1.txt", seconds(20)));
    SkopraProcess sim(DEVSIM_PATH,
                      {"--tcp-listen", std::to_string(fPort), "--counter", "7", "--rate", "20", "--quiet"},
                      fDir + "/devsim.log");
    const int rc = app.Wait(30000);
    const std::string log = ReadFile(fDir + "/skopra.log");
    EXPECT_EQ(rc, 0) << log;
    const std::string r1 = ReadFile(fDir + "/r1.txt"), r2 = ReadFile(fDir + "/r2.txt");
    // Connected, waiting for the device, with the reason on the console.
    EXPECT_NE(r1.find("connected 1"), std::string::npos) << r1 << log;
    // The line says when, as the lines of a loss and a return do.
    EXPECT_TRUE(std::regex_search(r1, std::regex("console \\d\\d:\\d\\d\\.\\d\\d Verbindung fehlgeschlagen: TCP "
                                                 "127\\.0\\.0\\.1 /" +
                                                 std::to_string(fPort) + ": Gegenstelle nimmt nichts an")))
        << r1;
    EXPECT_NE(r2.find("Verbindung wiederhergestellt: TCP 127.0.0.1 /" + std::to_string(fPort)), std::string::npos)
        << r2 << ReadFile(fDir + "/devsim.log");
    EXPECT_EQ(r2.find("value 7 0\n"), std::string::npos) << r2;
    EXPECT_EQ(Complaints(log), "");
}

} // namespace
