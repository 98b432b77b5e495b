// What the real main window tells the user when something goes wrong, and how it keeps unsaved
// work: formula reports on the property rows and in the compile-state view, instruments whose
// formula is invalid while connected, the reasons of failed connections, the question before
// unsaved changes are dropped, and Qt's own dialogs in German. One window per process.
#include "../support/MainWindowOnce.h"
#include "uAbout.h"
#include "uComPort.h"
#include "uConsoleSheet.h"
#include "uFileHandling.h"
#include "uFileLoader.h"
#include "uInit.h"
#include "uInterfaceSheet.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uModified.h"
#include "uPagesWiring.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uSKNumericDisp.h"
#include "uTabBar.h"
#include "uUDPPort.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

using namespace skopra;

namespace {

// Works the one real main window the way a user does and checks what it reports. The fixture
// object is new for each test, but MainForm, Terminal, FileHandling and the hooks are shared by
// the whole process, so SetUp starts a new project without ports and TearDown disconnects and
// clears the modified flag. NewDisplay places an instrument, and Type enters a formula in its
// property row. Select changes the page, which also switches the compile-state view and can end a
// connection. The question about unsaved changes is replaced by a counter with a preset answer.
class UserFeedbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::ShowMainWindowOnce();
    }
    static void TearDownTestSuite() { TSKPort::RemoveAll(); }
    void SetUp() override {
        f = MainForm;
        // The handler holds this fixture object, which lives for one test only. TearDown must
        // therefore clear it before the object goes, or a later question would reach a dead
        // object.
        SaveChangesQuestion = [this] {
            ++Asked;
            return Answer;
        };
        Select(1);
        FileHandling->NewProject();
        TSKPort::RemoveAll(); // no interface with the private-network defaults
    }
    void TearDown() override {
        Terminal->Disconnect();
        SaveChangesQuestion = nullptr;
        // A test may end with unsaved changes; without this the next one would start with the flag
        // set.
        ClearModified();
    }
    void Select(int page) { f->TabBar->Select(page); }
    TSKNumericDisp* NewDisplay() {
        MainHooks.CreateInstance.at("TSKNumericDisp")();
        // The hook returns nothing here, so the new instrument is picked up as the last element of
        // the current worksheet. ShowProperties then ties the rows to it, which has to come before
        // typing in a row.
        auto* d = dynamic_cast<TSKNumericDisp*>(CurrentSheet->ElementList.back());
        ShowProperties(d);
        return d;
    }
    static TEEEEingangUAuswahl* FormulaRow() {
        // Listing belongs to the class and not to an instrument, so the same row serves each
        // display in turn. The first entry of this type is taken; null means there is none.
        for (TEEEintrag* r : TSKNumericDisp::Listing->Entries)
            if (auto* row = dynamic_cast<TEEEEingangUAuswahl*>(r))
                return row;
        return nullptr;
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // The old text is selected so that the keys replace it instead of adding to it. Return
        // then commits the entry, as a user would.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static QString ValueText(TSKNumericDisp* d) { return d->findChild<QLabel*>("ValueLabel")->text(); }
    static QString Console() { return InterfacePages.Cons->Sheet()->Memo1->toPlainText(); }
    // Local port 0 lets the system pick a free port, so tests do not get in each other's way. The
    // test of a failing connection passes a port that is already in use.
    static TUDPPort* LoopbackUdp(const std::string& localPort = "0") {
        auto* p = new TUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort(localPort);
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort("9");
        return p;
    }

    TMainForm* f = nullptr;
    int Asked = 0;
    // Cancel is the default, so a question that a test did not expect changes nothing in the
    // workspace.
    TSaveAnswer Answer = TSaveAnswer::Cancel;
};

// One formula with the report expected in the row's tooltip. Position is the part that names the
// place, counted from 1.
struct FormulaCase {
    const char* Formula;
    const char* Report; // empty: valid
    const char* Position;
};

// The position counts characters, blanks included: in "#5 + #1000" the second # is the sixth. The
// marker stands directly before the character complained about. The valid formula comes last, so
// it also shows that the report of the one before is removed.
const FormulaCase formulaCases[] = {
    {"#5 + #1000", "Lexer: Highest allowed Channel number #999", "Position 6: #5 + \u25B8#1000"},
    {"3*-2", "Unclassifiable statement, expected operand", "Position 3: 3*\u25B8-2"},
    {"2+min()", "Parser: Wrong number of arguments!", "Position 3: 2+\u25B8min()"},
    {"#1+'abc", "Lexer: Character string started but not ended", "Position 4"},
    {"#5+1", "", ""},
};

