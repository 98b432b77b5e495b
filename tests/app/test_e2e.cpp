// The whole program as a user runs it: started with a project, -runmode and -connect on the
// offscreen platform, talking to a device over UDP on 127.0.0.1.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// One program for all cases: its start-up is the slow part.
class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dirTemplate[] = "/tmp/skopra-e2e-XXXXXX";
        Dir = ::mkdtemp(dirTemplate);
        Device = new UdpDevice;
        AppPort = FreeUdpPort();
        std::ofstream project(Dir + "/e2e.skop");
        // The interface admits channels 50 to 99 (and, as always, those below 50).
        project << "SKGENERAL\nshowCompileState true\n"
                << "SKUDPPORT\nip \"127.0.0.1\"\nport \"" << AppPort << "\"\nclientIp \"127.0.0.1\"\nclientPort \""
                << Device->Port << "\"\nfilterActive true\nfilterBounds x=50 y=99\n"
                << "SKSHEET\nname \"Blatt 1\"\n"
                << "SKINOUT\ndenom \"Verdoppler\"\ninSource \"#5*2\"\noutSource \"#7\"\nposition x=20 y=20\n"
                << "SKFILEREC\ndenom \"Rekorder\"\nchannelQty 4\nsource \"#10+#11\"\nsource2 \"#11\"\n"
                << "source3 \"#150\"\nsource4 \"#12\"\nposition x=20 y=100\nfile \"rec.csv\"\nordinal true\n"
                << "csvfile true\n";
        project.close();
        App = new SkopraProcess(SKOPRA_PATH, {Dir + "/e2e.skop", "-runmode", "-connect"}, Dir + "/skopra.log");
    }
    static void TearDownTestSuite() {
        delete App;
        delete Device;
        std::system(("rm -rf '" + Dir + "'").c_str());
    }
    void SetUp() override { ASSERT_TRUE(Connected()) << ReadFile(Dir + "/skopra.log"); }

    // The in/out answers once the program runs connected.
    static bool Connected() {
        static bool connected = false;
        const auto end = steady_clock::now() + seconds(30);
        while (!connected && steady_clock::now() < end && App->Running()) {
            Device->SendTo(AppPort, "#5F4;");
            connected = Device->Receive(200) == "#7F8;";
        }
        while (!Device->Receive(300).empty()) {
        }
        return connected;
    }
    static std::string WaitForFile(const std::string& path, const std::string& part) {
        std::string text;
        const auto end = steady_clock::now() + seconds(10);
        while ((text = ReadFile(path)).find(part) == std::string::npos && steady_clock::now() < end)
            std::this_thread::sleep_for(milliseconds(50));
        return text;
    }

    static inline std::string Dir;
    static inline UdpDevice* Device = nullptr;
    static inline int AppPort = 0;
    static inline SkopraProcess* App = nullptr;
};

TEST_F(EndToEnd, InOutForwardsTheComputedValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"#5F4;", "#7F8;"}, {"#5F1,25;", "#7F2.5;"}, {"#5F-3;", "#7F-6;"}};
    for (const auto& [in, out] : cases) {
        Device->SendTo(AppPort, in);
        // The program writes numbers with the locale's decimal separator.
        std::string got = Device->Receive(2000);
        std::replace(got.begin(), got.end(), ',', '.');
        EXPECT_EQ(got, out) << in;
    }
    // Several datagrams in a row come back in order.
    for (int i = 0; i < 50; ++i)
        Device->SendTo(AppPort, "#5F" + std::to_string(i) + ";");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Device->Receive(2000), "#7F" + std::to_string(2 * i) + ";");
}

TEST_F(EndToEnd, RecorderWritesColumnsOfPassiveFilteredAndTextCommands) {
    for (const char* c : {"/#11F5;", "#10F1;", "#150F3;", "#12SHallo\r\nWelt;", "#10F2;"})
        Device->SendTo(AppPort, c);
    const std::string path = Dir + "/rec.csv";
    const std::string text = WaitForFile(path, "\n2;");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "sep=;");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("--- ", 0), 0u) << line;
    // The passive command set #11 without notifying column 2; channel 150 was filtered out; the
    // text keeps its CR and stays in its row.
    std::getline(lines, line);
    EXPECT_EQ(line, "1;6;;;");
    std::getline(lines, line);
    EXPECT_EQ(line, "2;7;;;\"Hallo\rWelt\"");
}

} // namespace
