// The interface page: editing rules of the settings, the boxes and their arrangement, deleting,
// refusal while connected and the lamps of the connection test.

#include "PortTestSupport.h"
#include "uComPortPage.h"
#include "uInterfaceSheet.h"
#include "uPortKindList.h"
#include "uUDPPortPage.h"
#include "uPageText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace skopra {
namespace {

using test::Pty;

// The tests drive a TInterfaceSheet as a user would, with clicks, keys and focus events, and then
// compare three places: the interface object, its settings page and its box in the list. Adding an
// interface gives it a box; clicking the box selects it and loads its settings, and finishing an
// edit writes them back to the interface and to the box's labels. The terminal and the current
// page are reached through globals, so each test builds its own and takes them down again in the
// reverse direction. Connection tests run against pseudo-terminals and loopback sockets, so no
// hardware is needed.
class InterfaceSheetTest : public ::testing::Test {
protected:
    // The order matters: the ports reach the terminal through the global Terminal, so it is set
    // first, and the port kinds are registered before the sheet is made because the sheet builds
    // its settings pages and boxes from them.
    void SetUp() override {
        fTerminal = std::make_unique<TTerminal>();
        Terminal = fTerminal.get();
        Terminal->Ports = &PortListHooks;
        RegisterPortKinds();
        Sheet = std::make_unique<TInterfaceSheet>();
        TSKPort::Page = Sheet.get();
        Sheet->resize(1100, 600);
        // Makes the device list once now, so that a device appearing during a test is missing
        // until the list is made again.
        Com()->FillSerialDevices();
        Sheet->show();
    }
    // The connection ends first, then the interfaces go while their page and boxes still exist.
    // Terminal is cleared only after the sheet is gone, and the terminal object itself is
    // destroyed last.
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        Sheet.reset();
        TSKPort::Page = nullptr;
        Terminal = nullptr;
        fTerminal.reset();
    }
    TComPort* AddCom() { return TComPort::AddComPort(); }
    // An interface that can connect on any machine: local port 0 leaves the choice of a free port
    // to the system. The setter accepts "0" although the edit field on the page refuses it.
    TUDPPort* AddLoopbackUdp() {
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort("9");
        return p;
    }
    // Valid only while the sheet lives, since destroying the sheet sets PortBox to null.
    TPortBox* Box(TSKPort* port) { return static_cast<TPortBox*>(port->PortBox); }
    TComSettings* Com() const { return Sheet->Settings<TComSettings>(); }
    TUDPSettings* Udp() const { return Sheet->Settings<TUDPSettings>(); }
    // The point lies inside the box, which is 55 pixels high, and the click goes through the box's
    // real mouse handling.
    void Click(TPortBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 40)); }
    // Hands the focus event straight to the widget, so the handler runs at once and does not
    // depend on whether the test window really has the focus.
    static void Leave(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(w, &out);
    }
    static void Enter(QWidget* w) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(w, &in);
    }

    std::unique_ptr<TTerminal> fTerminal;
    std::unique_ptr<TInterfaceSheet> Sheet;
};

