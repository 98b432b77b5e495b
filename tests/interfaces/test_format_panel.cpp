// The data format panel of the interface page: the choices write the selected interface, the
// rows a format does not use are off, a running connection leaves only pinning open, and the
// names the device sent are shown and pinned by typing a channel.
#include "PortTestSupport.h"
#include "uFormatPanel.h"
#include "uPortKindList.h"
#include "uInterfaceSheet.h"
#include "uModified.h"
#include "uReplayPort.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

namespace skopra {
namespace {

class FormatPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTerminal = std::make_unique<TTerminal>();
        Terminal = fTerminal.get();
        Terminal->Ports = &PortListHooks;
        RegisterPortKinds(); // the page makes boxes for registered kinds only
        Sheet = std::make_unique<TInterfaceSheet>();
        TSKPort::Page = Sheet.get();
        Sheet->resize(1400, 700);
        Sheet->show();
        Udp = TUDPPort::AddUDPPort();
        Udp->SetLocalIP("127.0.0.1");
        Udp->SetLocalPort("0");
        Udp->SetPeerIP("127.0.0.1");
        Udp->SetPeerPort("9");
        Panel = Sheet->FormatPanel;
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        Sheet.reset();
        TSKPort::Page = nullptr;
        Terminal = nullptr;
        fTerminal.reset();
    }
    void Select() {
        QTest::mouseClick(static_cast<TPortBox*>(Udp->PortBox), Qt::LeftButton, {}, QPoint(30, 40));
    }
    static void Choose(QComboBox* combo, int index) {
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    // Lines as the reader thread hands them over.
    void Receive(const std::string& lines) {
        std::lock_guard g(Terminal->Lock);
        Udp->Input.Decode(*Udp, lines.data(), lines.size(), false);
    }
    QString Cell(int row, int column) { return Panel->NameGrid->item(row, column)->text(); }
    // Types into a cell as a user does: double-click, the text, Enter.
    void Type(int row, int column, const QString& text) {
        QTableWidget* grid = Panel->NameGrid;
        const QRect r = grid->visualItemRect(grid->item(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(30); // the table is shown afresh once the edit is done
    }

    std::unique_ptr<TTerminal> fTerminal;
    std::unique_ptr<TInterfaceSheet> Sheet;
    TUDPPort* Udp = nullptr;
    TFormatPanel* Panel = nullptr;
};

TEST_F(FormatPanelTest, ChoicesWriteTheInterfaceAndOnlyItsRowsAreOn) {
    EXPECT_FALSE(Panel->isVisible());
    Select();
    ASSERT_TRUE(Panel->isVisible());
    EXPECT_EQ(Panel->ComboFormat->currentText(), "Skopra-Befehle");
    EXPECT_FALSE(Panel->ComboSeparator->isEnabled());
    EXPECT_FALSE(Panel->SpinFirst->isEnabled());

    ClearModified();
    Choose(Panel->ComboFormat, 1);
    EXPECT_EQ(Udp->Input.Format(), TInputFormat::Csv);
    EXPECT_TRUE(ProjectModified);
    EXPECT_TRUE(Panel->ComboSeparator->isEnabled());
    Choose(Panel->ComboSeparator, 3);
    EXPECT_EQ(Udp->Input.Separator(), TFieldSeparator::Tab);
    Panel->SpinFirst->setFocus();
    Panel->SpinFirst->selectAll();
    QTest::keyClicks(Panel->SpinFirst, "40");
    EXPECT_EQ(Udp->Input.FirstChannel(), 40);
    Choose(Panel->ComboSend, 1);
    EXPECT_EQ(Panel->ComboSend->currentText(), "Nur Wert + Zeilenende");
    EXPECT_TRUE(Udp->Input.SendPlain());

    // The CSV header shows with the channels of its columns.
    Receive("Zeit\tTemp\n1\t2\n");
    Panel->RefreshNames();
    ASSERT_EQ(Panel->NameGrid->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), "Temp");
    EXPECT_EQ(Cell(1, 1), "#41");

    Choose(Panel->ComboFormat, 2);
    EXPECT_FALSE(Panel->ComboSeparator->isEnabled());
    EXPECT_TRUE(Panel->SpinFirst->isEnabled());
    EXPECT_EQ(Panel->NameGrid->rowCount(), 0);

    // Another interface shows its own settings; the background hides the panel.
    TComPort* com = TComPort::AddComPort();
    QTest::mouseClick(static_cast<TPortBox*>(com->PortBox), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(Panel->ComboFormat->currentIndex(), 0);
    EXPECT_EQ(Panel->ComboSend->currentIndex(), 0);
    Select();
    EXPECT_EQ(Panel->ComboFormat->currentIndex(), 2);
    Sheet->BackgroundClick();
    EXPECT_FALSE(Panel->isVisible());
}

// A replay plays what was recorded: there is no input format to choose, so no panel. In a
// narrow window the panel narrows rather than leaving the page.
TEST_F(FormatPanelTest, ReplayHasNoPanelAndANarrowPageShowsItWhole) {
    TReplayPort* replay = TReplayPort::AddReplayPort();
    Select();
    ASSERT_TRUE(Panel->isVisible());
    QTest::mouseClick(static_cast<TPortBox*>(replay->PortBox), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_FALSE(Panel->isVisible());
    EXPECT_EQ(Panel->Port(), nullptr);

    for (int width : {954, 1100, 1400}) {
        Sheet->resize(width, 500);
        Select();
        ASSERT_TRUE(Panel->isVisible());
        EXPECT_LE(Panel->geometry().right(), Sheet->width()) << width;
        EXPECT_LE(Panel->ComboSend->geometry().right(), Panel->width()) << width;
        EXPECT_GE(Panel->x(), Sheet->Notebook1->x() + 330) << "over the settings at " << width;
    }
}

TEST_F(FormatPanelTest, WhileConnectedNamesShowAndArePinnedByTypingAChannel) {
    Udp->Input.SetFormat(TInputFormat::NameValue);
    Udp->Input.SetFirstChannel(10);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Select();
    ASSERT_TRUE(Panel->isVisible());
    EXPECT_FALSE(Panel->ComboFormat->isEnabled());
    EXPECT_FALSE(Panel->SpinFirst->isEnabled());

    Receive(">temp:21.5,hum:40\n");
    // The panel's own timer shows what came.
    ASSERT_TRUE(test::WaitFor([&] { return Panel->NameGrid->rowCount() == 2; }, 3000));
    EXPECT_EQ(Cell(0, 0), "temp");
    EXPECT_EQ(Cell(0, 1), "#10");
    EXPECT_EQ(Cell(1, 0), "hum");
    EXPECT_EQ(Cell(1, 1), "#11");

    ClearModified();
    Type(1, 1, "#50");
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(Panel->NameGrid->item(1, 2)->checkState(), Qt::Checked);
    Receive("hum:41\n");
    EXPECT_DOUBLE_EQ(Terminal->Kanal[50].Value, 41);

    // A pinned name keeps its channel; the reason shows.
    Type(0, 1, "50");
    EXPECT_EQ(Panel->LabelMessage->text(), "Kanal 50 gehört schon dem festen Namen „hum“");
    EXPECT_EQ(Udp->Input.Pairs.Names().Find("temp"), 10);
    Type(0, 1, "1000");
    EXPECT_EQ(Panel->LabelMessage->text(), "Kanal 1000 ungültig: erlaubt sind 1 bis 999");

    // Forgetting keeps the pinned name only.
    QTest::mouseClick(Panel->ButtonForget, Qt::LeftButton);
    ASSERT_EQ(Panel->NameGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "hum");
}

} // namespace
} // namespace skopra
