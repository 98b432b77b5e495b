#pragma once
// The interface page: one box per configured interface on the left, the settings of the selected
// one on the right. The interfaces create and free their boxes through TPortPageHooks; what a
// box and a settings page of each kind hold comes from the kind's record (uPortKinds.h). Editing
// is refused while a connection runs. User-interface thread only.

#include "uPortKinds.h"
#include "uPorts.h"

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <utility>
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

class TInterfaceSheet;
class TFormatPanel;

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

// One interface's box on the page. Each kind derives its own with its settings line; the
// subclass constructor calls Init.
class TPortBox : public QFrame, public TPortBoxHooks {
    Q_OBJECT
public:
    static constexpr int BoxHeight = 55;
    static constexpr TColor NormalColor = 0xDEDEDE;
    static constexpr TColor SelectedColor = 0xE1DEC4;
    static constexpr TColor LampConnected = 0x008000;
    static constexpr TColor LampFailed = 0x0000FF;
    static constexpr TColor LampWaiting = 0x00A5FF; // orange
    static constexpr TColor LampNotReading = 0x00D7FF; // gold

    TPortBox(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind);

    const TPortKind& Kind;
    TSKPort* Port;
    QLabel *Icon, *Title, *LabelSettings, *LabelFilter;
    TPortLamp* Lamp;

    virtual void Init();
    virtual void UpdateText() = 0;
    // The kind's title in the current language.
    virtual void UpdateTitle();

    void SetColor(TColor c);
    TColor Color() const { return fColor; }

    void UpdateLamp(bool connected, const TPortFailure& failure) override;
    void HideLamp() override;
    void ShowWaiting(const TPortFailure& failure) override;
    void ShowNotReading(bool on) override;
    void ShowOpening() override;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    QString FilterText() const;

    TInterfaceSheet* fSheet;
    TColor fColor = NormalColor;
};

// One kind's page in the settings notebook: its controls, loaded from the selected interface and
// applied to it, and the channel filter block every kind has.
class TPortSettings : public QWidget {
    Q_OBJECT
public:
    TPortSettings(TInterfaceSheet& sheet, const char* name);

    // Shows the settings of the selected interface, which is of this page's kind.
    virtual void Load() = 0;
    // The filter block was switched on or off: the panel makes room for the range rows or not.
    virtual void FilterShown(bool on) = 0;
    virtual void LangUpdate() {}
    // The interface page is shown: the lists of devices or addresses beside the settings are
    // made again.
    virtual void UpdateLists() {}

    QCheckBox* FilterCheck = nullptr;
    QWidget* RangeRows = nullptr;
    QLineEdit *RangeA = nullptr, *RangeB = nullptr;

protected:
    // The heading "Kanalfilter", the switch, the fixed range 1 and the editable range 2.
    void BuildFilterRows(QWidget* p, const char* checkName, const char* nameA, const char* nameB, int top = 195);
    // The filter block from the interface; the caller has set the sheet loading.
    void LoadFilter(const TSKPort& port);
    // The selected interface if it is of class P.
    template <class P> P* Selected() const;

    TInterfaceSheet& fSheet;
};

class TInterfaceSheet : public QWidget, public TPortPageHooks {
    Q_OBJECT
public:
    // The settings panel of the serial and UDP pages, with and without the filter's range rows.
    static constexpr int PanelHeightFilterOn = 344;
    static constexpr int PanelHeightFilterOff = 270;

    // Builds one settings page per registered kind: the kinds are registered first.
    explicit TInterfaceSheet(QWidget* parent = nullptr);
    ~TInterfaceSheet() override;

    std::vector<TPortBox*> BoxList;
    TPortBox* SelectedBox = nullptr;

    QScrollArea* ScrollBoxPB;
    QWidget* BoxArea;  // the scroll box's content
    QWidget* Frame;    // grey backdrop that shows through the gaps between the boxes
    QStackedWidget* Notebook1;
    // The notebook's pages, one per kind in registration order.
    std::vector<std::pair<const TPortKind*, TPortSettings*>> SettingsPages;
    TPortSettings* SettingsOf(const TPortKind& kind) const;
    // The page of class P, if a registered kind made one.
    template <class P> P* Settings() const {
        for (const auto& [kind, page] : SettingsPages)
            if (auto* p = dynamic_cast<P*>(page))
                return p;
        return nullptr;
    }
    // The selected interface's data format, beside its settings.
    TFormatPanel* FormatPanel;

    // TPortPageHooks.
    TPortBoxHooks* CreateBox(TSKPort* port) override;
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
    void UpdateAdresses();

    // Shared by the settings pages: editing is refused while a connection runs, and the
    // controls' change signals apply nothing while a page loads an interface's settings.
    bool Editable() const;
    bool Loading() const { return fLoading; }
    void SetLoading(bool on) { fLoading = on; }
    // A range edit of a page's filter block: digits only, "#" shown outside it.
    QLineEdit* RangeEdit(QWidget* parent, const char* name);

    // Handlers of the filter blocks.
    void CheckBoxFilterChange(QCheckBox* box);
    void EditEnter(QLineEdit* edit);
    void EditExit(QLineEdit* edit);
    void EditEditingDone(QLineEdit* edit);

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void ApplyFilterEdit(QLineEdit* edit, bool withHash);
    // The page whose filter block holds the control; none for any other control.
    TPortSettings* FilterOwner(const QObject* control) const;

    bool fLoading = false;
};

// The page parts of a kind's record: MakeBox = &MakePortBox<TPBCom>, and so on.
template <class Box> TPortBox* MakePortBox(TInterfaceSheet& sheet, TSKPort& port, const TPortKind& kind) {
    return new Box(&sheet, &port, kind);
}
template <class Page> TPortSettings* MakePortSettings(TInterfaceSheet& sheet) { return new Page(sheet); }

template <class P> P* TPortSettings::Selected() const {
    return fSheet.SelectedBox ? dynamic_cast<P*>(fSheet.SelectedBox->Port) : nullptr;
}

} // namespace skopra
