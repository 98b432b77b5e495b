#pragma once
// The command line: an optional project file as the first parameter and the options
// -lang=de|en|zh, -fullscreen, -fullwindow, -runmode and -connect anywhere. The evaluation only
// decides; the window carries the steps out through TCmdActions.

#include <string>
#include <string_view>
#include <vector>

namespace skopra {

class TCmdActions {
public:
    virtual ~TCmdActions() = default;
    virtual void SetLanguage(const std::string& code) = 0;
    virtual void ShowFullScreen() = 0;
    virtual void ShowFullWindow() = 0;
    // The open of the main window's button, with the project directory given; it reports a
    // file it cannot open to the user itself.
    virtual void OpenProject(const std::string& path, const std::string& dir) = 0;
    virtual void SelectPage(int index) = 0;
    virtual void Connect() = 0;
};

class TCmdArgs {
public:
    static constexpr int RunPage = 0;
    static constexpr int EditPage = 1;

    // params without the program name; cwd is the working directory.
    static void EvaluateCommandLine(const std::vector<std::string>& params, const std::string& cwd,
                                    TCmdActions& actions);
    // Some parameter begins with option (lower case), its letters A to Z read as lower case.
    static bool HasOption(const std::vector<std::string>& params, std::string_view option);
    // The folder of a path: up to and including the last separator, empty when it has none.
    static std::string ExtractFolder(std::string_view path);
};

} // namespace skopra
