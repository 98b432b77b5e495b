#pragma once
// The application's one working window: the ribbon with its five pages, the work area that
// shows one page form at a time, and the floating menus of the two full views. It is also the
// terminal's window: connection status, alive lamp and the jump to the interface page.

#include "uConvert.h"
#include "uTerminal.h"

#include <QWidget>

#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace skopra {

class TIconButton;
class TRibbonButton;
class TRunSheet;
class TTabBar;
class TFormAbout;
struct TPortKind;

// A filled shape with a brush colour, as the status lamp.
class TLampShape : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    TColor Brush() const { return fBrush; }
    void SetBrush(TColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TColor fBrush = clSilver;
};

// The console's colour swatches: a framed colour field that reports clicks.
class TColorSwatch : public QWidget {
    Q_OBJECT
public:
    static constexpr TColor HoverFrame = 0xD0A886;
    static constexpr TColor NormalFrame = 0xB4B4B4;
    using QWidget::QWidget;
    TColor Color() const { return fColor; }
    void SetColor(TColor color);
    TColor FrameColor() const { return fHover ? HoverFrame : NormalFrame; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TColor fColor = 0xFFFFFF;
    bool fHover = false;
};

class TMainForm : public QWidget, public TWindowHooks {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 954;
    static constexpr int DesignHeight = 509;
    static constexpr int MenueHeight = 120;
    static constexpr int PanelWidth = 400;
    static constexpr int AnimStripHeight = 4;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    QWidget* Menue;
    TIconButton *IconButtonNeu, *IconButtonOeffnen, *IconButtonSaveAs, *IconButtonSave, *IconButtonExtras;
    TTabBar* TabBar = nullptr; // made by InitMainWindow
    QLabel* StatusLabel;
    TLampShape* ConnectStatus3;
    QWidget* Alive;
    QStackedWidget* MenueBar;
    QWidget *PageRun, *PageEdit, *PageConsole, *PageTerm, *PageInterface;
    QWidget* Panel1;
    QWidget* PanelProperties;
    QWidget* PanelChannelArea;
    QScrollArea* ScrollBox1;
    QWidget* FullWindowMenu;
    TIconButton *ButtonFWConnect, *ButtonFWDisconnect, *ButtonStopFullWindow;
    QWidget* FullScreenMenu;
    TIconButton *ButtonFSConnect, *ButtonFSDisconnect, *ButtonStopFullScreen, *ButtonFSClose;

    // The controls of the ribbon pages other than "Bearbeiten" are null until their page is built
    // (BuildPage), the first time it is selected or its controls are needed.
    // Run page.
    TRibbonButton *ButtonConnect = nullptr, *ButtonDisconnect = nullptr, *ButtonValReset = nullptr;
    QLineEdit *EditSimulateRecv = nullptr, *EditSimulateSend = nullptr;
    TRibbonButton *BitBtnRecvSimu = nullptr, *BitBtnSendSimu = nullptr;
    QWidget *PanelRecvSimu = nullptr, *PanelSendSimu = nullptr;
    QCheckBox* CheckBoxCompileState = nullptr;
    QCheckBox* CheckBoxAutoReconnect = nullptr;
    TRibbonButton *ButtonFullWindow = nullptr, *ButtonFullScreen = nullptr;
    // Edit page.
    TRibbonButton *ButtonDelete, *ButtonInstAD, *ButtonInstChart, *ButtonInstText, *ButtonInstSwitches,
        *ButtonInstOpt, *ButtonInstExt, *ButtonKanalliste, *ButtonHintergrund;
    TRibbonButton *ButtonUndo = nullptr, *ButtonRedo = nullptr;
    // Arranging two or more marked instruments; its menu is also part of the instrument menu.
    TRibbonButton* ButtonArrange = nullptr;
    QMenu* Popup_Arrange = nullptr;
    QCheckBox* CheckBoxGrid = nullptr;
    QMenu *Popup_AnalogDigital, *Popup_Diagramme, *Popup_Textinstrum, *Popup_Schaltinstrum, *Popup_Optische,
        *Popup_Erweitert, *Popup_Extras;
    // Console page (its operations come with the console).
    QCheckBox* CheckBoxConsActive = nullptr;
    TRibbonButton *ButtonClear1 = nullptr, *ButtonConsConnect = nullptr, *ButtonConsDisconnect = nullptr,
                  *ButtonConsFont = nullptr, *ButtonConsFile = nullptr;
    QCheckBox* CheckBoxConsRec = nullptr;
    TColorSwatch *ConsFontColor = nullptr, *ConsBackColor = nullptr;
    // Terminal page (its operations come with the terminal).
    QCheckBox* CheckBox1 = nullptr;
    TRibbonButton *ButtonClear = nullptr, *ButtonTermConnect = nullptr, *ButtonTermDisconnect = nullptr;
    QComboBox* ComboPortChoice = nullptr;
    // Interface page.
    TRibbonButton *BitBtnEntf = nullptr, *ButtonTest = nullptr;
    // "Schnittstelle Hinzufügen": one button per registered interface kind, in kind order.
    std::vector<std::pair<TRibbonButton*, const TPortKind*>> AddInterfaceButtons;
    // The three "Hilfe" memos.
    QPlainTextEdit *MemoConsHelp = nullptr, *MemoTermHelp = nullptr, *MemoIfcHelp = nullptr;

