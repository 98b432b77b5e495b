#pragma once
// The serial interface's part of the interface page: its box, its settings page with the list
// of serial devices present, and its kind record.

#include "uInterfaceSheet.h"

#include <QStringList>

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbseriell{"uinterfacesheet.spbseriell", "Serielle Schnittstelle"};
inline constexpr TResString sintfparnone{"uinterfacesheet.sintfparnone", "Keine"};
inline constexpr TResString sintfpareven{"uinterfacesheet.sintfpareven", "Gerade"};
inline constexpr TResString sintfparodd{"uinterfacesheet.sintfparodd", "Ungerade"};
inline constexpr TResString sintfparmark{"uinterfacesheet.sintfparmark", "Markierung"};
inline constexpr TResString sintfparspace{"uinterfacesheet.sintfparspace", "Leerzeichen"};
} // namespace uinterfacesheet

namespace ulangstrings {
inline constexpr TResString sbitbtncom{"ulangstrings.sbitbtncom", "Serielle"};
} // namespace ulangstrings

class TPBCom : public TPortBox {
    Q_OBJECT
public:
    TPBCom(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind) : TPortBox(sheet, port, kind) { Init(); }
    void UpdateText() override;
};

class TComSettings : public TPortSettings {
    Q_OBJECT
public:
    explicit TComSettings(TInterfaceSheet& sheet);

    QWidget *PanelCOM, *Panel2;
    QComboBox *ComboBoxPort, *ComboBoxBaudrate, *ComboBoxDatenbit, *ComboBoxParity, *ComboBoxStoppbit;
    QCheckBox* CheckBoxComFilter;
    QLineEdit *EditComA, *EditComB;
    QWidget* ComRangeRows;
    QTableWidget* StringGridPorts;
    QPushButton* ButtonRefresh;

    void Load() override; // ComPortSettingUpdate
    void FilterShown(bool on) override;
    void LangUpdate() override;
    void UpdateLists() override;

    // The editing-done event of every serial control.
    void ComboBoxPortEditingDone();
    void FillSerialDevices();
    void UpdateCOMDevices();
    void StringGridPortsClick(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillParity();
    QStringList fTypedPorts; // device names typed by the user, offered with the devices present
};

TPortKind ComPortKind();

} // namespace skopra
