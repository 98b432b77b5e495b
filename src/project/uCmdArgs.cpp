/*
 * Turns the command line into calls on TCmdActions, and answers the questions around --version and
 * --help without needing a window. EvaluateCommandLine works in a fixed order: language, window
 * mode, project file, then run page and connection. The order of the parameters does not matter,
 * except that the first one decides about the project file.
 */
#include "uCmdArgs.h"

#include "uVersion.h"

#include <algorithm>

namespace skopra {

namespace {
// Only param is folded, so option must be given in lower case. It is a test of the beginning:
// "-LANG=English" matches "-lang=en".
bool StartsWithFolded(std::string_view param, std::string_view option) {
    if (param.size() < option.size())
        return false;
    for (size_t i = 0; i < option.size(); ++i) {
        char c = param[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != option[i])
            return false;
    }
    return true;
}

// Upper and lower case differ here, so "a.SKOP" does not end with ".skop". The size test keeps the
// subtraction from wrapping around.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
} // namespace

bool TCmdArgs::HasOption(const std::vector<std::string>& params, std::string_view option) {
    for (const std::string& p : params)
        if (StartsWithFolded(p, option))
            return true;
    return false;
}

std::string TCmdArgs::ExtractFolder(std::string_view path) {
    const auto sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos)
        return {};
    return std::string(path.substr(0, sep + 1));
}

void TCmdArgs::EvaluateCommandLine(const std::vector<std::string>& params, const std::string& cwd,
                                   TCmdActions& actions) {
    if (params.empty())
        return;
    // In this order, so with several the last one here wins.
    for (const char* code : {"de", "en", "zh"})
        if (HasOption(params, std::string("-lang=") + code))
            actions.SetLanguage(code);
    if (HasOption(params, "-fullscreen"))
        actions.ShowFullScreen();
    if (HasOption(params, "-fullwindow"))
        actions.ShowFullWindow();

    const std::string& first = params.front();
    // With an option in first place the rest is skipped: "-connect a.skop" neither opens the file
    // nor connects.
    if (!first.empty() && first.front() == '-')
        return;
    if (EndsWith(first, ".skop")) {
        std::string path, dir = ExtractFolder(first);
        if (!dir.empty()) {
            path = first;
        } else {
            // A bare name is completed from the working directory: "a.skop" in "/data" gives dir
            // "/data/" and path "/data/a.skop". A name with a folder, such as "sub/a.skop", is
            // passed on as it is.
            dir = cwd;
            if (dir.empty() || dir.back() != '/')
                dir += '/';
            path = dir + first;
        }
        actions.OpenProject(path, dir);
    }
    // Comes after the open, because TFileHandling::OpenProjectFile ends on page 1 and would
    // replace the run page.
    if (HasOption(params, "-runmode"))
        actions.SelectPage(RunPage);
    if (HasOption(params, "-connect")) {
        actions.SelectPage(RunPage);
        actions.Connect();
    }
}

bool TCmdArgs::WantsVersion(const std::vector<std::string>& params) {
    return std::find(params.begin(), params.end(), "--version") != params.end();
}

bool TCmdArgs::WantsHelp(const std::vector<std::string>& params) {
    return std::find(params.begin(), params.end(), "--help") != params.end();
}

std::string TCmdArgs::VersionText() { return std::string("Skopra ") + SkopraVersion + "\n"; }

std::string TCmdArgs::HelpLanguage(const std::vector<std::string>& params,
                                   const std::vector<std::string>& userLanguages) {
    std::string chosen;
    // The same order as in EvaluateCommandLine, so "-lang=zh -lang=en" gives "zh" in both.
    for (const char* code : {"de", "en", "zh"})
        if (HasOption(params, std::string("-lang=") + code))
            chosen = code;
    if (!chosen.empty())
        return chosen;
    // The user's order of preference decides. "de", "de-AT" and "zh_CN" match, but "den" does not,
    // as its third character is no separator.
    for (const std::string& language : userLanguages)
        for (const char* code : {"de", "en", "zh"})
            if (StartsWithFolded(language, code) && (language.size() == 2 || language[2] == '-' || language[2] == '_'))
                return code;
    return "de";
}

std::string TCmdArgs::HelpText(const std::function<std::string(const TResString&)>& tr) {
    const std::pair<const char*, const TResString*> options[] = {
        {"-lang=de|en|zh", &ucmdargs::soptlang}, {"-fullscreen", &ucmdargs::soptfullscreen},
        {"-fullwindow", &ucmdargs::soptfullwindow}, {"-runmode", &ucmdargs::soptrunmode},
        {"-connect", &ucmdargs::soptconnect},   {"--version", &ucmdargs::soptversion},
        {"--help", &ucmdargs::sopthelp}};
    std::string text = tr(ucmdargs::susage) + "\n" + tr(ucmdargs::sfilefirst) + "\n";
    for (const auto& [option, description] : options) {
        std::string line = "  " + std::string(option);
        // Pads the option so that the descriptions start in one column; an option longer than 18
        // characters would be cut off.
        line.resize(20, ' ');
        text += line + tr(*description) + "\n";
    }
    return text;
}

} // namespace skopra
