#pragma once
// The interface page: one box per configured interface on the left, the settings of the selected
// one on the right. The interfaces create and free their boxes through TPortPageHooks; editing
// is refused while a connection runs. User-interface thread only.

#include "uPorts.h"

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbseriell{"uinterfacesheet.spbseriell", "Serielle Schnittstelle"};
inline constexpr TResString spbudp{"uinterfacesheet.spbudp", "IP/UDP Socket"};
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
inline constexpr TResString sintfparnone{"uinterfacesheet.sintfparnone", "Keine"};
inline constexpr TResString sintfpareven{"uinterfacesheet.sintfpareven", "Gerade"};
inline constexpr TResString sintfparodd{"uinterfacesheet.sintfparodd", "Ungerade"};
inline constexpr TResString sintfparmark{"uinterfacesheet.sintfparmark", "Markierung"};
inline constexpr TResString sintfparspace{"uinterfacesheet.sintfparspace", "Leerzeichen"};
} // namespace uinterfacesheet

class TInterfaceSheet;
class TComPort;
class TUDPPort;
class TMQTTPort;

// A failed interface's reason as the user reads it (lamp tooltip, console).
QString FailureText(const TPortFailure& failure);

// A status lamp: a small filled circle.
class TPortLamp : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    TColor Brush() const { return fBrush; }
    void SetBrush(TColor c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TColor fBrush = 0x008000;
};

class TPortBox : public QFrame, public TPortBoxHooks {
    Q_OBJECT
public:
    static constexpr int BoxHeight = 55;
    static constexpr TColor NormalColor = 0xDEDEDE;
    static constexpr TColor SelectedColor = 0xE1DEC4;
    static constexpr TColor LampConnected = 0x008000;
    static constexpr TColor LampFailed = 0x0000FF;
    static constexpr TColor LampWaiting = 0x00A5FF; // orange

    TPortBox(TInterfaceSheet* sheet, TSKPort* port, int kind);

    int Kind;
    TSKPort* Port;
    QLabel *Icon, *Title, *LabelSettings, *LabelFilter;
    TPortLamp* Lamp;

    virtual void Init();
    virtual void UpdateText() = 0;
    virtual void UpdateTitle() = 0;

    void SetColor(TColor c);
    TColor Color() const { return fColor; }

    void UpdateLamp(bool connected, const TPortFailure& failure) override;
    void HideLamp() override;
    void ShowWaiting(const TPortFailure& failure) override;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    QString FilterText() const;

    TInterfaceSheet* fSheet;
    TColor fColor = NormalColor;
};

class TPBCom : public TPortBox {
    Q_OBJECT
public:
    TPBCom(TInterfaceSheet* sheet, TSKPort* port) : TPortBox(sheet, port, TPortPageHooks::kSerial) { Init(); }
    void UpdateText() override;
    void UpdateTitle() override;
};

class TPBUDP : public TPortBox {
    Q_OBJECT
public:
    TPBUDP(TInterfaceSheet* sheet, TSKPort* port) : TPortBox(sheet, port, TPortPageHooks::kUDP) { Init(); }
    void UpdateText() override;
    void UpdateTitle() override;
};

class TPBMQTT : public TPortBox {
    Q_OBJECT
public:
    TPBMQTT(TInterfaceSheet* sheet, TSKPort* port) : TPortBox(sheet, port, TPortPageHooks::kMQTT) { Init(); }
    void UpdateText() override;
    void UpdateTitle() override;
};

// Asks for the password of an MQTT interface in a dialog over the main window.
bool AskMQTTPassword(const TMQTTPort& port, std::string& password);
// Asks whether the password may go to another computer without TLS; no is the default.
bool ConfirmMQTTClearText(const TMQTTPort& port);

