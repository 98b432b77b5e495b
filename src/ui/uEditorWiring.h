#pragma once
// The editor's conventions on the main window: the undo history with its keys and ribbon
// buttons.

namespace skopra {

class TMainForm;

void WireEditor(TMainForm* form);
// The arrange menu's entries in the current language.
void ArrangeLangUpdate(TMainForm* form);

} // namespace skopra
