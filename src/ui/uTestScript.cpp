/*
 * Drives the running application from a text file of steps and writes out its state.
 * StartTestScript reads the file named by SKOPRA_SCRIPT and hands its lines to a TScript, whose
 * Next runs one step per timer shot, so that the event loop works between steps. Steps call the
 * application's own functions or send mouse and key events straight to its widgets. Report writes
 * the state to a file. Questions and warnings are printed to standard output, and the questions
 * are answered with values that steps can set beforehand.
 */
#include "uTestScript.h"

#include "uChannelTable.h"
#include "uEditMode.h"
#include "uFileHandling.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPagesWiring.h"
#include "uRecordFile.h"
#include "uRibbonButton.h"
#include "uPorts.h"
#include "uConsoleSheet.h"
#include "uSKControls.h"
#include "uSKFileRec.h"
#include "uSheet.h"
#include "uTabBar.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace skopra {

namespace {

// sendEvent delivers at once, so both handlers have run when this returns. The release names the
// left button as the cause and NoButton as what is still held.
void SendClick(QWidget* w, QPoint local, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(local);
    const QPointF global(w->mapToGlobal(local));
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(w, &release);
}

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &release);
}

// Ctrl and a letter on the current worksheet, as edit mode takes its keys.
void CtrlKey(int key) {
    if (TSheet* sheet = TSheet::Current())
        SendKey(sheet, key, Qt::ControlModifier);
}

// A click on the channel list's entry for the channel in one of its two sections.
bool ClickChannel(const QString& section, int channel) {
    // False makes Run report the step as one it cannot run: no channel table, an unknown section
    // or a channel not in the list.
    if (!ChannelTable || (section != "in" && section != "out"))
        return false;
    const TChSetList& list = section == "in" ? ChannelTable->InList : ChannelTable->OutList;
    for (TChannelSet* entry : list.Sets)
        if (entry->Channel == channel) {
            SendClick(entry, QPoint(entry->width() / 4, entry->height() / 2));
            return true;
        }
    return false;
}

