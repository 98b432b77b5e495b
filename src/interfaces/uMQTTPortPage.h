#pragma once
// The broker interface's part of the interface page: its box, its settings page, the password
// question, and its kind record.

#include "uInterfaceSheet.h"

#include <string>

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbmqtt{"uinterfacesheet.spbmqtt", "MQTT-Broker"};
inline constexpr TResString smqttpassword{"uinterfacesheet.smqttpassword",
                                          "Kennwort nicht gespeichert: beim Verbinden erfragt oder aus "
                                          "SKOPRA_MQTT_PASSWORD, wenn SKOPRA_MQTT_HOST diesen Broker nennt."};
inline constexpr TResString smqttcleartitle{"uinterfacesheet.smqttcleartitle", "Kennwort ohne Verschlüsselung"};
inline constexpr TResString smqttcleartext{"uinterfacesheet.smqttcleartext",
                                           "Das Kennwort für %1 ginge ohne TLS unverschlüsselt an %2 und könnte "
                                           "unterwegs mitgelesen werden. Trotzdem senden?"};
inline constexpr TResString smqttcertfile{"uinterfacesheet.smqttcertfile", "Client-Zertifikat wählen"};
inline constexpr TResString smqttkeyfile{"uinterfacesheet.smqttkeyfile", "Schlüsseldatei wählen"};
inline constexpr TResString smqttasktitle{"uinterfacesheet.smqttasktitle", "MQTT-Kennwort"};
inline constexpr TResString smqttask{"uinterfacesheet.smqttask", "Kennwort für %1 auf %2:"};
inline constexpr TResString smqttcafile{"uinterfacesheet.smqttcafile", "CA-Zertifikat wählen"};
} // namespace uinterfacesheet

namespace ulangstrings {
inline constexpr TResString sbitbtnmqtt{"ulangstrings.sbitbtnmqtt", "MQTT-Broker"};
} // namespace ulangstrings

class TMQTTPort;

class TPBMQTT : public TPortBox {
    Q_OBJECT
public:
    TPBMQTT(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind) : TPortBox(sheet, port, kind) { Init(); }
    void UpdateText() override;
    void UpdateTitle() override;
};

class TMQTTSettings : public TPortSettings {
    Q_OBJECT
public:
    // The broker's settings take more rows; the filter block follows them.
    static constexpr int MQTTFilterTop = 398;
    static constexpr int MQTTPanelHeightFilterOn = MQTTFilterTop + 149;
    static constexpr int MQTTPanelHeightFilterOff = MQTTFilterTop + 75;

    explicit TMQTTSettings(TInterfaceSheet& sheet);

    QWidget* MQTTPanel;
    QLineEdit *EditMQTTHost, *EditMQTTPort, *EditMQTTClientId, *EditMQTTTopicIn, *EditMQTTTopicOut;
    QComboBox* ComboBoxMQTTQos;
    QLineEdit *EditMQTTKeepAlive, *EditMQTTUser, *EditMQTTCAFile, *EditMQTTCertFile, *EditMQTTKeyFile;
    QLabel* LabelMQTTPassword;
    QCheckBox* CheckBoxMQTTTLS;
    QPushButton *ButtonMQTTCAFile, *ButtonMQTTCertFile, *ButtonMQTTKeyFile;
    QCheckBox* CheckBoxMQTTFilter;
    QLineEdit *EditMQTTA, *EditMQTTB;
    QWidget* MQTTRangeRows;

    void Load() override; // MQTTSettingUpdate
    void FilterShown(bool on) override;
    void LangUpdate() override;

    // The editing-done event of every broker control.
    void ParamsMQTTPortEditingDone();
    void ButtonMQTTCAFileClick();
    // Lets the user pick a file for one of the TLS file edits.
    void ChooseMQTTFile(QLineEdit* edit, const TResString& title, const QString& filter);
};

// Asks for the password of an MQTT interface in a dialog over the main window.
bool AskMQTTPassword(const TMQTTPort& port, std::string& password);
// Asks whether the password may go to another computer without TLS; no is the default.
bool ConfirmMQTTClearText(const TMQTTPort& port);

// Also makes the broker interfaces ask their questions through this page's dialogs.
TPortKind MQTTPortKind();

} // namespace skopra
