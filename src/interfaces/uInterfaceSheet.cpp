/*
 * Shows the configured interfaces as a column of boxes and, for the selected one, a settings page
 * and a data format panel. An interface asks for its box through CreateBox and gives it up through
 * DestroyBox. A click on a box goes to SelectBox, which records SelectedBox and loads the page of
 * that kind. The filter controls take the opposite way and write into SelectedBox's interface,
 * unless a page is loading or a connection runs. SelectedBox and the loading flag are shared by
 * these paths, so the order in which they are set matters.
 */
#include "uInterfaceSheet.h"

#include "uInterfaceSheetParts.h"
#include "uConvert.h"
#include "uFormatPanel.h"
#include "uModified.h"
#include "uPageText.h"
#include "uTrace.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtGlobal>

#include <algorithm>

namespace skopra {

using namespace ifsheet;

namespace {

// The pixmap starts with undefined contents, so it is made transparent before the rounded badge is
// drawn. Otherwise the corners outside the rounding would show garbage.
QPixmap KindIcon(const std::string& text, TColor colour) {
    QPixmap pm(44, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(PageColor(colour));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 43, 11), 3, 3);
    QFont f("DejaVu Sans");
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 44, 12), Qt::AlignCenter, QString::fromStdString(text));
    return pm;
}

} // namespace

void TPortLamp::SetBrush(TColor c) {
    fBrush = c;
    update();
}

void TPortLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(PageColor(fBrush));
    p.setPen(PageColor(fBrush));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TPortBox::TPortBox(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind)
    : QFrame(sheet->BoxArea), Kind(kind), Port(port), fSheet(sheet) {}

// Runs from the subclass constructor, not from this base's own, because it calls UpdateText, which
// is pure virtual here and can only be reached once the subclass part is being built.
void TPortBox::Init() {
    setObjectName(QString::fromStdString(Kind.BoxName));
    // Its texts are made from the interface's settings, again by LangUpdate.
    setProperty("skopraLangSkip", true);
    // Without a focus policy a click would not give the box the keyboard, and keyPressEvent would
    // not see the Delete key.
    setFocusPolicy(Qt::ClickFocus);
    SetColor(NormalColor);
    Icon = new QLabel(this);
    Icon->setPixmap(KindIcon(Kind.IconText, Kind.IconColour));
    Title = new QLabel(this);
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    LabelSettings = new QLabel(this);
    LabelSettings->setObjectName("LabelSettings");
    LabelFilter = new QLabel(this);
    LabelFilter->setObjectName("LabelFilter");
    LabelFilter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lamp = new TPortLamp(this);
    Lamp->setObjectName("Lamp");
    Lamp->hide();
    // The labels and the lamp must exist by now, because resizeEvent places them without testing
    // the pointers.
    resize(BoxListWidth, BoxHeight);
    UpdateTitle();
    UpdateText();
    SK_TRACE("createPB", std::to_string(width()), std::to_string(height()));
}

void TPortBox::UpdateTitle() { Title->setText(PageText(*Kind.Title)); }

// The right-hand parts hang on the width. At 340 the lamp starts at 318 and the filter label runs
// from 210 to 310, which leaves 8 pixels between them. Title covers 58 to 308, so a long title
// reaches under the filter label.
void TPortBox::resizeEvent(QResizeEvent*) {
    const int w = width();
    Icon->setGeometry(6, 7, 44, 12);
    Title->setGeometry(58, 2, w - 90, 20);
    Lamp->setGeometry(w - 22, 6, 12, 12);
    LabelSettings->setGeometry(8, 30, w - 16, 20);
    LabelFilter->setGeometry(w - 130, 4, 100, 18);
}

void TPortBox::SetColor(TColor c) {
    fColor = c;
    Fill(this, c);
}

// The tip is set in both cases, so connecting clears the reason left by an earlier failure.
void TPortBox::UpdateLamp(bool connected, const TPortFailure& failure) {
    Lamp->SetBrush(connected ? LampConnected : LampFailed);
    Lamp->setToolTip(connected ? QString() : FailureText(failure));
    Lamp->show();
}

void TPortBox::ShowWaiting(const TPortFailure& failure) {
    Lamp->SetBrush(LampWaiting);
    QString tip = PageText(uports::swaiting);
    if (failure)
        tip += "\n" + FailureText(failure);
    Lamp->setToolTip(tip);
    Lamp->show();
}

