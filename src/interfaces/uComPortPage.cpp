/*
 * Shows and edits a serial interface: its settings page, the text on its box, and the TPortKind
 * record that ties both to TComPort. Load copies the selected port into the controls, and
 * ComboBoxPortEditingDone copies them back together, whichever control was changed. The sheet's
 * loading flag keeps the first from setting off the second. Data bits, parity and stop bits are
 * carried by list indices, so the order of those lists and the two copying methods have to agree.
 */
#include "uComPortPage.h"

#include "uComPort.h"
#include "uConvert.h"
#include "uInterfaceSheetParts.h"
#include "uModified.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <tuple>

namespace skopra {

using namespace ifsheet;

void TPBCom::UpdateText() {
    const auto* com = dynamic_cast<const TComPort*>(Port);
    if (!com)
        return;
    // The text ends with a bar because the filter text follows in its own label, for example "COM5
    // | 115200 |".
    LabelSettings->setText(QString::fromStdString(com->PortName()) + " | " + QString::number(com->Baud()) + " |");
    LabelFilter->setText(FilterText());
}

TComSettings::TComSettings(TInterfaceSheet& sheet) : TPortSettings(sheet, "PageComPort") {
    PanelCOM = new QWidget(this);
    PanelCOM->setObjectName("PanelCOM");
    Fill(PanelCOM, PanelColor);
    PanelCOM->setGeometry(0, 0, SettingsWidth, TInterfaceSheet::PanelHeightFilterOff);
    QWidget* p = PanelCOM;
    Caption(p, "LabelPort", "Schnittstelle", 10, 12, 110);
    ComboBoxPort = Combo(p, "ComboBoxPort", true, 130, 10, 190);
    Caption(p, "LabelBaudrate", "Baudrate", 10, 47, 110);
    ComboBoxBaudrate = Combo(p, "ComboBoxBaudrate", true, 130, 45, 190);
    // The field also takes typed rates. 7200 and 14400 have no termios constant and are set
    // through termios2 when the port is opened.
    for (const char* b : {"300", "600", "1200", "2400", "4800", "7200", "9600", "14400", "19200", "38400", "57600",
                          "115200", "230400", "460800", "921600"})
        ComboBoxBaudrate->addItem(b);
    Caption(p, "LabelDatenbits", "Datenbits", 10, 82, 110);
    ComboBoxDatenbit = Combo(p, "ComboBoxDatenbit", false, 130, 80, 190);
    // Index 0 stands for 7 bits and index 1 for 8, as Load and ComboBoxPortEditingDone assume.
    ComboBoxDatenbit->addItems({"7", "8"});
    Caption(p, "LabelParity", "Parität", 10, 117, 110);
    ComboBoxParity = Combo(p, "ComboBoxParity", false, 130, 115, 190);
    Caption(p, "LabelStoppbits", "Stoppbits", 10, 152, 110);
    ComboBoxStoppbit = Combo(p, "ComboBoxStoppbit", false, 130, 150, 190);
    ComboBoxStoppbit->addItems({"1", "2"});
    BuildFilterRows(p, "CheckBoxComFilter", "EditComA", "EditComB");
    // The shared filter widgets are also kept under this page's own names; the copies have to
    // follow BuildFilterRows, which makes the widgets.
    CheckBoxComFilter = FilterCheck;
    ComRangeRows = RangeRows;
    EditComA = RangeA;
    EditComB = RangeB;

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Fill(Panel2, PanelColor);
    Panel2->setGeometry(SettingsWidth + 10, 0, ListWidth, TInterfaceSheet::PanelHeightFilterOff);
    Caption(Panel2, "LabelPorts", "Verfügbare Schnittstellen", 8, 4, ListWidth - 16, true);
    StringGridPorts = List(Panel2, "StringGridPorts");
    ButtonRefresh = new QPushButton("Aktualisieren", Panel2);
    ButtonRefresh->setObjectName("ButtonRefresh");
    Panel2->hide();

    ComboBoxPort->installEventFilter(this);
    auto done = [this] { ComboBoxPortEditingDone(); };
    // The two editable boxes report both ways of entering a value: typing ends in editingFinished,
    // picking from the list in activated.
    for (QComboBox* c : {ComboBoxPort, ComboBoxBaudrate}) {
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, done);
        connect(c, &QComboBox::activated, this, done);
    }
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so filling these
    // boxes from code doesn't store anything.
    for (QComboBox* c : {ComboBoxDatenbit, ComboBoxParity, ComboBoxStoppbit})
        connect(c, &QComboBox::activated, this, done);
    connect(ButtonRefresh, &QPushButton::clicked, this, &TComSettings::UpdateCOMDevices);
    connect(StringGridPorts, &QTableWidget::cellClicked, this, [this](int row, int) { StringGridPortsClick(row); });
    FillParity();
    FillSerialDevices();
}

