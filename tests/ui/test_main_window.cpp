// The whole main window as start-up builds it: page switching, view modes, the manual command
// fields and the terminal's status display. One window per process, as in the program.
#include "../support/MainWindowOnce.h"
#include "IconButton.h"
#include "uAbout.h"
#include "uFileHandling.h"
#include "uModified.h"
#include "uInit.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uFileHandling.h"
#include "uFileLoader.h"
#include "PortTestSupport.h"
#include "uConsoleSheet.h"
#include "uInterfaceSheet.h"
#include "uPagesWiring.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uSettings.h"
#include "uRibbonButton.h"
#include "uRunSheet.h"
#include "uSKControls.h"
#include "uSendAnim.h"
#include "uSheet.h"
#include "uTabBar.h"
#include "uTabLeiste.h"
#include "uViewMode.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// Records the framework calls of the page switch, in order, and passes them on.
std::vector<std::string> Calls;

// Replaces the hook with a wrapper that notes the name first and then runs what was there before.
// The old function is copied: a wrapper holding a reference to the hook would end up calling
// itself. An empty hook is allowed and is only noted. The name is kept as a pointer, so pass a
// string literal.
void Record(std::function<void()>& hook, const char* name) {
    auto inner = hook;
    hook = [inner, name] {
        Calls.emplace_back(name);
        if (inner)
            inner();
    };
}

// Interfaces that all open (or all fail) without touching the network.
struct TFakePorts : TPortHooks {
    explicit TFakePorts(bool opens) : Opens(opens) {}
    // The comma counts the attempt first and then returns Opens, so failed attempts are counted
    // too.
    bool ConnectAll() override { return ++Connects, Opens; }
    void DisconnectAll() override {}
    void StartAll() override {}
    bool AnyLost() override { return false; }
    void HideLamps() override {}
    // Overwrites the caller's flag in both cases: a fake that opens reports each command as sent,
    // one that fails reports it as not sent.
    void SendAll(int, std::string_view, bool& sent) override { sent = Opens; }
    bool Opens;
    int Connects = 0;
};

// Puts fake interfaces in place for one test.
class TPortsScope {
public:
    // The interfaces in use are saved in the initialiser list, before the body puts the fake in
    // their place. Swapping the two would save the fake and lose the real ones.
    explicit TPortsScope(bool opens) : fFake(opens), fSaved(Terminal->Ports) { Terminal->Ports = &fFake; }
    // Disconnects while the fake is still in place, so the real interfaces never see the end of a
    // connection they did not open. The old pointer is put back before fFake is destroyed, which
    // happens after this body.
    ~TPortsScope() {
        Terminal->Disconnect();
        Terminal->Ports = fSaved;
    }
    TFakePorts fFake;

private:
    TPortHooks* fSaved;
};

// All tests of one process share the same window, and also the terminal, the interfaces and the
// options. A test that changes one of these has to put it back, which is why many end with
// Select(1) or RemoveAll.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These tests reach the controls of every page directly.
        if (!test::ShowMainWindowOnce())
            return;
        // Done once for the suite and not for each test, because wrapping a hook again would note
        // each call twice.
        Record(MainHooks.CompileAll, "CompileAll");
        Record(MainHooks.ShowCompileStateAll, "ShowCompileStateAll");
        Record(MainHooks.HideCompileStateAll, "HideCompileStateAll");
        // Wrapped by hand because Record handles only hooks without a parameter. The value goes
        // into the text, so a test can tell showing from hiding.
        auto runHidden = MainHooks.SetRunHiddenVisible;
        MainHooks.SetRunHiddenVisible = [runHidden](bool show) {
            Calls.emplace_back(show ? "SetRunHiddenVisible(true)" : "SetRunHiddenVisible(false)");
            if (runHidden)
                runHidden(show);
        };
    }
    static void TearDownTestSuite() { TSKPort::RemoveAll(); }
    void SetUp() override {
        Calls.clear();
        // A test may end in full screen or full window, also when an assertion stops it early, so
        // the ribbon is brought back here. The second branch also runs when the mode is already
        // normal.
        if (TViewMode::ViewMode == TViewMode::vmFullScreen)
            TViewMode::EndFullScreen();
        else
            TViewMode::EndFullWindow();
        f = MainForm;
    }
    void Select(int page) { f->TabBar->Select(page); }
    static int CountOf(const char* name) { return int(std::count(Calls.begin(), Calls.end(), name)); }

    TMainForm* f = nullptr;
};