class TInterfaceSheet : public QWidget, public TPortPageHooks {
    Q_OBJECT
public:
    static constexpr int PanelHeightFilterOn = 344;
    static constexpr int PanelHeightFilterOff = 270;
    // The broker's settings take more rows; the filter block follows them.
    static constexpr int MQTTFilterTop = 398;
    static constexpr int MQTTPanelHeightFilterOn = MQTTFilterTop + 149;
    static constexpr int MQTTPanelHeightFilterOff = MQTTFilterTop + 75;

    explicit TInterfaceSheet(QWidget* parent = nullptr);
    ~TInterfaceSheet() override;

    std::vector<TPortBox*> BoxList;
    TPortBox* SelectedBox = nullptr;

    QScrollArea* ScrollBoxPB;
    QWidget* BoxArea;  // the scroll box's content
    QWidget* Frame;    // grey backdrop that shows through the gaps between the boxes
    QStackedWidget* Notebook1;
    QWidget *PageComPort, *PageUDPPort, *PageMQTTPort;
    QWidget *PanelCOM, *Panel2, *UDPPanel, *PanelIPs;
    QComboBox *ComboBoxPort, *ComboBoxBaudrate, *ComboBoxDatenbit, *ComboBoxParity, *ComboBoxStoppbit;
    QCheckBox* CheckBoxComFilter;
    QLineEdit *EditComA, *EditComB;
    QWidget* ComRangeRows;
    QComboBox *ComboBoxUDPLocalIP, *ComboBoxUDPClientIP;
    QLineEdit *EditUDPLocalPort, *EditUDPClientPort;
    QLabel* LabelUDPPortError; // why a typed port was not taken
    QCheckBox* CheckBoxUDPFilter;
    QLineEdit *EditUDPA, *EditUDPB;
    QWidget* UDPRangeRows;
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
    QTableWidget *StringGridPorts, *StringGrid1;
    QPushButton *ButtonRefresh, *ButtonRefreshIPs;

    // TPortPageHooks.
    TPortBoxHooks* CreateBox(TSKPort* port, TKind kind) override;
    void DestroyBox(TPortBoxHooks* box) override;
    void BeforeRemoveAll() override;
    void Arrange() override;

    void SelectBox(TPortBox* box);
    void BackgroundClick();
    void DeleteMarked();
    void PageShown();
    // The interfaces were put back as they were: boxes in list order, nothing selected.
    void PortsRestored();
    void LangUpdate();
    void FillSerialDevices();
    void UpdateAdresses();
    void UpdateCOMDevices();
    void UpdateIPAdresses();

    // Handlers of the settings controls.
    void ComboBoxPortEditingDone();
    void ParamsUDPPortEditingDone();
    void ParamsMQTTPortEditingDone();
    void ButtonMQTTCAFileClick();
    // Lets the user pick a file for one of the TLS file edits.
    void ChooseMQTTFile(QLineEdit* edit, const TResString& title, const QString& filter);
    void CheckBoxFilterChange(QCheckBox* box);
    void EditEnter(QLineEdit* edit);
    void EditExit(QLineEdit* edit);
    void EditEditingDone(QLineEdit* edit);
    void StringGridPortsClick(int row);
    void StringGrid1Click(int row);

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QStringList fTypedPorts; // device names typed by the user, offered with the devices present
    void BuildComPage();
    void BuildUDPPage();
    void BuildMQTTPage();
    void MQTTSettingUpdate();
    void ComPortSettingUpdate();
    void UDPSettingUpdate();
    void FillParity();
    void ApplyFilterEdit(QLineEdit* edit, bool withHash);
    void ShowPortError();
    bool Editable() const;
    TComPort* SelectedCom() const;
    TUDPPort* SelectedUDP() const;
    TMQTTPort* SelectedMQTT() const;
    QLineEdit* RangeEdit(QWidget* parent, const char* name);
    void BuildFilterRows(QWidget* p, const char* checkName, const char* nameA, const char* nameB, QCheckBox*& check,
                         QWidget*& rows, QLineEdit*& a, QLineEdit*& b, int top = 195);

    bool fLoading = false;
    std::optional<QString> fRejectedPort; // the last port text refused, shown in LabelUDPPortError
};

} // namespace skopra
