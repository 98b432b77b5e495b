// The command line's rules: which steps run, in which order, for a given parameter list.
#include "uCmdArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace skopra;

namespace {

// Stands in for the program's real actions. Each override appends one line of text, arguments
// included, and does nothing more, so comparing Steps with a list checks which actions ran, with
// what values and in what order.
class TRecorder : public TCmdActions {
public:
    std::vector<std::string> Steps;

    void SetLanguage(const std::string& code) override { Steps.push_back("lang " + code); }
    void ShowFullScreen() override { Steps.push_back("fullscreen"); }
    void ShowFullWindow() override { Steps.push_back("fullwindow"); }
    void OpenProject(const std::string& path, const std::string& dir) override {
        Steps.push_back("open " + path + " in " + dir);
    }
    void SelectPage(int index) override { Steps.push_back("page " + std::to_string(index)); }
    void Connect() override { Steps.push_back("connect"); }
};

using Steps = std::vector<std::string>;

// The table passes the bare name demo.skop and the start folder /home/user without a slash. The
// expected step holds the joined path, and a folder that ends in a slash.
const Steps OpenDemo = {"open /home/user/demo.skop in /home/user/"};

// The first list is taken by value, so the shared OpenDemo stays unchanged when steps are added
// behind it.
Steps Concat(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores. Params begins with the first real argument, not the program's
// name, and an empty expected list means that no action may run.
struct Case {
    const char* name;
    std::vector<std::string> params;
    Steps expected;
};

class CmdArgsTable : public ::testing::TestWithParam<Case> {};

// The recorder is new for each row and the whole lists are compared, so an extra, missing or
// swapped step fails the row.
TEST_P(CmdArgsTable, RunsTheStepsOfTheRules) {
    TRecorder r;
    TCmdArgs::EvaluateCommandLine(GetParam().params, "/home/user", r);
    EXPECT_EQ(r.Steps, GetParam().expected);
}

// The two "page 0" steps in the runmode row come from two options: -runmode and -connect each ask
// for the run page. The row with notes.txt shows -connect alone giving one "page 0" before
// "connect".
INSTANTIATE_TEST_SUITE_P(
    Rules, CmdArgsTable,
    ::testing::Values(
        Case{"NoParameters", {}, {}}, Case{"FileAloneOpensInEditMode", {"demo.skop"}, OpenDemo},
        Case{"FileThenRunmodeAndConnect",
             {"demo.skop", "-runmode", "-connect"},
             Concat(OpenDemo, {"page 0", "page 0", "connect"})},
        Case{"ConnectAloneDoesOnlyLanguageAndView",
             {"-connect", "-lang=en", "-fullwindow"},
             {"lang en", "fullwindow"}},
        Case{"FullScreenIsAskedBeforeFullWindow",
             {"-fullwindow", "-fullscreen"},
             {"fullscreen", "fullwindow"}},
        Case{"UpperCaseOptionsMatch", {"-LANG=EN"}, {"lang en"}},
        Case{"LastLanguageInFixedOrderWins", {"-lang=zh", "-lang=de"}, {"lang de", "lang zh"}},
        Case{"UpperCaseExtensionIsNotOpened", {"DEMO.SKOP", "-runmode"}, {"page 0"}},
        Case{"OtherFirstParameterOpensNothingButRuns", {"notes.txt", "-connect"}, {"page 0", "connect"}},
        Case{"FileNotFirstIsIgnored", {"-runmode", "demo.skop"}, {}},
        Case{"OptionPrefixMatches", {"-connectnow"}, {}},
        Case{"FileInAFolderKeepsItsPath",
             {"/home/user/projects/plant.skop"},
             {"open /home/user/projects/plant.skop in /home/user/projects/"}},
        // Regression: a dotted folder name left the project without its folder.
        Case{"DottedFolderIsTheProjectFolder",
             {"/home/user/.config/plant.skop"},
             {"open /home/user/.config/plant.skop in /home/user/.config/"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The option is found behind another parameter and in other letter case. A parameter that is only
// the beginning of the option does not match, and an empty list gives false.
TEST(CmdArgs, HasOptionFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(TCmdArgs::HasOption({"x", "-FullScreen"}, "-fullscreen"));
    EXPECT_FALSE(TCmdArgs::HasOption({"-full"}, "-fullscreen"));
    EXPECT_FALSE(TCmdArgs::HasOption({}, "-runmode"));
}

// Regression: a dot in a folder name (hidden, versioned, temporary folders) hid the folder.
TEST(CmdArgs, FolderIsEverythingUpToTheLastSeparator) {
    struct Row {
        const char* path;
        const char* folder;
    };
    // Both kinds of slash end a folder, the separator stays in the result, and a bare file name
    // gives an empty folder.
    const Row rows[] = {{"/home/user/projects/logo.png", "/home/user/projects/"},
                        {"logo.png", ""},
                        {"/home/user/my.files/plant.skop", "/home/user/my.files/"},
                        {"/home/user/.config/plant.skop", "/home/user/.config/"},
                        {"sub dir/plant.v2.skop", "sub dir/"},
                        {"/home/user/noext", "/home/user/"},
                        {"C:\\data\\plant.skop", "C:\\data\\"}};
    for (const Row& r : rows)
        EXPECT_EQ(TCmdArgs::ExtractFolder(r.path), r.folder) << r.path;
}

} // namespace
