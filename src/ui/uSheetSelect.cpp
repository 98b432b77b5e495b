/*
 * Carries out a change of ribbon page: builds what the page needs, hides the other pages, shows
 * the chosen one and brings worksheets, lamps and compile state in line with it. PageChanged is
 * the entry and hands over to one Select method per page. Run and edit share the RunSheet widget
 * and differ in the mode TSheet is put into.
 */
#include "uSheetSelect.h"

#include "uMain.h"
#include "uMainHooks.h"
#include "uPagesWiring.h"
#include "uRunSheet.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <QStackedWidget>

namespace skopra {

namespace {
void HideLamps() {
    if (Terminal && Terminal->Ports)
        Terminal->Ports->HideLamps();
}

// Pages not built yet are null and skipped. The others are hidden before the chosen one is shown,
// so two pages are not visible together.
void ShowOnly(QWidget* page) {
    TMainForm* f = MainForm;
    for (QWidget* w :
         {static_cast<QWidget*>(f->RunSheet), f->InterfaceSheet, f->TerminalSheet, f->ConsoleSheet})
        if (w && w != page)
            w->hide();
    if (page)
        page->show();
}
} // namespace

void TSheetSelect::PageChanged(int index) {
    if (!MainForm)
        return;
    MainForm->BuildPage(index);
    // This has to come before the switch, because the Select methods use the page pointers;
    // SelectInterfacePage calls its page directly.
    if (index >= pgConsole)
        BuildInterfacePages();
    MainForm->MenueBar->setCurrentIndex(index);
    switch (index) {
    case pgRun:
        SelectRunPage();
        break;
    case pgEdit:
        SelectEditPage();
        break;
    case pgConsole:
        SelectConsolePage();
        break;
    case pgTerminal:
        SelectTerminalPage();
        break;
    case pgInterface:
        SelectInterfacePage();
        break;
    default:
        break;
    }
}

void TSheetSelect::SelectRunPage() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.HideChannelList);
    ShowOnly(MainForm->RunSheet);
    TSheet::EnterRunMode();
    CallHook(MainHooks.SetRunHiddenVisible, false);
    CallHook(MainHooks.CompileAll);
    CallHook(MainHooks.ShowCompileStateAll);
    HideLamps();
    if (TabLeiste)
        TabLeiste->MenuEnabled = false;
}

void TSheetSelect::SelectEditPage() {
    // The connection ends before the worksheets become editable.
    if (Terminal)
        Terminal->Disconnect();
    CallHook(MainHooks.HideCompileStateAll);
    ShowOnly(MainForm->RunSheet);
    CallHook(MainHooks.SetRunHiddenVisible, true);
    TSheet::EnterEditMode();
    HideLamps();
    if (TabLeiste)
        TabLeiste->MenuEnabled = true;
}

void TSheetSelect::SelectConsolePage() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.HideChannelList);
    ShowOnly(MainForm->ConsoleSheet);
    CallHook(MainHooks.CompileAll);
    HideLamps();
}

void TSheetSelect::SelectTerminalPage() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.HideChannelList);
    ShowOnly(MainForm->TerminalSheet);
    // Pending events are handled here so that the page just shown can appear before compiling
    // starts.
    QCoreApplication::processEvents();
    CallHook(MainHooks.CompileAll);
    HideLamps();
    CallHook(MainHooks.RefreshTerminalDisplay);
}

void TSheetSelect::SelectInterfacePage() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.HideChannelList);
    // The page's own preparation runs before it is shown.
    for (QWidget* w :
         {static_cast<QWidget*>(MainForm->RunSheet), MainForm->TerminalSheet, MainForm->ConsoleSheet})
        if (w)
            w->hide();
    CallHook(MainHooks.InterfacePageShown);
    MainForm->InterfaceSheet->show();
}

} // namespace skopra
