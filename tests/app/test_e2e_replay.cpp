// Record and play back with the whole program: a device on 127.0.0.1 sends values that the file
// recorder writes with time stamps; a second run plays that file through a replay interface, and
// an in/out instrument echoes every replayed value to the device, which sees them in order and
// at the recorded distances.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// The value of "#<channel>F<value>;", NaN for anything else.
double EchoValue(const std::string& d, const std::string& channel) {
    const std::string head = "#" + channel + "F";
    if (d.rfind(head, 0) != 0 || d.back() != ';')
        return std::nan("");
    std::string v = d.substr(head.size(), d.size() - head.size() - 1);
    for (char& c : v)
        if (c == ',')
            c = '.';
    return std::atof(v.c_str());
}

// Waits until the program answers "#40F1;" with "#41F1;" (its in/out runs connected).
bool Answers(SkopraProcess& app, const UdpDevice& device, int appPort) {
    const auto end = steady_clock::now() + seconds(30);
    while (steady_clock::now() < end && app.Running()) {
        device.SendTo(appPort, "#40F1;");
        if (device.Receive(200) == "#41F1;")
            return true;
    }
    return false;
}

std::string UdpSet(int appPort, int devicePort) {
    return "SKUDPPORT\nip \"127.0.0.1\"\nport \"" + std::to_string(appPort) + "\"\nclientIp \"127.0.0.1\"\nclientPort \"" +
           std::to_string(devicePort) + "\"\nfilterActive false\n";
}

TEST(EndToEndReplay, RecordedValuesPlayBackInOrderAtTheirRecordedTimes) {
    char dirTemplate[] = "/tmp/skopra-e2e-replay-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    UdpDevice device;
    const int sends[] = {0, 120, 170, 400, 430, 900, 1000}; // ms after the first

    // Recording: channel 5 (column 1, one row per value) and channel 6.
    {
        const int appPort = FreeUdpPort();
        std::ofstream(dir + "/rec.skop")
            << "SKGENERAL\n" << UdpSet(appPort, device.Port) << "SKSHEET\nname \"A\"\n"
            << "SKINOUT\ndenom \"Probe\"\ninSource \"#40\"\noutSource \"#41\"\nposition x=20 y=20\n"
            << "SKFILEREC\nchannelQty 2\nsource \"#5\"\nsource2 \"#6\"\nposition x=20 y=100\nfile \"rec.csv\"\n"
            << "ordinal true\ntimestamp true\ncsvfile true\n";
        SkopraProcess app(SKOPRA_PATH, {dir + "/rec.skop", "-runmode", "-connect"}, dir + "/rec.log");
        ASSERT_TRUE(Answers(app, device, appPort)) << ReadFile(dir + "/rec.log");
        const auto start = steady_clock::now();
        for (std::size_t i = 0; i < std::size(sends); ++i) {
            std::this_thread::sleep_until(start + milliseconds(sends[i]));
            device.SendTo(appPort, "#6F" + std::to_string(10 * (i + 1)) + ";#5F" + std::to_string(i + 1) + ";");
        }
        // The recorder writes on the refresh tick; every row is in the file before the end.
        const auto end = steady_clock::now() + seconds(10);
        while (ReadFile(dir + "/rec.csv").find("\n7;") == std::string::npos && steady_clock::now() < end)
            std::this_thread::sleep_for(milliseconds(50));
    }
    const std::string recorded = ReadFile(dir + "/rec.csv");
    std::vector<double> times;
    {
        std::istringstream in(recorded);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
                continue;
            std::string t = line.substr(line.find(';') + 1);
            t = t.substr(0, t.find(';'));
            for (char& c : t)
                if (c == ',')
                    c = '.';
            times.push_back(std::atof(t.c_str()));
        }
    }
    ASSERT_EQ(times.size(), std::size(sends)) << recorded;

    // Playing back: the replay before the UDP interface, the in/out echoing channel 5.
    {
        const int appPort = FreeUdpPort();
        std::ofstream(dir + "/play.skop")
            << "SKGENERAL\nSKREPLAYPORT\nfile \"rec.csv\"\nmode recorder\nspeed x1\nloop false\nchannels \"5;6\"\n"
            << UdpSet(appPort, device.Port) << "SKSHEET\nname \"A\"\n"
            << "SKINOUT\ndenom \"Echo\"\ninSource \"#5\"\noutSource \"#60\"\nposition x=20 y=20\n";
        SkopraProcess app(SKOPRA_PATH, {dir + "/play.skop", "-runmode", "-connect"}, dir + "/play.log");
        std::vector<std::pair<steady_clock::time_point, double>> got;
        while (got.size() < times.size()) {
            const std::string d = device.Receive(15000);
            if (d.empty())
                break;
            got.emplace_back(steady_clock::now(), EchoValue(d, "60"));
        }
        ASSERT_EQ(got.size(), times.size()) << ReadFile(dir + "/play.log");
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].second, double(i + 1)) << "row " << i;
            const double at = duration<double>(got[i].first - got[0].first).count();
            EXPECT_NEAR(at, times[i] - times[0], 0.010) << "row " << i;
        }
        EXPECT_EQ(device.Receive(300), "") << "nothing more";
        EXPECT_TRUE(app.Running());
    }

    // The recording project plays its own file: the recorder leaves it as it is instead of
    // starting it afresh, and the columns find their channels in the recorder's formulas.
    {
        const int appPort = FreeUdpPort();
        std::ofstream(dir + "/self.skop")
            << "SKGENERAL\nSKREPLAYPORT\nfile \"rec.csv\"\nmode recorder\nspeed max\nloop false\n"
            << UdpSet(appPort, device.Port) << "SKSHEET\nname \"A\"\n"
            << "SKINOUT\ndenom \"Echo\"\ninSource \"#6\"\noutSource \"#61\"\nposition x=20 y=20\n"
            << "SKFILEREC\nchannelQty 2\nsource \"#5\"\nsource2 \"#6\"\nposition x=20 y=100\nfile \"rec.csv\"\n"
            << "ordinal true\ntimestamp true\ncsvfile true\n";
        SkopraProcess app(SKOPRA_PATH, {dir + "/self.skop", "-runmode", "-connect"}, dir + "/self.log");
        std::vector<double> echoed;
        while (echoed.size() < times.size()) {
            const std::string d = device.Receive(15000);
            if (d.empty())
                break;
            echoed.push_back(EchoValue(d, "61"));
        }
        ASSERT_EQ(echoed.size(), times.size()) << ReadFile(dir + "/self.log");
        for (std::size_t i = 0; i < echoed.size(); ++i)
            EXPECT_DOUBLE_EQ(echoed[i], 10.0 * double(i + 1)) << "row " << i;
        EXPECT_EQ(ReadFile(dir + "/rec.csv"), recorded);
        EXPECT_TRUE(app.Running());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