// Switching off hides the lamp altogether and does not bring back the state shown before.
void TPortBox::ShowNotReading(bool on) {
    if (!on) {
        HideLamp();
        return;
    }
    Lamp->SetBrush(LampNotReading);
    Lamp->setToolTip(PageText(uports::snotreading));
    Lamp->show();
}

void TPortBox::ShowOpening() {
    Lamp->SetBrush(LampWaiting);
    Lamp->setToolTip(PageText(uports::sopening));
    Lamp->show();
}

void TPortBox::HideLamp() {
    Lamp->hide();
    Lamp->setToolTip({});
}

QString FailureText(const TPortFailure& failure) {
    // Must stay ahead of the next step, which dereferences Reason.
    if (!failure)
        return {};
    // One pass over the reason, so a value holding "%2" stays as it is.
    const QString reason = PageText(*failure.Reason);
    QString text;
    // With the reason "%1: %2", Arg1 "a%2" and Arg2 "b" the result is "a%2: b". A lone "%" at the
    // end, or one before another character, is copied unchanged.
    for (qsizetype i = 0; i < reason.size(); ++i) {
        if (reason[i] == '%' && i + 1 < reason.size() && (reason[i + 1] == '1' || reason[i + 1] == '2')) {
            text += QString::fromStdString(reason[i + 1] == '1' ? failure.Arg1 : failure.Arg2);
            ++i;
        } else {
            text += reason[i];
        }
    }
    if (!failure.Detail.empty())
        text += " (" + QString::fromStdString(failure.Detail) + ")";
    return text;
}

// The base class is not called on purpose to keep the press accepted here. An ignored press would
// travel on to BoxArea, whose event filter treats it as a background click and clears the
// selection just made.
void TPortBox::mousePressEvent(QMouseEvent*) { fSheet->SelectBox(this); }

// Delete removes the sheet's SelectedBox, which is not looked up from this box. Other keys go to
// the base class so that parent widgets can still use them.
void TPortBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete)
        fSheet->DeleteMarked(); // may free this box: deletion is deferred
    else
        QFrame::keyPressEvent(e);
}

// Port is null between DestroyBox and the deferred deletion, hence the test. An active filter from
// 60 to 80 reads "60 - 80".
QString TPortBox::FilterText() const {
    if (!Port || !Port->FilterActive())
        return QString();
    return QString::number(Port->FilterLow()) + " - " + QString::number(Port->FilterHigh());
}

TPortSettings::TPortSettings(TInterfaceSheet& sheet, const char* name) : fSheet(sheet) { setObjectName(name); }

// checkName must have the form "CheckBox...Filter": the first 8 and last 6 characters are cut off,
// so "CheckBoxComFilter" leaves "Com". With top at 195 the range rows span 262 to 338 and fit
// PanelHeightFilterOn, while the switch ends at 246, inside PanelHeightFilterOff. Range 1 is only
// a caption, and the signs get no name so that they are not translated.
void TPortSettings::BuildFilterRows(QWidget* p, const char* checkName, const char* nameA, const char* nameB, int top) {
    // "CheckBoxComFilter" -> "LabelComFilter", ...
    const QString prefix = "Label" + QString(checkName).mid(8).chopped(6);
    Caption(p, prefix + "Filter", "Kanalfilter", 10, top, 200, true);
    FilterCheck = new QCheckBox("aktiv", p);
    FilterCheck->setObjectName(checkName);
    FilterCheck->setGeometry(10, top + 27, 200, 24);
    RangeRows = new QWidget(p);
    RangeRows->setGeometry(0, top + 67, SettingsWidth, 76);
    Caption(RangeRows, prefix + "Range1", "Bereich 1", 10, 6, 110);
    Caption(RangeRows, {}, "#0", 130, 6, 80);
    Caption(RangeRows, {}, "-", 215, 6, 20);
    Caption(RangeRows, {}, "#49", 240, 6, 80);
    Caption(RangeRows, prefix + "Range2", "Bereich 2", 10, 42, 110);
    RangeA = fSheet.RangeEdit(RangeRows, nameA);
    RangeA->setGeometry(130, 40, 80, 26);
    Caption(RangeRows, {}, "-", 215, 42, 20);
    RangeB = fSheet.RangeEdit(RangeRows, nameB);
    RangeB->setGeometry(240, 40, 80, 26);
    RangeRows->hide();
    connect(FilterCheck, &QCheckBox::toggled, this, [this] { fSheet.CheckBoxFilterChange(FilterCheck); });
}

