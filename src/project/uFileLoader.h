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
#include <vector>

namespace skopra {

class TSKElement;
class TSheetBase;
class TSKPort;

// Full path of the project file (empty for a new project) and its directory.
inline std::string ProjectPath;
inline std::string ProjectDir;

// Something in a file the loader read but could not take as it stands.
struct TLoadIssue {
    enum TKind {
        BadValue,       // a value not in its entry's text form; the value stays as it was
        TooLong,        // a text over its entry's maximum; not taken
        FormulaTooLong, // a formula over the maximum; the instrument is left without one
        LongLine,       // a line over MaxLineBytes; skipped
        UnknownSet,     // a set no class registered; dropped on the next save
        CutOff,         // the file ends inside a line, or with a header and no entry lines
    };
    TKind Kind;
    int Line;         // from 1
    std::string Name; // the key, or the set's header
    int Limit = 0;    // for the kinds about lengths
};

// One entry's value in its text form, as a line of the project file gives it after the key.
struct TFLValue {
    TFLEintrag* Entry;
    std::string Value;
};

struct TLoadResult {
    std::vector<TLoadIssue> Issues;
    bool Cancelled = false;
};

// Called after each set with the bytes read so far and the total; false cancels the reading.
using TLoadProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Why a file is not read as a project at all.
enum class TFileRefusal {
    None,
    CannotOpen, // with the system's error number
    NotRegular, // a folder, a device, a pipe
    TooBig,     // over MaxProjectBytes
    NotText,    // holds zero bytes: binary data
    NoKnownSet, // text, but no line begins a set the program knows
};

struct TFileCheck {
    TFileRefusal Refusal = TFileRefusal::None;
    int Error = 0; // errno for CannotOpen
};

class TFileLoad {
public:
    // A real project holds some kilobytes per worksheet; a file beyond this is not one, and
    // reading it would hold the window for minutes.
    static constexpr std::size_t MaxProjectBytes = 16u << 20;
    // The longest stored text in UTF-8, its quotes and a key, with room to spare.
    static constexpr std::size_t MaxLineBytes = 64u << 10;

    // Writes the set's header and entries for CurrentObject.
    static void SaveSet(const TFLSet& set);
    // Reads the entry lines that follow a header line into the object the set provides.
    static void LoadSet(const TFLSet& set);
    // expected: the entry position the line is most likely for; advanced past the entry read.
    static void LoadEntry(const TFLSet& set, std::string_view line, std::size_t& expected);

    // ok is false when the file cannot be created or written completely; the previous file then
    // stays as it was, since the new one replaces it only once fully written.
    static void SaveProject(bool& ok);
    // error: the system's error number of the step that failed, 0 when ok.
    static void SaveProject(bool& ok, int& error);
    // ok is false when the file cannot be opened. The workspace must already be emptied.
    static void LoadProject(bool& ok);

    // Reads a project file whole, within MaxProjectBytes, and checks that it is one; text then
    // holds it. Nothing of the workspace is touched, so a refused file leaves the open project.
    // A file that holds nothing but blanks passes: it opens as an empty project.
    static TFileCheck ReadProjectFile(const std::string& path, std::string& text);
    // The checks of ReadProjectFile on a text read already.
    static TFileRefusal CheckProjectText(std::string_view text);

    // The text SaveProject writes, and the reading of such a text.
    static std::string ProjectText();
    static TLoadResult LoadProjectText(std::string_view text, const TLoadProgress& progress = {});

    // One object's sets as the project file holds them: an instrument (with what is attached to
    // it), a worksheet's own set (withInstruments: followed by its instruments', as saved), an
    // interface, or the general settings.
    static std::string ElementText(TSKElement* element);
    static std::string SheetText(TSheetBase* sheet, bool withInstruments);
    static std::string PortText(TSKPort* port);
    static std::string GeneralText();
    // Reads such a text as a file is read. The first set goes into target when one is given
    // (instead of the object its set would make); the sets that make instruments make them on
    // sheet. Returns the object the last set went into.
    static TFLObject LoadText(std::string_view text, TFLObject target, TSheetBase* sheet = nullptr);
    // Two texts of one object as the functions above write them. True when loading the lines of
    // to that differ from from, alone, gives to exactly: both hold the same one set with the same
    // keys in the same order, and every entry whose line differs is Alone. values then holds those
    // entries with their values in to (and is of no use when false).
    static bool AloneValues(std::string_view from, std::string_view to, std::vector<TFLValue>& values);
    // Loads such values into an existing object as LoadText would load their lines.
    static void LoadValues(TFLObject target, const std::vector<TFLValue>& values);

    // Start-up: the sets of the worksheet (built by buildSheetSet, which the worksheet layer
    // supplies), the general settings and the registered interface kinds, in this order.
    static void RegisterSets(const std::function<void()>& buildSheetSet);

    // Shows a message to the user (the main window installs a message box).
    static inline std::function<void(const std::string&)> ShowMessage;

private:
    static void WriteLine(std::string_view line);
    static bool ReadLine(std::string_view& line, int& number);
    static void PushBack(std::string_view line, int number);
    static const TFLSet* SetOfHeader(std::string_view line);
    static void SaveInstrument(TSKElement* element);
};

} // namespace skopra
