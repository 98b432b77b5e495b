/*
 * Switches the main window between the normal view and two full views by showing, hiding and
 * placing MainForm's widgets by hand. A show call works only from vmNormal: it hides the ribbon,
 * puts a small menu in the top right corner and hands that menu to PlaceAlive. The matching end
 * call brings the ribbon back and passes Menue to PlaceAlive again. The mode and the saved bounds
 * are static, so they outlast each call.
 */
#include "uViewMode.h"

#include "uMain.h"

#include <QApplication>
#include <QScreen>

namespace skopra {

void TViewMode::ShowFullWindow() {
    if (ViewMode != vmNormal || !MainForm)
        return;
    // Set before HideRibbon, which processes events: a show request arriving there already fails
    // the test above.
    ViewMode = vmFullWindow;
    HideRibbon();
    MainForm->FullWindowMenu->move(MainForm->width() - MainForm->FullWindowMenu->width(), 0);
    MainForm->FullWindowMenu->show();
    MainForm->FullWindowMenu->raise();
    MainForm->PlaceAlive(MainForm->FullWindowMenu, 22, 2);
}

void TViewMode::ShowFullScreen() {
    if (ViewMode != vmNormal || !MainForm)
        return;
    ViewMode = vmFullScreen;
    HideRibbon();
    ToggleFullScreen();
    MainForm->FullScreenMenu->move(MainForm->width() - MainForm->FullScreenMenu->width(), 0);
    MainForm->FullScreenMenu->show();
    MainForm->FullScreenMenu->raise();
    MainForm->PlaceAlive(MainForm->FullScreenMenu, 22, 2);
}

void TViewMode::EndFullWindow() {
    if (ViewMode == vmNormal || !MainForm)
        return;
    ViewMode = vmNormal;
    ShowRibbon();
    MainForm->FullWindowMenu->hide();
    AliveToMenue();
}

void TViewMode::EndFullScreen() {
    if (ViewMode == vmNormal || !MainForm)
        return;
    ViewMode = vmNormal;
    // Leaves full screen first, because ShowRibbon takes its sizes from the form.
    ToggleFullScreen();
    ShowRibbon();
    MainForm->FullScreenMenu->hide();
    AliveToMenue();
}

void TViewMode::AliveToMenue() {
    MainForm->PlaceAlive(MainForm->Menue, MainForm->Menue->width() - 36, 6);
}

void TViewMode::HideRibbon() {
    MainForm->Menue->hide();
    MainForm->Panel1->setGeometry(0, 0, MainForm->width(), MainForm->height());
    QCoreApplication::processEvents();
}

void TViewMode::ShowRibbon() {
    const int top = MainForm->Menue->height();
    MainForm->Menue->show();
    // With a ribbon 120 high in a form 800 high, the panel starts at 120 and is 680 high.
    MainForm->Panel1->setGeometry(0, top, MainForm->width(), MainForm->height() - top);
}

void TViewMode::ToggleFullScreen() {
    TMainForm* f = MainForm;
    if (!f->isFullScreen()) {
        SavedMaximized = f->isMaximized();
        // While maximized, geometry() would give the maximized rectangle, so normalGeometry()
        // supplies the bounds.
        SavedBounds = SavedMaximized ? f->normalGeometry() : f->geometry();
        // The window system's full-screen state is the border-less window covering the monitor
        // that holds it.
        f->showFullScreen();
    } else if (SavedMaximized) {
        f->showMaximized();
    } else {
        f->showNormal();
        // The window system may still apply its own idea of the normal bounds; ours win.
        QCoreApplication::processEvents();
        f->setGeometry(SavedBounds);
    }
}

} // namespace skopra