// Selects no page and creates nothing itself. It would fail after a test in the same process that
// left another page in front or changed the interfaces.
TEST_F(MainWindowTest, FreshStartShowsEditPageWithOneSheetAndOneUdpInterface) {
    EXPECT_EQ(f->TabBar->SelectedIndex(), 1);
    EXPECT_EQ(f->MenueBar->currentIndex(), 1);
    EXPECT_TRUE(f->RunSheet->isVisible());
    EXPECT_EQ(SheetList.size(), 1u);
    EXPECT_EQ(TabLeiste->Caption(0), "Blatt 1");
    EXPECT_EQ(TSKPort::PortList.size(), 1u);
    EXPECT_EQ(f->windowTitle(), "Skopra");
    EXPECT_EQ(f->StatusLabel->text(), "Getrennt");
    EXPECT_TRUE(TabLeiste->MenuEnabled);
    EXPECT_TRUE(TSheet::EditMode);
}

// The version is escaped because a dot in it would otherwise match any character. The anchors
// reject text before or after the two lines, and the date pattern accepts the years 2000 to 2099.
TEST_F(MainWindowTest, AboutBoxShowsThisBuildsVersionArchitectureAndDate) {
    // The version the build was configured with, the processor it was built for, the day.
    const QRegularExpression lines("^Version: " + QRegularExpression::escape(SKOPRA_PROJECT_VERSION) +
                                   " \\(Linux [a-z0-9_]+\\)\nDatum: 20\\d\\d-\\d\\d-\\d\\d$");
    const QString text = f->FormAbout->Memo()->toPlainText();
    EXPECT_TRUE(lines.match(text).hasMatch()) << text.toStdString();
}

TEST_F(MainWindowTest, LayoutFollowsTheDesignTable) {
    f->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
    // The geometries are read only after the pending events have run, so that the resize has
    // reached the child widgets.
    QApplication::processEvents();
    EXPECT_EQ(f->Menue->geometry(), QRect(0, 0, 954, 120));
    EXPECT_EQ(f->TabBar->geometry(), QRect(120, 0, 954 - 255, 30));
    EXPECT_EQ(f->IconButtonSave->geometry(), QRect(90, 0, 29, 29));
    EXPECT_EQ(f->IconButtonExtras->geometry(), QRect(925, 0, 29, 29));
    EXPECT_EQ(f->MenueBar->geometry(), QRect(0, 30, 954, 90));
    EXPECT_EQ(f->Panel1->geometry(), QRect(0, 120, 954, 509 - 120));
    EXPECT_EQ(f->StatusLabel->x(), 824);
    EXPECT_EQ(f->Alive->geometry(), QRect(954 - 36, 6, 4, 4));
    // Anchored right: a wider window keeps the right-hand distances.
    f->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_EQ(f->TabBar->width(), 1200 - 255);
    EXPECT_EQ(f->IconButtonExtras->x(), 1200 - 29);
    // The window grew from 954 to 1200, which is 246 more, and a control anchored right moves by
    // the same amount.
    EXPECT_EQ(f->StatusLabel->x(), 824 + 246);
    // The panel below the ribbon is 600 - 120 = 480 high. The strip starts 21 above its lower edge
    // and is 20 high, which leaves one free pixel row beneath it.
    EXPECT_EQ(TabLeiste->geometry(), QRect(0, 600 - 120 - 21, 1200, 20));
    EXPECT_EQ(f->EditSimulateRecv->text(), "#1F10;");
    EXPECT_EQ(f->EditSimulateSend->text(), "#25STest;");
}

TEST_F(MainWindowTest, RunPageCompilesAndEditPageHidesCompileState) {
    Select(0);
    // The complete list is compared, so the order counts as well: the run-hidden elements are
    // switched first, then everything is compiled, and only then is the compile state shown.
    EXPECT_EQ(Calls,
              (std::vector<std::string>{"SetRunHiddenVisible(false)", "CompileAll", "ShowCompileStateAll"}));
    EXPECT_FALSE(TabLeiste->MenuEnabled);
    EXPECT_FALSE(TSheet::EditMode);
    Calls.clear();
    Select(1);
    EXPECT_EQ(Calls, (std::vector<std::string>{"HideCompileStateAll", "SetRunHiddenVisible(true)"}));
    EXPECT_TRUE(TabLeiste->MenuEnabled);
}