// The list offers the devices present: a pseudo-terminal that appears is listed once the
// list is made again (the page shown, the list opened), and a name the user typed stays offered.
TEST_F(InterfaceSheetTest, DeviceListHoldsTheDevicesPresentAndWhatWasTyped) {
    EXPECT_TRUE(Com()->Panel2->isHidden());
    // Reads the combo box afresh on each call, so the same check can be repeated after every
    // change of the list.
    auto items = [this] {
        QStringList l;
        for (int i = 0; i < Com()->ComboBoxPort->count(); ++i)
            l << Com()->ComboBoxPort->itemText(i);
        return l;
    };
    EXPECT_FALSE(items().contains("/dev/ttyUSB4")); // no fixed names any more
    std::string slaveName;
    {
        // The pseudo-terminal exists only inside this block; at the closing brace its device
        // disappears, which the check after the next opening of the list relies on.
        test::Pty pty;
        slaveName = pty.SlaveName;
        EXPECT_FALSE(items().contains(QString::fromStdString(slaveName)));
        Sheet->PageShown();
        EXPECT_TRUE(items().contains(QString::fromStdString(slaveName)));
    }
    // Opening the list makes it again: the device that went away is no longer offered.
    QTest::mouseClick(Com()->ComboBoxPort, Qt::LeftButton);
    // The click opened the popup; it is closed again so that it does not take the input meant for
    // the widgets used below.
    Com()->ComboBoxPort->hidePopup();
    EXPECT_FALSE(items().contains(QString::fromStdString(slaveName)));

    // Made with the constructor directly, which already adds a box: the last entry of BoxList is
    // this interface's.
    auto* com = new TComPort;
    Sheet->SelectBox(Sheet->BoxList.back());
    Com()->ComboBoxPort->setEditText("/dev/mydevice");
    // Setting the text from code does not emit editingFinished, so the handler is called by hand.
    Com()->ComboBoxPortEditingDone();
    EXPECT_EQ(com->PortName(), "/dev/mydevice");
    // Makes the list from the devices present once more; the typed name is not among them and has
    // to survive this.
    Sheet->PageShown();
    EXPECT_TRUE(items().contains("/dev/mydevice"));
}

TEST_F(InterfaceSheetTest, BoxesShowTitleSettingsAndFilter) {
    TComPort* com = AddCom();
    com->SetPortName("/dev/ttyUSB0");
    TUDPPort* udp = AddLoopbackUdp();
    Sheet->PageShown();
    EXPECT_EQ(Box(com)->Title->text(), "Serielle Schnittstelle");
    // Each label part is followed by a bar, so the text ends in one. The baud rate 115200 is the
    // default, as only the name was set.
    EXPECT_EQ(Box(com)->LabelSettings->text(), "/dev/ttyUSB0 | 115200 |");
    EXPECT_EQ(Box(udp)->Title->text(), "IP/UDP Socket");
    EXPECT_EQ(Box(udp)->LabelSettings->text(), "127.0.0.1 /0 | 127.0.0.1 /9 |");
    EXPECT_EQ(Box(com)->LabelFilter->text(), "");
    EXPECT_EQ(Box(com)->height(), TPortBox::BoxHeight);
    EXPECT_EQ(Box(com)->Color(), TPortBox::NormalColor);
    EXPECT_TRUE(Box(com)->Lamp->isHidden());
}

// The cases build on each other. "-9600" loses its sign and gives 9600; "abc" holds no number, so
// 9600 stays in the interface while the field goes on showing "abc"; "-" has nothing left after
// the sign, so 19200 stays.
TEST_F(InterfaceSheetTest, BaudRateTakesNumbersOnlyAndDropsTheSign) {
    TComPort* com = AddCom();
    Click(Box(com));
    ASSERT_EQ(Sheet->SelectedBox, Box(com));
    ASSERT_TRUE(Sheet->Notebook1->isVisible());
    ASSERT_EQ(Sheet->Notebook1->currentWidget(), Com());
    struct Case {
        const char* typed;
        int baud;
        const char* shown;
    } cases[] = {{"-9600", 9600, "9600"}, {"abc", 9600, "abc"}, {"19200", 19200, "19200"}, {"-", 19200, "-"}};
    for (const Case& c : cases) {
        Com()->ComboBoxBaudrate->setEditText(c.typed);
        // setEditText alone does not count as finished editing, so the signal is emitted by hand
        // to start the take-over.
        emit Com()->ComboBoxBaudrate->lineEdit()->editingFinished();
        EXPECT_EQ(com->Baud(), c.baud) << c.typed;
        EXPECT_EQ(Com()->ComboBoxBaudrate->currentText(), c.shown) << c.typed;
    }
    // COM5 is the name an interface has until one is set.
    EXPECT_EQ(Box(com)->LabelSettings->text(), "COM5 | 19200 |");
}

