/*
 * Runs a strip of worksheet tabs that can be selected, scrolled, added, deleted, swapped and
 * renamed. A tab turns a press and release into TabClicked on the strip, which selects on the left
 * button and opens the menu on the right one; the menu's delete, move and rename commands then
 * work on fClicked. Tab positions stand for positions in SheetList, so these edits report the
 * affected sheets to a TChangeScope. Layout goes through LayoutTabs, which alone places, shows and
 * hides tabs. fSelected, fClicked and the visible range are indexes and must be carried along when
 * tabs change places.
 */
#include "uTabLeiste.h"

#include "uIcons.h"
#include "uModified.h"
#include "uSheetBase.h"
#include "uUiColor.h"
#include "uUiText.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace skopra {

namespace {
// Pixels the mouse may travel from the press point, in either direction, before the release no
// longer counts as a click.
constexpr int MoveTolerance = 10;
constexpr int MinTabWidth = 80;
constexpr int MaxTabWidth = 200;

QPolygon TabShape(int w, int h, int slant) {
    // Slanted left edge: full width at the top where the tab meets the worksheet.
    return QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(slant, h)});
}
} // namespace

TTab::TTab(TTabLeiste* strip, const QString& caption) : QWidget(strip), fStrip(strip), fCaption(caption) {
    setToolTip(caption);
}

void TTab::SetCaption(const QString& caption) {
    // The width depends on the text; -1 makes TabWidth measure again. The tab keeps its old size
    // until the strip runs LayoutTabs.
    if (caption != fCaption)
        fWidth = -1;
    fCaption = caption;
    setToolTip(caption);
    update();
}

void TTab::SetActive(bool active) {
    if (active != fActive)
        fWidth = -1;
    fActive = active;
    update();
}

int TTab::TabWidth() const {
    const int h = fStrip->height();
    if (fWidth >= 0 && fWidthHeight == h)
        return fWidth;
    QFont f = font();
    f.setBold(fActive);
    // Half the height makes room for the slant. At height 20 a text of 100 pixels gives 100 + 10 +
    // 6 = 116, while one of 40 gives 56 and is raised to 80.
    const int w = QFontMetrics(f).horizontalAdvance(fCaption) + h / 2 + 6;
    fWidth = std::clamp(w, MinTabWidth, MaxTabWidth);
    fWidthHeight = h;
    return fWidth;
}

void TTab::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange)
        fWidth = -1;
    QWidget::changeEvent(e);
}

void TTab::resizeEvent(QResizeEvent*) {
    UpdateShape();
}

void TTab::UpdateShape() {
    // The mask also keeps clicks out of the cut corner, where the active tab lies over its left
    // neighbour.
    setMask(QRegion(TabShape(width(), height(), height() / 2)));
}

void TTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height(), slant = h / 2;
    const QPolygon shape = TabShape(w - 1, h - 1, slant);
    p.fillRect(rect(), ToQColor(TTabLeiste::StripColor));
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(fActive ? fStrip->Color() : TTabLeiste::InactiveColor));
    p.drawPolygon(shape);
    p.setBrush(Qt::NoBrush);
    // Inner line first, then the outline over it.
    p.setPen(ToQColor(TTabLeiste::InnerGrey));
    p.drawLine(1 + 1, 0, slant + 1, h - 2);
    p.drawLine(slant + 1, h - 2, w - 2, h - 2);
    p.drawLine(w - 2, h - 2, w - 2, fActive ? 0 : 1);
    p.setPen(ToQColor(TTabLeiste::LineGrey));
    p.drawLine(0, 0, slant, h - 1);
    p.drawLine(slant, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, w - 1, 0);
    if (!fActive)
        p.drawLine(0, 0, w - 1, 0);
    QFont f = font();
    f.setBold(fActive);
    p.setFont(f);
    p.setPen(Qt::black);
    // A name wider than the widest tab ends in an ellipsis rather than being cut at both ends;
    // the tab's tooltip holds it whole.
    const QRect text(slant / 2 + 2, 0, w - slant / 2 - 6, h);
    p.drawText(text, Qt::AlignCenter, QFontMetrics(f).elidedText(fCaption, Qt::ElideRight, text.width()));
}