TEST_F(MainWindowTest, EachPageShowsExactlyItsForm) {
    struct Row {
        int page;
        QWidget* shown;
        int compiles;
    };
    // Pages 0 and 1 share RunSheet and differ in compiling: entering the run page compiles once,
    // entering the edit page does not. The edit page comes last so that the shared window is left
    // on it.
    const Row rows[] = {{2, f->ConsoleSheet, 1},
                        {3, f->TerminalSheet, 1},
                        {4, f->InterfaceSheet, 0},
                        {0, f->RunSheet, 1},
                        {1, f->RunSheet, 0}};
    for (const Row& r : rows) {
        // Cleared for each row, so the count below covers this one page switch only.
        Calls.clear();
        Select(r.page);
        for (QWidget* w :
             {static_cast<QWidget*>(f->RunSheet), f->ConsoleSheet, f->TerminalSheet, f->InterfaceSheet})
            EXPECT_EQ(w->isVisible(), w == r.shown)
                << "page " << r.page << " form " << w->objectName().toStdString();
        EXPECT_EQ(f->MenueBar->currentIndex(), r.page);
        EXPECT_EQ(CountOf("CompileAll"), r.compiles) << "page " << r.page;
    }
}

TEST_F(MainWindowTest, EditPageDisconnectsARunningConnection) {
    TPortsScope ports(true);
    Select(0);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    ASSERT_TRUE(Terminal->IsConnected());
    EXPECT_EQ(f->StatusLabel->text(), "Verbunden");
    EXPECT_EQ(f->ConnectStatus3->Brush(), clLime);
    // isVisibleTo asks whether the lamp would be seen if the main window were, so it reacts to the
    // lamp or a parent below the window being hidden, not to the state of the window itself.
    EXPECT_TRUE(f->Alive->isVisibleTo(f));
    // Nothing here presses a disconnect button: the page switch alone has to end the connection
    // and reset the status, the colour and the lamp.
    Select(1);
    EXPECT_FALSE(Terminal->IsConnected());
    EXPECT_EQ(f->StatusLabel->text(), "Getrennt");
    EXPECT_EQ(f->ConnectStatus3->Brush(), clSilver);
    EXPECT_FALSE(f->Alive->isVisibleTo(f));
}

TEST_F(MainWindowTest, FailedConnectBringsTheInterfacePageToTheFront) {
    // With this fake ConnectAll returns false, so the click handler takes its failure path without
    // any real interface being tried.
    TPortsScope ports(false);
    Select(0);
    f->ButtonConnectClick();
    EXPECT_EQ(f->TabBar->SelectedIndex(), 4);
    EXPECT_TRUE(f->InterfaceSheet->isVisible());
    EXPECT_EQ(f->StatusLabel->text(), "Getrennt");
    EXPECT_EQ(f->ConnectStatus3->Brush(), clSilver);
    Select(1);
}

TEST_F(MainWindowTest, FloatingConnectFromEditPageSwitchesToRunPageFirst) {
    TPortsScope ports(true);
    Select(1);
    TViewMode::ShowFullWindow();
    // Cleared after the switch to full window, so the one CompileAll counted below belongs to the
    // page change made by the click.
    Calls.clear();
    QTest::mouseClick(f->ButtonFWConnect, Qt::LeftButton);
    EXPECT_EQ(f->TabBar->SelectedIndex(), 0);
    EXPECT_EQ(CountOf("CompileAll"), 1);
    EXPECT_TRUE(Terminal->IsConnected());
    EXPECT_TRUE(f->Alive->isVisibleTo(f));
    EXPECT_EQ(f->Alive->parentWidget(), f->FullWindowMenu);
    // The alive lamp blinks white, black, white with the refresh ticks.
    Terminal->RefreshAll();
    const TColor first = f->AliveColor();
    Terminal->RefreshAll();
    // Only the change of colour between two ticks is checked, so the test does not depend on which
    // colour the first tick shows.
    EXPECT_NE(f->AliveColor(), first);
    // A simulated send while connected reaches the interfaces: state 1.
    f->BitBtnSendSimuClick();
    EXPECT_EQ(f->LastSendKind(), TAnim::akSent);
    QTest::mouseClick(f->ButtonFWDisconnect, Qt::LeftButton);
    EXPECT_FALSE(Terminal->IsConnected());
    Select(1);
}

