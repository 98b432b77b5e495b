#pragma once
// The editor's conventions on the main window: the undo history with its keys and ribbon
// buttons.

class QWidget;

namespace skopra {

class TMainForm;

void WireEditor(TMainForm* form);
// The edit page's arrange button (built with its page) follows the marking.
void WireArrangeButton(QWidget* button);
// The arrange menu's entries in the current language.
void ArrangeLangUpdate(TMainForm* form);

} // namespace skopra
