/*
 * Builds the main window's frame, that is the ribbon with its status display, the work area, the
 * side panels and the floating menus, and passes clicks on to the rest of the program. Most clicks
 * go through MainHooks or the global Terminal, either of which may be unset; the click then does
 * nothing. LayoutChildren places everything from the window's size, and an event filter keeps the
 * contents of two plain panels in step. Ribbon pages are built late, so handlers that read a
 * page's controls call BuildPage first.
 */
#include "uMain.h"

#include "IconButton.h"
#include "uAbout.h"
#include "uMainHooks.h"
#include "uModified.h"
#include "uRibbonButton.h"
#include "uRunSheet.h"
#include "uSendAnim.h"
#include "uSheet.h"
#include "uTabBar.h"
#include "uUiColor.h"
#include "uUiText.h"
#include "uViewMode.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>

namespace skopra {

// Setting the same colour again costs no repaint, so callers may report a state as often as they
// like.
void TLampShape::SetBrush(TColor color) {
    if (color == fBrush)
        return;
    fBrush = color;
    update();
}

void TLampShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(ToQColor(fBrush));
    // The half-pixel inset keeps the one-pixel outline inside the widget: at 12 by 12 the ellipse
    // runs from 0.5 to 11.5, and its pen just reaches the edges 0 and 12.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TColorSwatch::SetColor(TColor color) {
    fColor = color;
    update();
}

// The frame colour fills the whole area first; the swatch painted over it leaves a border two
// pixels wide.
void TColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(FrameColor()));
    p.fillRect(rect().adjusted(2, 2, -2, -2), ToQColor(fColor));
}

void TColorSwatch::enterEvent(QEnterEvent*) {
    fHover = true;
    update();
}

void TColorSwatch::leaveEvent(QEvent*) {
    fHover = false;
    update();
}

// Behaves like a button: the widget that was pressed also gets the release, so letting go outside
// it cancels the click. Which mouse button it was makes no difference.
void TColorSwatch::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

// LayoutChildren comes last because it uses the ribbon, panels and floating menus without a test.
// Only the tab bar may still be missing; InitMainWindow adds it later.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    MainForm = this;
    setObjectName("MainForm");
    setWindowTitle("Skopra");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clSilver));
    setPalette(pal);
    resize(DesignWidth, DesignHeight);

    BuildTop();
    // The application starts on the edit page; the other ribbon pages are built when first needed.
    BuildPage(1);
    BuildFloatingMenus();
    BuildMenus();
    LayoutChildren();
}

// The globals are cleared only if they still point here, so that a window made in the meantime
// keeps its place.
TMainForm::~TMainForm() {
    if (MainForm == this)
        MainForm = nullptr;
    if (Terminal && Terminal->Window == this)
        Terminal->Window = nullptr;
}