// setChecked emits toggled when the state changes, which runs CheckBoxFilterChange. That still
// shows or hides the range rows, but while loading it writes nothing back to the interface.
void TPortSettings::LoadFilter(const TSKPort& port) {
    FilterCheck->setChecked(port.FilterActive());
    RangeA->setText("#" + QString::number(port.FilterLow()));
    RangeB->setText("#" + QString::number(port.FilterHigh()));
}

TInterfaceSheet::TInterfaceSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("TInterfaceSheet");
    Fill(this, 0xF0F0F0);

    ScrollBoxPB = new QScrollArea(this);
    ScrollBoxPB->setObjectName("ScrollBoxPB");
    ScrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxPB->setFrameShape(QFrame::NoFrame);
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    BoxArea = new QWidget;
    BoxArea->setObjectName("BoxArea");
    Fill(BoxArea, 0xF0F0F0);
    Frame = new QWidget(BoxArea);
    Frame->setObjectName("Frame");
    Fill(Frame, BackdropColor);
    ScrollBoxPB->setWidget(BoxArea);
    BoxArea->installEventFilter(this);
    Frame->installEventFilter(this);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    for (const TPortKind& kind : PortKinds()) {
        TPortSettings* page = kind.MakeSettings(*this);
        Notebook1->addWidget(page);
        // The record's address is the key that SettingsOf compares, so the registered records must
        // stay where they are as long as the sheet lives.
        SettingsPages.emplace_back(&kind, page);
    }
    Notebook1->hide();
    FormatPanel = new TFormatPanel(this);
    FormatPanel->hide();
    Arrange();
}

// The boxes are child widgets and are freed after this body has run, so the interfaces' pointers
// to them are cleared first. A pointer that already names another box is left alone.
TInterfaceSheet::~TInterfaceSheet() {
    // The interfaces outlive the page at the end of the program: they must not reach back.
    if (TSKPort::Page == this)
        TSKPort::Page = nullptr;
    for (TPortBox* b : BoxList)
        if (b->Port && b->Port->PortBox == b)
            b->Port->PortBox = nullptr;
}

QLineEdit* TInterfaceSheet::RangeEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->installEventFilter(this);
    connect(e, &QLineEdit::returnPressed, this, [this, e] { EditEditingDone(e); });
    return e;
}

// Example with a 14 pixel scroll bar: the notebook spans 362 to 932, so the format panel would
// start at 940. In a window 1000 wide only 60 remain there, so it moves to 700, just right of the
// settings, and gets 292 of width.
void TInterfaceSheet::resizeEvent(QResizeEvent*) {
    ScrollBoxPB->setGeometry(0, 0, BoxListWidth + ScrollBoxPB->verticalScrollBar()->sizeHint().width(), height());
    Notebook1->setGeometry(ScrollBoxPB->width() + SheetMargin, SheetMargin, SettingsWidth + 10 + ListWidth,
                           std::max(0, height() - 2 * SheetMargin));
    // Beside the settings where there is room, else over the list of devices or addresses.
    constexpr int FormatWidth = 330, NarrowWidth = 245;
    int left = Notebook1->geometry().right() + 1 + SheetMargin;
    if (width() - left < FormatWidth)
        left = std::max(Notebook1->x() + SettingsWidth + SheetMargin, width() - FormatWidth - SheetMargin);
    // Narrower rather than past the window's edge.
    const int formatWidth = std::max(NarrowWidth, std::min(420, width() - left - SheetMargin));
    FormatPanel->setGeometry(left, SheetMargin, formatWidth, std::max(0, height() - 2 * SheetMargin));
    // In the narrow case the panel overlaps the notebook, so it has to be on top to be seen and
    // clicked.
    FormatPanel->raise();
    Arrange();
}

TPortSettings* TInterfaceSheet::SettingsOf(const TPortKind& kind) const {
    for (const auto& [k, page] : SettingsPages)
        if (k == &kind)
            return page;
    return nullptr;
}

TPortBoxHooks* TInterfaceSheet::CreateBox(TSKPort* port) {
    const TPortKind* kind = KindOf(*port);
    if (!kind || !kind->MakeBox) {
        // A class that never registered its kind: no other kind's box stands in for it.
        qCritical("Skopra: interface kind %s is not registered; it gets no box", port->FileSetName());
        return nullptr;
    }
    TPortBox* box = kind->MakeBox(*this, *port, *kind);
    BoxList.push_back(box);
    Arrange();
    // A child added to a parent that is already visible stays hidden until shown. Arrange runs
    // before this, so the box appears in its final place.
    box->show();
    return box;
}