// Each case gives three combo indexes and the values they stand for. Data index 0 is 7 bits and 1
// is 8; parity runs N, E, O, M, S; stop index 0 gives the value 0 but index 1 gives 2, so the stop
// value must not be mistaken for the index.
TEST_F(InterfaceSheetTest, LineSettingsFollowTheComboIndexesBothWays) {
    TComPort* com = AddCom();
    Click(Box(com));
    struct Case {
        int data, parity, stop;
        int dataBits;
        char parityChar;
        int stopBits;
    } cases[] = {{0, 0, 0, 7, 'N', 0}, {1, 1, 1, 8, 'E', 2}, {1, 2, 0, 8, 'O', 0}, {0, 3, 1, 7, 'M', 2},
                 {1, 4, 0, 8, 'S', 0}};
    for (const Case& c : cases) {
        Com()->ComboBoxDatenbit->setCurrentIndex(c.data);
        Com()->ComboBoxParity->setCurrentIndex(c.parity);
        Com()->ComboBoxStoppbit->setCurrentIndex(c.stop);
        // One handler takes over the line settings together with the port name, so a single call
        // after the three changes is enough.
        Com()->ComboBoxPortEditingDone();
        EXPECT_EQ(com->DataBits(), c.dataBits);
        EXPECT_EQ(com->Parity(), c.parityChar);
        EXPECT_EQ(com->StopBits(), c.stopBits);
        // Reselecting loads the same indexes back.
        Sheet->BackgroundClick();
        // The selection was cleared just before, so this click is a new selection and has to load
        // the indexes from the interface.
        Click(Box(com));
        EXPECT_EQ(Com()->ComboBoxDatenbit->currentIndex(), c.data);
        EXPECT_EQ(Com()->ComboBoxParity->currentIndex(), c.parity);
        EXPECT_EQ(Com()->ComboBoxStoppbit->currentIndex(), c.stop);
    }
}

// The bounds start at 50 and 999 and carry over from case to case. "0" is raised to 1, "1500" is
// cut to 999, an empty field counts as 1, and 120 and 300 lie inside the range and are taken as
// they are.
TEST_F(InterfaceSheetTest, FilterBoundsAreClampedWhenLeavingTheEdit) {
    TComPort* com = AddCom();
    Click(Box(com));
    // The point is that of the check mark at the left edge; a click in the middle of a wide check
    // box could miss the part that reacts.
    QTest::mouseClick(Com()->CheckBoxComFilter, Qt::LeftButton, {}, QPoint(8, 12));
    ASSERT_TRUE(com->FilterActive());
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* shown;
        int low, high;
    } cases[] = {{Com()->EditComA, "0", "#1", 1, 999},     {Com()->EditComB, "1500", "#999", 1, 999},
                 {Com()->EditComA, "", "#1", 1, 999},      {Com()->EditComA, "120", "#120", 120, 999},
                 {Com()->EditComB, "300", "#300", 120, 300}};
    for (const Case& c : cases) {
        // Entering comes first, as for a user: it takes the "#" away, and leaving clamps the
        // number, stores it and puts the "#" back.
        Enter(c.edit);
        c.edit->setText(c.typed);
        Leave(c.edit);
        EXPECT_EQ(c.edit->text(), c.shown) << c.typed;
        EXPECT_EQ(com->FilterLow(), c.low) << c.typed;
        EXPECT_EQ(com->FilterHigh(), c.high) << c.typed;
    }
    EXPECT_EQ(Box(com)->LabelFilter->text(), "120 - 300");
}

// Typing "7a-0.5" key by key leaves 7, 0 and 5, so the field holds 705. Enter stores that value
// but the cursor stays in the field, so the "#" must not come back yet.
TEST_F(InterfaceSheetTest, FilterEditTakesDigitsOnlyAndEnterShowsNoHash) {
    TUDPPort* udp = AddLoopbackUdp();
    Click(Box(udp));
    ASSERT_EQ(Sheet->Notebook1->currentWidget(), Udp());
    Udp()->CheckBoxUDPFilter->setChecked(true);
    QLineEdit* e = Udp()->EditUDPB;
    Enter(e);
    EXPECT_EQ(e->text(), "999"); // the "#" goes on entering
    e->clear();
    QTest::keyClicks(e, "7a-0.5");
    EXPECT_EQ(e->text(), "705");
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text(), "705");
    EXPECT_EQ(udp->FilterHigh(), 705);
    EXPECT_EQ(Box(udp)->LabelFilter->text(), "50 - 705");
}