// Renews the device list on the press that opens it. The event is passed on, not consumed, so the
// box still opens.
bool TComSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComboBoxPort && event->type() == QEvent::MouseButtonPress)
        FillSerialDevices();
    return TPortSettings::eventFilter(watched, event);
}

void TComSettings::FilterShown(bool on) {
    FitPanelAndList(PanelCOM, ComRangeRows, Panel2, StringGridPorts, ButtonRefresh,
                    on ? TInterfaceSheet::PanelHeightFilterOn : TInterfaceSheet::PanelHeightFilterOff, on);
}

// The order none, even, odd, mark, space must match the string "NEOMS", which turns an index into
// a parity letter and back. The selection is kept by index because the texts change with the
// language.
void TComSettings::FillParity() {
    const int index = ComboBoxParity->currentIndex();
    ComboBoxParity->clear();
    for (const TResString* r : {&uinterfacesheet::sintfparnone, &uinterfacesheet::sintfpareven,
                                &uinterfacesheet::sintfparodd, &uinterfacesheet::sintfparmark,
                                &uinterfacesheet::sintfparspace})
        ComboBoxParity->addItem(PageText(*r));
    // The first call finds an empty box with index -1, which becomes 0, no parity.
    ComboBoxParity->setCurrentIndex(std::max(0, index));
}

void TComSettings::LangUpdate() { FillParity(); }

void TComSettings::UpdateLists() { UpdateCOMDevices(); }

void TComSettings::Load() {
    const TComPort* com = Selected<TComPort>();
    if (!com)
        return;
    // While the flag is set, ComboBoxPortEditingDone returns early, so a half-filled page can't be
    // written back to the port.
    fSheet.SetLoading(true);
    ComboBoxPort->setEditText(QString::fromStdString(com->PortName()));
    ComboBoxBaudrate->setEditText(QString::number(com->Baud()));
    ComboBoxDatenbit->setCurrentIndex(com->DataBits() == 7 ? 0 : 1);
    // 'O' gives 2, the third entry. A letter not in the string gives npos, which turns into -1
    // here and is shown as no parity.
    const int parity = int(std::string_view("NEOMS").find(com->Parity()));
    ComboBoxParity->setCurrentIndex(parity < 0 ? 0 : parity);
    ComboBoxStoppbit->setCurrentIndex(com->StopBits() == 2 ? 1 : 0);
    LoadFilter(*com);
    fSheet.SetLoading(false);
    fSheet.CheckBoxFilterChange(CheckBoxComFilter);
}

