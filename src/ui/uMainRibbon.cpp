// The ribbon pages of the main window and its menus.
#include "uUndo.h"
#include "uMain.h"

#include "ULangStrings.h"
#include "uAbout.h"
#include "uEditMode.h"
#include "uEditorWiring.h"
#include "uIcons.h"
#include "uLangUpdate.h"
#include "uMainHooks.h"
#include "uPortKinds.h"
#include "uRibbonButton.h"
#include "uTabBar.h"
#include "uSheet.h"
#include "uTabLeiste.h"
#include "uUiColor.h"
#include "uUiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <algorithm>
#include <tuple>

namespace skopra {

// Creates the controls of the five ribbon pages, places them at fixed pixel positions and connects
// them to the window's handlers or to MainHooks. BuildPage builds a page once, on demand, through
// one builder per page; the builders use TGroupRow to place the groups and small factory functions
// to make the controls. BuildMenus creates the popup menus that the edit page's buttons open, and
// UpdateInstrumentMenus enables their entries from the CreateInstance table. MenueLangUpdate sets
// the texts again after a language change and skips controls whose page is not built yet.
const char* const TMainForm::ConsHelpText = ulangstrings::shelpcons.Text;
const char* const TMainForm::TermHelpText = ulangstrings::shelpterm.Text;
const char* const TMainForm::IfcHelpText = ulangstrings::shelpinterf.Text;

namespace {

// Top of a help memo inside its group, just under the title label, which is 15 pixels high.
constexpr int GroupTop = 17;
// The two button rows of a group. Small buttons are 30 high, so they cover 18 to 48 and 53 to 83,
// with 5 pixels between them, and stay inside the group's height of 90.
constexpr int Row1 = 18;
constexpr int Row2 = 53;
constexpr TColor SeparatorColor = 0xC8C8C8;

// Lays groups out left to right on a ribbon page: a centred title, the content, a 1-pixel line.
class TGroupRow {
public:
    explicit TGroupRow(QWidget* page) : fPage(page) {}

    // Adds the next group to the right of the previous one and returns it as the parent for its
    // controls, whose coordinates are then relative to the group. Widths of 130 and 140 put the
    // first group at 0 with its line at 130, the second at 131 with its line at 271, and the next
    // group at 272. Group and line are children of the page, so Qt deletes them with it.
    QWidget* Group(const char* name, const QString& title, int width) {
        auto* g = new QWidget(fPage);
        g->setGeometry(fX, 0, width, 90);
        auto* label = new QLabel(title, g);
        // The object name goes to the title label, not to the group widget that is returned.
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(0, 0, width, 15);
        QFont f = label->font();
        f.setPixelSize(12);
        label->setFont(f);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
        label->setPalette(lp);
        auto* line = new QWidget(fPage);
        // A plain child widget does not paint its palette's window colour by itself; without this
        // the separator would be invisible.
        line->setAutoFillBackground(true);
        QPalette pp = line->palette();
        pp.setColor(QPalette::Window, ToQColor(SeparatorColor));
        line->setPalette(pp);
        line->setGeometry(fX + width, 3, 1, 84);
        // The extra pixel is the separator line, so the next group starts to the right of it and
        // does not cover it.
        fX += width + 1;
        return g;
    }

private:
    QWidget* fPage;
    int fX = 0;
};

// Makes a button 30 pixels high with the picture on the left and the text beside it. An empty
// caption gives a button with a picture only, and a null icon leaves the picture out.
TRibbonButton* SmallButton(QWidget* parent, const char* name, const QString& caption, const char* icon, int x,
                           int y, int w) {
    auto* b = new TRibbonButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, 30);
    b->PicLeft = 3;
    b->PicTop = 3;
    // The picture covers 3 to 27, so the text begins 3 pixels after it.
    b->TextLeft = 30;
    b->AlignHorz = true;
    b->SetCaption(caption);
    if (icon)
        b->SetPictureName(icon, QSize(24, 24));
    return b;
}

// Makes a button with the picture above the text: the 26-pixel picture covers 7 to 33 and the text
// starts at 35. The top of 20 and height of 64 are fixed, so such a button takes the place of both
// rows of small buttons.
TRibbonButton* TallButton(QWidget* parent, const char* name, const QString& caption, const char* icon, int x,
                          int w) {
    auto* b = new TRibbonButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, 20, w, 64);
    b->PicTop = 7;
    b->TextTop = 35;
    b->AlignHorz = false;
    b->SetCaption(caption);
    b->SetPictureName(icon, QSize(26, 26));
    return b;
}