void TMainForm::BuildTop() {
    Menue = new QWidget(this);
    Menue->setObjectName("Menue");
    Menue->setAutoFillBackground(true);

    auto fileButton = [this](const char* name, const char* icon, const char* hint, int left) {
        auto* b = new TIconButton(Menue);
        b->setObjectName(name);
        b->setGeometry(left, 0, 29, 29);
        b->SetColor(clSilver);
        b->SetPictureName(icon);
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    IconButtonNeu = fileButton("IconButtonNeu", "new", "Neu", 0);
    IconButtonOeffnen = fileButton("IconButtonOeffnen", "open", "Öffnen", 30);
    IconButtonSaveAs = fileButton("IconButtonSaveAs", "saveas", "Speichern unter...", 60);
    IconButtonSave = fileButton("IconButtonSave", "save", "Speichern", 90);
    // The left position holds only until LayoutChildren moves the button to the right edge.
    IconButtonExtras = fileButton("IconButtonExtras", "extras", "Extras", 925);
    connect(IconButtonNeu, &TIconButton::clicked, this, &TMainForm::NewClick);
    connect(IconButtonOeffnen, &TIconButton::clicked, this, &TMainForm::OpenClick);
    connect(IconButtonSaveAs, &TIconButton::clicked, this, &TMainForm::SaveAsClick);
    connect(IconButtonSave, &TIconButton::clicked, this, &TMainForm::SaveClick);
    connect(IconButtonExtras, &TIconButton::clicked, this, &TMainForm::IconButtonExtrasClick);

    ConnectStatus3 = new TLampShape(Menue);
    ConnectStatus3->setObjectName("ConnectStatus3");
    StatusLabel = new QLabel(RS(uterminal::sterdiscon), Menue);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setGeometry(824, 5, 100, 20);
    // Lamp and label overlap, the lamp starting two pixels right of the label's left edge; made
    // first, it would otherwise lie underneath.
    ConnectStatus3->raise();
    StatusLabel->setAlignment(Qt::AlignCenter);
    Alive = new QWidget(Menue);
    Alive->setObjectName("Alive");
    Alive->setAutoFillBackground(true);
    Alive->resize(4, 4);
    SetAliveColor(clWhite);
    Alive->hide();

    MenueBar = new QStackedWidget(Menue);
    MenueBar->setObjectName("MenueBar");
    MenueBar->setAutoFillBackground(true);
    QPalette mp = MenueBar->palette();
    mp.setColor(QPalette::Window, ToQColor(0xE4E4E4));
    MenueBar->setPalette(mp);
    auto page = [this](const char* name, TColor color) {
        auto* w = new QWidget;
        w->setObjectName(name);
        w->setAutoFillBackground(true);
        QPalette pp = w->palette();
        pp.setColor(QPalette::Window, ToQColor(color));
        w->setPalette(pp);
        MenueBar->addWidget(w);
        return w;
    };
    // The order gives the page numbers 0 to 4, which must match the captions of the tab bar and
    // the numbers passed to BuildPage and Select.
    PageRun = page("PageRun", 0xE5E5E5);
    PageEdit = page("PageEdit", 0xE4E4E4);
    PageConsole = page("PageConsole", 0xE4E4E4);
    PageTerm = page("PageTerm", 0xE4E4E4);
    PageInterface = page("PageInterface", 0xE4E4E4);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto pageForm = [this](const char* name) {
        auto* w = new QWidget(Panel1);
        w->setObjectName(name);
        w->hide();
        return w;
    };
    InterfaceSheet = pageForm("InterfaceSheet");
    TerminalSheet = pageForm("TerminalSheet");
    ConsoleSheet = pageForm("ConsoleSheet");

    PanelProperties = new QWidget(this);
    PanelProperties->setObjectName("PanelProperties");
    PanelProperties->hide();
    PanelChannelArea = new QWidget(this);
    PanelChannelArea->setObjectName("PanelChannelArea");
    PanelChannelArea->hide();
    ScrollBox1 = new QScrollArea(PanelChannelArea);
    ScrollBox1->setObjectName("ScrollBox1");
    // Both are plain widgets without a class of their own, so the form learns of their size
    // changes through its event filter.
    PanelProperties->installEventFilter(this);
    Panel1->installEventFilter(this);
}

// The buttons are 29 wide and set 30 apart, so one grey pixel shows between them as a line. Three
// buttons take 90 with a line at the end; four take 3 * 30 + 29 = 119 without one.
void TMainForm::BuildFloatingMenus() {
    auto menu = [this](const char* name, int width) {
        auto* m = new QWidget(this);
        m->setObjectName(name);
        m->setAutoFillBackground(true);
        QPalette p = m->palette();
        p.setColor(QPalette::Window, ToQColor(0x808080)); // shows through as the separator lines
        m->setPalette(p);
        m->resize(width, 29);
        m->hide();
        return m;
    };
    auto button = [](QWidget* parent, const char* name, const char* icon, const char* hint, int left) {
        auto* b = new TIconButton(parent);
        b->setObjectName(name);
        b->setGeometry(left, 0, 29, 29);
        b->SetColor(clSilver);
        b->SetPictureName(icon);
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    FullWindowMenu = menu("FullWindowMenu", 90);
    ButtonFWConnect = button(FullWindowMenu, "ButtonFWConnect", "connect", "Verbinden", 0);
    ButtonFWDisconnect = button(FullWindowMenu, "ButtonFWDisconnect", "disconnect", "Trennen", 30);
    ButtonStopFullWindow = button(FullWindowMenu, "ButtonStopFullWindow", "restore", "Zurück", 60);
    FullScreenMenu = menu("FullScreenMenu", 119);
    ButtonFSConnect = button(FullScreenMenu, "ButtonFSConnect", "connect", "Verbinden", 0);
    ButtonFSDisconnect = button(FullScreenMenu, "ButtonFSDisconnect", "disconnect", "Trennen", 30);
    ButtonStopFullScreen = button(FullScreenMenu, "ButtonStopFullScreen", "restore", "Zurück", 60);
    ButtonFSClose = button(FullScreenMenu, "ButtonFSClose", "close", "Schließen", 90);
    // Both floating menus share the handlers for connecting and disconnecting; only the way back
    // differs.
    connect(ButtonFWConnect, &TIconButton::clicked, this, &TMainForm::ButtonFWConnectClick);
    connect(ButtonFSConnect, &TIconButton::clicked, this, &TMainForm::ButtonFWConnectClick);
    connect(ButtonFWDisconnect, &TIconButton::clicked, this, &TMainForm::ButtonFWDisconnectClick);
    connect(ButtonFSDisconnect, &TIconButton::clicked, this, &TMainForm::ButtonFWDisconnectClick);
    connect(ButtonStopFullWindow, &TIconButton::clicked, this, &TMainForm::ButtonStopFullWindowClick);
    connect(ButtonStopFullScreen, &TIconButton::clicked, this, &TMainForm::ButtonStopFullScreenClick);
    connect(ButtonFSClose, &TIconButton::clicked, this, &TMainForm::ButtonFSCloseClick);
}

// Safe to call at any time after the constructor's build steps, and called again at each resize.
// Positions set elsewhere survive only where they are looked at here.
void TMainForm::LayoutChildren() {
    const int w = width(), h = height();
    // isHidden() and not isVisible(): before the window is first shown nothing is visible, yet the
    // ribbon must already count as present.
    const bool ribbon = !Menue->isHidden();
    Menue->setGeometry(0, 0, w, MenueHeight);
    if (TabBar)
        TabBar->setGeometry(120, 0, std::max(0, w - 255), 30);
    // Anchored right: the distances from the right edge stay.
    ConnectStatus3->setGeometry(w - 128, 9, 12, 12);
    // AdjustFonts moves the label to y 7. That position is kept here, where a fixed 5 would undo
    // it at the next resize.
    StatusLabel->setGeometry(w - 130, StatusLabel->y() == 7 ? 7 : 5, 100, 20);
    IconButtonExtras->move(w - 29, 0);
    // PlaceAlive may have moved the mark to another parent, where the ribbon's coordinates mean
    // nothing.
    if (Alive->parentWidget() == Menue)
        Alive->move(Menue->width() - 36, 6);
    MenueBar->setGeometry(0, 30, w, 90);
    const int top = ribbon ? MenueHeight : 0;
    Panel1->setGeometry(0, top, w, h - top);
    // Both side panels get the same rectangle, so only one of them can be seen at a time.
    PanelProperties->setGeometry(w - PanelWidth, MenueHeight, PanelWidth, h - MenueHeight);
    PanelChannelArea->setGeometry(w - PanelWidth, MenueHeight, PanelWidth, h - MenueHeight);
    ScrollBox1->setGeometry(0, 0, PanelWidth, PanelChannelArea->height());
    FullWindowMenu->move(w - FullWindowMenu->width(), 0);
    FullScreenMenu->move(w - FullScreenMenu->width(), 0);
}

// Takes in each direct child of the work area, among them the run sheet and the loading cover; a
// small widget placed directly in Panel1 would be stretched as well.
void TMainForm::FillPanel1() {
    // The page forms are aligned to fill the work area.
    for (QWidget* c : Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        c->setGeometry(0, 0, Panel1->width(), Panel1->height());
}

void TMainForm::resizeEvent(QResizeEvent*) {
    LayoutChildren();
}

void TMainForm::PanelPropertiesResize() {
    const int ribbon = Menue->isHidden() ? 0 : MenueBar->y() + MenueBar->height();
    const int h = height() - ribbon;
    // The resize comes back here through the event filter, finds the height right and stops. For a
    // window 700 high with the ribbon shown the height is 700 - (30 + 90) = 580.
    if (PanelProperties->height() != h)
        PanelProperties->resize(PanelProperties->width(), h);
}

// The filter only looks on: it passes the base class's answer back, so the panels still handle
// their own resize events.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelProperties && event->type() == QEvent::Resize)
        PanelPropertiesResize();
    if (watched == Panel1 && event->type() == QEvent::Resize)
        FillPanel1();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // Unsaved changes are not dropped without asking; cancelling keeps the window and the
    // connection as they are.
    if (MainHooks.ConfirmDiscard && !MainHooks.ConfirmDiscard()) {
        e->ignore();
        return;
    }
    // The connection ends before the closing hook runs. With no ConfirmDiscard hook the window
    // closes without a question.
    if (Terminal)
        Terminal->Disconnect();
    CallHook(MainHooks.WindowClosing);
    e->accept();
}

void TMainForm::NewClick() {
    CallHook(MainHooks.NewProject);
}
void TMainForm::OpenClick() {
    CallHook(MainHooks.OpenProject);
}
void TMainForm::SaveAsClick() {
    CallHook(MainHooks.SaveProjectAs);
}
void TMainForm::SaveClick() {
    CallHook(MainHooks.SaveCurrentProject);
}
void TMainForm::IconButtonExtrasClick() {
    PopupBelow(Popup_Extras, IconButtonExtras);
}

// The button's position is relative to its parent, so it is mapped from there to the screen. A
// button 29 high at y 0 puts the menu at 31, two pixels below it.
void TMainForm::PopupBelow(QMenu* menu, QWidget* button) {
    const QPoint at =
        button->parentWidget()->mapToGlobal(QPoint(button->x(), button->y() + button->height() + 2));
    menu->popup(at);
}

void TMainForm::ButtonConnectClick() {
    if (Terminal)
        Terminal->Connect();
}

void TMainForm::ButtonDisconnectClick() {
    if (Terminal)
        Terminal->Disconnect();
}

void TMainForm::ButtonValResetClick() {
    CallHook(MainHooks.ResetAllValues);
}

void TMainForm::PlayAnim(QWidget* strip, int kind) {
    TAnim::Create(strip, strip->width(), TAnim::BarHeight, kind);
}

// Treats the typed text as if it had been received. Decoding starts at the first "#"; without one
// nothing is decoded and the strip shows the invalid animation.
void TMainForm::BitBtnRecvSimuClick() {
    BuildPage(0);
    const std::string text = EditSimulateRecv->text().left(255).toStdString();
    bool delivered = false;
    const auto hash = text.find('#');
    if (Terminal && hash != std::string::npos) {
        // A "/" directly before the "#" makes the text inactive: "x/#12" has its "#" at 2, so
        // "#12" is decoded with active false. The test for 0 comes first because there is no
        // character before the start.
        const bool active = hash == 0 || text[hash - 1] != '/';
        Terminal->Decode(std::string_view(text).substr(hash), nullptr, active, delivered);
    }
    fLastRecvKind = delivered ? TAnim::akSent : TAnim::akInvalid;
    PlayAnim(PanelRecvSimu, fLastRecvKind);
    if (Terminal)
        Terminal->RefreshAll();
}

void TMainForm::BitBtnSendSimuClick() {
    BuildPage(0);
    // Stays false without a connection, so the strip then shows "not sent" although nothing was
    // tried.
    bool sent = false;
    if (Terminal && Terminal->IsConnected())
        Terminal->Send(1, EditSimulateSend->text().toStdString(), sent);
    fLastSendKind = sent ? TAnim::akSent : TAnim::akNotSent;
    PlayAnim(PanelSendSimu, fLastSendKind);
}

void TMainForm::CheckBoxCompileStateChange() {
    BuildPage(0);
    // The option is set before the states are shown or hidden, so whatever reads it during that
    // step finds the new value.
    CallHook(MainHooks.SetShowCompileState, CheckBoxCompileState->isChecked());
    if (CheckBoxCompileState->isChecked())
        CallHook(MainHooks.ShowCompileStateAll);
    else
        CallHook(MainHooks.HideCompileStateAll);
}

void TMainForm::CheckBoxAutoReconnectChange() {
    // Read by the connected loop at its next pass, so it may change while connected.
    TChangeScope change;
    change.TouchGeneral();
    AutoReconnectOption = CheckBoxAutoReconnect->isChecked();
}

void TMainForm::ButtonFullWindowClick() {
    TViewMode::ShowFullWindow();
}
void TMainForm::ButtonFullScreenClick() {
    TViewMode::ShowFullScreen();
}
void TMainForm::ButtonDeleteClick() {
    CallHook(MainHooks.DeleteMarked);
}

// The list and the property panel occupy the same rectangle, so the panel must go before the list
// appears.
void TMainForm::ButtonKanallisteClick() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.ShowChannelList);
}

