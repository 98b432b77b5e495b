// The whole program on a broker: the demo project with its UDP interface replaced by an MQTT
// interface, run and connected from the command line, fed by the device simulator through a
// local mosquitto.
#include "MosquittoBroker.h"
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// "value CH V" lines of a report.
std::map<int, double> Values(const std::string& report) {
    std::map<int, double> values;
    std::istringstream in(report);
    std::string word;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        int ch;
        double v;
        if (l >> word >> ch >> v && word == "value")
            values[ch] = v;
    }
    return values;
}

TEST(EndToEndMqtt, DemoInstrumentsShowWhatTheSimulatorPublishes) {
    if (MosquittoBroker::Program().empty())
        GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start());
    const std::string dir = broker.Dir;
    std::string project = ReadFile(SKOPRA_EXAMPLES "/demo.skop");
    const std::regex udp("SKUDPPORT\n([a-zA-Z]+ [^\n]*\n)*");
    ASSERT_TRUE(std::regex_search(project, udp));
    project = std::regex_replace(project, udp,
                                 "SKMQTTPORT\nhost \"127.0.0.1\"\nport " + std::to_string(broker.Port) + "\n",
                                 std::regex_constants::format_first_only);
    std::ofstream(dir + "/demo.skop") << project;
    std::ofstream(dir + "/script.txt") << "wait 2500\nreport " << dir << "/r1.txt\nwait 1000\nreport " << dir
                                       << "/r2.txt\nquit\n";

    std::ostringstream port;
    port << "127.0.0.1:" << broker.Port;
    SkopraProcess sim(DEVSIM_PATH,
                      {"--mqtt", port.str(), "--sine", "5", "--counter", "7", "--rate", "20", "--echo", "--script",
                       SKOPRA_EXAMPLES "/demo-device.txt", "--quiet"},
                      dir + "/devsim.log");
    ::setenv("SKOPRA_SCRIPT", (dir + "/script.txt").c_str(), 1);
    SkopraProcess app(SKOPRA_PATH, {dir + "/demo.skop", "-runmode", "-connect"}, dir + "/skopra.log");
    ::unsetenv("SKOPRA_SCRIPT");
    EXPECT_EQ(app.Wait(30000), 0) << ReadFile(dir + "/skopra.log");

    const std::string r1 = ReadFile(dir + "/r1.txt"), r2 = ReadFile(dir + "/r2.txt");
    EXPECT_NE(r1.find("connected 1"), std::string::npos) << r1 << ReadFile(dir + "/skopra.log");
    EXPECT_NE(r1.find("interfaces 1"), std::string::npos) << r1;
    const auto v1 = Values(r1), v2 = Values(r2);
    ASSERT_TRUE(v1.count(7) && v2.count(7)) << r1;
    // The counter goes on arriving (20 a second).
    EXPECT_GT(v1.at(7), 0);
    EXPECT_GE(v2.at(7) - v1.at(7), 10);
    // The in/out channel sends twice the sine on channel 8; the simulator echoes it back.
    EXPECT_NE(v2.at(8), 0);
    EXPECT_LE(std::abs(v2.at(8)), 2.0);
    EXPECT_EQ(Complaints(ReadFile(dir + "/skopra.log")), "");
}

} // namespace
