#pragma once
// The program's real main window as after its start: made and shown once per test program,
// with its about form and every page built.

#include "uAbout.h"
#include "uInit.h"
#include "uMain.h"

#include <QApplication>

namespace skopra::test {

// False when the window was there already.
inline bool ShowMainWindowOnce() {
    if (MainForm)
        return false;
    auto* form = new TMainForm;
    InitMainWindow(form);
    form->FormAbout = new TFormAbout(form);
    form->show();
    QApplication::processEvents(); // SecondInit
    BuildPendingParts();
    return true;
}

} // namespace skopra::test