// Fixed widths: the window's font is set after the ribbon is built, so sizes cannot follow
// the texts at construction.
QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setGeometry(x, y, w, 22);
    return c;
}

// The fixed height of 20 is independent of the font; the caller picks a width that holds the text.
QLabel* Label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 20);
    return l;
}

// Fills a group with a read-only text in the current language. The size comes from group->width(),
// so the group must already have its geometry, as TGroupRow::Group gives it: a group of 440 yields
// a memo 432 wide and 71 high. MenueLangUpdate replaces the text later.
QPlainTextEdit* HelpMemo(QWidget* group, const char* name, const TResString& text) {
    auto* m = new QPlainTextEdit(RS(text), group);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setFrameStyle(QFrame::NoFrame);
    m->setGeometry(4, GroupTop, group->width() - 8, 90 - GroupTop - 2);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, ToQColor(0xE4E4E4));
    m->setPalette(p);
    return m;
}

// A line edit whose Enter runs the field's command and goes no further.
class TCommandEdit : public QLineEdit {
public:
    // The command must not be empty, since keyPressEvent calls it without a test.
    TCommandEdit(QWidget* parent, std::function<void()> command)
        : QLineEdit(parent), fCommand(std::move(command)) {}

protected:
    // Handles both the main Enter key and the one on the number pad. The base class does not see
    // these keys, so the line edit emits neither returnPressed nor editingFinished for them; code
    // that needs to react to Enter has to go through the command.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            fCommand();
            // An accepted key event is not passed on to the parent widget.
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<void()> fCommand;
};

// Makes the thin strip above a simulation field. On the run page it starts 5 pixels above the
// field and is 4 high, which leaves one pixel between them.
QWidget* AnimStrip(QWidget* parent, const char* name, int x, int y, int w) {
    auto* s = new QWidget(parent);
    s->setObjectName(name);
    s->setGeometry(x, y, w, TMainForm::AnimStripHeight);
    return s;
}

} // namespace

// An index outside 0 to 4 or a page already built gives false and changes nothing, so callers may
// ask for a page as often as they like. The index must mean the same page here, in MenueBar and in
// the tab texts of MenueLangUpdate.
bool TMainForm::BuildPage(int index) {
    if (index < 0 || index >= 5 || fBuilt[index])
        return false;
    // Set before the builder runs, so that a nested call for the same page returns at once and
    // does not create its controls twice.
    fBuilt[index] = true;
    switch (index) {
    case 0:
        BuildRunPage();
        break;
    case 1:
        BuildEditPage();
        break;
    case 2:
        BuildConsolePage();
        break;
    case 3:
        BuildTermPage();
        break;
    // Only index 4 can arrive here, because the range was checked above.
    default:
        BuildInterfacePage();
        break;
    }
    // Only direct children are shown below, as showing a group also shows its contents. A child
    // that was explicitly shown or hidden before keeps that state.
    QWidget* page = MenueBar->widget(index);
    // Built while its page is on screen: the new groups would otherwise stay hidden.
    if (page->isVisible())
        for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->testAttribute(Qt::WA_WState_ExplicitShowHide))
                c->show();
    // Controls of a page built after the fonts were adjusted did not exist at that time, so the
    // adjustment is run again for them.
    if (fFontsAdjusted)
        AdjustFonts();
    return true;
}

// Pages that already exist are skipped by BuildPage, so this can be called at any time after
// MenueBar has its five pages.
void TMainForm::BuildPages() {
    for (int i = 0; i < 5; ++i)
        BuildPage(i);
}

