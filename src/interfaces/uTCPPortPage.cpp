/*
 * Shows a TCP interface on the interface page and writes edits back into its port object. Load
 * copies the selected port into the controls while the sheet's loading flag is set; the
 * editing-done handler goes the other way, returns early under that flag, and validates the port
 * and peer list before storing them. Refused input is held in two optionals, from which ShowError
 * rebuilds the message, also after a language change. TCPPortKind bundles the factories and
 * captions for the port, its box and its settings.
 */
#include "uTCPPortPage.h"

#include "uInterfaceSheetParts.h"
#include "uModified.h"
#include "uTCPPort.h"
#include "uUDPPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <tuple>

namespace skopra {

using namespace ifsheet;

void TPBTCP::UpdateText() {
    const auto* tcp = dynamic_cast<const TTCPPort*>(Port);
    if (!tcp)
        return;
    QString text = (tcp->Mode() == TTCPPort::Server ? "Server " : "Client ") +
                   QString::fromStdString(tcp->Address()) + " /" + QString::fromStdString(tcp->Port()) + " |";
    if (tcp->Mode() == TTCPPort::Server)
        text += tcp->AllowAll() ? " * |" : " " + QString::fromStdString(tcp->Peers()) + " |";
    LabelSettings->setText(text);
    LabelFilter->setText(FilterText());
}

TTCPSettings::TTCPSettings(TInterfaceSheet& sheet) : TPortSettings(sheet, "PageTCPPort") {
    TCPPanel = new QWidget(this);
    TCPPanel->setObjectName("TCPPanel");
    Fill(TCPPanel, PanelColor);
    TCPPanel->setGeometry(0, 0, SettingsWidth, TInterfaceSheet::PanelHeightFilterOff);
    QWidget* p = TCPPanel;
    Caption(p, "LabelTCPMode", "Betriebsart", 10, 6, 100, true);
    ComboBoxTCPMode = Combo(p, "ComboBoxTCPMode", false, 110, 4, 210);
    Caption(p, "LabelTCPAddress", "IP", 10, 42, 30);
    ComboBoxTCPAddress = Combo(p, "ComboBoxTCPAddress", true, 40, 40, 170);
    ComboBoxTCPAddress->addItems({"127.0.0.1", "::1", "0.0.0.0", "::"});
    Caption(p, "LabelTCPPort", "Port", 218, 42, 34);
    EditTCPPort = Edit(p, "EditTCPPort", 252, 40, 68);
    Caption(p, "LabelTCPPeers", "Zugelassene Gegenstellen", 10, 76, 200, true);
    CheckBoxTCPAllowAll = new QCheckBox("alle Adressen", p);
    CheckBoxTCPAllowAll->setObjectName("CheckBoxTCPAllowAll");
    CheckBoxTCPAllowAll->setGeometry(210, 76, 115, 24);
    EditTCPPeers = Edit(p, "EditTCPPeers", 10, 102, 310);
    LabelTCPError = new QLabel(p);
    LabelTCPError->setObjectName("LabelTCPError");
    LabelTCPError->setProperty("skopraLangSkip", true); // a resource string, refreshed by LangUpdate
    LabelTCPError->setGeometry(10, 132, 310, 44);
    LabelTCPError->setWordWrap(true);
    LabelTCPError->setStyleSheet("color: #C00000;");
    LabelTCPError->hide();
    BuildFilterRows(p, "CheckBoxTCPFilter", "EditTCPA", "EditTCPB");
    CheckBoxTCPFilter = FilterCheck;
    TCPRangeRows = RangeRows;
    EditTCPA = RangeA;
    EditTCPB = RangeB;
    FillModes();

    // These signals report user input; setCurrentIndex, setChecked and setText do not emit them,
    // so filling the controls from code does not write to the port.
    auto done = [this] { ParamsTCPPortEditingDone(); };
    connect(ComboBoxTCPMode, &QComboBox::activated, this, done);
    connect(ComboBoxTCPAddress->lineEdit(), &QLineEdit::editingFinished, this, done);
    connect(ComboBoxTCPAddress, &QComboBox::activated, this, done);
    connect(EditTCPPort, &QLineEdit::editingFinished, this, done);
    connect(EditTCPPeers, &QLineEdit::editingFinished, this, done);
    connect(CheckBoxTCPAllowAll, &QCheckBox::clicked, this, done);
}

void TTCPSettings::FillModes() {
    // Read before clear(), which resets it to -1. The first call finds an empty box, also -1, and
    // selects the client.
    const int index = ComboBoxTCPMode->currentIndex();
    ComboBoxTCPMode->clear();
    // The order must match TTCPPort::TMode (Client 0, Server 1), because Load and the editing
    // handler use the index as the mode.
    ComboBoxTCPMode->addItem(PageText(uinterfacesheet::stcpclient));
    ComboBoxTCPMode->addItem(PageText(uinterfacesheet::stcpserver));
    ComboBoxTCPMode->setCurrentIndex(index < 0 ? 0 : index);
}

void TTCPSettings::FilterShown(bool on) {
    TCPPanel->resize(TCPPanel->width(), on ? TInterfaceSheet::PanelHeightFilterOn : TInterfaceSheet::PanelHeightFilterOff);
    TCPRangeRows->setVisible(on);
}

// Both texts are put together in code, so they are built again in the new language; the selected
// mode and a pending refusal survive this.
void TTCPSettings::LangUpdate() {
    FillModes();
    ShowError();
}

void TTCPSettings::ShowPeersRow(bool server) {
    for (QWidget* w : std::initializer_list<QWidget*>{TCPPanel->findChild<QLabel*>("LabelTCPPeers"),
                                                      CheckBoxTCPAllowAll, EditTCPPeers})
        if (w)
            w->setVisible(server);
    // With all addresses allowed the list is locked but keeps its text, so clearing the check box
    // brings it back into use.
    EditTCPPeers->setEnabled(!CheckBoxTCPAllowAll->isChecked());
}

void TTCPSettings::Load() {
    const TTCPPort* tcp = Selected<TTCPPort>();
    if (!tcp)
        return;
    fSheet.SetLoading(true);
    ComboBoxTCPMode->setCurrentIndex(tcp->Mode());
    ComboBoxTCPAddress->setEditText(QString::fromStdString(tcp->Address()));
    EditTCPPort->setText(QString::fromStdString(tcp->Port()));
    CheckBoxTCPAllowAll->setChecked(tcp->AllowAll());
    EditTCPPeers->setText(QString::fromStdString(tcp->Peers()));
    // A refusal belongs to an earlier edit and must not appear beside freshly loaded values, so
    // both are dropped before ShowError.
    fRejectedPort.reset();
    fRejectedPeers.reset();
    ShowError();
    ShowPeersRow(tcp->Mode() == TTCPPort::Server);
    LoadFilter(*tcp);
    fSheet.SetLoading(false);
    fSheet.CheckBoxFilterChange(CheckBoxTCPFilter);
}

// Whichever control was edited, all of them are read again and stored. It does nothing while
// loading, without a selected TCP port, or when the sheet is not editable.
void TTCPSettings::ParamsTCPPortEditingDone() {
    TTCPPort* tcp = Selected<TTCPPort>();
    if (fSheet.Loading() || !tcp || !fSheet.Editable())
        return;
    if (tcp->PortBox)
        tcp->PortBox->HideLamp();
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(tcp));
    tcp->SetMode(ComboBoxTCPMode->currentIndex());
    tcp->SetAddress(ComboBoxTCPAddress->currentText().trimmed().toStdString());
    tcp->SetAllowAll(CheckBoxTCPAllowAll->isChecked());
    // A wrong port or peer list is refused and the kept one shown again, with the reason.
    const std::string port = EditTCPPort->text().trimmed().toStdString();
    fRejectedPort.reset();
    if (TUDPPort::ValidPort(port))
        tcp->SetPort(port);
    else
        fRejectedPort = EditTCPPort->text();
    // Has to come after the refused text was saved, since it overwrites the field. For an accepted
    // port it shows the trimmed form.
    EditTCPPort->setText(QString::fromStdString(tcp->Port()));
    const std::string peers = EditTCPPeers->text().trimmed().toStdString();
    // A throwaway filter, used just to test the text; the port stores the string and makes its own
    // filter at Connect. On failure the message names the first unreadable entry, not the whole
    // list.
    TPeerFilter check;
    std::string bad;
    fRejectedPeers.reset();
    if (check.Parse(peers, bad))
        tcp->SetPeers(peers);
    else
        fRejectedPeers = QString::fromStdString(bad);
    EditTCPPeers->setText(QString::fromStdString(tcp->Peers()));
    ShowError();
    ShowPeersRow(tcp->Mode() == TTCPPort::Server);
    fSheet.SelectedBox->UpdateText();
}

