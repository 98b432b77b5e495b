#pragma once
// The project file: one line-oriented text file holding, in this order, the general settings,
// the interfaces and, per worksheet, the worksheet followed by its instruments. Each part is a
// named set of typed entries (uFileSet.h); this unit walks the live objects and the file.
//
// Everything here runs on the user-interface thread while the terminal is disconnected.

#include "uFileSet.h"

#include <functional>
#include <string>
#include <string_view>

namespace skopra {

class TSKElement;

// Full path of the project file (empty for a new project) and its directory.
inline std::string ProjectPath;
inline std::string ProjectDir;

class TFileLoad {
public:
    // Writes the set's header and entries for CurrentObject.
    static void SaveSet(const TFLSet& set);
    // Reads the entry lines that follow a header line into the object the set provides.
    static void LoadSet(const TFLSet& set);
    // expected: the entry position the line is most likely for; advanced past the entry read.
    static void LoadEntry(const TFLSet& set, std::string_view line, std::size_t& expected);

    // ok is false when the file cannot be created or written completely; the previous file then
    // stays as it was, since the new one replaces it only once fully written.
    static void SaveProject(bool& ok);
    // ok is false when the file cannot be opened. The workspace must already be emptied.
    static void LoadProject(bool& ok);

    // The text SaveProject writes, and the reading of such a text.
    static std::string ProjectText();
    static void LoadProjectText(std::string_view text);

    // Start-up: the sets of the worksheet (built by buildSheetSet, which the worksheet layer
    // supplies), the general settings and the two interface kinds, in this order.
    static void RegisterSets(const std::function<void()>& buildSheetSet);

    // Shows a message to the user (the main window installs a message box).
    static inline std::function<void(const std::string&)> ShowMessage;

private:
    static void WriteLine(std::string_view line);
    static bool ReadLine(std::string_view& line);
    static void PushBack(std::string_view line);
    static void SaveInstrument(TSKElement* element);
};

} // namespace skopra