TEST_F(MainWindowTest, SimulatedReceiveDecodesFromTheFirstHash) {
    struct Row {
        const char* text;
        int channel;
        double value;
    };
    // In the second row the text before the hash is skipped, so "abc#2F1;" sets channel 2 to 1.
    // The third row shows the same for a slash directly before the hash. Each row has its own
    // channel, so a value left by an earlier row cannot make a later one pass.
    const Row rows[] = {{"#1F10;", 1, 10}, {"abc#2F1;", 2, 1}, {"/#3F7;", 3, 7}};
    for (const Row& r : rows) {
        f->EditSimulateRecv->setText(r.text);
        f->EditSimulateRecv->setFocus();
        QTest::keyClick(f->EditSimulateRecv, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(Terminal->Kanal[r.channel].Value, r.value) << r.text;
        // Nobody listens to these channels, so every command shows the red state.
        EXPECT_EQ(f->LastRecvKind(), TAnim::akInvalid) << r.text;
    }
    EXPECT_EQ(f->EditSimulateRecv->text(), "/#3F7;") << "Enter is swallowed, the text stays";
}

// Regression: every instrument of a project landed on the first worksheet, so a second worksheet
// came up empty and saving lost which worksheet an instrument was on.
TEST_F(MainWindowTest, InstrumentsOfAProjectLandOnTheirOwnWorksheets) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zwei.skop");
    {
        // The inner block closes the file at its end. Without that, written text could still sit
        // in the buffer when the project is opened below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SKSHEET\nname \"Eins\"\nSKBUTTON\ndenom \"A\"\n"
                "SKSHEET\nname \"Zwei\"\nSKBUTTON\ndenom \"B\"\nSKSWITCH\ndenom \"C\"\n");
    }
    FileHandling->OpenProjectFile(path.toStdString());
    // Has to be an assertion that stops the test, because the lines below access the second
    // worksheet by index.
    ASSERT_EQ(SheetList.size(), 2u);
    const std::vector<std::size_t> counts{SheetList[0]->ElementList.size(), SheetList[1]->ElementList.size()};
    // Button A belongs to "Eins", button B and switch C to "Zwei". If all of them landed on the
    // first worksheet, the counts would be 3 and 0.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2}));
    for (TSheetBase* s : SheetList)
        for (TSKElement* e : s->ElementList)
            EXPECT_EQ(e->parentWidget(), s) << e->Denom();
    // The first worksheet is shown; the second one, with its instruments, is not.
    EXPECT_EQ(TabLeiste->SelectedIndex(), 0);
    EXPECT_FALSE(SheetList[1]->isVisible());
    // Replaces the loaded project, so its two worksheets do not stay behind for the next test.
    FileHandling->NewProject();
}

TEST_F(MainWindowTest, SimulatedSendWithoutConnectionShowsNotSent) {
    ASSERT_FALSE(Terminal->IsConnected());
    f->EditSimulateSend->setFocus();
    QTest::keyClick(f->EditSimulateSend, Qt::Key_Return);
    EXPECT_EQ(f->LastSendKind(), TAnim::akNotSent);
    // The strip plays a yellow bar that slides right and is gone after six ticks.
    const auto bars = f->PanelSendSimu->findChildren<QWidget*>();
    // Stops the test when no bar was made, since back() on an empty list is not allowed.
    ASSERT_FALSE(bars.isEmpty());
    const int startX = bars.back()->x();
    EXPECT_EQ(startX, f->PanelSendSimu->width() - 80);
    EXPECT_EQ(bars.back()->palette().color(QPalette::Window), QColor(255, 255, 0));
    // Waits four intervals longer than the animation has steps, because timers may fire late on a
    // busy machine. The check after it expects no child widget at all, so a permanent child of the
    // strip would make it fail.
    QTest::qWait(TAnim::Interval * (TAnim::Steps + 4));
    EXPECT_TRUE(f->PanelSendSimu->findChildren<QWidget*>().isEmpty());
}