// A box that is not in BoxList is ignored, so a repeated call for the same box does nothing.
void TInterfaceSheet::DestroyBox(TPortBoxHooks* hooks) {
    auto it = std::find_if(BoxList.begin(), BoxList.end(), [hooks](TPortBox* b) { return b == hooks; });
    if (it == BoxList.end())
        return;
    TPortBox* box = *it;
    BoxList.erase(it);
    if (SelectedBox == box) {
        SelectedBox = nullptr;
        Notebook1->hide();
    }
    if (FormatPanel->Port() == box->Port) {
        FormatPanel->SetPort(nullptr);
        FormatPanel->hide();
    }
    // The box lives on until the event loop deletes it, while its interface may already be gone.
    // The null tells FilterText and the filter handlers that there is nothing to read or write.
    // The format panel's comparison above needs the old value, so this comes after it.
    box->Port = nullptr;
    box->hide();
    // Deferred: the Delete key that removes a box arrives in that box's own key handler.
    box->deleteLater();
    SK_TRACE("Remaining PortBoxes:", std::to_string(BoxList.size()));
    Arrange();
}

// Drops the references to the selected interface up front, so that the panels do not point at one
// while the interfaces are being removed.
void TInterfaceSheet::BeforeRemoveAll() {
    Notebook1->hide();
    FormatPanel->SetPort(nullptr);
    FormatPanel->hide();
    SelectedBox = nullptr;
}

// Boxes are stacked with one pixel between them, where Frame shows through. Two boxes of 55 lie at
// 1 and 57, the second ends at 112, and the area becomes 113 high. An empty list still gives a
// height of 1.
void TInterfaceSheet::Arrange() {
    const int w = std::max(BoxListWidth, ScrollBoxPB->viewport()->width());
    int top = 1;
    int bottom = 0;
    for (TPortBox* b : BoxList) {
        b->setGeometry(0, top, w, TPortBox::BoxHeight);
        b->raise();
        bottom = top + TPortBox::BoxHeight;
        top = bottom + 1;
    }
    const int frameHeight = BoxList.empty() ? 1 : bottom + 1;
    Frame->setGeometry(0, 0, w, frameHeight);
    Frame->lower();
    BoxArea->resize(w, frameHeight);
}

// A missing Terminal counts as not connected, so editing is allowed then.
bool TInterfaceSheet::Editable() const { return !(Terminal && Terminal->IsConnected()); }

void TInterfaceSheet::SelectBox(TPortBox* box) {
    for (TPortBox* b : BoxList)
        if (b != box && b->Color() != TPortBox::NormalColor)
            b->SetColor(TPortBox::NormalColor);
    box->SetColor(TPortBox::SelectedColor);
    // If a range edit still has the focus, it loses it here at the latest, while SelectedBox is
    // the box it was loaded from. EditExit thus stores the typed number in the old interface, so
    // this must stay ahead of the change of SelectedBox.
    box->setFocus();
    // Shown while connected too: the names come from the running device.
    FormatPanel->SetPort(box->Kind.LineFormats ? box->Port : nullptr);
    FormatPanel->setVisible(box->Kind.LineFormats);
    TPortSettings* page = SettingsOf(box->Kind);
    if (!Editable() || !page)
        return;
    Notebook1->setCurrentWidget(page);
    // Set before Load, because the pages find their interface through Selected, which reads
    // SelectedBox.
    SelectedBox = box;
    page->Load();
    Notebook1->show();
}

void TInterfaceSheet::BackgroundClick() {
    for (TPortBox* b : BoxList)
        b->SetColor(TPortBox::NormalColor);
    SelectedBox = nullptr;
    Notebook1->hide();
    FormatPanel->SetPort(nullptr);
    FormatPanel->hide();
}

void TInterfaceSheet::mousePressEvent(QMouseEvent*) { BackgroundClick(); }

// The test for a null control matters because a page that has not built its filter block holds
// null pointers, which would otherwise match.
TPortSettings* TInterfaceSheet::FilterOwner(const QObject* control) const {
    for (const auto& [kind, page] : SettingsPages)
        if (control && (control == page->FilterCheck || control == page->RangeA || control == page->RangeB))
            return page;
    return nullptr;
}