// Port and peers can be refused in the same edit, which gives two lines; with neither, the label
// is hidden.
void TTCPSettings::ShowError() {
    QStringList lines;
    if (fRejectedPort) {
        QString text = PageText(uports::sreasonport);
        lines << text.replace("%1", *fRejectedPort);
    }
    if (fRejectedPeers) {
        QString text = PageText(utcpport::speers);
        lines << text.replace("%1", *fRejectedPeers);
    }
    LabelTCPError->setText(lines.join('\n'));
    LabelTCPError->setVisible(!lines.isEmpty());
}

TPortKind TCPPortKind() {
    TPortKind k;
    k.SetName = TTCPPort::SetName;
    k.Create = [] { return new TTCPPort; };
    k.BuildFileSet = &TTCPPort::BuildFileSet;
    // Stored as an address, like the ribbon caption below; both strings are namespace constants
    // with static storage, so the pointers stay valid for the whole run.
    k.Title = &uinterfacesheet::spbtcp;
    k.BoxName = "PBTCP";
    k.IconText = "TCP";
    k.IconColour = 0x806040;
    k.MakeBox = &MakePortBox<TPBTCP>;
    k.MakeSettings = &MakePortSettings<TTCPSettings>;
    k.Ribbon = {"BitBtnTCP", &ulangstrings::sbitbtntcp, "tcp", 112};
    return k;
}

} // namespace skopra