TEST_F(MainWindowTest, FullScreenThenFullWindowStaysFullScreen) {
    Select(0);
    // Starts from a plain window of known size. The geometry to compare with is read after the
    // events have run, as the window system may adjust what was asked for.
    f->showNormal();
    f->setGeometry(50, 60, 900, 500);
    QApplication::processEvents();
    const QRect before = f->geometry();
    TViewMode::ShowFullScreen();
    // Asked for while full screen is on, so it must change nothing: the mode stays, and the menu
    // for full window stays hidden.
    TViewMode::ShowFullWindow();
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmFullScreen);
    EXPECT_TRUE(f->FullScreenMenu->isVisible());
    EXPECT_FALSE(f->FullWindowMenu->isVisible());
    EXPECT_FALSE(f->Menue->isVisible());
    EXPECT_EQ(f->Panel1->y(), 0);
    EXPECT_TRUE(f->isFullScreen());
    QTest::mouseClick(f->ButtonStopFullScreen, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmNormal);
    EXPECT_FALSE(f->isFullScreen());
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->geometry(), before);
    EXPECT_TRUE(f->Menue->isVisible());
    EXPECT_EQ(f->Panel1->y(), TMainForm::MenueHeight);
    // The alive lamp moves between the menus with the view mode, so leaving full screen has to
    // give it back to the ribbon.
    EXPECT_EQ(f->Alive->parentWidget(), f->Menue);
}

TEST_F(MainWindowTest, ReturningFromFullScreenRestoresMaximised) {
    f->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(f->isMaximized());
    TViewMode::ShowFullScreen();
    EXPECT_TRUE(f->isFullScreen());
    TViewMode::EndFullScreen();
    QApplication::processEvents();
    EXPECT_TRUE(f->isMaximized());
    EXPECT_FALSE(f->isFullScreen());
    // The window is shared, so it must not stay maximised for tests that count on its size.
    f->showNormal();
}

TEST_F(MainWindowTest, FullWindowHidesTheRibbonOnly) {
    TViewMode::ShowFullWindow();
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmFullWindow);
    EXPECT_FALSE(f->Menue->isVisible());
    EXPECT_TRUE(f->FullWindowMenu->isVisible());
    // The small menu is 90 wide and sits in the upper right corner of the window, where the hidden
    // ribbon was.
    EXPECT_EQ(f->FullWindowMenu->geometry(), QRect(f->width() - 90, 0, 90, 29));
    EXPECT_EQ(f->Alive->pos(), QPoint(22, 2));
    // With the ribbon gone the sheet starts at the top and takes the full height of the window,
    // not just the part below 120.
    EXPECT_EQ(f->RunSheet->geometry(), QRect(0, 0, f->width(), f->height()));
    EXPECT_EQ(TabLeiste->y(), f->height() - 21);
    EXPECT_FALSE(f->isFullScreen());
    TViewMode::ShowFullScreen(); // refused while full window is on
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmFullWindow);
    QTest::mouseClick(f->ButtonStopFullWindow, Qt::LeftButton);
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmNormal);
    EXPECT_TRUE(f->Menue->isVisible());
    EXPECT_FALSE(f->FullWindowMenu->isVisible());
}

TEST_F(MainWindowTest, OnlyBuiltInstrumentsAreOfferedAndTheyLandOnTheCurrentSheet) {
    for (QMenu* m : {f->Popup_AnalogDigital, f->Popup_Diagramme, f->Popup_Textinstrum, f->Popup_Schaltinstrum,
                     f->Popup_Optische, f->Popup_Erweitert})
        for (QAction* a : m->actions())
            EXPECT_EQ(a->isEnabled(), MainHooks.CreateInstance.count(a->data().toString()) == 1)
                << a->text().toStdString();
    EXPECT_TRUE(MainHooks.CreateInstance.count("TSKNumericDisp"));
    Select(1);
    TSheet* sheet = TSheet::Current();
    const size_t before = sheet->ElementList.size();
    // Triggering goes through the same action as a click in the menu. A disabled action would not
    // fire, and the count would stay the same.
    f->Popup_AnalogDigital->actions().front()->trigger();
    EXPECT_EQ(sheet->ElementList.size(), before + 1);
}

// Without unsaved changes closing asks nothing (the question itself: test_unsaved_changes).
TEST_F(MainWindowTest, ClosingWithoutChangesDisconnectsWithoutAsking) {
    TPortsScope ports(true);
    Select(0);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    // Earlier steps may have marked the project as changed, which would bring up the question this
    // test wants to see left out.
    ClearModified();
    int asked = 0;
    // The function holds a reference to the local counter, so it must be removed again before the
    // test ends.
    SaveChangesQuestion = [&asked] {
        ++asked;
        return TSaveAnswer::Cancel;
    };
    QCloseEvent e;
    // Sending the event directly runs the close handler but does not by itself hide the window as
    // close() would, so the following tests can go on using it.
    QApplication::sendEvent(f, &e);
    SaveChangesQuestion = nullptr;
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_FALSE(Terminal->IsConnected());
}