void TTab::mousePressEvent(QMouseEvent* e) {
    fPressPos = e->position().toPoint();
    fPressButton = e->button();
    fMoved = false;
    fStrip->TabPressed();
}

void TTab::mouseMoveEvent(QMouseEvent* e) {
    const QPoint d = e->position().toPoint() - fPressPos;
    // Once set, fMoved stays until the next press, so dragging away and back is not a click.
    if (std::abs(d.x()) > MoveTolerance || std::abs(d.y()) > MoveTolerance)
        fMoved = true;
}

void TTab::mouseReleaseEvent(QMouseEvent* e) {
    if (!fMoved && e->button() == fPressButton)
        fStrip->TabClicked(this, e->button());
}

TTabArrow::TTabArrow(QWidget* parent, TDirection direction) : QWidget(parent), fDirection(direction) {
    resize(TTabLeiste::ArrowWidth, 20);
}

void TTabArrow::SetEnabled(bool enabled) {
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    update();
}

QString TTabArrow::ResourceName() const {
    return QString(fEnabled ? "aktiv_" : "inaktiv_") + (fDirection == Left ? "links" : "rechts");
}

void TTabArrow::paintEvent(QPaintEvent*) {
    const QString name = ResourceName();
    if (name != fPictureName || fPicture.deviceIndependentSize().toSize() != size()) {
        fPictureName = name;
        fPicture = IconPixmap(name, size(), devicePixelRatioF());
    }
    QPainter p(this);
    p.drawPixmap(0, 0, fPicture);
}

void TTabArrow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && fEnabled)
        emit clicked();
}

void TTabDummy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(TTabLeiste::StripColor));
    p.setPen(ToQColor(TTabLeiste::LineGrey));
    p.drawLine(0, 0, width() - 1, 0);
}

TTabLeiste::TTabLeiste(QWidget* parent) : QWidget(parent) {
    setObjectName("TabLeiste");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A widget not yet shown gets its resize event later, so LayoutTabs does not run before the
    // arrows exist.
    resize(400, 20);
    fLeft = new TTabArrow(this, TTabArrow::Left);
    fRight = new TTabArrow(this, TTabArrow::Right);
    fDummy = new TTabDummy(this);
    connect(fLeft, &TTabArrow::clicked, this, &TTabLeiste::ScrollLeft);
    connect(fRight, &TTabArrow::clicked, this, &TTabLeiste::ScrollRight);

    fMenu = new QMenu(this);
    fActNew = fMenu->addAction(QString(), this, &TTabLeiste::AddTab);
    fActDelete = fMenu->addAction(QString(), this, &TTabLeiste::DeleteClickedTabAsked);
    fMenu->addSeparator();
    fActLeft = fMenu->addAction(QString(), this, &TTabLeiste::MoveClickedTabLeft);
    fActRight = fMenu->addAction(QString(), this, &TTabLeiste::MoveClickedTabRight);
    fMenu->addSeparator();
    fActRename = fMenu->addAction(QString(), this, &TTabLeiste::RenameClickedTab);
    LanguageChanged();

    // The strip starts with one tab, and DeleteClickedTab and Reset keep at least one; Select and
    // Reset index fTabs on the strength of that.
    auto* first = new TTab(this, RS(utableiste::stlblatt) + " 1");
    first->SetActive(true);
    fTabs.push_back(first);
    LayoutTabs();
}

void TTabLeiste::LanguageChanged() {
    fActNew->setText(RS(utableiste::snew));
    fActDelete->setText(RS(utableiste::sdelete));
    fActLeft->setText(RS(utableiste::stoleft));
    fActRight->setText(RS(utableiste::storight));
    fActRename->setText(RS(utableiste::srename));
}

void TTabLeiste::TouchSheets(TChangeScope& change, int a, int b) {
    for (const int i : {a, b})
        if (i >= 0 && i < int(SheetList.size()))
            change.Touch(SheetList[i], false);
}