// The panel height follows the switch in both directions, and the box shows a range only while the
// filter is on. The range 50 to 999 is the default.
TEST_F(InterfaceSheetTest, FilterSwitchShowsRangesAndLabel) {
    TComPort* com = AddCom();
    Click(Box(com));
    EXPECT_EQ(Com()->PanelCOM->height(), TInterfaceSheet::PanelHeightFilterOff);
    Com()->CheckBoxComFilter->setChecked(true);
    EXPECT_TRUE(com->FilterActive());
    EXPECT_EQ(Com()->PanelCOM->height(), TInterfaceSheet::PanelHeightFilterOn);
    EXPECT_EQ(Box(com)->LabelFilter->text(), "50 - 999");
    EXPECT_EQ(Com()->EditComA->text(), "#50");
    Com()->CheckBoxComFilter->setChecked(false);
    EXPECT_FALSE(com->FilterActive());
    EXPECT_EQ(Com()->PanelCOM->height(), TInterfaceSheet::PanelHeightFilterOff);
    EXPECT_EQ(Box(com)->LabelFilter->text(), "");
}

// Addresses are taken as typed; a port outside 1 to 65535 is refused: the field shows the port
// kept again and the reason stands below it until a port is taken.
TEST_F(InterfaceSheetTest, UdpPortFieldsTakeOnly1To65535) {
    TUDPPort* udp = AddLoopbackUdp();
    // Ports that a user could have typed, so that a refused entry has a recognisable value to fall
    // back to.
    udp->SetLocalPort("15005");
    udp->SetPeerPort("15006");
    Click(Box(udp));
    Udp()->ComboBoxUDPLocalIP->setEditText("::1");
    Udp()->ComboBoxUDPClientIP->setEditText("127.0.0.2");
    // Only the peer field reports the end of editing, yet both addresses must have reached the
    // interface afterwards.
    emit Udp()->ComboBoxUDPClientIP->lineEdit()->editingFinished();
    EXPECT_EQ(udp->LocalIP(), "::1");
    EXPECT_EQ(udp->PeerIP(), "127.0.0.2");
    EXPECT_FALSE(Udp()->LabelUDPPortError->isVisible());

    QLineEdit* local = Udp()->EditUDPLocalPort;
    QLineEdit* peer = Udp()->EditUDPClientPort;
    // localKept and peerKept are the ports expected after the case, and they carry over: 15005
    // survives six refusals, then 65535 and 80 replace it. " 80 " is taken without its blanks. The
    // error label must go away again with the first accepted port.
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* localKept;
        const char* peerKept;
        bool refused;
    } cases[] = {
        {local, "99999", "15005", "15006", true}, {local, "0", "15005", "15006", true},
        {local, "65536", "15005", "15006", true}, {local, "-80", "15005", "15006", true},
        {local, "http", "15005", "15006", true},  {local, "", "15005", "15006", true},
        {local, "65535", "65535", "15006", false}, {local, " 80 ", "80", "15006", false},
        {peer, "0", "80", "15006", true},         {peer, "1", "80", "1", false},
    };
    for (const auto& c : cases) {
        c.edit->setFocus();
        c.edit->selectAll();
        // Empties the field explicitly, because typing the empty text of one case sends no key and
        // would leave the old port standing.
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, c.typed);
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_EQ(udp->LocalPort(), c.localKept) << c.typed;
        EXPECT_EQ(udp->PeerPort(), c.peerKept) << c.typed;
        EXPECT_EQ(local->text().toStdString(), c.localKept) << c.typed;
        EXPECT_EQ(peer->text().toStdString(), c.peerKept) << c.typed;
        EXPECT_EQ(Udp()->LabelUDPPortError->isVisible(), c.refused) << "typed: " << c.typed;
        // The message quotes what was typed, not the port put back into the field, so by now the
        // two differ.
        if (c.refused)
            EXPECT_EQ(Udp()->LabelUDPPortError->text(),
                      QString::fromUtf8("Port „%1“ ungültig: erlaubt sind 1 bis 65535").arg(c.typed));
    }
    EXPECT_EQ(Box(udp)->LabelSettings->text(), "::1 /80 | 127.0.0.2 /1 |");
}