// The channel list would cover the panel, hence it is hidden first. Without a current sheet both
// stay closed.
void TMainForm::ButtonHintergrundClick() {
    CallHook(MainHooks.HideChannelList);
    CallHook(MainHooks.HideProperties);
    if (TSheet* s = TSheet::Current())
        CallHook(MainHooks.ShowBackgroundProperties, s->Bckgnd());
}

// Connecting from a floating menu first goes to the run page, number 0, if another one is
// selected.
void TMainForm::ButtonFWConnectClick() {
    if (TabBar && TabBar->SelectedIndex() != 0)
        TabBar->Select(0);
    if (Terminal)
        Terminal->Connect();
}

void TMainForm::ButtonFWDisconnectClick() {
    ButtonDisconnectClick();
}
void TMainForm::ButtonStopFullWindowClick() {
    TViewMode::EndFullWindow();
}
void TMainForm::ButtonStopFullScreenClick() {
    TViewMode::EndFullScreen();
}
// Goes through closeEvent, so the question about unsaved changes and the disconnecting apply here
// too.
void TMainForm::ButtonFSCloseClick() {
    close();
}

void TMainForm::BitBtnEntfClick() {
    CallHook(MainHooks.DeleteInterface);
}

// Nothing is added during a connection; a missing terminal counts as not connected.
void TMainForm::AddInterfaceClick(const TPortKind& kind) {
    if (!Terminal || !Terminal->IsConnected())
        CallHook(MainHooks.AddInterface, kind);
}