int TTabLeiste::IndexOf(const TTab* tab) const {
    const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
    return it == fTabs.end() ? -1 : int(it - fTabs.begin());
}

void TTabLeiste::AddTab() {
    TChangeScope change;
    auto* tab = new TTab(this, RS(utableiste::stlblatt) + " " + QString::number(Count() + 1));
    fTabs.push_back(tab);
    // The handler runs before SheetList.back() is read, so a worksheet it appends is the one
    // reported as created.
    if (OnNew)
        OnNew();
    if (!SheetList.empty())
        change.Created(SheetList.back());
    LayoutTabs();
}

// Adds up widths as LayoutTabs places them, without moving anything. At 400 by 20 pixels the start
// is 31 and the limit 389: five tabs 80 wide would end at 111, 191, 271, 351 and 431, so four fit
// and the result is first + 3. The active tab grows to the left, which leaves its right end
// unchanged. The result is not below first, even when that tab alone is too wide.
int TTabLeiste::LastFitting(int first) const {
    const int ov = Overlap();
    const int limit = width() - ArrowWidth + 10;
    int x = ArrowWidth + ov;
    for (int i = first; i < Count(); ++i) {
        const TTab* t = fTabs[i];
        int w = t->TabWidth();
        if (t->Active()) {
            x -= ov;
            w += ov;
        }
        x += w;
        if (x > limit)
            return std::max(first, i - 1);
    }
    return Count() - 1;
}

void TTabLeiste::LayoutTabs() {
    const int h = height(), ov = Overlap();
    // When all tabs fit from the start, an old scroll position is dropped, so no room is wasted
    // after a deletion or in a wider strip.
    if (LastFitting(0) == Count() - 1)
        fFirstVisible = 0;
    fFirstVisible = std::clamp(fFirstVisible, 0, std::max(0, Count() - 1));
    const int limit = width() - ArrowWidth + 10;
    int x = ArrowWidth + ov;
    fLastVisible = Count() - 1;
    int placed = fFirstVisible - 1;
    TTab* active = nullptr;
    // Only the tabs from the first visible one on are measured and placed; the rest keep their
    // size until they come into view.
    for (int i = fFirstVisible; i < Count(); ++i) {
        TTab* t = fTabs[i];
        t->resize(t->TabWidth() + (t->Active() ? ov : 0), h);
        if (t->Active()) {
            x -= ov;
            active = t;
        }
        t->move(x, 0);
        t->show();
        placed = i;
        x += t->width();
        if (x > limit) {
            fLastVisible = std::max(fFirstVisible, i - 1);
            break;
        }
    }
    // Hidden: the tabs before the first visible and after the last visible one. Only those
    // shown before can be showing; new tabs start hidden.
    for (int i = std::max(0, fShownFirst); i <= std::min(fShownLast, Count() - 1); ++i)
        if (i < fFirstVisible || i > fLastVisible)
            fTabs[i]->hide();
    // The tab beyond the last visible one was placed to find the end; it is not shown.
    if (placed > fLastVisible)
        fTabs[placed]->hide();
    fShownFirst = fFirstVisible;
    fShownLast = std::min(fLastVisible, Count() - 1);
    // The stacking order is tabs, arrows, rename field: the active tab covers its neighbour's
    // corner, and the arrows cover tabs that reach beneath them.
    if (active)
        active->raise();
    fLeft->setGeometry(0, 0, ArrowWidth, h);
    fDummy->setGeometry(ArrowWidth, 0, ov, h);
    fRight->setGeometry(width() - ArrowWidth, 0, ArrowWidth, h);
    fLeft->raise();
    fRight->raise();
    fLeft->SetEnabled(fFirstVisible > 0);
    fRight->SetEnabled(fLastVisible < Count() - 1);
    if (fRenameField && fRenameField->isVisible())
        fRenameField->raise();
}

QLineEdit* TTabLeiste::RenameField() {
    // Made for the first rename: an edit field is costly to build at start-up.
    if (!fRenameField) {
        fRenameField = new QLineEdit(this);
        fRenameField->setFrame(false);
        fRenameField->hide();
        connect(fRenameField, &QLineEdit::editingFinished, this, &TTabLeiste::FinishRename);
    }
    return fRenameField;
}