TEST_F(UserFeedbackTest, FormulaRowAndCompileStateShowTheEnginesReport) {
    TSKNumericDisp* d = NewDisplay();
    TEEEEingangUAuswahl* row = FormulaRow();
    ASSERT_NE(row, nullptr);
    for (const FormulaCase& c : formulaCases) {
        Type(row->Edit, QString::fromUtf8(c.Formula));
        const QString tip = row->Edit->toolTip();
        if (c.Report[0] == 0) {
            EXPECT_EQ(tip, "") << c.Formula;
            continue;
        }
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.Report))) << c.Formula << ": " << tip.toStdString();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.Position))) << c.Formula << ": " << tip.toStdString();
    }
    // The compile-state view of the run page names the report of the instrument's formula.
    Type(row->Edit, "#5 + #1000");
    // Opening the run page turns the compile-state view on, and going back to page 1 must take the
    // tooltip away again.
    Select(0);
    EXPECT_EQ(d->Frame->PenColor, clCompileInvalid);
    EXPECT_TRUE(d->toolTip().contains("Highest allowed Channel number #999")) << d->toolTip().toStdString();
    EXPECT_TRUE(d->toolTip().contains("Position 6")) << d->toolTip().toStdString();
    Select(1);
    EXPECT_EQ(d->toolTip(), "");
}

TEST_F(UserFeedbackTest, InvalidFormulaStopsShowingAStaleValueOnceConnected) {
    TSKNumericDisp* d = NewDisplay();
    Type(FormulaRow()->Edit, "#5");
    LoopbackUdp();
    Select(0);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    bool delivered;
    // Feeds a command in directly, as if it had been received, so the test does not depend on a
    // datagram arriving. RefreshAll then brings the instruments up to date at once.
    Terminal->Decode("#5F12,3;", nullptr, true, delivered);
    Terminal->RefreshAll();
    EXPECT_TRUE(ValueText(d).startsWith("12")) << ValueText(d).toStdString();

    Select(1); // disconnects
    Type(FormulaRow()->Edit, "#5+");
    Select(0);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    EXPECT_EQ(ValueText(d), "---");
    EXPECT_NE(d->graphicsEffect(), nullptr);
    // A new value for channel 5 arrives while the formula is invalid. It must not replace the
    // dashes.
    Terminal->Decode("#5F99;", nullptr, true, delivered);
    Terminal->RefreshAll();
    EXPECT_EQ(ValueText(d), "---");
    Terminal->Disconnect();
    EXPECT_EQ(d->graphicsEffect(), nullptr);
    // After disconnecting, the display returns to the last value it showed with a valid formula,
    // 12,3, and not to the 99 that came in meanwhile.
    EXPECT_TRUE(ValueText(d).startsWith("12")) << ValueText(d).toStdString();
}

TEST_F(UserFeedbackTest, FailedConnectAndTestNameTheirReasonInTheConsole) {
    // Occupies a port for real. The address is zeroed, so port 0 is bound and the system chooses
    // one; getsockname reads the number back, and the socket stays open until the failed
    // connection has been checked.
    const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    TUDPPort* udp = LoopbackUdp(std::to_string(ntohs(a.sin_port)));
    Select(0);
    Terminal->Connect();
    EXPECT_FALSE(Terminal->IsConnected());
    // The user started on page 0, so the failed connection itself has brought up the page with the
    // lamps.
    EXPECT_EQ(f->TabBar->SelectedIndex(), 4); // the interface page shows the lamps
    const QString lamp = static_cast<TPortBox*>(udp->PortBox)->Lamp->toolTip();
    EXPECT_TRUE(lamp.startsWith("Adresse bereits belegt")) << lamp.toStdString();
    EXPECT_TRUE(Console().contains("Verbindung fehlgeschlagen: UDP 127.0.0.1 /9: Adresse bereits belegt"))
        << Console().toStdString();
    ::close(taken);
    // Removed before the next part, so that TestAll deals with the serial port alone.
    delete udp;

    auto* com = new TComPort();
    // Only the name is set, so the speed in the expected message is the port's default.
    com->SetPortName("/dev/pts/skopra-gone");
    MainHooks.TestAll();
    EXPECT_TRUE(Console().contains(
        QString::fromUtf8("Verbindung fehlgeschlagen: /dev/pts/skopra-gone | 115200: Gerät nicht vorhanden")))
        << Console().toStdString();
    delete com;
}

