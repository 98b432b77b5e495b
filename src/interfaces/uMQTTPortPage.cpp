/*
 * Puts the MQTT interface on screen: a box with a summary, a settings page, and the two password
 * questions put to the user. Load copies the selected interface into the page's fields; finishing
 * an edit of a broker field runs ParamsMQTTPortEditingDone, which writes those fields back through
 * the setters and refreshes the box. The sheet's loading flag keeps the first path from setting
 * off the second. MQTTPortKind ties the pieces together and has to run before a connection needs a
 * password, because it installs the questions as static hooks of TMQTTPort.
 */
#include "uMQTTPortPage.h"

#include "uConvert.h"
#include "uInterfaceSheetParts.h"
#include "uMQTTPort.h"
#include "uModified.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <tuple>

namespace skopra {

using namespace ifsheet;

void TPBMQTT::UpdateText() {
    const auto* mqtt = dynamic_cast<const TMQTTPort*>(Port);
    // The cast also gives null for a null Port, so a box without an MQTT interface keeps its old
    // labels.
    if (!mqtt)
        return;
    // With the default settings this reads "localhost /1883 | skopra/in/# |".
    LabelSettings->setText(QString::fromStdString(mqtt->Host()) + " /" + QString::number(mqtt->BrokerPort()) +
                           " | " + QString::fromStdString(mqtt->TopicIn()) + " |");
    LabelFilter->setText(FilterText());
}

void TPBMQTT::UpdateTitle() {
    TPortBox::UpdateTitle();
    setToolTip(PageText(uinterfacesheet::smqttpassword));
}

// Blocks in a modal dialog until the user answers. Cancelling returns false and leaves password
// untouched; OK on an empty field returns true with an empty password.
bool AskMQTTPassword(const TMQTTPort& port, std::string& password) {
    bool ok = false;
    // Both values go into one arg call, which fills the placeholders in a single pass, so a "%2"
    // inside a user name is not replaced by the host.
    const QString text = QInputDialog::getText(
        QApplication::activeWindow(), PageText(uinterfacesheet::smqttasktitle),
        PageText(uinterfacesheet::smqttask)
            .arg(QString::fromStdString(port.User()),
                 QString::fromStdString(port.Host()) + ":" + QString::number(port.BrokerPort())),
        QLineEdit::Password, {}, &ok);
    if (ok)
        password = text.toStdString();
    return ok;
}

bool ConfirmMQTTClearText(const TMQTTPort& port) {
    // No is the default button, so pressing Enter at once refuses.
    const auto answer = QMessageBox::warning(
        QApplication::activeWindow(), PageText(uinterfacesheet::smqttcleartitle),
        PageText(uinterfacesheet::smqttcleartext)
            .arg(QString::fromStdString(port.User()),
                 QString::fromStdString(port.Host()) + ":" + QString::number(port.BrokerPort())),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Only an explicit Yes counts as leave; closing the dialog in another way does not.
    return answer == QMessageBox::Yes;
}

// Builds the controls at fixed pixel positions and connects their signals last, because the shared
// handler reads the broker fields together and needs them all to exist.
TMQTTSettings::TMQTTSettings(TInterfaceSheet& sheet) : TPortSettings(sheet, "PageMQTTPort") {
    MQTTPanel = new QWidget(this);
    MQTTPanel->setObjectName("MQTTPanel");
    Fill(MQTTPanel, PanelColor);
    MQTTPanel->setGeometry(0, 0, SettingsWidth, MQTTPanelHeightFilterOff);
    QWidget* p = MQTTPanel;
    Caption(p, "LabelMQTTBroker", "Broker", 10, 6, 300, true);
    Caption(p, "LabelMQTTHost", "Adresse", 10, 34, 80);
    EditMQTTHost = Edit(p, "EditMQTTHost", 90, 32, 138);
    Caption(p, "LabelMQTTPort", "Port", 236, 34, 34);
    EditMQTTPort = Edit(p, "EditMQTTPort", 270, 32, 50);
    Caption(p, "LabelMQTTClientId", "Client-ID", 10, 68, 110);
    EditMQTTClientId = Edit(p, "EditMQTTClientId", 130, 66, 190);
    Caption(p, "LabelMQTTTopicIn", "Abonnieren", 10, 102, 110);
    EditMQTTTopicIn = Edit(p, "EditMQTTTopicIn", 130, 100, 190);
    Caption(p, "LabelMQTTTopicOut", "Senden an", 10, 136, 110);
    EditMQTTTopicOut = Edit(p, "EditMQTTTopicOut", 130, 134, 140);
    // Sent messages go at QoS 0: nothing is kept to send again after a lost connection.
    Caption(p, "LabelMQTTSendQos", "QoS 0", 276, 136, 44);
    Caption(p, "LabelMQTTQos", "QoS Empfang", 10, 170, 110);
    ComboBoxMQTTQos = Combo(p, "ComboBoxMQTTQos", false, 130, 168, 44);
    // The item's index is used as the QoS value by Load and by ParamsMQTTPortEditingDone, so "0"
    // has to stay first and "1" second.
    ComboBoxMQTTQos->addItems({"0", "1"});
    Caption(p, "LabelMQTTKeepAlive", "Keep-Alive (s)", 178, 170, 96);
    EditMQTTKeepAlive = Edit(p, "EditMQTTKeepAlive", 276, 168, 44);
    Caption(p, "LabelMQTTUser", "Benutzer", 10, 204, 110);
    EditMQTTUser = Edit(p, "EditMQTTUser", 130, 202, 190);
    LabelMQTTPassword = Caption(p, "LabelMQTTPassword", PageText(uinterfacesheet::smqttpassword), 10, 230, 310);
    LabelMQTTPassword->setProperty("skopraLangSkip", true); // a resource string, refreshed by LangUpdate
    LabelMQTTPassword->setWordWrap(true);
    // Replaces the geometry Caption gave, to make room for wrapped lines: 229 + 46 = 275, just
    // above the TLS check box at 276.
    LabelMQTTPassword->setGeometry(10, 229, 310, 46);
    QFont small = LabelMQTTPassword->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    LabelMQTTPassword->setFont(small);
    CheckBoxMQTTTLS = new QCheckBox("TLS", p);
    CheckBoxMQTTTLS->setObjectName("CheckBoxMQTTTLS");
    CheckBoxMQTTTLS->setGeometry(10, 276, 110, 24);
    // A file name with its "..." button; for the client's own certificate and key only the
    // names go into the project.
    const auto fileRow = [p](const char* name, const char* caption, int y, QLineEdit*& edit, QPushButton*& button) {
        // The name forms the three object names: "CAFile" gives LabelMQTTCAFile, EditMQTTCAFile
        // and ButtonMQTTCAFile. The edit and button parameters are references to pointers, so the
        // calls below fill the class's own fields.
        const QString n = QString::fromLatin1(name);
        Caption(p, "LabelMQTT" + n, caption, 10, y + 2, 80);
        edit = Edit(p, ("EditMQTT" + QByteArray(name)).constData(), 90, y, 192);
        button = new QPushButton("...", p);
        button->setObjectName("ButtonMQTT" + n);
        button->setProperty("skopraLangSkip", true);
        button->setGeometry(288, y, 32, 26);
    };
    fileRow("CAFile", "CA-Datei", 300, EditMQTTCAFile, ButtonMQTTCAFile);
    fileRow("CertFile", "Zertifikat", 334, EditMQTTCertFile, ButtonMQTTCertFile);
    fileRow("KeyFile", "Schlüssel", 368, EditMQTTKeyFile, ButtonMQTTKeyFile);
    BuildFilterRows(p, "CheckBoxMQTTFilter", "EditMQTTA", "EditMQTTB", MQTTFilterTop);
    // BuildFilterRows leaves its controls in these general fields, so they can be taken over only
    // after the call.
    CheckBoxMQTTFilter = FilterCheck;
    MQTTRangeRows = RangeRows;
    EditMQTTA = RangeA;
    EditMQTTB = RangeB;

    auto done = [this] { ParamsMQTTPortEditingDone(); };
    // editingFinished comes on Enter or when the field loses focus, not on setText, so neither
    // Load nor the handler's own corrections start the handler again.
    for (QLineEdit* e : {EditMQTTHost, EditMQTTPort, EditMQTTClientId, EditMQTTTopicIn, EditMQTTTopicOut,
                         EditMQTTKeepAlive, EditMQTTUser, EditMQTTCAFile, EditMQTTCertFile, EditMQTTKeyFile})
        connect(e, &QLineEdit::editingFinished, this, done);
    // activated reports only a choice by the user, whereas toggled below also fires when the
    // program changes the check box, as Load does.
    connect(ComboBoxMQTTQos, &QComboBox::activated, this, done);
    connect(CheckBoxMQTTTLS, &QCheckBox::toggled, this, done);
    connect(ButtonMQTTCAFile, &QPushButton::clicked, this, &TMQTTSettings::ButtonMQTTCAFileClick);
    connect(ButtonMQTTCertFile, &QPushButton::clicked, this,
            [this] { ChooseMQTTFile(EditMQTTCertFile, uinterfacesheet::smqttcertfile, "PEM (*.pem *.crt);;* (*)"); });
    connect(ButtonMQTTKeyFile, &QPushButton::clicked, this,
            [this] { ChooseMQTTFile(EditMQTTKeyFile, uinterfacesheet::smqttkeyfile, "PEM (*.pem *.key);;* (*)"); });
}

// Changes only the panel's height and the visibility of the range rows; the constructor starts
// with the height for the filter switched off.
void TMQTTSettings::FilterShown(bool on) {
    MQTTPanel->resize(MQTTPanel->width(), on ? MQTTPanelHeightFilterOn : MQTTPanelHeightFilterOff);
    MQTTRangeRows->setVisible(on);
}

void TMQTTSettings::LangUpdate() { LabelMQTTPassword->setText(PageText(uinterfacesheet::smqttpassword)); }

void TMQTTSettings::Load() {
    const TMQTTPort* mqtt = Selected<TMQTTPort>();
    if (!mqtt)
        return;
    // setChecked below can fire toggled and so call ParamsMQTTPortEditingDone halfway through.
    // Without the flag, the file names still showing from the interface selected before would be
    // written into this one.
    fSheet.SetLoading(true);
    EditMQTTHost->setText(QString::fromStdString(mqtt->Host()));
    EditMQTTPort->setText(QString::number(mqtt->BrokerPort()));
    EditMQTTClientId->setText(QString::fromStdString(mqtt->ClientId()));
    EditMQTTTopicIn->setText(QString::fromStdString(mqtt->TopicIn()));
    EditMQTTTopicOut->setText(QString::fromStdString(mqtt->TopicOut()));
    ComboBoxMQTTQos->setCurrentIndex(mqtt->QoS());
    EditMQTTKeepAlive->setText(QString::number(mqtt->KeepAlive()));
    EditMQTTUser->setText(QString::fromStdString(mqtt->User()));
    CheckBoxMQTTTLS->setChecked(mqtt->UseTLS());
    EditMQTTCAFile->setText(QString::fromStdString(mqtt->CAFile()));
    EditMQTTCertFile->setText(QString::fromStdString(mqtt->CertFile()));
    EditMQTTKeyFile->setText(QString::fromStdString(mqtt->KeyFile()));
    LabelMQTTPassword->setText(PageText(uinterfacesheet::smqttpassword));
    LoadFilter(*mqtt);
    fSheet.SetLoading(false);
    fSheet.CheckBoxFilterChange(CheckBoxMQTTFilter);
}

// Stores all broker fields whichever one was edited. It does nothing while Load is filling the
// page, without a selected MQTT interface, or when the sheet may not be edited.
void TMQTTSettings::ParamsMQTTPortEditingDone() {
    TMQTTPort* mqtt = Selected<TMQTTPort>();
    if (fSheet.Loading() || !mqtt || !fSheet.Editable())
        return;
    if (mqtt->PortBox)
        mqtt->PortBox->HideLamp();
    // The scope object lives until the function returns, so all the setters below fall within one
    // change.
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(mqtt));
    // The address and the two numbers are trimmed; client ID, topics, user and file names are
    // taken as typed, since spaces can be part of them.
    mqtt->SetHost(EditMQTTHost->text().trimmed().toStdString());
    mqtt->SetClientId(EditMQTTClientId->text().toStdString());
    mqtt->SetTopicIn(EditMQTTTopicIn->text().toStdString());
    mqtt->SetTopicOut(EditMQTTTopicOut->text().toStdString());
    mqtt->SetQoS(ComboBoxMQTTQos->currentIndex());
    mqtt->SetUser(EditMQTTUser->text().toStdString());
    mqtt->SetUseTLS(CheckBoxMQTTTLS->isChecked());
    mqtt->SetCAFile(EditMQTTCAFile->text().toStdString());
    mqtt->SetCertFile(EditMQTTCertFile->text().toStdString());
    mqtt->SetKeyFile(EditMQTTKeyFile->text().toStdString());
    // Numbers the interface does not take are put back to what it keeps.
    bool ok = false;
    mqtt->SetBrokerPort(StrToIntOk(EditMQTTPort->text().trimmed().toStdString(), ok));
    EditMQTTPort->setText(QString::number(mqtt->BrokerPort()));
    // The setter's range check decides: 3 is below the minimum of 5, so an interface that held 60
    // keeps it and the field shows 60 again.
    mqtt->SetKeepAlive(StrToIntOk(EditMQTTKeepAlive->text().trimmed().toStdString(), ok));
    EditMQTTKeepAlive->setText(QString::number(mqtt->KeepAlive()));
    fSheet.SelectedBox->UpdateText();
}

void TMQTTSettings::ButtonMQTTCAFileClick() {
    ChooseMQTTFile(EditMQTTCAFile, uinterfacesheet::smqttcafile, "PEM (*.pem *.crt);;* (*)");
}

void TMQTTSettings::ChooseMQTTFile(QLineEdit* edit, const TResString& title, const QString& filter) {
    // Checked before the dialog opens, as the handler would otherwise drop the file the user had
    // just chosen.
    if (!Selected<TMQTTPort>() || !fSheet.Editable())
        return;
    const QString file = QFileDialog::getOpenFileName(this, PageText(title), edit->text(), filter);
    // A cancelled dialog gives an empty name, and the old entry stays. Clearing the name is done
    // in the field itself.
    if (file.isEmpty())
        return;
    edit->setText(file);
    // setText does not emit editingFinished, so the new name has to be stored by calling the
    // handler directly.
    ParamsMQTTPortEditingDone();
}

TPortKind MQTTPortKind() {
    // Through these hooks the connection code can question the user without knowing the dialogs.
    // Both are static and so serve all MQTT interfaces.
    TMQTTPort::AskPassword = AskMQTTPassword;
    TMQTTPort::ConfirmClearText = ConfirmMQTTClearText;
    TPortKind k;
    k.SetName = TMQTTPort::SetName;
    // Nothing here keeps the object AddMQTTPort makes with new; whoever calls Create has to take
    // it over.
    k.Create = [] { return TMQTTPort::AddMQTTPort(); };
    k.BuildFileSet = &TMQTTPort::BuildFileSet;
    k.Title = &uinterfacesheet::spbmqtt;
    k.BoxName = "PBMQTT";
    k.IconText = "MQTT";
    k.IconColour = 0x604080;
    k.MakeBox = &MakePortBox<TPBMQTT>;
    k.MakeSettings = &MakePortSettings<TMQTTSettings>;
    k.Ribbon = {"BitBtnMQTT", &ulangstrings::sbitbtnmqtt, "mqtt", 91};
    return k;
}

} // namespace skopra
