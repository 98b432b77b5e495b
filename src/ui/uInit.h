#pragma once
// Start-up: InitMainWindow builds and wires every page, global object and file set in a fixed
// order; SecondInit runs once at the first idle moment and applies the command line.

#include <string>
#include <vector>

namespace skopra {

class TMainForm;

void InitMainWindow(TMainForm* form);
void SecondInit();
// Builds every part that start-up leaves for its first use (ribbon pages, the interface,
// terminal and console pages, the property pages, the about box's contents), for a walk over
// all widgets such as the language switch.
void BuildPendingParts();
// Qt's own texts (standard dialogs and buttons) in the given language ("de", "en", "zh"),
// replacing the ones loaded before; false if Qt has no catalogue for it (its English then).
bool LoadQtTranslations(const std::string& language);
void InsertFontSubstitutions();

// The command line without the program name; SecondInit evaluates it.
inline std::vector<std::string> CommandLineParams;

} // namespace skopra