// Sets up connecting, value reset, the two simulation fields, the display options and the full
// views. Initial texts and check marks are set before the signals are connected at the end, so
// building the page does not run the handlers.
void TMainForm::BuildRunPage() {
    TGroupRow row(PageRun);
    QWidget* g = row.Group("LabelRunInterface", "Schnittstelle", 130);
    ButtonConnect = SmallButton(g, "ButtonConnect", RS(ulangstrings::sbuttonconnect), "connect", 5, Row1, 120);
    ButtonDisconnect = SmallButton(g, "ButtonDisconnect", RS(ulangstrings::sbuttondisconnect), "disconnect", 5, Row2, 120);
    g = row.Group("LabelRunInstruments", "Instrumente", 140);
    ButtonValReset =
        SmallButton(g, "ButtonValReset", RS(ulangstrings::sbuttonvalreset), "reset", 5, Row1, 130);
    g = row.Group("LabelRunManual", "Manuelle Befehle", 264);
    Label(g, "LabelRecv", "Eingang", 6, 25, 64);
    PanelRecvSimu = AnimStrip(g, "PanelRecvSimu", 72, 18, 150);
    // Enter in the field and a click on the button beside it run the same handler; the send field
    // below works the same way.
    EditSimulateRecv = new TCommandEdit(g, [this] { BitBtnRecvSimuClick(); });
    EditSimulateRecv->setObjectName("EditSimulateRecv");
    EditSimulateRecv->setGeometry(72, 23, 150, 24);
    // Limits typed and pasted input to 255 characters. The send field gets no limit of its own
    // here and keeps Qt's default.
    EditSimulateRecv->setMaxLength(255);
    EditSimulateRecv->setText("#1F10;");
    BitBtnRecvSimu = SmallButton(g, "BitBtnRecvSimu", QString(), "receive", 228, 21, 28);
    // SmallButton makes its buttons 30 high; this one is cut to a square of 28. The 24-pixel
    // picture then needs an offset of 2 on each side to stay centred, since (28 - 24) / 2 = 2.
    BitBtnRecvSimu->resize(28, 28);
    BitBtnRecvSimu->PicLeft = BitBtnRecvSimu->PicTop = 2;
    Label(g, "LabelSend", "Ausgang", 6, 60, 64);
    PanelSendSimu = AnimStrip(g, "PanelSendSimu", 72, 53, 150);
    EditSimulateSend = new TCommandEdit(g, [this] { BitBtnSendSimuClick(); });
    EditSimulateSend->setObjectName("EditSimulateSend");
    EditSimulateSend->setGeometry(72, 58, 150, 24);
    EditSimulateSend->setText("#25STest;");
    BitBtnSendSimu = SmallButton(g, "BitBtnSendSimu", QString(), "send", 228, 56, 28);
    BitBtnSendSimu->resize(28, 28);
    BitBtnSendSimu->PicLeft = BitBtnSendSimu->PicTop = 2;
    g = row.Group("LabelRunDisplay", "Anzeige", 250);
    CheckBoxCompileState = CheckBox(g, "CheckBoxCompileState", "Kompilierstatus", 8, 24, 140);
    // Checked before toggled is connected below, so CheckBoxCompileStateChange is not called for
    // the starting state.
    CheckBoxCompileState->setChecked(true);
    CheckBoxAutoReconnect = CheckBox(g, "CheckBoxAutoReconnect", "Automatisch wiederverbinden", 8, 58, 238);
    // Takes over the option's present value, which may differ from the default by the time the
    // page is built. It also has to come before the connect, or showing the option would count as
    // a change by the user.
    CheckBoxAutoReconnect->setChecked(AutoReconnectOption);
    g = row.Group("LabelRunView", "Ansicht", 130);
    ButtonFullWindow = SmallButton(g, "ButtonFullWindow", RS(ulangstrings::sbuttonfullwindow), "fullwindow", 5, Row1, 120);
    ButtonFullScreen = SmallButton(g, "ButtonFullScreen", RS(ulangstrings::sbuttonfullscreen), "fullscreen", 5, Row2, 120);

    connect(ButtonConnect, &TRibbonButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonDisconnect, &TRibbonButton::clicked, this, &TMainForm::ButtonDisconnectClick);
    connect(ButtonValReset, &TRibbonButton::clicked, this, &TMainForm::ButtonValResetClick);
    connect(BitBtnRecvSimu, &TRibbonButton::clicked, this, &TMainForm::BitBtnRecvSimuClick);
    connect(BitBtnSendSimu, &TRibbonButton::clicked, this, &TMainForm::BitBtnSendSimuClick);
    connect(CheckBoxCompileState, &QCheckBox::toggled, this, &TMainForm::CheckBoxCompileStateChange);
    connect(CheckBoxAutoReconnect, &QCheckBox::toggled, this, &TMainForm::CheckBoxAutoReconnectChange);
    connect(ButtonFullWindow, &TRibbonButton::clicked, this, &TMainForm::ButtonFullWindowClick);
    connect(ButtonFullScreen, &TRibbonButton::clicked, this, &TMainForm::ButtonFullScreenClick);
}