TEST_F(UserFeedbackTest, UnsavedChangesAreAskedForOnlyAfterAnEditAndCancelKeepsThem) {
    // Nothing changed: new, open and closing ask nothing.
    MainHooks.NewProject();
    EXPECT_EQ(Asked, 0);
    // An edit: each of them asks, and cancel keeps the workspace and the window.
    NewDisplay();
    MainHooks.NewProject();
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);
    MainHooks.OpenProject(); // asked before the file dialog, which never shows
    EXPECT_EQ(Asked, 2);
    QCloseEvent close;
    // sendEvent delivers the event at once, so the answer can be read from it on the next lines.
    // An event that is not accepted means that the window stays open.
    QApplication::sendEvent(f, &close);
    EXPECT_EQ(Asked, 3);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);

    // Saved: no question.
    const std::string path = (QDir::tempPath() + "/skopra-unsaved-test.skop").toStdString();
    // Path and folder are set by hand, so saving has a target and needs no file dialog.
    ProjectPath = path;
    ProjectDir = ExtractDir(path);
    MainHooks.SaveCurrentProject();
    EXPECT_FALSE(ProjectModified);
    MainHooks.NewProject();
    EXPECT_EQ(Asked, 3);
    EXPECT_TRUE(CurrentSheet->ElementList.empty());

    // A property typed in a row counts; answering "save" writes the file and goes on.
    MainHooks.OpenProject = [path] { FileHandling->OpenProjectFile(path); };
    FileHandling->OpenProjectFile(path);
    ASSERT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_FALSE(ProjectModified);
    auto* d = dynamic_cast<TSKNumericDisp*>(CurrentSheet->ElementList.front());
    // Loading has created a new instrument, so the rows must be tied to it before anything is
    // typed.
    ShowProperties(d);
    Type(FormulaRow()->Edit, "#7");
    EXPECT_TRUE(ProjectModified);
    Answer = TSaveAnswer::Save;
    FileHandling->AskNewProject();
    EXPECT_EQ(Asked, 4);
    EXPECT_TRUE(CurrentSheet->ElementList.empty());
    // Opening the file again proves that the answer "save" really wrote it: the new project had
    // emptied the worksheet, so "#7" can come only from the disk.
    FileHandling->OpenProjectFile(path);
    ASSERT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_EQ(CurrentSheet->ElementList.front()->Source(), "#7");
    std::remove(path.c_str());
    MainHooks.OpenProject = [] { FileHandling->OpenProject(); };
}

// Leaving a row without typing, or a worksheet tab renamed to its own name, is no change.
TEST_F(UserFeedbackTest, LookingWithoutChangingIsNoUnsavedChange) {
    NewDisplay();
    // Placing the display counts as a change itself, so the flag is cleared before the part under
    // test.
    ClearModified();
    TEEEEingangUAuswahl* row = FormulaRow();
    row->Edit->setFocus();
    QTest::keyClick(row->Edit, Qt::Key_Return);
    f->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(ProjectModified);
    QTest::keyClicks(row->Edit, "1");
    QTest::keyClick(row->Edit, Qt::Key_Return);
    EXPECT_TRUE(ProjectModified);
}

// The question itself, as the user sees it: a message box with save, discard and cancel.
TEST_F(UserFeedbackTest, QuestionIsAMessageBoxWhoseCancelKeepsTheWork) {
    SaveChangesQuestion = nullptr;
    NewDisplay();
    QString text;
    QStringList buttons;
    // Queued before the question, because the message box holds up NewProject until it is
    // answered. The handler runs in the event loop of the box and presses Cancel there. The
    // variables it refers to stay alive, as this function is still waiting.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    });
    MainHooks.NewProject();
    EXPECT_EQ(text, QString::fromUtf8("Änderungen speichern?"));
    EXPECT_TRUE(buttons.contains("Speichern"));
    EXPECT_TRUE(buttons.contains("Verwerfen"));
    EXPECT_TRUE(buttons.contains("Abbrechen"));
    EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_TRUE(ProjectModified);
}

TEST_F(UserFeedbackTest, QtsOwnDialogsSpeakGerman) {
    QColorDialog d;
    // Qt's own version of the dialog has a button box among its children; a native one would offer
    // nothing to look at. The '&' taken out below marks the shortcut letter.
    d.setOption(QColorDialog::DontUseNativeDialog);
    auto* box = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
    // The catalogue follows the language; one that Qt lacks leaves its English.
    EXPECT_TRUE(LoadQtTranslations("en"));
    // A second dialog is made, because the first took its button texts when it was built.
    QColorDialog english;
    english.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(english.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancel");
    // The translation applies to the whole process, so German is put back for the tests that
    // follow.
    EXPECT_TRUE(LoadQtTranslations("de"));
}

} // namespace