// Reasons read as sentences of the user's language: values in their places, where it happened
// in brackets, and no text of the system's own (English) added.
TEST(InterfaceFailureText, ValuesTakeTheirPlacesAndNoSystemTextIsAdded) {
    // Set takes the reason, then the place, then the values. Here "dialout" and "anna" fill the
    // sentence, and "/dev/ttyUSB0" ends up in the brackets.
    TPortFailure f;
    f.Set(uports::sreasonaccessgroup, "/dev/ttyUSB0", "dialout", "anna");
    EXPECT_EQ(FailureText(f), QString::fromUtf8("Zugriff verweigert: das Gerät gehört der Gruppe „dialout“. Abhilfe "
                                                "unter Debian: „sudo adduser anna dialout“, danach ab- und wieder "
                                                "anmelden (/dev/ttyUSB0)"));
    // The first value itself looks like a placeholder. Filling in the values one after the other
    // would replace this "%2" by "x"; it has to appear literally.
    f.Set(uports::sreasonaccessgroup, {}, "%2", "x");
    EXPECT_TRUE(FailureText(f).contains(QString::fromUtf8("„%2“"))) << "a value is not read again";
    for (int err : {EACCES, ENOENT, EADDRINUSE, EPROTO, ENETUNREACH}) {
        f.SetErrno(err, "127.0.0.1 /15005");
        const QString text = FailureText(f);
        EXPECT_FALSE(text.contains(QString::fromLocal8Bit(std::strerror(err)))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("(127.0.0.1 /15005)")) << text.toStdString();
    }
    // Without a place there are no brackets, and an error that has no sentence of its own is shown
    // by its symbolic name.
    f.SetErrno(EPROTO);
    EXPECT_EQ(FailureText(f), "Systemfehler EPROTO");
}

TEST_F(InterfaceSheetTest, AddressListClickCopiesTheAddress) {
    TUDPPort* udp = AddLoopbackUdp();
    Click(Box(udp));
    // The rows are put in by hand, so the result does not depend on the addresses of the machine
    // running the test.
    Udp()->StringGrid1->setRowCount(2);
    Udp()->StringGrid1->setItem(0, 0, new QTableWidgetItem("127.0.0.1"));
    Udp()->StringGrid1->setItem(1, 0, new QTableWidgetItem("::1"));
    // The click must write the address to the interface at once, without a finished edit in the
    // combo box.
    Udp()->StringGrid1Click(1);
    EXPECT_EQ(Udp()->ComboBoxUDPLocalIP->currentText(), "::1");
    EXPECT_EQ(udp->LocalIP(), "::1");
}

// A row holding only "-" names no device, so clicking it leaves the default COM5 in place.
TEST_F(InterfaceSheetTest, DeviceListClickCopiesANameButNotTheDash) {
    TComPort* com = AddCom();
    Click(Box(com));
    Com()->StringGridPorts->setRowCount(2);
    Com()->StringGridPorts->setItem(0, 0, new QTableWidgetItem("-"));
    Com()->StringGridPorts->setItem(1, 0, new QTableWidgetItem("/dev/ttyACM0"));
    Com()->StringGridPortsClick(0);
    EXPECT_EQ(com->PortName(), "COM5");
    Com()->StringGridPortsClick(1);
    EXPECT_EQ(com->PortName(), "/dev/ttyACM0");
    EXPECT_EQ(Com()->ComboBoxPort->currentText(), "/dev/ttyACM0");
}

