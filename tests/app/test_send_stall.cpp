// A board that stops reading its serial input, in the whole program: a UDP device floods values
// that an in/out channel forwards to both interfaces, and a clocked output sends from the
// window's thread. The window keeps its pace, the UDP device gets every forwarded value, the
// console names the serial interface with the count of dropped commands, and once the board
// reads again it gets the newest commands.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// The steps a user's window would do meanwhile: each tick is printed, then 100 ms pass.
constexpr int Ticks = 40;
constexpr milliseconds TickWait{100};

TEST(SendStall, BoardThatStopsReadingHoldsUpNeitherTheWindowNorTheUdpDevice) {
    char dirTemplate[] = "/tmp/skopra-stall-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    int master = -1, slave = -1;
    char slaveName[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    UdpDevice device;
    const int appPort = FreeUdpPort();
    {
        std::ofstream project(dir + "/stall.skop");
        project << "SKGENERAL\nconsoleActive true\n"
                << "SKUDPPORT\nip \"127.0.0.1\"\nport \"" << appPort << "\"\nclientIp \"127.0.0.1\"\nclientPort \""
                << device.Port << "\"\nfilterActive false\n"
                << "SKCOMPORT\nport \"" << slaveName << "\"\nbaudrate 115200\nfilterActive false\n"
                << "SKSHEET\nname \"Blatt 1\"\n"
                << "SKINOUT\ndenom \"Weiter\"\ninSource \"#60\"\noutSource \"#61\"\nposition x=20 y=20\n"
                << "hideInRun false\n"
                << "SKCLOCK\ndenom \"Takt\"\ninSource \"7\"\noutSource \"#62\"\nposition x=20 y=100\n"
                << "interval 0,05\nhideInRun false\n";
        std::ofstream script(dir + "/script");
        script << "wait 1000\n";
        for (int i = 0; i < Ticks; ++i)
            script << "echo tick\nwait " << TickWait.count() << "\n";
        script << "report " << dir << "/report\nwait 8000\nquit\n";
    }
    ::setenv("SKOPRA_SCRIPT", (dir + "/script").c_str(), 1);
    const std::string log = dir + "/skopra.log";
    SkopraProcess app(SKOPRA_PATH, {dir + "/stall.skop", "-runmode", "-connect"}, log);
    ::unsetenv("SKOPRA_SCRIPT");

    // The device hears every forwarded value, in order, on a thread of its own.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::string> forwarded;
    std::thread listener([&] {
        while (!stop)
            if (std::string d = device.Receive(20); d.rfind("#61F", 0) == 0) {
                std::lock_guard l(lock);
                forwarded.push_back(d);
            }
    });
    auto forwardedCount = [&] {
        std::lock_guard l(lock);
        return forwarded.size();
    };
    const auto connectedBy = steady_clock::now() + seconds(30);
    while (forwardedCount() == 0 && steady_clock::now() < connectedBy && app.Running()) {
        device.SendTo(appPort, "#60F0;");
        std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_GT(forwardedCount(), 0u) << ReadFile(log);
    std::this_thread::sleep_for(milliseconds(300));
    {
        std::lock_guard l(lock);
        forwarded.clear();
    }

    // Values as fast as a busy device sends them until the report is written, while the ticks
    // are timed.
    int sent = 0;
    std::vector<steady_clock::time_point> ticks;
    std::size_t ticksSeen = 0;
    const auto floodStart = steady_clock::now();
    const auto floodEnd = floodStart + seconds(20);
    while (!std::ifstream(dir + "/report") && steady_clock::now() < floodEnd && app.Running()) {
        for (int i = 0; i < 5; ++i)
            device.SendTo(appPort, "#60F" + std::to_string(++sent) + ";");
        std::this_thread::sleep_for(milliseconds(1));
        const std::string out = ReadFile(log);
        std::size_t n = 0;
        for (std::size_t at = 0; (at = out.find("tick\n", at)) != std::string::npos; at += 5)
            ++n;
        for (; ticksSeen < n; ++ticksSeen)
            ticks.push_back(steady_clock::now());
    }
    const auto floodSeconds = duration_cast<seconds>(steady_clock::now() - floodStart).count();
    ASSERT_EQ(ticks.size(), std::size_t(Ticks)) << ReadFile(log);
    milliseconds longest{};
    for (std::size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, duration_cast<milliseconds>(ticks[i] - ticks[i - 1]) - TickWait);
    EXPECT_LT(longest, milliseconds(100)) << "the window paused";

    // Every value came back from the in/out, in order.
    const auto allBy = steady_clock::now() + seconds(5);
    while (forwardedCount() < std::size_t(sent) && steady_clock::now() < allBy)
        std::this_thread::sleep_for(milliseconds(20));
    stop = true;
    listener.join();
    ASSERT_EQ(forwarded.size(), std::size_t(sent));
    for (int i = 0; i < sent; ++i)
        if (forwarded[std::size_t(i)] != "#61F" + std::to_string(i + 1) + ";") {
            ADD_FAILURE() << "value " << i + 1 << " came as " << forwarded[std::size_t(i)];
            break;
        }

    // The console names the serial interface and the count, once a second at most.
    const std::string report = ReadFile(dir + "/report");
    std::istringstream lines(report);
    long dropped = 0;
    int told = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" Befehle nicht gesendet: " + std::string(slaveName) + " | 115200");
        if (line.rfind("console ", 0) != 0 || at == std::string::npos)
            continue;
        ++told;
        dropped += std::atol(line.substr(line.rfind(' ', at - 1) + 1).c_str());
    }
    EXPECT_GT(told, 0) << report;
    EXPECT_LE(told, floodSeconds + 1) << report;
    EXPECT_GT(dropped, 0);

    // Reading again, the board gets the newest value forwarded.
    const std::string newest = "#61F" + std::to_string(sent) + ";";
    std::string got;
    const auto readBy = steady_clock::now() + seconds(5);
    while (got.find(newest) == std::string::npos && steady_clock::now() < readBy) {
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0)
            if (const ssize_t n = ::read(master, buf, sizeof buf); n > 0)
                got.append(buf, std::size_t(n));
    }
    EXPECT_NE(got.find(newest), std::string::npos) << got.substr(got.size() > 200 ? got.size() - 200 : 0);
    EXPECT_EQ(Complaints(ReadFile(log)), "");
    app.Stop();
    ::close(master);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