void TMainForm::ButtonTestClick() {
    CallHook(MainHooks.TestAll);
}

void TMainForm::ShowConnectStatus(TColor lamp, const TResString& caption) {
    ConnectStatus3->SetBrush(lamp);
    // Only the address is kept, so the caption must be a lasting resource such as those of
    // uterminal, not a temporary.
    fStatusCaption = &caption;
    StatusLabel->setText(RS(caption));
    StatusLabel->setToolTip(MainHooks.ConnectionReasons ? MainHooks.ConnectionReasons() : QString());
    FitStatusText();
}

void TMainForm::FitStatusText() {
    // The text stays right of the lamp; a longer one (other languages) gets a smaller font.
    StatusLabel->setContentsMargins(StatusLampSpace, 0, 0, 0);
    const int room = StatusLabel->width() - StatusLampSpace;
    QFont f = StatusLabel->font();
    // After AdjustFonts each fit starts from 10 again, so a short text regains its size after a
    // long one. Before that it starts from the current size and can only shrink. A text that first
    // fits at 8 is measured at 10, 9 and 8.
    f.setPointSize(fFontsAdjusted ? 10 : f.pointSize());
    // 6 points at the least: "Verbindung verloren" must still be read whole.
    while (f.pointSize() > 6 && QFontMetrics(f).horizontalAdvance(StatusLabel->text()) > room)
        f.setPointSize(f.pointSize() - 1);
    StatusLabel->setFont(f);
}