TEST_F(MainWindowTest, ConnectingWithoutAnyInterfaceSaysSoInsteadOfConnecting) {
    TSKPort::RemoveAll();
    Select(0);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    EXPECT_FALSE(Terminal->IsConnected());
    EXPECT_EQ(f->StatusLabel->text(), "Keine Schnittstelle eingerichtet");
    EXPECT_EQ(f->TabBar->SelectedIndex(), 4); // where interfaces are made
    // Puts back one UDP interface like the one made at start-up, since RemoveAll above emptied the
    // list.
    MainHooks.AddInterface(*FindPortKind(TUDPPort::SetName));
    Select(1);
}

TEST_F(MainWindowTest, AConsoleRecordingFileInTheProjectFolderIsStoredByName) {
    QTemporaryDir dir;
    const std::string saved = ProjectDir;
    // The trailing slash belongs to the value, as in the folders that the command line passes on.
    ProjectDir = dir.path().toStdString() + "/";
    // Takes the place of the file dialog: it sets the path and returns true as if a file had been
    // chosen. It uses local variables by reference, so it is reset at the end of the test.
    EEDialogs.File = [&](const QString&, const QString&, const QString&, bool save, QString& path) {
        EXPECT_TRUE(save);
        path = dir.filePath("konsole.txt");
        return true;
    };
    QTest::mouseClick(f->ButtonConsFile, Qt::LeftButton);
    EXPECT_EQ(Settings->Hooks()->ConsoleRecFile(), "konsole.txt");
    // A file outside the project folder must keep its full path, because its name alone would not
    // lead back to it.
    EEDialogs.File = [&](const QString&, const QString&, const QString&, bool, QString& path) {
        path = "/elsewhere/konsole.txt";
        return true;
    };
    QTest::mouseClick(f->ButtonConsFile, Qt::LeftButton);
    EXPECT_EQ(Settings->Hooks()->ConsoleRecFile(), "/elsewhere/konsole.txt");
    EEDialogs.File = nullptr;
    ProjectDir = saved;
}

// The option as a user sets it, and what the window shows of a serial device that is unplugged
// and plugged in again: the interface's lamp waits in orange, also across page switches, the
// console notes loss and return with the time, and the lamp turns green on return.
TEST_F(MainWindowTest, AutoReconnectShowsTheWaitingLampAndNotesLossAndReturn) {
    using test::WaitFor;
    QTemporaryDir dir;
    test::PluggedDevice device(dir.filePath("ttyUSB0").toStdString());
    device.Plug();
    TSKPort::RemoveAll(); // the start-up interface has private addresses
    auto* com = TComPort::AddComPort();
    com->SetPortName(device.Link);
    auto* box = dynamic_cast<TPortBox*>(com->PortBox);
    ASSERT_NE(box, nullptr);
    Select(0);
    ASSERT_FALSE(f->CheckBoxAutoReconnect->isChecked());
    QTest::mouseClick(f->CheckBoxAutoReconnect, Qt::LeftButton);
    EXPECT_TRUE(AutoReconnectOption);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    ASSERT_TRUE(Terminal->IsConnected());
    QPlainTextEdit* console = InterfacePages.Cons->Sheet()->Memo1;
    // Emptied here so that the last console line read below comes from this connection and not
    // from an earlier one.
    console->clear();

    device.Unplug();
    // The loss is noticed only while events run, so the test waits for it. The status label gets a
    // wait of its own, because it need not change at the same moment as the interface.
    ASSERT_TRUE(WaitFor([&] { return com->Waiting(); }));
    // An interface that waits for its device does not end the connection as a whole.
    EXPECT_TRUE(Terminal->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return f->StatusLabel->text() == "Wartet auf Gerät"; }));
    EXPECT_EQ(f->ConnectStatus3->Brush(), clOrange);
    EXPECT_TRUE(f->StatusLabel->toolTip().startsWith(QString::fromStdString(device.Link) + " | 115200: Wartet"))
        << f->StatusLabel->toolTip().toStdString();
    Select(4);
    EXPECT_TRUE(box->Lamp->isVisible());
    EXPECT_EQ(box->Lamp->Brush(), TPortBox::LampWaiting);
    EXPECT_TRUE(box->Lamp->toolTip().startsWith("Wartet auf das Gerät, neuer Versuch jede Sekunde\n"))
        << box->Lamp->toolTip().toStdString();
    Select(2);
    Select(4);
    EXPECT_TRUE(box->Lamp->isVisible()) << "a page switch hid the waiting lamp";
    const QRegularExpression stamp("^\\d\\d:\\d\\d\\.\\d\\d ");
    const QString lost = "Verbindung verloren: " + QString::fromStdString(device.Link) +
                         " | 115200: Ein-/Ausgabefehler: Gerät getrennt oder ausgeschaltet";
    // Empty parts are skipped so that a line break at the end of the text does not make last() an
    // empty string.
    QStringList lines = console->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(stamp)) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(lost)) << lines.last().toStdString();

    device.Plug();
    ASSERT_TRUE(WaitFor([&] { return com->Connected(); }, 2500));
    EXPECT_FALSE(com->Waiting());
    EXPECT_EQ(box->Lamp->Brush(), TPortBox::LampConnected);
    ASSERT_TRUE(WaitFor([&] { return f->StatusLabel->text() == "Verbunden"; }));
    EXPECT_EQ(f->ConnectStatus3->Brush(), clLime);
    lines = console->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.last().contains(stamp)) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith("Verbindung wiederhergestellt: " + QString::fromStdString(device.Link) +
                                      " | 115200"))
        << lines.last().toStdString();

    QTest::mouseClick(f->ButtonDisconnect, Qt::LeftButton);
    Select(0);
    // The option outlives this test, and the next one asserts that it is off, so it is switched
    // back with a second click.
    QTest::mouseClick(f->CheckBoxAutoReconnect, Qt::LeftButton);
    EXPECT_FALSE(AutoReconnectOption);
    TSKPort::RemoveAll();
}

