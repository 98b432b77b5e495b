#pragma once
// The command line: an optional project file as the first parameter and the options
// -lang=de|en|zh, -fullscreen, -fullwindow, -runmode and -connect anywhere. The evaluation only
// decides; the window carries the steps out through TCmdActions. --version and --help print
// and end the program before any window exists.

#include "uTerminal.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skopra {

namespace ucmdargs {
inline constexpr TResString susage{"ucmdargs.susage", "Aufruf: skopra [Projektdatei.skop] [Optionen]"};
inline constexpr TResString sfilefirst{
    "ucmdargs.sfilefirst", "Eine Projektdatei wird geöffnet, wenn sie als Erstes angegeben ist. Optionen:"};
inline constexpr TResString soptlang{"ucmdargs.soptlang",
                                     "Sprache der Oberfläche: Deutsch, Englisch oder Chinesisch"};
inline constexpr TResString soptfullscreen{"ucmdargs.soptfullscreen", "im Vollbild starten"};
inline constexpr TResString soptfullwindow{"ucmdargs.soptfullwindow", "im Vollfenster starten (ohne Menüband)"};
inline constexpr TResString soptrunmode{"ucmdargs.soptrunmode", "die Projektdatei auf der Seite „Ausführen“ zeigen"};
inline constexpr TResString soptconnect{"ucmdargs.soptconnect", "die Projektdatei ausführen und verbinden"};
inline constexpr TResString soptversion{"ucmdargs.soptversion", "die Version ausgeben und beenden"};
inline constexpr TResString sopthelp{"ucmdargs.sopthelp", "diese Hilfe ausgeben und beenden"};
} // namespace ucmdargs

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
    // "--version" or "--help" is one of the parameters.
    static bool WantsVersion(const std::vector<std::string>& params);
    static bool WantsHelp(const std::vector<std::string>& params);
    // "Skopra <version>" and a line end.
    static std::string VersionText();
    // The language of the help: the -lang option as EvaluateCommandLine reads it, else the first
    // of the user's languages ("en-US", "zh_CN", ...) that the program speaks, else German.
    static std::string HelpLanguage(const std::vector<std::string>& params,
                                    const std::vector<std::string>& userLanguages);
    // The usage and one line per option, its text in the language tr gives.
    static std::string HelpText(const std::function<std::string(const TResString&)>& tr);
};

} // namespace skopra
