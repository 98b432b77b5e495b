#pragma once
// The real program's workspace for project tests: the main window as start-up builds it (its
// worksheets and tab strip, its interface list, its settings wiring and every registered set),
// once per test program, and the emptying of the workspace that a new project does.
#include "TestWorkspace.h"
#include "uFileHandling.h"
#include "uFileLoader.h"
#include "uInit.h"
#include "uMain.h"
#include "uPorts.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QApplication>

namespace skopra::test {

inline void StartMainWindow() {
    if (MainForm)
        return;
    auto* form = new TMainForm;
    InitMainWindow(form);
    form->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
    form->show();
    QApplication::processEvents(); // the first idle moment
}

class TProjectWorkspace {
public:
    TProjectWorkspace() {
        StartMainWindow();
        FormatSettings.DecimalSeparator = ',';
        Empty();
    }
    ~TProjectWorkspace() { Empty(); }
    // As a new project leaves it: no interface, one empty worksheet that the next worksheet set
    // read fills.
    // The project file named before stays named.
    void Empty() {
        const std::string path = ProjectPath, dir = ProjectDir;
        FileHandling->NewProject();
        QApplication::processEvents();
        ProjectPath = path;
        ProjectDir = dir;
    }
    TSheet* Sheet(std::size_t i) const { return static_cast<TSheet*>(SheetList.at(i)); }
    static std::string Name(std::size_t i) { return TabLeiste->Caption(int(i)).toStdString(); }
};

} // namespace skopra::test