// Sets up deleting, undo and redo, the six buttons that open instrument menus, and the tools. The
// click handlers read the menu pointers only when they run, so BuildMenus may come before or after
// this, but must be done before the first click.
void TMainForm::BuildEditPage() {
    TGroupRow row(PageEdit);
    // The width follows from the contents: 5 margin, 81 for the tall button, 5 gap, 135 for the
    // small ones and 5 margin make 231.
    QWidget* g = row.Group("LabelEditEdit", "Bearbeiten", 231);
    ButtonDelete = TallButton(g, "ButtonDelete", RS(ulangstrings::sbuttondelete), "delete", 5, 81);
    ButtonUndo = SmallButton(g, "ButtonUndo", RS(ulangstrings::sbuttonundo), "undo", 91, Row1, 135);
    ButtonRedo = SmallButton(g, "ButtonRedo", RS(ulangstrings::sbuttonredo), "redo", 91, Row2, 135);
    // Three columns of two buttons: 5 to 155, 162 to 317 and 324 to 474, each 7 pixels apart.
    // Changing one width means moving the columns to its right and the group width as well.
    g = row.Group("LabelEditAdd", QString::fromUtf8("Instrumente Hinzufügen"), 480);
    ButtonInstAD = SmallButton(g, "ButtonInstAD", RS(ulangstrings::sbuttoninstad), "inst_ad", 5, Row1, 150);
    ButtonInstChart = SmallButton(g, "ButtonInstChart", RS(ulangstrings::sbuttoninstchart), "inst_chart", 5, Row2, 150);
    ButtonInstText = SmallButton(g, "ButtonInstText", RS(ulangstrings::sbuttoninsttext), "inst_text", 162, Row1, 155);
    ButtonInstSwitches =
        SmallButton(g, "ButtonInstSwitches", RS(ulangstrings::sbuttoninstswitches), "inst_switch", 162, Row2, 155);
    ButtonInstOpt = SmallButton(g, "ButtonInstOpt", RS(ulangstrings::sbuttoninstopt), "inst_opt", 324, Row1, 150);
    ButtonInstExt = SmallButton(g, "ButtonInstExt", RS(ulangstrings::sbuttoninstext), "inst_ext", 324, Row2, 150);
    g = row.Group("LabelEditTools", "Hilfsmittel", 280);
    ButtonKanalliste = SmallButton(g, "ButtonKanalliste", RS(ulangstrings::sbuttonkanalliste), "channellist", 5, Row1, 130);
    ButtonHintergrund = SmallButton(g, "ButtonHintergrund", RS(ulangstrings::sbuttonhintergrund), "background", 5, Row2, 130);
    ButtonArrange = SmallButton(g, "ButtonArrange", RS(ulangstrings::sbuttonarrange), "arrange", 142, Row1, 133);
    CheckBoxGrid = CheckBox(g, "CheckBoxGrid", RS(ulangstrings::scheckgrid), 150, 58, 120);
    // Set before toggled is connected, so showing the stored state does not call the GridChosen
    // hook.
    CheckBoxGrid->setChecked(GridShown());
    WireArrangeButton(ButtonArrange);

    connect(ButtonDelete, &TRibbonButton::clicked, this, &TMainForm::ButtonDeleteClick);
    // The hook is looked up at the click, not copied here, so it may be assigned after the page is
    // built. While it is empty the click does nothing.
    connect(ButtonUndo, &TRibbonButton::clicked, this, [] { CallHook(MainHooks.Undo); });
    connect(ButtonRedo, &TRibbonButton::clicked, this, [] { CallHook(MainHooks.Redo); });
    QUndoStack& history = UndoLog().Stack();
    // The history may already hold steps when this page is built, and the stack's signals report
    // only later changes. Without these two lines the buttons would show a wrong state until the
    // next change.
    ButtonUndo->setEnabled(history.canUndo());
    ButtonRedo->setEnabled(history.canRedo());
    // The button itself is the receiver, so Qt drops the connection when the button is destroyed,
    // even if the history lives on.
    connect(&history, &QUndoStack::canUndoChanged, ButtonUndo, &QWidget::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, ButtonRedo, &QWidget::setEnabled);
    connect(ButtonInstAD, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_AnalogDigital, ButtonInstAD); });
    connect(ButtonInstChart, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_Diagramme, ButtonInstChart); });
    connect(ButtonInstText, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_Textinstrum, ButtonInstText); });
    connect(ButtonInstSwitches, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_Schaltinstrum, ButtonInstSwitches); });
    connect(ButtonInstOpt, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_Optische, ButtonInstOpt); });
    connect(ButtonInstExt, &TRibbonButton::clicked, this,
            [this] { PopupBelow(Popup_Erweitert, ButtonInstExt); });
    connect(ButtonKanalliste, &TRibbonButton::clicked, this, &TMainForm::ButtonKanallisteClick);
    connect(ButtonHintergrund, &TRibbonButton::clicked, this, &TMainForm::ButtonHintergrundClick);
    // Popup_Arrange starts as null and is tested at each click; without a menu the button does
    // nothing.
    connect(ButtonArrange, &TRibbonButton::clicked, this, [this] {
        if (Popup_Arrange)
            PopupBelow(Popup_Arrange, ButtonArrange);
    });
    connect(CheckBoxGrid, &QCheckBox::toggled, this, [](bool on) { CallHook(MainHooks.GridChosen, on); });
}