    // Page forms in Panel1; exactly one is visible.
    TRunSheet* RunSheet = nullptr;
    QWidget *InterfaceSheet, *TerminalSheet, *ConsoleSheet;

    TFormAbout* FormAbout = nullptr;

    // Handlers.
    void NewClick();
    void OpenClick();
    void SaveAsClick();
    void SaveClick();
    void IconButtonExtrasClick();
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void ButtonValResetClick();
    void BitBtnRecvSimuClick();
    void BitBtnSendSimuClick();
    void CheckBoxCompileStateChange();
    void CheckBoxAutoReconnectChange();
    void ButtonFullWindowClick();
    void ButtonFullScreenClick();
    void ButtonDeleteClick();
    void ButtonKanallisteClick();
    void ButtonHintergrundClick();
    void ButtonFWConnectClick();
    void ButtonFWDisconnectClick();
    void ButtonStopFullWindowClick();
    void ButtonStopFullScreenClick();
    void ButtonFSCloseClick();
    void BitBtnEntfClick();
    void AddInterfaceClick(const TPortKind& kind);
    void ButtonTestClick();
    void PanelPropertiesResize();
    // Opens a ribbon button's menu at its left edge, 2 pixels below it.
    void PopupBelow(QMenu* menu, QWidget* button);
    // Builds the controls of ribbon page index (0 to 4) if they are not built yet; true if it
    // built them now. BuildPages builds every page still pending.
    bool BuildPage(int index);
    void BuildPages();
    bool PageBuilt(int index) const { return index >= 0 && index < 5 && fBuilt[index]; }
    // Makes the instrument menus follow the classes that exist (others stay disabled).
    void UpdateInstrumentMenus();
    void AdjustFonts();
    // After a language switch: page tabs, worksheet tab menu, ribbon captions and help texts.
    void MenueLangUpdate();
    // Places the lamp in the ribbon or in a floating menu.
    void PlaceAlive(QWidget* parent, int left, int top);

    // Terminal window hooks.
    void ShowConnectStatus(TColor lamp, const TResString& caption) override;
    void ShowAlive(bool visible) override;
    void SetAliveColor(TColor color) override;
    void ProcessEvents() override;
    void ShowInterfacePage() override;

    TColor AliveColor() const { return fAliveColor; }
    // The outcome of the last simulated receive and send: the animation kind shown.
    int LastRecvKind() const { return fLastRecvKind; }
    int LastSendKind() const { return fLastSendKind; }

    // Process-wide help memo texts, for the language switch.
    static const char* const ConsHelpText;
    static const char* const TermHelpText;
    static const char* const IfcHelpText;

protected:
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTop();
    void BuildRunPage();
    void BuildEditPage();
    void BuildConsolePage();
    void BuildTermPage();
    void BuildInterfacePage();
    void BuildFloatingMenus();
    void BuildMenus();
    void LayoutChildren();
    void FillPanel1();
    void PlayAnim(QWidget* strip, int kind);
    void FitStatusText();
    static constexpr int StatusLampSpace = 16; // the lamp lies over the label's left end

    bool fBuilt[5] = {};
    // The connection state shown, again after a language change.
    const TResString* fStatusCaption = &uterminal::sterdiscon;
    bool fFontsAdjusted = false;
    TColor fAliveColor = clWhite;
    int fLastRecvKind = 0;
    int fLastSendKind = 0;
};

inline TMainForm* MainForm = nullptr;

} // namespace skopra