// LayoutTabs looks for tabs to hide in the range last shown, so that range must still cover the
// tabs on view. If 2 to 5 were shown and tab 1 goes, they now stand at 1 to 4; the widened range 1
// to 6 covers them, and LayoutTabs cuts off what lies past the last tab.
void TTabLeiste::WidenShown() {
    // A tab removed or swapped shifts its neighbours by one place.
    fShownFirst = std::max(0, fShownFirst - 1);
    ++fShownLast;
}

void TTabLeiste::ScrollLeft() {
    if (fFirstVisible <= 0)
        return;
    --fFirstVisible;
    LayoutTabs();
}

void TTabLeiste::ScrollRight() {
    if (fLastVisible >= Count() - 1)
        return;
    const int target = fLastVisible + 1;
    int first = fFirstVisible + 1;
    // One step is not always enough. With tabs 0 to 3 shown, each 80 wide, and tab 4 200 wide in a
    // strip of 400 by 20, first goes from 1 to 3 before tab 4 fits. At the latest the loop ends
    // with the target itself as first.
    while (first < target && LastFitting(first) < target)
        ++first;
    fFirstVisible = first;
    LayoutTabs();
}

void TTabLeiste::Select(int index) {
    if (index == fSelected || index < 0 || index >= Count())
        return;
    // No painting happens before control is back in the event loop, so the steps below are
    // seen as one change. (Switching updates off and on here walked every tab each time.)
    fTabs[fSelected]->SetActive(false);
    fPrevious = fSelected;
    fSelected = index;
    fTabs[index]->SetActive(true);
    if (index < fFirstVisible)
        fFirstVisible = index;
    LayoutTabs();
    // Scrolls on one tab at a time, since fLastVisible is known only after each layout; a tab too
    // wide for the strip ends up as the first visible one.
    while (index > fLastVisible && fFirstVisible < index) {
        ++fFirstVisible;
        LayoutTabs();
    }
    if (OnChange)
        OnChange();
}

void TTabLeiste::DeleteClickedTabAsked() {
    if (Count() <= 1 || fClicked < 0 || fClicked >= Count())
        return;
    // Only the menu command asks; DeleteClickedTab called directly deletes without a question.
    if (ConfirmDelete && !ConfirmDelete(fClicked))
        return;
    DeleteClickedTab();
}

void TTabLeiste::DeleteClickedTab() {
    const int i = fClicked;
    if (Count() <= 1 || i < 0 || i >= Count())
        return;
    // The tab about to be deleted may be the one being renamed, and fRenameTab must not outlive
    // it.
    CancelRename();
    TChangeScope change;
    if (i < int(SheetList.size()))
        change.Touch(SheetList[i], true);
    // Another tab is selected while the old one is still in fTabs, so OnChange sees the strip
    // before the removal. Deleting the selected first tab selects index 1 and then sets fSelected
    // to 0, the place that tab has after the erase. With tab 3 selected, deleting tab 1 only
    // lowers fSelected to 2 and sends no OnChange.
    if (i == fSelected) {
        if (i > 0) {
            Select(i - 1);
        } else {
            // The former second tab becomes the first.
            Select(1);
            fSelected = 0;
        }
    } else if (i < fSelected) {
        --fSelected;
    }
    TTab* tab = fTabs[i];
    fTabs.erase(fTabs.begin() + i);
    delete tab;
    fClicked = -1;
    WidenShown();
    LayoutTabs();
    if (OnDelete)
        OnDelete(i);
}

void TTabLeiste::MoveClickedTabLeft() {
    const int i = fClicked;
    if (Count() <= 1 || i <= 0 || i >= Count())
        return;
    TChangeScope change;
    TouchSheets(change, i - 1, i);
    std::swap(fTabs[i - 1], fTabs[i]);
    // The selection follows the tab, not the place, so the same tab stays selected and OnChange is
    // not called. fClicked follows too, so a second move carries the same tab further.
    if (fSelected == i)
        fSelected = i - 1;
    else if (fSelected == i - 1)
        fSelected = i;
    fClicked = i - 1;
    WidenShown();
    LayoutTabs();
    if (OnMove)
        OnMove(i - 1, i);
}