// Creates the console page. Only connecting and disconnecting are wired here, to the same handlers
// as on the run page; the other controls are just created and given their starting look.
void TMainForm::BuildConsolePage() {
    TGroupRow row(PageConsole);
    QWidget* g = row.Group("LabelConsAction", "Aktion", 160);
    CheckBoxConsActive = CheckBox(g, "CheckBoxConsActive", "Konsole aktiv", 8, 24, 150);
    ButtonClear1 =
        SmallButton(g, "ButtonClear1", RS(ulangstrings::sbuttonclear), "clear", 5, Row2, 150);
    g = row.Group("LabelConsInterface", "Schnittstelle", 130);
    ButtonConsConnect = SmallButton(g, "ButtonConsConnect", RS(ulangstrings::sbuttonconnect), "connect", 5, Row1, 120);
    ButtonConsDisconnect = SmallButton(g, "ButtonConsDisconnect", RS(ulangstrings::sbuttondisconnect), "disconnect", 5, Row2, 120);
    g = row.Group("LabelConsOptions", "Optionen", 200);
    Label(g, "LabelConsFont", "Schriftart", 8, 23, 76);
    // Without a caption, 30 by 30 pixels leave a margin of 3 around the 24-pixel picture.
    ButtonConsFont = SmallButton(g, "ButtonConsFont", QString(), "font", 86, Row1, 30);
    ConsFontColor = new TColorSwatch(g);
    ConsFontColor->setObjectName("ConsFontColor");
    ConsFontColor->setGeometry(122, 21, 24, 24);
    ConsFontColor->SetColor(0x000000);
    // No colour is set here: a swatch starts white by its member default, which gives black on
    // white together with the font colour above.
    ConsBackColor = new TColorSwatch(g);
    ConsBackColor->setObjectName("ConsBackColor");
    ConsBackColor->setGeometry(152, 21, 24, 24);
    CheckBoxConsRec = CheckBox(g, "CheckBoxConsRec", "Dateiaufzeichnung", 8, 58, 156);
    ButtonConsFile = SmallButton(g, "ButtonConsFile", QString(), "folder", 164, Row2, 30);
    g = row.Group("LabelConsHelp", "Hilfe", 440);
    MemoConsHelp = HelpMemo(g, "MemoConsHelp", ulangstrings::shelpcons);

    connect(ButtonConsConnect, &TRibbonButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonConsDisconnect, &TRibbonButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

// Creates the terminal page in the same pattern as the console page. The port box is left empty
// here, and its connection to the hint is made before it gets any entries.
void TMainForm::BuildTermPage() {
    TGroupRow row(PageTerm);
    QWidget* g = row.Group("LabelTermAction", "Aktion", 160);
    CheckBox1 = CheckBox(g, "CheckBox1", "Terminal aktiv", 8, 24, 150);
    ButtonClear = SmallButton(g, "ButtonClear", RS(ulangstrings::sbuttonclear), "clear", 5, Row2, 150);
    g = row.Group("LabelTermInterface", "Schnittstelle", 130);
    ButtonTermConnect = SmallButton(g, "ButtonTermConnect", RS(ulangstrings::sbuttonconnect), "connect", 5, Row1, 120);
    ButtonTermDisconnect = SmallButton(g, "ButtonTermDisconnect", RS(ulangstrings::sbuttondisconnect), "disconnect", 5, Row2, 120);
    // Wide enough for an interface's number, kind, address and port; a longer host name is
    // read whole in the box's hint.
    g = row.Group("LabelTermChoice", "Auswahl", 280);
    Label(g, "LabelTermPort", "Terminalschnittstelle:", 8, 21, 264);
    ComboPortChoice = new QComboBox(g);
    ComboPortChoice->setObjectName("ComboPortChoice");
    ComboPortChoice->setGeometry(8, 46, 264, 26);
    // The box's own hint always follows the chosen text, so a name too long for the 264 pixels can
    // still be read. When the text becomes empty, the hint does too.
    connect(ComboPortChoice, &QComboBox::currentTextChanged, ComboPortChoice, &QWidget::setToolTip);
    ComboPortChoice->setProperty(LangSkipProperty, true); // its texts name the user's interfaces
    g = row.Group("LabelTermHelp", "Hilfe", 440);
    MemoTermHelp = HelpMemo(g, "MemoTermHelp", ulangstrings::shelpterm);

    connect(ButtonTermConnect, &TRibbonButton::clicked, this, &TMainForm::ButtonConnectClick);
    connect(ButtonTermDisconnect, &TRibbonButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

// Creates the interface page, with one add button per entry of PortKinds(). A newly registered
// kind gets its button and its space in the group without a change here, provided it is registered
// before the page is built.
void TMainForm::BuildInterfacePage() {
    TGroupRow row(PageInterface);
    QWidget* g = row.Group("LabelIfcEdit", "Bearbeiten", 91);
    BitBtnEntf = TallButton(g, "BitBtnEntf", RS(ulangstrings::sbitbtnentf), "delete", 5, 81);
    // The buttons side by side, 6 pixels apart, with 5 pixels at both ends.
    int addWidth = 5;
    for (const TPortKind& kind : PortKinds())
        addWidth += kind.Ribbon.Width + 6;
    // Each button adds its width plus a gap of 6; taking 1 off turns the last gap into the right
    // margin of 5. Widths of 80 and 90 give 5 + 86 + 96 = 187, so the group is 186 wide: the
    // buttons cover 5 to 85 and 91 to 181. The minimum of 91 keeps room for the title when there
    // are no kinds or just a narrow one.
    g = row.Group("LabelIfcAdd", QString::fromUtf8("Schnittstelle Hinzufügen"), std::max(addWidth - 1, 91));
    int x = 5;
    for (const TPortKind& kind : PortKinds()) {
        TRibbonButton* b = TallButton(g, kind.Ribbon.Name.c_str(), RS(*kind.Ribbon.Caption), kind.Ribbon.Icon.c_str(),
                                      x, kind.Ribbon.Width);
        x += kind.Ribbon.Width + 6;
        // Keeps the address of the kind, not a copy, and the click handler below does the same.
        // The entries of PortKinds() must therefore stay in place for as long as this window
        // exists.
        AddInterfaceButtons.emplace_back(b, &kind);
        connect(b, &TRibbonButton::clicked, this, [this, k = &kind] { AddInterfaceClick(*k); });
    }
    g = row.Group("LabelIfcTools", "Hilfsmittel", 150);
    ButtonTest = SmallButton(g, "ButtonTest", RS(ulangstrings::sbuttontest), "test", 5, Row1, 140);
    g = row.Group("LabelIfcHelp", "Hilfe", 440);
    MemoIfcHelp = HelpMemo(g, "MemoIfcHelp", ulangstrings::shelpinterf);

    connect(BitBtnEntf, &TRibbonButton::clicked, this, &TMainForm::BitBtnEntfClick);
    connect(ButtonTest, &TRibbonButton::clicked, this, &TMainForm::ButtonTestClick);
}

namespace {
// One line of an instrument menu: the action's object name, its UTF-8 caption and the class name
// used as key into MainHooks.CreateInstance. The pointers are not owned; string literals are
// passed.
struct TMenuEntry {
    const char* Name;
    const char* Caption;
    const char* ClassName;
};
} // namespace

// Creates the six instrument menus from tables and the extras menu with the languages and the
// about entry. All menus are children of the window.
void TMainForm::BuildMenus() {
    auto menu = [this](const char* name, std::initializer_list<TMenuEntry> entries) {
        auto* m = new QMenu(this);
        m->setObjectName(name);
        for (const TMenuEntry& e : entries) {
            QAction* a = m->addAction(QString::fromUtf8(e.Caption));
            a->setObjectName(e.Name);
            // UpdateInstrumentMenus reads this class name back to decide whether the action is
            // enabled, so it must match the key in CreateInstance exactly.
            a->setData(QString(e.ClassName));
            // The handler needs its own copy, because the entry belongs to the initializer list
            // and is gone once the menu is built.
            const QString cls = e.ClassName;
            connect(a, &QAction::triggered, this, [cls] {
                // Looked up at each click, so a class registered or replaced later is found. A
                // missing entry and an empty function are both passed over; operator[] would
                // instead add an empty entry to the map.
                const auto it = MainHooks.CreateInstance.find(cls);
                if (it != MainHooks.CreateInstance.end() && it->second)
                    it->second();
            });
        }
        return m;
    };
    Popup_AnalogDigital = menu("Popup_AnalogDigital",
                               {{"MenuItem_NumericDisp", "Numerische Anzeige", "TSKNumericDisp"},
                                {"MenuItem_NumericOut", "Numerische Ausgabe", "TSKNumericOut"},
                                {"MenuItem_AnalogDisp", "Analogeanzeige/-schieber", "TSKAnalogDisp"},
                                {"MenuItem_BarGraph", "Balkenanzeige", "TSKBarGraph"}});
    Popup_Diagramme = menu("Popup_Diagramme", {{"MenuItem_TimeChart", "Zeitdiagramm", "TSKTimeChart"},
                                               {"MenuItem_XYChart", "XY-Diagramm", "TSKXYChart"}});
    Popup_Textinstrum = menu("Popup_Textinstrum", {{"MenuItem_RemoteLabel", "Fernanzeige", "TSKRemoteLabel"},
                                                   {"MenuItem_StringSend", "Zeichenausgabe", "TSKStringSend"}});
    Popup_Schaltinstrum = menu("Popup_Schaltinstrum", {{"MenuItem_Button", "Taster", "TSKButton"},
                                                       {"MenuItem_SwitchBar", "Schaltleiste", "TSKSwitchBar"}});
    Popup_Optische = menu("Popup_Optische", {{"MenuItem_Led", "LED-Anzeige", "TSKLed"},
                                             {"MenuItem_Picture", "Bildanzeige", "TSKPicture"}});
    Popup_Erweitert = menu("Popup_Erweitert", {{"MenuItem_InOut", "E/A-Kanal", "TSKInOutChannel"},
                                               {"MenuItem_FileRecorder", "Dateirekorder", "TSKFileRecorder"},
                                               {"MenuItem_ClockedOutput", "Getaktete Ausgabe", "TSKClockedOutput"}});
    // All six menus must exist by now, as the update goes through each of them. Classes registered
    // after this point need another call to become selectable.
    UpdateInstrumentMenus();

    Popup_Extras = new QMenu(this);
    Popup_Extras->setObjectName("Popup_Extras");
    QMenu* lang = Popup_Extras->addMenu("Sprache");
    lang->setObjectName("MenuItem_Sprache");
    // The first element names the tuple type; the other two braced lists are converted to it.
    for (auto [name, caption, code] : {std::tuple{"MenuItem_de", "Deutsch", "de"}, {"MenuItem_en", "English", "en"},
                                       {"MenuItem_zh", "中文", "zh"}}) {
        const QString c = code;
        // SetLanguage runs first and LanguageChosen after it has returned. Both hooks may be empty
        // independently of each other.
        QAction* a = lang->addAction(QString::fromUtf8(caption), this, [c] {
            CallHook(MainHooks.SetLanguage, c);
            CallHook(MainHooks.LanguageChosen, c);
        });
        a->setObjectName(name);
        a->setProperty("skopraLangSkip", true); // each language's name in its own language
    }
    // FormAbout is tested at the click because it starts as null and is not created here.
    QAction* about = Popup_Extras->addAction(QString::fromUtf8("Über Skopra"), this, [this] {
        if (FormAbout)
            FormAbout->show();
    });
    about->setObjectName("MenuItem_About");
}

// Enables an action only if CreateInstance holds a callable function under its class name, the
// same condition the click handler checks. It dereferences the six menu pointers without a test,
// so it must not run before BuildMenus. Calling it again after a change to the table also disables
// entries whose class has gone.
void TMainForm::UpdateInstrumentMenus() {
    for (QMenu* m : {Popup_AnalogDigital, Popup_Diagramme, Popup_Textinstrum, Popup_Schaltinstrum,
                     Popup_Optische, Popup_Erweitert})
        for (QAction* a : m->actions()) {
            const auto it = MainHooks.CreateInstance.find(a->data().toString());
            a->setEnabled(it != MainHooks.CreateInstance.end() && it->second);
        }
}

// Reads the texts anew from their resources, so it must run after the language has been switched.
// It may be called while pages are still pending: their controls are null and skipped, and their
// builders later fetch the captions in the language then in force.
void TMainForm::MenueLangUpdate() {
    // The window remembers the text resource of the status, not the displayed string, which is why
    // the same state can be shown in the new language.
    StatusLabel->setText(RS(*fStatusCaption));
    // This hook returns a value, which CallHook would discard, so it is tested and called
    // directly. Without it the hint is emptied.
    StatusLabel->setToolTip(MainHooks.ConnectionReasons ? MainHooks.ConnectionReasons() : QString());
    FitStatusText();
    if (TabBar) {
        // In page order, the same as in BuildPage. The loop below stops at the shorter of this
        // table and the tab bar.
        const TResString* tabs[] = {&ulangstrings::stabrun, &ulangstrings::stabedit, &ulangstrings::stabcons,
                                    &ulangstrings::stabterm, &ulangstrings::stabinterf};
        for (int i = 0; i < TabBar->Count() && i < 5; ++i)
            TabBar->SetCaption(i, RS(*tabs[i]));
        TabBar->LayoutElements();
    }
    // The worksheet tab bar is a separate object that may not exist yet.
    if (TabLeiste) {
        TabLeiste->LanguageChanged();
        TabLeiste->update();
    }
    // The ribbon buttons' captions are the code's own; pages not built yet take them when built.
    const std::pair<TRibbonButton*, const TResString*> captions[] = {
        {ButtonConnect, &ulangstrings::sbuttonconnect},
        {ButtonConsConnect, &ulangstrings::sbuttonconnect},
        {ButtonTermConnect, &ulangstrings::sbuttonconnect},
        {ButtonDisconnect, &ulangstrings::sbuttondisconnect},
        {ButtonConsDisconnect, &ulangstrings::sbuttondisconnect},
        {ButtonTermDisconnect, &ulangstrings::sbuttondisconnect},
        {ButtonValReset, &ulangstrings::sbuttonvalreset},
        {ButtonFullWindow, &ulangstrings::sbuttonfullwindow},
        {ButtonFullScreen, &ulangstrings::sbuttonfullscreen},
        {ButtonDelete, &ulangstrings::sbuttondelete},
        {ButtonUndo, &ulangstrings::sbuttonundo},
        {ButtonRedo, &ulangstrings::sbuttonredo},
        {ButtonArrange, &ulangstrings::sbuttonarrange},
        {ButtonInstAD, &ulangstrings::sbuttoninstad},
        {ButtonInstChart, &ulangstrings::sbuttoninstchart},
        {ButtonInstText, &ulangstrings::sbuttoninsttext},
        {ButtonInstSwitches, &ulangstrings::sbuttoninstswitches},
        {ButtonInstOpt, &ulangstrings::sbuttoninstopt},
        {ButtonInstExt, &ulangstrings::sbuttoninstext},
        {ButtonKanalliste, &ulangstrings::sbuttonkanalliste},
        {ButtonHintergrund, &ulangstrings::sbuttonhintergrund},
        {ButtonClear1, &ulangstrings::sbuttonclear},
        {ButtonClear, &ulangstrings::sbuttonclear},
        {BitBtnEntf, &ulangstrings::sbitbtnentf},
        {ButtonTest, &ulangstrings::sbuttontest}};
    // The null test is what allows buttons of pages not built yet to stand in the table.
    for (const auto& [button, text] : captions)
        if (button)
            button->SetCaption(RS(*text));
    // Not in the table above because a check box has setText, not SetCaption.
    if (CheckBoxGrid)
        CheckBoxGrid->setText(RS(ulangstrings::scheckgrid));
    ArrangeLangUpdate(this);
    // The list is empty until the interface page is built, so its buttons need no null test. The
    // caption is read through the stored kind pointer.
    for (const auto& [button, kind] : AddInterfaceButtons)
        button->SetCaption(RS(*kind->Ribbon.Caption));
    // Each memo belongs to a different page, so any of the three may still be null.
    const std::pair<QPlainTextEdit*, const TResString*> memos[] = {{MemoConsHelp, &ulangstrings::shelpcons},
                                                                   {MemoTermHelp, &ulangstrings::shelpterm},
                                                                   {MemoIfcHelp, &ulangstrings::shelpinterf}};
    for (const auto& [memo, text] : memos)
        if (memo) {
            memo->clear();
            memo->setPlainText(RS(*text));
        }
}

} // namespace skopra