// A box is 55 pixels high and starts one pixel below the previous one: 1, then 1 + 55 + 1 = 57,
// then 57 + 55 + 1 = 113. With no box the frame is just the one pixel of the top gap.
TEST_F(InterfaceSheetTest, BoxesStackWithOnePixelGaps) {
    EXPECT_EQ(Sheet->Frame->height(), 1);
    TSKPort* a = AddCom();
    TSKPort* b = AddLoopbackUdp();
    TSKPort* c = AddCom();
    EXPECT_EQ(Box(a)->y(), 1);
    EXPECT_EQ(Box(b)->y(), 57);
    EXPECT_EQ(Box(c)->y(), 113);
    EXPECT_EQ(Sheet->Frame->y(), 0);
    EXPECT_EQ(Sheet->Frame->height(), 113 + 55 + 1);
    EXPECT_EQ(Sheet->Frame->width(), Sheet->ScrollBoxPB->viewport()->width());
}

// After the middle box goes, the third one moves up from 113 to 57 and the frame shrinks with it.
// Ports and boxes are kept in two lists, which must both lose their entry.
TEST_F(InterfaceSheetTest, DeleteKeyOnTheMiddleBoxClosesTheGap) {
    TSKPort* a = AddCom();
    TSKPort* b = AddLoopbackUdp();
    TSKPort* c = AddCom();
    Click(Box(b));
    EXPECT_EQ(Box(b)->Color(), TPortBox::SelectedColor);
    QTest::keyClick(Box(b), Qt::Key_Delete);
    ASSERT_EQ(TSKPort::PortList.size(), 2u);
    EXPECT_EQ(TSKPort::PortList[0], a);
    EXPECT_EQ(TSKPort::PortList[1], c);
    EXPECT_EQ(Sheet->BoxList.size(), 2u);
    EXPECT_EQ(Sheet->SelectedBox, nullptr);
    EXPECT_FALSE(Sheet->Notebook1->isVisible());
    EXPECT_EQ(Box(a)->y(), 1);
    EXPECT_EQ(Box(c)->y(), 57);
    EXPECT_EQ(Sheet->Frame->height(), 57 + 55 + 1);
    // Carries out deletions Qt has put off until its event loop runs, so the next call meets a
    // sheet from which the box has really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Sheet->DeleteMarked(); // nothing selected: nothing happens
    EXPECT_EQ(TSKPort::PortList.size(), 2u);
}

TEST_F(InterfaceSheetTest, BackgroundClickClearsTheSelection) {
    TSKPort* a = AddCom();
    Click(Box(a));
    // A point well below the single box, which ends at 56, so the click lands on the empty area.
    QTest::mouseClick(Sheet->BoxArea, Qt::LeftButton, {}, QPoint(30, 300));
    EXPECT_EQ(Sheet->SelectedBox, nullptr);
    EXPECT_EQ(Box(a)->Color(), TPortBox::NormalColor);
    EXPECT_FALSE(Sheet->Notebook1->isVisible());
}

TEST_F(InterfaceSheetTest, WhileConnectedABoxIsOnlyHighlightedAndNothingIsDeleted) {
    TUDPPort* udp = AddLoopbackUdp();
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    // While connected a click only colours the box. SelectedBox stays null and the settings stay
    // hidden, so the Delete key has nothing to work on.
    Click(Box(udp));
    EXPECT_EQ(Box(udp)->Color(), TPortBox::SelectedColor);
    EXPECT_EQ(Sheet->SelectedBox, nullptr);
    EXPECT_FALSE(Sheet->Notebook1->isVisible());
    QTest::keyClick(Box(udp), Qt::Key_Delete);
    EXPECT_EQ(TSKPort::PortList.size(), 1u);
    Terminal->Disconnect();
    // Now the other order: the box is selected first and the connection made afterwards, so a
    // selection from before must not let DeleteMarked remove a port in use.
    Click(Box(udp));
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Sheet->DeleteMarked();
    Udp()->ParamsUDPPortEditingDone();
    EXPECT_EQ(TSKPort::PortList.size(), 1u);
}