void TTabLeiste::MoveClickedTabRight() {
    const int i = fClicked;
    if (Count() <= 1 || i < 0 || i >= Count() - 1)
        return;
    TChangeScope change;
    TouchSheets(change, i, i + 1);
    std::swap(fTabs[i], fTabs[i + 1]);
    if (fSelected == i)
        fSelected = i + 1;
    else if (fSelected == i + 1)
        fSelected = i;
    fClicked = i + 1;
    WidenShown();
    LayoutTabs();
    // Both moves pass the lower index first, so the handler learns the swapped pair but not the
    // direction.
    if (OnMove)
        OnMove(i, i + 1);
}

void TTabLeiste::RenameClickedTab() {
    if (fClicked < 0 || fClicked >= Count())
        return;
    fRenameTab = fTabs[fClicked];
    RenameField()->setGeometry(fRenameTab->geometry());
    fRenameField->setText(fRenameTab->Caption());
    fRenameField->show();
    fRenameField->raise();
    fRenameField->selectAll();
    fRenameField->setFocus();
}

bool TTabLeiste::Renaming() const {
    return fRenameTab != nullptr;
}

void TTabLeiste::FinishRename() {
    TTab* tab = fRenameTab;
    if (!tab)
        return;
    fRenameTab = nullptr; // hiding the field takes its focus and finishes the edit once more
    fRenameField->hide();
    TChangeScope change;
    // Looked up by pointer, since the tab may have changed its place while the field was open.
    if (const int i = IndexOf(tab); i >= 0 && i < int(SheetList.size()))
        change.Touch(SheetList[i], false);
    tab->SetCaption(fRenameField->text());
    LayoutTabs();
}

void TTabLeiste::CancelRename() {
    if (!fRenameTab)
        return;
    // Cleared before hiding: if that finishes the edit, FinishRename finds no tab and the typed
    // text is dropped.
    fRenameTab = nullptr;
    fRenameField->hide();
}

void TTabLeiste::TabPressed() {
    CancelRename();
}

void TTabLeiste::TabClicked(TTab* tab, Qt::MouseButton button) {
    const int index = IndexOf(tab);
    if (index < 0)
        return;
    if (button == Qt::LeftButton)
        Select(index);
    else if (button == Qt::RightButton && MenuEnabled)
        OpenMenu(tab);
}

void TTabLeiste::OpenMenu(TTab* tab) {
    fClicked = IndexOf(tab);
    // popup returns at once, so fClicked has to hold the tab for the command chosen later.
    fMenu->popup(tab->mapToGlobal(QPoint(Overlap(), 0)));
}

QString TTabLeiste::Caption(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return fTabs[index]->Caption();
}

void TTabLeiste::SetCaption(int index, const QString& text) {
    if (index < 0 || index >= Count())
        return;
    // Unlike a rename in the field, this touches no sheet in a TChangeScope.
    fTabs[index]->SetCaption(text);
    LayoutTabs();
}

void TTabLeiste::Reset() {
    CancelRename();
    while (Count() > 1) {
        delete fTabs.back();
        fTabs.pop_back();
    }
    // The remaining tab need not have been the selected one. OnChange and OnDelete are not called
    // here; OnReset stands for the whole change.
    fTabs[0]->SetActive(true);
    fTabs[0]->SetCaption(RS(utableiste::stlblatt) + " 1");
    fSelected = fPrevious = 0;
    fFirstVisible = 0;
    fClicked = -1;
    LayoutTabs();
    if (OnReset)
        OnReset();
}

void TTabLeiste::SetColor(TColor color) {
    if (color == fColor)
        return;
    fColor = color;
    update();
    for (TTab* t : fTabs)
        t->update();
}

void TTabLeiste::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(StripColor));
    p.setPen(ToQColor(LineGrey));
    p.drawLine(0, 0, width() - 1, 0);
}

void TTabLeiste::resizeEvent(QResizeEvent*) {
    LayoutTabs();
}

} // namespace skopra