void TMainForm::ShowAlive(bool visible) {
    Alive->setVisible(visible);
}

void TMainForm::SetAliveColor(TColor color) {
    fAliveColor = color;
    QPalette p = Alive->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    Alive->setPalette(p);
}

// Handlers of clicks, timers and closing can run inside this call, so a caller must be ready to
// find its state changed afterwards.
void TMainForm::ProcessEvents() {
    QCoreApplication::processEvents();
}

void TMainForm::ShowInterfacePage() {
    if (TabBar)
        TabBar->Select(4);
}

void TMainForm::PlaceAlive(QWidget* parent, int left, int top) {
    // setParent() hides a widget, so its own state is read beforehand and restored. isHidden()
    // gives that state even while a parent is out of sight.
    const bool visible = !Alive->isHidden();
    Alive->setParent(parent);
    Alive->move(left, top);
    Alive->setVisible(visible);
    Alive->raise();
}

void TMainForm::AdjustFonts() {
    // Set before the fit below, which then starts from 10 points; help texts built later take
    // their size from their pages.
    fFontsAdjusted = true;
    for (QPlainTextEdit* m : {MemoConsHelp, MemoTermHelp, MemoIfcHelp}) {
        if (!m)
            continue; // its page applies the size when it is built
        QFont f = m->font();
        f.setPointSize(8);
        m->setFont(f);
    }
    // LayoutChildren recognises the adjusted label by this 7, so the two numbers belong together.
    StatusLabel->move(StatusLabel->x(), 7);
    QFont f = StatusLabel->font();
    f.setPointSize(10);
    StatusLabel->setFont(f);
    FitStatusText();
}

} // namespace skopra