// The slave side of a pseudo-terminal opens like a serial device, so one interface succeeds and
// the other fails in the same run. The test leaves the terminal disconnected, but the lamps stay
// on to show the result.
TEST_F(InterfaceSheetTest, ConnectionTestLightsEachLamp) {
    Pty device;
    TComPort* good = AddCom();
    good->SetPortName(device.SlaveName);
    TComPort* bad = AddCom();
    bad->SetPortName("/dev/skopra-no-such-device");
    TSKPort::TestAll();
    EXPECT_FALSE(Terminal->IsConnected());
    EXPECT_FALSE(Box(good)->Lamp->isHidden());
    EXPECT_EQ(Box(good)->Lamp->Brush(), TPortBox::LampConnected);
    EXPECT_FALSE(Box(bad)->Lamp->isHidden());
    EXPECT_EQ(Box(bad)->Lamp->Brush(), TPortBox::LampFailed);
    EXPECT_EQ(Box(good)->Lamp->toolTip(), "");
    EXPECT_TRUE(Box(bad)->Lamp->toolTip().startsWith(QString::fromUtf8("Gerät nicht vorhanden")))
        << Box(bad)->Lamp->toolTip().toStdString();
    // Editing an interface hides its lamp until the next attempt.
    Click(Box(bad));
    // Finishing an edit is enough, even with nothing changed. Only the lamp of the edited
    // interface goes out.
    Com()->ComboBoxPortEditingDone();
    EXPECT_TRUE(Box(bad)->Lamp->isHidden());
    EXPECT_FALSE(Box(good)->Lamp->isHidden());
}

// A device that stops reading shows on its lamp while connected, through page changes (which
// hide the other lamps), until it reads again.
TEST_F(InterfaceSheetTest, LampSaysTheDeviceDoesNotReadUntilItReadsAgain) {
    Pty device;
    TComPort* com = AddCom();
    com->SetPortName(device.SlaveName);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    TPortLamp* lamp = Box(com)->Lamp;
    EXPECT_TRUE(lamp->isHidden());
    bool sent = false;
    // Nobody reads the other end, so the commands pile up until the device counts as stalled. That
    // is checked at every hundredth command, and the upper limit ends the loop if it never
    // happens.
    for (int i = 0; i < 300000 && !(i % 100 == 0 && test::Stalled(*com)); ++i)
        Terminal->Send(1, "#1F" + std::to_string(i) + ";", sent);
    ASSERT_TRUE(com->NotReading());
    // The lamp is not switched by Send itself but a little later, hence the wait.
    ASSERT_TRUE(test::WaitFor([&] { return !lamp->isHidden(); }, 2000)); // the connected loop
    EXPECT_EQ(lamp->Brush(), TPortBox::LampNotReading);
    EXPECT_EQ(lamp->toolTip(), PageText(uports::snotreading));
    TSKPort::HideLamps();
    EXPECT_FALSE(lamp->isHidden());

    // Empties the pseudo-terminal so that writing can go on; one further command then gives the
    // port something to send.
    device.Read(SIZE_MAX, 300);
    Terminal->Send(1, "#1F1;", sent);
    EXPECT_TRUE(test::WaitFor([&] {
        // Reading continues during the wait, because commands still queued could otherwise fill
        // the device again and keep the lamp on.
        device.Read(SIZE_MAX, 5);
        return lamp->isHidden();
    }, 3000));
    EXPECT_EQ(lamp->toolTip(), "");
}

TEST_F(InterfaceSheetTest, LanguageUpdateKeepsTheParityChoice) {
    TComPort* com = AddCom();
    // Parity 'O' is index 2 in the list, the choice that has to survive new item texts.
    com->SetParity('O');
    Click(Box(com));
    // Stands in for a language: each text becomes "en:" and its key, so the checks show which key
    // was used. The hook is global and is reset right after the update, as other tests expect the
    // German texts.
    PageTranslate = [](const TResString& r) { return QString("en:") + r.Key; };
    Sheet->LangUpdate();
    PageTranslate = nullptr;
    EXPECT_EQ(Com()->ComboBoxParity->count(), 5);
    EXPECT_EQ(Com()->ComboBoxParity->currentIndex(), 2);
    EXPECT_EQ(Com()->ComboBoxParity->itemText(0), "en:uinterfacesheet.sintfparnone");
    EXPECT_EQ(Box(com)->Title->text(), "en:uinterfacesheet.spbseriell");
}