// A serial device unplugged without automatic reconnection: the connection ends and the window
// says why, in the status, on the interface's lamp and on the console.
TEST_F(MainWindowTest, UnpluggedDeviceWithoutReconnectionEndsTheConnectionWithItsReason) {
    using test::WaitFor;
    test::Pty device;
    TSKPort::RemoveAll();
    auto* com = TComPort::AddComPort();
    com->SetPortName(device.SlaveName);
    auto* box = dynamic_cast<TPortBox*>(com->PortBox);
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(AutoReconnectOption);
    Select(0);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    ASSERT_TRUE(Terminal->IsConnected());
    QPlainTextEdit* console = InterfacePages.Cons->Sheet()->Memo1;
    console->clear();

    // Closing the master end of the pseudo-terminal makes the slave end fail like a device that
    // was pulled out.
    device.CloseMaster();
    ASSERT_TRUE(WaitFor([] { return !Terminal->IsConnected(); }));
    const QString where = QString::fromStdString(device.SlaveName) + " | 115200";
    const QString reason = "Ein-/Ausgabefehler: Gerät getrennt oder ausgeschaltet";
    EXPECT_EQ(f->StatusLabel->text(), "Verbindung verloren");
    EXPECT_EQ(f->ConnectStatus3->Brush(), clRed);
    // The port's speed is not set in this test, so the 115200 in the text is the value a new port
    // starts with.
    EXPECT_EQ(f->StatusLabel->toolTip(), where + ": " + reason);
    EXPECT_EQ(f->TabBar->SelectedIndex(), 0) << "the run page stays in front";
    Select(4);
    EXPECT_TRUE(box->Lamp->isVisible());
    EXPECT_EQ(box->Lamp->Brush(), TPortBox::LampFailed);
    EXPECT_EQ(box->Lamp->toolTip(), reason);
    EXPECT_TRUE(console->toPlainText().contains("Verbindung verloren: " + where + ": " + reason))
        << console->toPlainText().toStdString();
    TSKPort::RemoveAll();
}

