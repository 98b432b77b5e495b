/*
 * Shows the addresses and ports of a UDP interface in its box and lets them be edited on a
 * settings page. Load copies the selected port into the controls, and ParamsUDPPortEditingDone
 * copies all of them back after an edit, whichever control reported it. The sheet's loading mark
 * keeps the first from setting off the second. A refused port text is held in fRejectedPort, from
 * which ShowPortError composes its message. UDPPortKind bundles the factories and texts through
 * which the sheet gets to these classes.
 */
#include "uUDPPortPage.h"

#include "uInterfaceSheetParts.h"
#include "uModified.h"
#include "uTrace.h"
#include "uUDPPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <tuple>

namespace skopra {

using namespace ifsheet;

void TPBUDP::UpdateText() {
    // Port is held as the general port type; if it is not a UDP port, both labels keep what they
    // show.
    const auto* udp = dynamic_cast<const TUDPPort*>(Port);
    if (!udp)
        return;
    LabelSettings->setText(QString::fromStdString(udp->LocalIP()) + " /" + QString::fromStdString(udp->LocalPort()) +
                           " | " + QString::fromStdString(udp->PeerIP()) + " /" +
                           QString::fromStdString(udp->PeerPort()) + " |");
    LabelFilter->setText(FilterText());
}

TUDPSettings::TUDPSettings(TInterfaceSheet& sheet) : TPortSettings(sheet, "PageUDPPort") {
    UDPPanel = new QWidget(this);
    UDPPanel->setObjectName("UDPPanel");
    Fill(UDPPanel, PanelColor);
    UDPPanel->setGeometry(0, 0, SettingsWidth, TInterfaceSheet::PanelHeightFilterOff);
    QWidget* p = UDPPanel;
    Caption(p, "LabelLocal", "Eigene Adresse", 10, 6, 300, true);
    Caption(p, "LabelLocalIP", "IP", 10, 32, 30);
    ComboBoxUDPLocalIP = Combo(p, "ComboBoxUDPLocalIP", true, 40, 30, 170);
    Caption(p, "LabelLocalPort", "Port", 218, 32, 34);
    EditUDPLocalPort = Edit(p, "EditUDPLocalPort", 252, 30, 68);
    Caption(p, "LabelClient", "Gegenstelle", 10, 76, 300, true);
    Caption(p, "LabelClientIP", "IP", 10, 102, 30);
    ComboBoxUDPClientIP = Combo(p, "ComboBoxUDPClientIP", true, 40, 100, 170);
    Caption(p, "LabelClientPort", "Port", 218, 102, 34);
    EditUDPClientPort = Edit(p, "EditUDPClientPort", 252, 100, 68);
    LabelUDPPortError = new QLabel(p);
    LabelUDPPortError->setObjectName("LabelUDPPortError");
    LabelUDPPortError->setProperty("skopraLangSkip", true); // a resource string, refreshed by LangUpdate
    LabelUDPPortError->setGeometry(10, 132, 310, 44);
    LabelUDPPortError->setWordWrap(true);
    LabelUDPPortError->setStyleSheet("color: #C00000;");
    LabelUDPPortError->hide();
    // BuildFilterRows leaves the widgets it made in FilterCheck, RangeRows, RangeA and RangeB, so
    // the copies below have to follow this call.
    BuildFilterRows(p, "CheckBoxUDPFilter", "EditUDPA", "EditUDPB");
    CheckBoxUDPFilter = FilterCheck;
    UDPRangeRows = RangeRows;
    EditUDPA = RangeA;
    EditUDPB = RangeB;

    PanelIPs = new QWidget(this);
    PanelIPs->setObjectName("PanelIPs");
    Fill(PanelIPs, PanelColor);
    PanelIPs->setGeometry(SettingsWidth + 10, 0, ListWidth, TInterfaceSheet::PanelHeightFilterOff);
    Caption(PanelIPs, "LabelAddresses", "Eigene Adressen", 8, 4, ListWidth - 16, true);
    StringGrid1 = List(PanelIPs, "StringGrid1");
    ButtonRefreshIPs = new QPushButton("Aktualisieren", PanelIPs);
    ButtonRefreshIPs->setObjectName("ButtonRefreshIPs");

    // The lambda takes no arguments, so Qt drops those of the signals and one handler serves combo
    // boxes and edits alike.
    auto done = [this] { ParamsUDPPortEditingDone(); };
    for (QComboBox* c : {ComboBoxUDPLocalIP, ComboBoxUDPClientIP}) {
        // lineEdit() is null for a combo box that is not editable, so both boxes must stay
        // editable.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, done);
        connect(c, &QComboBox::activated, this, done);
    }
    for (QLineEdit* e : {EditUDPLocalPort, EditUDPClientPort})
        connect(e, &QLineEdit::editingFinished, this, done);
    connect(ButtonRefreshIPs, &QPushButton::clicked, this, &TUDPSettings::UpdateIPAdresses);
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { StringGrid1Click(row); });
}