// Runs without the fixture, because here the page goes before the interfaces, the opposite of
// TearDown. The page's destructor has to clear both TSKPort::Page and the PortBox of every
// interface left, or removing the interfaces would reach freed boxes.
TEST(InterfaceSheetLifetime, InterfacesOutlivingThePageNoLongerReachIt) {
    TTerminal terminal;
    Terminal = &terminal;
    RegisterPortKinds();
    auto sheet = std::make_unique<TInterfaceSheet>();
    TSKPort::Page = sheet.get();
    TComPort* com = TComPort::AddComPort();
    ASSERT_NE(com->PortBox, nullptr);
    sheet.reset();
    EXPECT_EQ(TSKPort::Page, nullptr);
    EXPECT_EQ(com->PortBox, nullptr);
    TSKPort::RemoveAll();
    // The global points to a local object, so it is cleared before that object goes out of scope.
    Terminal = nullptr;
}

// Runs f with the effective user nobody, so that file permissions hold for root as well.
template <class F> void AsNobody(F f) {
    // Only the effective user changes; the real user stays root, which is what allows switching
    // back after f. For any other user f simply runs as it is.
    const uid_t saved = ::geteuid();
    if (saved == 0)
        ASSERT_EQ(::seteuid(65534), 0);
    f();
    if (saved == 0)
        ASSERT_EQ(::seteuid(0), 0);
}

// A failed connect names its reason on the lamp: the device missing, access refused, a local
// address already taken, a file that is no serial device.
TEST_F(InterfaceSheetTest, FailedConnectShowsItsReasonOnTheLamp) {
    Pty locked;
    // Root's own device, out of nobody's reach; anyone else locks himself out.
    ASSERT_EQ(::chmod(locked.SlaveName.c_str(), ::geteuid() == 0 ? 0600 : 0000), 0);
    // Bound without a port number, so the system picks a free one; getsockname then tells which.
    // The socket stays open through the loop to keep the address taken.
    const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string takenPort = std::to_string(ntohs(a.sin_port));
    char plain[] = "/tmp/skopra-plainXXXXXX";
    // mkstemp writes the final name into the array, so it must be writable. The file is created
    // for its owner only and is then opened to everyone, so that the connect fails because the
    // file is no terminal and not because access is refused.
    const int plainFd = ::mkstemp(plain);
    ASSERT_GE(plainFd, 0);
    ::fchmod(plainFd, 0666);

    struct Case {
        // A function rather than a finished port, so each interface is made only when its case
        // comes up and Connect tries one at a time.
        std::function<TSKPort*()> Make;
        const char* Reason;
    };
    const Case cases[] = {
        {[] {
             TComPort* p = TComPort::AddComPort();
             p->SetPortName("/dev/pts/skopra-gone");
             return p;
         },
         "Gerät nicht vorhanden"},
        {[&] {
             TComPort* p = TComPort::AddComPort();
             p->SetPortName(locked.SlaveName);
             return p;
         },
         "Zugriff verweigert"},
        {[&] {
             TUDPPort* p = AddLoopbackUdp();
             p->SetLocalPort(takenPort);
             return p;
         },
         "Adresse bereits belegt"},
        {[&] {
             TComPort* p = TComPort::AddComPort();
             p->SetPortName(plain);
             return p;
         },
         "Kein serielles Gerät"},
    };
    for (const Case& c : cases) {
        TSKPort* port = c.Make();
        // Only the connect runs as nobody. As root the mode of the locked device would not stop
        // the open, and the second case would not fail.
        AsNobody([] { Terminal->Connect(); });
        EXPECT_FALSE(Terminal->IsConnected());
        const QString tip = Box(port)->Lamp->toolTip();
        EXPECT_EQ(Box(port)->Lamp->Brush(), TPortBox::LampFailed);
        // Only the beginning is compared, since the sentence may go on with a remedy and ends with
        // the place in brackets.
        EXPECT_TRUE(tip.startsWith(QString::fromUtf8(c.Reason))) << tip.toStdString();
        ASSERT_TRUE(port->Failure());
        // Removes the failed interface, so the next case sees its own result only.
        delete port;
    }
    ::close(taken);
    ::close(plainFd);
    ::unlink(plain);
}


} // namespace
} // namespace skopra