// A left-button drag on the current worksheet's edit overlay, from a point by an offset.
void DragAt(int x, int y, int dx, int dy) {
    TSheet* sheet = TSheet::Current();
    if (!sheet)
        return;
    TEditPanel* panel = EditPanelOf(sheet);
    // The start is given on the worksheet and translated to the overlay; the offset is added
    // afterwards, in the overlay's own pixels.
    const QPointF from(panel->mapFrom(sheet, QPoint(x, y))), to(from + QPointF(dx, dy));
    QMouseEvent press(QEvent::MouseButtonPress, from, from, panel->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    // The whole way is one move event. Its button is NoButton because no button changed, while the
    // held left button shows in the buttons state.
    QMouseEvent move(QEvent::MouseMove, to, to, panel->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, panel->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &release);
}

void ClickAt(int x, int y) {
    TSheet* sheet = TSheet::Current();
    if (!sheet)
        return;
    // childAt finds the innermost visible child at the point; on bare worksheet it gives null and
    // the sheet itself takes the click. The point is then translated to the receiver.
    QWidget* target = sheet->childAt(x, y);
    if (!target)
        target = sheet;
    SendClick(target, target->mapFrom(sheet, QPoint(x, y)));
}

void DeleteAll() {
    if (!TabLeiste)
        return;
    // Works through the tabs by selecting each in turn, so the last tab is the selected one
    // afterwards.
    for (int i = 0; i < TabLeiste->Count(); ++i) {
        TabLeiste->Select(i);
        TSheet* sheet = TSheet::Current();
        if (!sheet)
            continue;
        TEditPanel* panel = EditPanelOf(sheet);
        // A copy, so the loop stays valid if a click changes the panel's own list.
        const std::vector<TEditComp*> comps = panel->EditComponents;
        for (TEditComp* c : comps) {
            // Where the picture shows: a point of it not covered by pictures above it.
            std::optional<QPoint> at;
            for (int i = 0; i < 25 && !at; ++i) {
                // Tries the centres of a 5 by 5 grid over the picture, row by row. For a picture
                // 100 by 50, i = 7 is column 2 of row 1, at 100 * 5 / 10 = 50 and 50 * 3 / 10 =
                // 15.
                const QPoint p = c->MapToPanel(QPoint(c->width() * (2 * (i % 5) + 1) / 10, c->height() * (2 * (i / 5) + 1) / 10));
                if (panel->ComponentAt(p) == c)
                    at = p;
            }
            if (at)
                SendClick(panel, *at, Qt::ControlModifier);
            else
                Mark(c); // hidden whole under others: no click reaches it
        }
        SendKey(sheet, Qt::Key_Delete);
    }
}

void Report(const QString& path) {
    // Each report replaces the file's former content. If the file cannot be opened, nothing is
    // written and the script goes on.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&f);
    out << "connected " << (Terminal && Terminal->IsConnected() ? 1 : 0) << "\n";
    out << "page " << (MainForm && MainForm->TabBar ? MainForm->TabBar->SelectedIndex() : -1) << "\n";
    out << "title " << (MainForm ? MainForm->windowTitle() : QString()) << "\n";
    out << "interfaces " << TSKPort::PortList.size() << "\n";
    out << "sheets " << SheetList.size() << "\n";
    for (std::size_t i = 0; i < SheetList.size(); ++i) {
        out << "sheet " << i << " " << (TabLeiste ? TabLeiste->Caption(int(i)) : QString()) << "\n";
        for (TSKElement* e : SheetList[i]->ElementList)
            if (!e->Attached)
                out << "  " << QString::fromStdString(e->TypeName) << " " << QString::fromStdString(e->Denom())
                    << "\n";
    }
    for (TEditComp* c : Marked())
        if (c->Element)
            out << "marked " << QString::fromStdString(c->Element->Denom()) << "\n";
    if (ChannelTable && ChannelTable->Area() && ChannelTable->Area()->isVisible()) {
        for (const TChSetList* list : {&ChannelTable->InList, &ChannelTable->OutList}) {
            out << (list->Kind == 1 ? "channels in" : "channels out");
            for (const TChannelSet* entry : list->Sets)
                out << " " << entry->Channel;
            out << "\n";
        }
        if (SelectedChannelSet)
            out << "selected " << SelectedChannelSet->Channel << "\n";
    }
    // Whether recordings run, and what the user is told where they do not.
    auto oneLine = [](QString text) { return text.replace('\n', " | "); };
    // oneLine turns line breaks in a tip into bars, so the report can be read line by line; a lamp
    // that does not exist is written as a dash.
    if (InterfacePages.Cons)
        out << "consrec recording " << (InterfacePages.Cons->Recording ? 1 : 0) << " open "
            << (InterfacePages.Cons->FileOpen ? 1 : 0) << " lamp "
            << (InterfacePages.StatusFrameConsRec ? QString::number(InterfacePages.StatusFrameConsRec->Brush(), 16)
                                                  : QString("-"))
            << " tip " << oneLine(InterfacePages.StatusFrameConsRec ? InterfacePages.StatusFrameConsRec->toolTip()
                                                                     : QString())
            << "\n";
    if (InterfacePages.Cons)
        for (const QString& line : InterfacePages.Cons->Sheet()->Memo1->toPlainText().split('\n'))
            if (!line.trimmed().isEmpty())
                out << "console " << line << "\n";
    for (TSheetBase* sheet : SheetList)
        for (TSKElement* e : sheet->ElementList)
            if (auto* rec = dynamic_cast<TSKFileRec*>(e))
                out << "recorder " << QString::fromStdString(rec->Denom()) << " open " << (rec->Opened() ? 1 : 0)
                    << " visible " << (rec->isVisible() ? 1 : 0) << " frame "
                    << QString::number(rec->Frame->PenColor, 16) << " tip " << oneLine(rec->toolTip()) << "\n";
    // The values the instruments show: every channel some instrument listens to.
    if (Terminal) {
        // Held through the whole loop, so that nothing taking the same lock changes listeners or
        // values between two lines.
        std::lock_guard guard(Terminal->Lock);
        for (int ch = 0; ch < ChannelCount; ++ch)
            if (!Terminal->Kanal[ch].Listeners.empty())
                out << "value " << ch << " " << Terminal->Kanal[ch].Value << "\n";
    }
}

// Holds the remaining steps and the answers to questions. While it lives, the handlers set in its
// constructor print a line and return at once, so a run does not stall on a question.
class TScript : public QObject {
public:
    // Lives as long as the application: questions may come after the last step (closing).
    explicit TScript(QStringList steps) : QObject(qApp), fSteps(std::move(steps)) {
        // A script never waits for a person.
        SaveChangesQuestion = [this] {
            std::printf("question\n");
            std::fflush(stdout);
            return fAnswer;
        };
        RecordConsent.Ask = [this](const std::string& path) {
            std::printf("recordquestion %s\n", path.c_str());
            std::fflush(stdout);
            return fRecordAnswer;
        };
        // A warning is printed on one line instead of waiting in a box.
        WarningShown = [](const QString& text) {
            QString line = text;
            line.replace('\n', " | ");
            std::printf("warning %s\n", qPrintable(line));
            std::fflush(stdout);
        };
    }

    // Takes the first step off the list and books the next call with a timer, even for a delay of
    // 0, so queued events get their turn in between. Blank lines and those starting with # do
    // nothing but use up one such turn. At the end of the list no timer is set and the application
    // keeps running.
    void Next() {
        if (fSteps.isEmpty())
            return;
        const QString line = fSteps.takeFirst().trimmed();
        int delay = 0;
        if (!line.isEmpty() && !line.startsWith('#'))
            delay = Run(line);
        QTimer::singleShot(delay, this, [this] { Next(); });
    }

private:
    // Runs one step; the milliseconds to wait before the next.
    int Run(const QString& line) {
        // The first word picks the step, rest keeps the remainder with its inner spaces and args
        // splits it. For the line open my plan, rest is "my plan", so file names with spaces stay
        // whole; drag 10 20 30 0 gives four args.
        const QString word = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1).trimmed();
        const QStringList args = rest.split(' ', Qt::SkipEmptyParts);
        TMainForm* form = MainForm;
        // The branches test their word together with what they need, so click 10, with one
        // argument instead of two, falls to the last branch and is reported on stderr. toInt gives
        // 0 for text that is no number, so page alone selects page 0.
        if (word == "page" && form && form->TabBar)
            form->TabBar->Select(rest.toInt());
        else if (word == "sheet" && TabLeiste)
            TabLeiste->Select(rest.toInt());
        else if (word == "connect" && form)
            form->ButtonConnectClick();
        else if (word == "disconnect" && form)
            form->ButtonDisconnectClick();
        else if (word == "wait")
            return rest.toInt();
        else if (word == "new")
            CallHook(MainHooks.NewProject);
        else if (word == "save")
            CallHook(MainHooks.SaveCurrentProject);
        else if (word == "open" && FileHandling)
            FileHandling->OpenProjectFile(rest.toStdString());
        else if (word == "saveas" && FileHandling)
            FileHandling->SaveProjectAsFile(rest.toStdString());
        else if (word == "create" && MainHooks.CreateInstance.count(rest) && MainHooks.CreateInstance[rest])
            MainHooks.CreateInstance[rest]();
        else if (word == "click" && args.size() == 2)
            ClickAt(args[0].toInt(), args[1].toInt());
        else if (word == "drag" && args.size() == 4)
            DragAt(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
        else if (word == "undo" && form && form->ButtonUndo)
            SendClick(form->ButtonUndo, QPoint(10, 10));
        else if (word == "redo" && form && form->ButtonRedo)
            SendClick(form->ButtonRedo, QPoint(10, 10));
        else if (word == "deleteall")
            DeleteAll();
        else if (word == "copy")
            CtrlKey(Qt::Key_C);
        else if (word == "paste")
            CtrlKey(Qt::Key_V);
        else if (word == "channellist" && form)
            SendClick(form->ButtonKanalliste, QPoint(10, 10));
        else if (word == "channel" && args.size() == 2 && ClickChannel(args[0], args[1].toInt())) {
        }
        else if (word == "report")
            Report(rest);
        else if (word == "answer" && (rest == "save" || rest == "discard" || rest == "cancel"))
            fAnswer = rest == "save" ? TSaveAnswer::Save : rest == "discard" ? TSaveAnswer::Discard : TSaveAnswer::Cancel;
        else if (word == "recordanswer" && (rest == "yes" || rest == "no"))
            fRecordAnswer = rest == "yes";
        else if (word == "echo") {
            std::printf("%s\n", qPrintable(rest));
            std::fflush(stdout);
        } else if (word == "quit" && form)
            form->close();
        else {
            std::fprintf(stderr, "script: cannot run \"%s\"\n", qPrintable(line));
            std::fflush(stderr);
        }
        // Steps other than wait return 0; wait 500 has returned 500 above, which holds the next
        // step back for half a second.
        return 0;
    }

    ~TScript() override {
        // The question handlers capture this object, so they are cleared before it goes.
        SaveChangesQuestion = nullptr;
        RecordConsent.Ask = nullptr;
        WarningShown = nullptr;
    }

    QStringList fSteps;
    TSaveAnswer fAnswer = TSaveAnswer::Discard;
    bool fRecordAnswer = false;
};

} // namespace

void StartTestScript() {
    const QString path = qEnvironmentVariable("SKOPRA_SCRIPT");
    // Without the variable no script object is made, and the question handlers stay as they are.
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "script: cannot read %s\n", qPrintable(path));
        return;
    }
    // The whole file is read now, so later edits to it have no effect; a carriage return left at a
    // line's end is trimmed in Next. qApp owns the object.
    auto* script = new TScript(QString::fromUtf8(f.readAll()).split('\n'));
    // Queued behind SecondInit, so the command line has been applied first.
    QTimer::singleShot(0, script, [script] { QTimer::singleShot(0, script, [script] { script->Next(); }); });
}

} // namespace skopra
