#pragma once
// Start-up: InitMainWindow builds and wires every page, global object and file set in a fixed
// order; SecondInit runs once at the first idle moment and applies the command line.

#include <string>
#include <vector>

namespace skopra {

class TMainForm;

void InitMainWindow(TMainForm* form);
void SecondInit();
void FillSerialDevices();
void InsertFontSubstitutions();

// The command line without the program name; SecondInit evaluates it.
inline std::vector<std::string> CommandLineParams;

} // namespace skopra