bool TInterfaceSheet::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == BoxArea || watched == Frame) && event->type() == QEvent::MouseButtonPress) {
        BackgroundClick();
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && FilterOwner(edit)) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Only digits and backspace are typed; keys without text (arrows, Enter) pass.
            const auto* k = static_cast<QKeyEvent*>(event);
            const QString t = k->text();
            if (!t.isEmpty() && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Return &&
                k->key() != Qt::Key_Enter && !(t.size() == 1 && t[0] >= '0' && t[0] <= '9'))
                return true;
            break;
        }
        // The filter sees the event before the edit does, so the "#" is already gone when the edit
        // handles its focus.
        case QEvent::FocusIn:
            EditEnter(edit);
            break;
        case QEvent::FocusOut:
            EditExit(edit);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInterfaceSheet::CheckBoxFilterChange(QCheckBox* box) {
    const bool on = box->isChecked();
    // The rows follow the switch even while loading or connected; only the write to the interface
    // below is held back.
    if (TPortSettings* page = FilterOwner(box))
        page->FilterShown(on);
    if (fLoading || !SelectedBox || !SelectedBox->Port || !Editable())
        return;
    TChangeScope change;
    change.Touch(SelectedBox->Port);
    SelectedBox->Port->SetFilterActive(on);
    SelectedBox->UpdateText();
}

void TInterfaceSheet::EditEnter(QLineEdit* edit) {
    if (edit->text().startsWith('#'))
        edit->setText(edit->text().mid(1));
}

void TInterfaceSheet::EditExit(QLineEdit* edit) { ApplyFilterEdit(edit, true); }

// Enter leaves the focus in the edit, so the number is shown without "#". Leaving the edit later
// applies the same number again and adds the sign.
void TInterfaceSheet::EditEditingDone(QLineEdit* edit) { ApplyFilterEdit(edit, false); }

// Any text ends as a number from 1 to 999: "#49" gives 49, an empty or unreadable text gives 1,
// and "1200" gives 999. The corrected number is written back to the edit, so the user sees what
// was stored.
void TInterfaceSheet::ApplyFilterEdit(QLineEdit* edit, bool withHash) {
    if (fLoading || !SelectedBox || !SelectedBox->Port || !Editable())
        return;
    QString text = edit->text().trimmed();
    if (text.startsWith('#'))
        text = text.mid(1);
    bool ok = false;
    int value = StrToIntOk(text.toStdString(), ok);
    // Below 1 too: a pasted negative bound would make no sense as a channel.
    if (!ok || value < 1)
        value = 1;
    if (value > 999)
        value = 999;
    edit->setText((withHash ? "#" : "") + QString::number(value));
    TSKPort* port = SelectedBox->Port;
    const TPortSettings* owner = FilterOwner(edit);
    const bool low = owner && edit == owner->RangeA;
    TChangeScope change;
    change.Touch(port);
    if (low)
        port->SetFilterLow(value);
    else
        port->SetFilterHigh(value);
    SelectedBox->UpdateText();
}

void TInterfaceSheet::DeleteMarked() {
    if (!Editable() || !SelectedBox)
        return;
    SK_TRACE("DeleteMarked");
    Notebook1->hide();
    // The interface is remembered before SelectedBox is cleared, and clearing it before the delete
    // means DestroyBox finds no selection to undo.
    TSKPort* port = SelectedBox->Port;
    SelectedBox = nullptr;
    TChangeScope change;
    change.Touch(port);
    delete port; // frees its box through DestroyBox
    Arrange();
}

// Boxes are appended in the order they are created, which can differ from PortList. Boxes whose
// interface is not in the list compare as equal, so they go last and keep their order among
// themselves.
void TInterfaceSheet::PortsRestored() {
    std::stable_sort(BoxList.begin(), BoxList.end(), [](const TPortBox* a, const TPortBox* b) {
        const auto& list = TSKPort::PortList;
        return std::find(list.begin(), list.end(), a->Port) < std::find(list.begin(), list.end(), b->Port);
    });
    Arrange();
    PageShown();
}

// Starts with nothing selected, then renews the box texts and the lists, since both may have
// become outdated while the page was hidden.
void TInterfaceSheet::PageShown() {
    BackgroundClick();
    for (TPortBox* b : BoxList)
        b->UpdateText();
    UpdateAdresses();
}

void TInterfaceSheet::LangUpdate() {
    for (const auto& [kind, page] : SettingsPages)
        page->LangUpdate();
    FormatPanel->LangUpdate();
    // The boxes are marked to be skipped by the general language switch, so their titles and texts
    // have to be made again here.
    for (TPortBox* b : BoxList) {
        b->UpdateTitle();
        b->UpdateText();
    }
}

void TInterfaceSheet::UpdateAdresses() {
    for (const auto& [kind, page] : SettingsPages)
        page->UpdateLists();
}

} // namespace skopra