void TUDPSettings::FilterShown(bool on) {
    FitPanelAndList(UDPPanel, UDPRangeRows, PanelIPs, StringGrid1, ButtonRefreshIPs,
                    on ? TInterfaceSheet::PanelHeightFilterOn : TInterfaceSheet::PanelHeightFilterOff, on);
}

// The message contains the refused text, so it is composed anew in the new language from
// fRejectedPort.
void TUDPSettings::LangUpdate() { ShowPortError(); }

void TUDPSettings::UpdateLists() { UpdateIPAdresses(); }

void TUDPSettings::Load() {
    const TUDPPort* udp = Selected<TUDPPort>();
    if (!udp)
        return;
    // While this mark is set, ParamsUDPPortEditingDone returns at once, so half-filled controls
    // are not written back to the port.
    fSheet.SetLoading(true);
    ComboBoxUDPLocalIP->setEditText(QString::fromStdString(udp->LocalIP()));
    EditUDPLocalPort->setText(QString::fromStdString(udp->LocalPort()));
    ComboBoxUDPClientIP->setEditText(QString::fromStdString(udp->PeerIP()));
    EditUDPClientPort->setText(QString::fromStdString(udp->PeerPort()));
    // A refusal belongs to what was typed before; the port now loaded starts without a message.
    fRejectedPort.reset();
    ShowPortError();
    LoadFilter(*udp);
    fSheet.SetLoading(false);
    fSheet.CheckBoxFilterChange(CheckBoxUDPFilter);
}

void TUDPSettings::ParamsUDPPortEditingDone() {
    TUDPPort* udp = Selected<TUDPPort>();
    if (fSheet.Loading() || !udp || !fSheet.Editable())
        return;
    if (udp->PortBox)
        udp->PortBox->HideLamp();
    // The scope lives until the function returns, so the changes to both addresses and both ports
    // fall into one scope.
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(udp));
    udp->SetLocalIP(ComboBoxUDPLocalIP->currentText().toStdString());
    udp->SetPeerIP(ComboBoxUDPClientIP->currentText().toStdString());
    // A port outside 1 to 65535 is refused and the kept one shown again, with the reason.
    fRejectedPort.reset();
    // Each field is judged by itself: with "0" as local port and "5000" as peer port, the peer
    // port is taken and the local one goes back. If both are refused, the message names the peer's
    // text, as it is checked last.
    for (QLineEdit* edit : {EditUDPLocalPort, EditUDPClientPort}) {
        const bool local = edit == EditUDPLocalPort;
        const std::string text = edit->text().trimmed().toStdString();
        if (TUDPPort::ValidPort(text)) {
            if (local)
                udp->SetLocalPort(text);
            else
                udp->SetPeerPort(text);
        } else {
            fRejectedPort = edit->text();
        }
        // Read back from the port, so the field shows the kept value after a refusal and the
        // trimmed one otherwise. setText does not emit editingFinished, so the handler is not
        // started again.
        edit->setText(QString::fromStdString(local ? udp->LocalPort() : udp->PeerPort()));
    }
    ShowPortError();
    fSheet.SelectedBox->UpdateText();
}

void TUDPSettings::ShowPortError() {
    QString text = PageText(uports::sreasonport);
    // Without a refusal the placeholder becomes empty, and the label is hidden below.
    text.replace("%1", fRejectedPort.value_or(QString()));
    LabelUDPPortError->setText(text);
    LabelUDPPortError->setVisible(fRejectedPort.has_value());
}

void TUDPSettings::UpdateIPAdresses() {
    std::vector<std::string> list;
    TUDPPort::GetLocalAddresses(list);
    FillList(StringGrid1, list);
}

void TUDPSettings::StringGrid1Click(int row) {
    SK_TRACE("StringGrid1Click:Row:", std::to_string(row));
    const QTableWidgetItem* item = StringGrid1->item(row, 0);
    if (!item)
        return;
    // setEditText emits neither activated nor editingFinished, so the handler has to be called by
    // hand to store the address.
    ComboBoxUDPLocalIP->setEditText(item->text());
    ParamsUDPPortEditingDone();
}

TPortKind UDPPortKind() {
    TPortKind k;
    k.SetName = TUDPPort::SetName;
    k.Create = [] { return TUDPPort::AddUDPPort(); };
    k.BuildFileSet = &TUDPPort::BuildFileSet;
    k.Title = &uinterfacesheet::spbudp;
    k.BoxName = "PBUDP";
    k.IconText = "UDP";
    k.IconColour = 0x408060;
    k.MakeBox = &MakePortBox<TPBUDP>;
    k.MakeSettings = &MakePortSettings<TUDPSettings>;
    k.Ribbon = {"BitBtnUDP", &ulangstrings::sbitbtnudp, "udp", 112};
    return k;
}

} // namespace skopra
