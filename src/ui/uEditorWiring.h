#pragma once
// The editor's conventions on the main window: the undo history with its keys and ribbon
// buttons.

namespace skopra {

class TMainForm;

void WireEditor(TMainForm* form);

} // namespace skopra
