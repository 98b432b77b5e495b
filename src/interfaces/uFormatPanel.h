#pragma once
// The data format of the selected interface on the interface page: what it reads (Skopra
// commands, CSV lines, name:value lines), the separator and first channel of the line formats,
// how it sends, and the names the device gives its channels, where the user pins a name to a
// channel. User-interface thread only.

#include "uPorts.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace skopra {

namespace uformatpanel {
inline constexpr TResString stitle{"uformatpanel.stitle", "Datenformat"};
inline constexpr TResString sreceive{"uformatpanel.sreceive", "Empfangen"};
inline constexpr TResString scommands{"uformatpanel.scommands", "Skopra-Befehle"};
inline constexpr TResString scsv{"uformatpanel.scsv", "CSV-Zeilen"};
inline constexpr TResString snamevalue{"uformatpanel.snamevalue", "Name:Wert-Zeilen"};
inline constexpr TResString sseparator{"uformatpanel.sseparator", "Trennzeichen"};
inline constexpr TResString sauto{"uformatpanel.sauto", "Automatisch"};
inline constexpr TResString scomma{"uformatpanel.scomma", "Komma"};
inline constexpr TResString ssemicolon{"uformatpanel.ssemicolon", "Semikolon"};
inline constexpr TResString stab{"uformatpanel.stab", "Tabulator"};
inline constexpr TResString sspace{"uformatpanel.sspace", "Leerzeichen"};
inline constexpr TResString sfirst{"uformatpanel.sfirst", "Erster Kanal"};
inline constexpr TResString ssend{"uformatpanel.ssend", "Senden"};
inline constexpr TResString splain{"uformatpanel.splain", "Nur Wert + Zeilenende"};
inline constexpr TResString sname{"uformatpanel.sname", "Name"};
inline constexpr TResString schannel{"uformatpanel.schannel", "Kanal"};
inline constexpr TResString spinned{"uformatpanel.spinned", "Fest"};
inline constexpr TResString sforget{"uformatpanel.sforget", "Nicht feste Namen vergessen"};
inline constexpr TResString snonames{"uformatpanel.snonames", "Noch keine Namen vom Gerät"};
inline constexpr TResString spinrefused{"uformatpanel.spinrefused",
                                        "Kanal %1 gehört schon dem festen Namen „%2“"};
inline constexpr TResString sbadchannel{"uformatpanel.sbadchannel",
                                        "Kanal %1 ungültig: erlaubt sind 1 bis 999"};
} // namespace uformatpanel

class TFormatPanel : public QFrame {
    Q_OBJECT
public:
    explicit TFormatPanel(QWidget* parent = nullptr);

    // The interface whose format is shown; none hides nothing but empties the table.
    void SetPort(TSKPort* port);
    TSKPort* Port() const { return fPort; }
    // Texts of the current language.
    void LangUpdate();
    // Shows the device's names again if they changed (also run by a timer while shown).
    void RefreshNames(bool force = false);

    QLabel *Title, *LabelReceive, *LabelSeparator, *LabelFirst, *LabelSend, *LabelMessage;
    QComboBox *ComboFormat, *ComboSeparator, *ComboSend;
    QSpinBox* SpinFirst;
    QTableWidget* NameGrid;
    QPushButton* ButtonForget;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool Editable() const;
    void FillCombos();
    void ShowSettings();
    void SettingsChanged();
    void CellChanged(int row, int column);
    void ForgetClick();

    TSKPort* fPort = nullptr;
    QTimer* fTimer;
    bool fLoading = false;
    unsigned fShownVersion = ~0u;
    TInputFormat fShownFormat = TInputFormat::Commands;
};

} // namespace skopra
