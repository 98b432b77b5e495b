// The whole program with clocked outputs: started with a project, -runmode and -connect on the
// offscreen platform, it sends each clock's command at its interval to a device on 127.0.0.1.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// Takes its argument by value because sorting reorders it. With an even count it picks the upper
// middle: {90, 100, 110, 120} gives v[2] = 110. An empty vector gives 0 instead of an index out of
// range.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST(EndToEndClock, CommandsArriveAtTheSetIntervals) {
    char dirTemplate[] = "/tmp/skopra-e2e-clock-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    UdpDevice device;
    const int appPort = FreeUdpPort();
    {
        // The enclosing block closes the stream, so the project is completely on disk before the
        // program starts.
        std::ofstream project(dir + "/clock.skop");
        project << "SKUDPPORT\nip \"127.0.0.1\"\nport \"" << appPort << "\"\nclientIp \"127.0.0.1\"\nclientPort \""
                << device.Port << "\"\n"
                << "SKSHEET\nname \"Blatt 1\"\n"
                << "SKCLOCK\ndenom \"Schnell\"\ninSource \"42\"\noutSource \"#3\"\nposition x=20 y=20\n"
                << "interval 0,1\n"
                << "SKCLOCK\ndenom \"Langsam\"\ninSource \"#5*2\"\noutSource \"#4\"\nposition x=20 y=100\n"
                << "interval 0,5\n"
                << "SKPICTURE\nsource \"#5\"\nposition x=200 y=20\npicFile1 \"fehlt.png\"\n";
    }
    SkopraProcess app(SKOPRA_PATH, {dir + "/clock.skop", "-runmode", "-connect"}, dir + "/skopra.log");

    // Start-up is over when the fast clock's first command arrives.
    std::string first;
    const auto startEnd = steady_clock::now() + seconds(40);
    // Running() ends the wait early if the program dies, and the assertion below then fails on the
    // empty string and prints the log.
    while (first.empty() && steady_clock::now() < startEnd && app.Running())
        first = device.Receive(200);
    ASSERT_EQ(first.substr(0, 3), "#3F") << ReadFile(dir + "/skopra.log");
    // Channel 5 becomes 21, so the slow clock's "#5*2" changes from 0 to 42. A tick before that
    // still sends 0, hence the two accepted values below.
    device.SendTo(appPort, "#5F21;");

    // Two seconds of commands, each with its time of arrival.
    std::map<std::string, std::vector<double>> times;
    const auto from = steady_clock::now();
    const auto end = from + seconds(2);
    while (steady_clock::now() < end) {
        // The cast truncates, so less than a millisecond left gives 0; the max keeps the timeout
        // at 1 or more.
        const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
        const std::string cmd = device.Receive(std::max(1, left));
        if (cmd.empty())
            continue;
        // The key is the text before 'F': "#3F42;" is filed under "#3".
        times[cmd.substr(0, cmd.find('F'))].push_back(duration<double, std::milli>(steady_clock::now() - from).count());
        if (cmd.starts_with("#3"))
            EXPECT_EQ(cmd, "#3F42;");
        else
            EXPECT_TRUE(cmd == "#4F0;" || cmd == "#4F42;") << cmd;
    }
    app.Stop();
    // operator[] creates an empty vector for a clock that sent nothing, so the count checks fail
    // cleanly.
    const std::vector<double>& fast = times["#3"];
    const std::vector<double>& slow = times["#4"];
    // 2 s at 100 ms makes about 20 commands, at 500 ms about 4; the bounds leave room for phase
    // and delay.
    EXPECT_GE(fast.size(), 18u);
    EXPECT_LE(fast.size(), 21u);
    EXPECT_GE(slow.size(), 3u);
    EXPECT_LE(slow.size(), 5u);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < fast.size(); ++i)
        gaps.push_back(fast[i] - fast[i - 1]);
    // The median keeps a few late datagrams from deciding the result.
    EXPECT_NEAR(Median(gaps), 100, 10);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