// With automatic reconnection a device absent at "Verbinden" does not stop the others: they
// connect, the status shows the waiting with its reason, and the device joins when it appears.
TEST_F(MainWindowTest, WithReconnectionAnAbsentDeviceWaitsWhileTheOthersConnect) {
    using test::WaitFor;
    QTemporaryDir dir;
    // The device is created but not plugged in, so the link the first port points to does not
    // exist when connecting starts.
    test::PluggedDevice device(dir.filePath("ttyUSB0").toStdString());
    TSKPort::RemoveAll();
    auto* com = TComPort::AddComPort();
    com->SetPortName(device.Link);
    test::Pty present;
    auto* other = TComPort::AddComPort();
    other->SetPortName(present.SlaveName);
    Select(0);
    QTest::mouseClick(f->CheckBoxAutoReconnect, Qt::LeftButton);
    ASSERT_TRUE(AutoReconnectOption);

    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    // One port that opened is enough for the terminal to count as connected. The absent one stays
    // in the list and waits.
    ASSERT_TRUE(Terminal->IsConnected());
    EXPECT_TRUE(other->Connected());
    EXPECT_TRUE(com->Waiting());
    EXPECT_EQ(f->StatusLabel->text(), "Wartet auf Gerät");
    EXPECT_EQ(f->ConnectStatus3->Brush(), clOrange);
    // The tool tip is built from three parts: the interface, the waiting with its interval, and
    // the reason the last try failed.
    EXPECT_EQ(f->StatusLabel->toolTip(), QString::fromStdString(device.Link) + " | 115200: " +
                                             "Wartet auf das Gerät, neuer Versuch jede Sekunde: " +
                                             "Gerät nicht vorhanden (" + QString::fromStdString(device.Link) + ")");
    EXPECT_EQ(f->TabBar->SelectedIndex(), 0);

    device.Plug();
    ASSERT_TRUE(WaitFor([&] { return com->Connected(); }, 2500));
    ASSERT_TRUE(WaitFor([&] { return f->StatusLabel->text() == "Verbunden"; }));
    EXPECT_EQ(f->ConnectStatus3->Brush(), clLime);
    EXPECT_EQ(f->StatusLabel->toolTip(), "");

    QTest::mouseClick(f->ButtonDisconnect, Qt::LeftButton);
    QTest::mouseClick(f->CheckBoxAutoReconnect, Qt::LeftButton);
    TSKPort::RemoveAll();
}

// "Verbinden..." lets pending events through once; a second click on the connect button
// waiting then must not connect a second time inside the first.
TEST_F(MainWindowTest, ASecondConnectClickWhileConnectingIsNotASecondConnection) {
    TPortsScope ports(true);
    Select(0);
    bool whileConnecting = false;
    // The queued call stays in the event queue until events are processed. The first click does
    // that in the middle of connecting, so the second click runs nested inside the first.
    QMetaObject::invokeMethod(
        f->ButtonConnect,
        [this, &whileConnecting] {
            whileConnecting = Terminal->IsConnecting();
            QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
        },
        Qt::QueuedConnection);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    ASSERT_TRUE(Terminal->IsConnected());
    // Lets the queued call run now if connecting did not process it. It uses a local variable by
    // reference, and whileConnecting would then be false and show that the clicks did not overlap.
    QApplication::processEvents();
    EXPECT_TRUE(whileConnecting) << "the second click came after the connect";
    EXPECT_EQ(ports.fFake.Connects, 1);
    EXPECT_EQ(f->StatusLabel->text(), "Verbunden");
}

// A command the kernel refuses to send is not lost in silence: the console says how many and why.
TEST_F(MainWindowTest, FailedUdpSendsAreToldOnTheConsole) {
    using test::WaitFor;
    test::UdpPeer device;
    TSKPort::RemoveAll();
    auto* udp = TUDPPort::AddUDPPort();
    udp->SetLocalIP("127.0.0.1");
    // Port 0 lets the system pick a free local port, so the test does not collide with other
    // programs.
    udp->SetLocalPort("0");
    udp->SetPeerIP("127.0.0.1");
    udp->SetPeerPort(std::to_string(device.Port));
    Select(0);
    QTest::mouseClick(f->ButtonConnect, Qt::LeftButton);
    ASSERT_TRUE(Terminal->IsConnected());
    QPlainTextEdit* console = InterfacePages.Cons->Sheet()->Memo1;
    console->clear();
    // The command has 3 + 70000 + 1 = 70004 bytes, more than the 65507 that fit into one UDP
    // datagram over IPv4, so the system refuses it even on the loopback address.
    const std::string tooLong = "#1S" + std::string(70000, 'x') + ";";
    bool sent = false;
    Terminal->Send(1, tooLong, sent);
    // Sent twice so that the console has to gather both failures into one line, which begins with
    // the count 2.
    Terminal->Send(1, tooLong, sent);
    const QString line = "2 Befehle nicht gesendet: UDP 127.0.0.1 /" + QString::number(device.Port) +
                         ": Befehl zu lang für ein Datagramm";
    EXPECT_TRUE(WaitFor([&] { return console->toPlainText().contains(line); }))
        << console->toPlainText().toStdString();
    QTest::mouseClick(f->ButtonDisconnect, Qt::LeftButton);
    TSKPort::RemoveAll();
}

} // namespace
