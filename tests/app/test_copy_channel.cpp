// Copy and paste and the channel list in the real program: an instrument is copied with Ctrl+C, pasted twice onto another worksheet with Ctrl+V and saved; the channel
// list is opened and an entry clicked. The program plays the user's steps itself (SKOPRA_SCRIPT).
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace skopra::test;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The numbers of the report line that starts with head.
std::vector<int> NumbersOf(const std::string& report, const std::string& head) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(head, 0) == 0) {
            std::istringstream nums(line.substr(head.size()));
            std::vector<int> v;
            for (int n; nums >> n;)
                v.push_back(n);
            return v;
        }
    return {-1};
}

TEST(CopyChannelE2E, PasteTwiceOntoAnotherSheetSavesTwoCopiesAndTheListMarksThem) {
    char dirTemplate[] = "/tmp/skopra-copy-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    // Three worksheets: a display and an in/out reading channel 5 on the first, an output on
    // channel 0 on the second, nothing on the third.
    const std::string project = "SKSHEET\nname \"Eins\"\n"
                                "SKNUMERICDISP\ndenom \"Sinus\"\nsource \"#5\"\nposition x=20 y=20\nsize x=280 y=50\n"
                                "SKINOUT\ndenom \"Verdoppler\"\ninSource \"#5*2\"\noutSource \"#8\"\n"
                                "position x=400 y=20\nsize x=160 y=60\n"
                                "SKSHEET\nname \"Zwei\"\n"
                                "SKNUMERICOUT\ndenom \"Null\"\nsource \"#0\"\nposition x=20 y=200\n"
                                "SKSHEET\nname \"Drei\"\n";
    const std::string path = dir + "/project.skop";
    WriteFile(path, project);

    // "Sinus" lies at 20, 20 on the first worksheet and reads channel 5.
    const std::string script = "saveas " + dir + "/before.skop\n"
                               "page 1\n"
                               "click 40 40\n"
                               "copy\n"
                               "sheet 1\n"
                               "paste\n"
                               "paste\n"
                               "channellist\n"
                               "channel in 5\n"
                               "report " + dir + "/list.txt\n"
                               "channellist\n"
                               "report " + dir + "/rebuilt.txt\n"
                               "saveas " + dir + "/saved.skop\n"
                               "quit\n";
    WriteFile(dir + "/script.txt", script);
    ::setenv("SKOPRA_SCRIPT", (dir + "/script.txt").c_str(), 1);
    const std::string log = dir + "/skopra.log";
    int rc;
    {
        SkopraProcess app(SKOPRA_PATH, {path}, log);
        rc = app.Wait(60000);
    }
    ::unsetenv("SKOPRA_SCRIPT");
    const std::string output = ReadFile(log);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(Complaints(output), "") << output;

    // The copies close the second worksheet's section: the source's block at 0, 0.
    const std::string before = ReadFile(dir + "/before.skop");
    const std::size_t from = before.find("SKNUMERICDISP\ndenom \"Sinus\"");
    const std::size_t to = before.find("\nSK", from) + 1;
    ASSERT_NE(from, std::string::npos);
    std::string copy = before.substr(from, to - from);
    copy.replace(copy.find("position x=20 y=20"), 18, "position x=0 y=0");
    std::string expected = before;
    expected.insert(expected.find("SKSHEET\nname \"Drei\""), copy + copy);
    EXPECT_EQ(ReadFile(dir + "/saved.skop"), expected);

    const std::string list = ReadFile(dir + "/list.txt");
    // One entry for channel 5, read four times; no entry for output channel 0.
    EXPECT_EQ(NumbersOf(list, "channels in"), std::vector<int>{5}) << list;
    EXPECT_EQ(NumbersOf(list, "channels out"), std::vector<int>{8}) << list;
    EXPECT_EQ(NumbersOf(list, "selected"), std::vector<int>{5});
    // The source and both copies, on two worksheets, and the in/out.
    EXPECT_EQ(Count(list, "marked Sinus\n"), 3) << list;
    EXPECT_EQ(Count(list, "marked Verdoppler\n"), 1) << list;
    EXPECT_EQ(Count(list, "marked "), 4) << list;

    const std::string rebuilt = ReadFile(dir + "/rebuilt.txt");
    EXPECT_EQ(rebuilt.find("selected"), std::string::npos) << rebuilt;
    EXPECT_NE(rebuilt.find("channels in"), std::string::npos) << rebuilt;
}

} // namespace
