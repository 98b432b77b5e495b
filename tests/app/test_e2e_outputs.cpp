// The whole program as a user runs it: a project with one of each sending instrument, started
// with -runmode and -connect on the offscreen platform; each instrument is pressed through the
// program's own script of user steps, and a device on 127.0.0.1 receives the commands.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace skopra::test;

namespace {

TEST(EndToEndOutputs, EachInstrumentPressedSendsItsCommand) {
    char dirTemplate[] = "/tmp/skopra-e2e-out-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    UdpDevice device;
    const int appPort = FreeUdpPort();
    {
        std::ofstream project(dir + "/outputs.skop");
        project << "SKGENERAL\nshowCompileState true\n"
                << "SKUDPPORT\nip \"127.0.0.1\"\nport \"" << appPort << "\"\nclientIp \"127.0.0.1\"\nclientPort \""
                << device.Port << "\"\nfilterActive false\n"
                << "SKSHEET\nname \"Steuerung\"\n"
                << "SKNUMERICOUT\ndenom \"Soll\"\nsource \"#20\"\nposition x=20 y=20\nsize x=200 y=40\n"
                << "edittext \"12,5\"\n"
                << "SKSTRINGSEND\ndenom \"Text\"\nsource \"#21\"\nposition x=20 y=80\nsize x=200 y=50\n"
                << "edittext \"Hallo Welt\"\n"
                << "SKBUTTON\ndenom \"Start\"\nsource \"#22\"\nposition x=20 y=150\nsize x=100 y=50\nmode standard\n"
                << "SKSWITCH\ndenom \"Licht\"\nsource \"#23\"\nmode xor\nposition x=20 y=220\nsize x=120 y=50\n"
                << "switchQty 2\n";
    }
    // The numeric output's and the string send's send buttons, the button, the switch bar's key 1.
    std::ofstream(dir + "/script.txt") << "click 200 40\nwait 100\nclick 195 105\nwait 100\nclick 70 175\n"
                                          "wait 100\nclick 107 245\n";
    ::setenv("SKOPRA_SCRIPT", (dir + "/script.txt").c_str(), 1);
    {
        SkopraProcess app(SKOPRA_PATH, {dir + "/outputs.skop", "-runmode", "-connect"}, dir + "/skopra.log");
        ::unsetenv("SKOPRA_SCRIPT");
        const char* expected[] = {"#20F12,5;", "#21SHallo Welt;", "#22F1;", "#23F1;"};
        for (const char* e : expected)
            EXPECT_EQ(device.Receive(15000), e) << ReadFile(dir + "/skopra.log");
        EXPECT_EQ(device.Receive(500), "") << "nothing else";
        EXPECT_TRUE(app.Running());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