// Handles the five line controls alike and is also called by StringGridPortsClick. It does nothing
// while the page loads, without a selected serial port, or when the sheet isn't editable.
void TComSettings::ComboBoxPortEditingDone() {
    TComPort* com = Selected<TComPort>();
    if (fSheet.Loading() || !com || !fSheet.Editable())
        return;
    if (com->PortBox)
        com->PortBox->HideLamp();
    // Editing done also comes when a control is merely left.
    TChangeScope change;
    // The port is handed to the scope before the first setter runs, so that the changes below fall
    // within it.
    change.Touch(static_cast<TSKPort*>(com));
    const QString name = ComboBoxPort->currentText();
    // A typed name such as "/dev/ttyUSB7" is remembered when the list doesn't have it, because
    // FillSerialDevices clears the box and would otherwise drop it. An empty name isn't
    // remembered.
    if (!name.isEmpty() && ComboBoxPort->findText(name) < 0 && !fTypedPorts.contains(name)) {
        fTypedPorts << name;
        ComboBoxPort->addItem(name);
    }
    com->SetPortName(name.toStdString());
    bool ok = false;
    int baud = StrToIntOk(ComboBoxBaudrate->currentText().trimmed().toStdString(), ok);
    // Text that isn't a number leaves the port's rate as it was; the other values are still
    // stored.
    if (ok) {
        // A minus sign is dropped and the field corrected to match: "-9600" becomes 9600. Zero
        // passes here and is refused when the port is opened.
        if (baud < 0) {
            baud = -baud;
            ComboBoxBaudrate->setEditText(QString::number(baud));
        }
        com->SetBaud(baud);
    }
    com->SetDataBits(ComboBoxDatenbit->currentIndex() == 0 ? 7 : 8);
    // Without a selection the index is -1, which the clamp turns into 0 and so into 'N'.
    com->SetParity("NEOMS"[std::clamp(ComboBoxParity->currentIndex(), 0, 4)]);
    // The port stores 0 for one stop bit and 2 for two, not the number shown.
    com->SetStopBits(ComboBoxStoppbit->currentIndex() == 1 ? 2 : 0);
    fSheet.SelectedBox->UpdateText();
}

void TComSettings::FillSerialDevices() {
    Panel2->hide();
    // The devices present change while the program runs (adapters plugged in, simulators
    // started): the list is made again whenever the page is shown or the list opened. Names
    // the user typed stay offered.
    const QString text = ComboBoxPort->currentText();
    // Clearing and refilling would emit change signals and wipe the edit line. The signals are
    // held back until the method ends, and the text saved above is put back last, even if that
    // device is no longer present.
    const QSignalBlocker block(ComboBoxPort);
    ComboBoxPort->clear();
    for (const TComPort::TDevice& d : TComPort::PresentDevices()) {
        ComboBoxPort->addItem(QString::fromStdString(d.Name));
        if (!d.Description.empty())
            ComboBoxPort->setItemData(ComboBoxPort->count() - 1, QString::fromStdString(d.Description),
                                      Qt::ToolTipRole);
    }
    for (const QString& typed : fTypedPorts)
        if (ComboBoxPort->findText(typed) < 0)
            ComboBoxPort->addItem(typed);
    ComboBoxPort->setEditText(text);
}

// The table and the drop-down differ on purpose: EnumeratePorts gives "-" and the serial devices,
// while PresentDevices adds the pseudo-terminals.
void TComSettings::UpdateCOMDevices() {
    std::vector<std::string> list;
    TComPort::EnumeratePorts(list);
    FillList(StringGridPorts, list);
    FillSerialDevices();
}

void TComSettings::StringGridPortsClick(int row) {
    const QTableWidgetItem* item = StringGridPorts->item(row, 0);
    // The "-" entry that heads the list names no device.
    if (!item || item->text() == "-")
        return;
    // Setting the text from code emits no editingFinished, so the handler is called directly to
    // store the name.
    ComboBoxPort->setEditText(item->text());
    ComboBoxPortEditingDone();
}

// Gathers what the program needs to offer this kind of interface: how to create the port, its box
// and its settings page, and how to describe them.
TPortKind ComPortKind() {
    TPortKind k;
    k.SetName = TComPort::SetName;
    k.Create = [] { return TComPort::AddComPort(); };
    // A new interface starts on the first serial device present, if there is one.
    k.UserAdded = [](TSKPort& port) {
        for (const TComPort::TDevice& d : TComPort::PresentDevices())
            if (!d.Pseudo) {
                // Pseudo-terminals are passed over. If no other device is present, the port keeps
                // its default name "COM5".
                static_cast<TComPort&>(port).SetPortName(d.Name);
                break;
            }
    };
    k.BuildFileSet = &TComPort::BuildFileSet;
    k.Title = &uinterfacesheet::spbseriell;
    k.BoxName = "PBCom";
    k.IconText = "COM";
    k.IconColour = 0x806040;
    k.MakeBox = &MakePortBox<TPBCom>;
    k.MakeSettings = &MakePortSettings<TComSettings>;
    k.Ribbon = {"BitBtnCom", &ulangstrings::sbitbtncom, "serial", 81};
    return k;
}

} // namespace skopra
