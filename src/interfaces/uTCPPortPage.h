#pragma once
// The TCP interface's part of the interface page: its box, its settings page (mode, address,
// port, allowed peers of a server) and its kind record.

#include "uInterfaceSheet.h"

#include <optional>

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbtcp{"uinterfacesheet.spbtcp", "IP/TCP Verbindung"};
inline constexpr TResString stcpclient{"uinterfacesheet.stcpclient", "Client: verbindet sich mit dem Gerät"};
inline constexpr TResString stcpserver{"uinterfacesheet.stcpserver", "Server: Geräte verbinden sich"};
} // namespace uinterfacesheet

namespace ulangstrings {
inline constexpr TResString sbitbtntcp{"ulangstrings.sbitbtntcp", "TCP-Verbindung"};
} // namespace ulangstrings

class TPBTCP : public TPortBox {
    Q_OBJECT
public:
    TPBTCP(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind) : TPortBox(sheet, port, kind) { Init(); }
    void UpdateText() override;
};

class TTCPSettings : public TPortSettings {
    Q_OBJECT
public:
    explicit TTCPSettings(TInterfaceSheet& sheet);

    QWidget* TCPPanel;
    QComboBox *ComboBoxTCPMode, *ComboBoxTCPAddress;
    QLineEdit *EditTCPPort, *EditTCPPeers;
    QCheckBox* CheckBoxTCPAllowAll;
    QLabel* LabelTCPError; // why a typed setting was not taken
    QCheckBox* CheckBoxTCPFilter;
    QLineEdit *EditTCPA, *EditTCPB;
    QWidget* TCPRangeRows;

    void Load() override;
    void FilterShown(bool on) override;
    void LangUpdate() override;

    // The editing-done event of every TCP control.
    void ParamsTCPPortEditingDone();

private:
    void FillModes();
    void ShowError();
    // The peers row is for a server only.
    void ShowPeersRow(bool server);
    std::optional<QString> fRejectedPort, fRejectedPeers;
};

TPortKind TCPPortKind();

} // namespace skopra
