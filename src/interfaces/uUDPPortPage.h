#pragma once
// The UDP interface's part of the interface page: its box, its settings page with the list of
// the computer's own addresses, and its kind record.

#include "uInterfaceSheet.h"

#include <optional>

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbudp{"uinterfacesheet.spbudp", "IP/UDP Socket"};
} // namespace uinterfacesheet

namespace ulangstrings {
inline constexpr TResString sbitbtnudp{"ulangstrings.sbitbtnudp", "UDP-Verbindung"};
} // namespace ulangstrings

class TPBUDP : public TPortBox {
    Q_OBJECT
public:
    TPBUDP(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind) : TPortBox(sheet, port, kind) { Init(); }
    void UpdateText() override;
};

class TUDPSettings : public TPortSettings {
    Q_OBJECT
public:
    explicit TUDPSettings(TInterfaceSheet& sheet);

    QWidget *UDPPanel, *PanelIPs;
    QComboBox *ComboBoxUDPLocalIP, *ComboBoxUDPClientIP;
    QLineEdit *EditUDPLocalPort, *EditUDPClientPort;
    QLabel* LabelUDPPortError; // why a typed port was not taken
    QCheckBox* CheckBoxUDPFilter;
    QLineEdit *EditUDPA, *EditUDPB;
    QWidget* UDPRangeRows;
    QTableWidget* StringGrid1;
    QPushButton* ButtonRefreshIPs;

    void Load() override; // UDPSettingUpdate
    void FilterShown(bool on) override;
    void LangUpdate() override;
    void UpdateLists() override;

    // The editing-done event of every UDP control.
    void ParamsUDPPortEditingDone();
    void UpdateIPAdresses();
    void StringGrid1Click(int row);

private:
    void ShowPortError();
    std::optional<QString> fRejectedPort; // the last port text refused, shown in LabelUDPPortError
};

TPortKind UDPPortKind();

} // namespace skopra
