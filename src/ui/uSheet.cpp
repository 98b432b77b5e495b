#include "uSheet.h"

#include "uEditMode.h"
#include "uMainHooks.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"
#include "uTabLeiste.h"
#include "uUiColor.h"

#include <QApplication>
#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace skopra {

namespace {
void SetContainerColor(TColor color) {
    if (!SheetContainer)
        return;
    QPalette pal = SheetContainer->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    SheetContainer->setPalette(pal);
}
} // namespace

TSheetBox::TSheetBox(QWidget* container, TSheet* sheet) : QScrollArea(container), fSheet(sheet) {
    setObjectName("SheetBox");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    // The worksheet paints all of the visible part; the box itself shows nothing.
    viewport()->setAutoFillBackground(false);
    setWidget(sheet);
    sheet->setAutoFillBackground(false);
    hide();
}

TSheetBox::~TSheetBox() {
    // The worksheet goes with the box's children; it must not free the box a second time.
    if (fSheet)
        fSheet->fBox = nullptr;
}

void TSheetBox::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    FitContent();
}

void TSheetBox::FitContent() {
    if (!fSheet)
        return;
    int right = 0, bottom = 0;
    for (TSKElement* e : fSheet->ElementList) {
        const QWidget* w = e;
        if (w->parentWidget() != fSheet)
            continue;
        right = std::max(right, w->x() + w->width());
        bottom = std::max(bottom, w->y() + w->height());
    }
    // Which scroll bars the instruments need; a bar takes room from the other direction.
    // The box without bars (maximumViewportSize counts bars that are switched on).
    const QSize max = contentsRect().size();
    const int barW = verticalScrollBar()->sizeHint().width(), barH = horizontalScrollBar()->sizeHint().height();
    bool needH = right > max.width(), needV = bottom > max.height();
    needV = needV || (needH && bottom > max.height() - barH);
    needH = needH || (needV && right > max.width() - barW);
    const QSize view(max.width() - (needV ? barW : 0), max.height() - (needH ? barH : 0));
    const QSize size(std::max(view.width(), right), std::max(view.height(), bottom));
    // The bars follow this decision rather than the box's own, which counts bars still shown
    // from before and would keep them for a worksheet that fits.
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (fSheet->size() != size)
        fSheet->resize(size);
}

TSheet::TSheet(QWidget* container) : TSheetBase(nullptr), fBckgnd(std::make_unique<TSheetBckgnd>(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    fBox = new TSheetBox(container, this);
    new TEditPanel(this, fBckgnd.get());
    SheetList.push_back(this);
}

TSheet::~TSheet() {
    ForgetPropertyObject(fBckgnd.get());
    std::erase(SheetList, this);
    if (CurrentSheet == this)
        CurrentSheet = nullptr;
    // Freed by itself (worksheet deleted): take the box along.
    if (TSheetBox* box = fBox) {
        fBox = nullptr;
        box->fSheet = nullptr;
        box->takeWidget();
        delete box;
    }
}

void TSheet::ShowSheet(bool visible) {
    if (fBox)
        fBox->setVisible(visible);
    // Only the shown worksheet keeps its background scaled.
    if (!visible)
        fBckgnd->DropCache();
}

void TSheet::childEvent(QChildEvent* e) {
    TSheetBase::childEvent(e);
    if (e->added() && e->child()->isWidgetType())
        e->child()->installEventFilter(this);
    // A new instrument may lie beyond the worksheet, a removed one may have held it large.
    if (e->added() || e->removed())
        FitLater();
}

void TSheet::showEvent(QShowEvent* e) {
    TSheetBase::showEvent(e);
    // Qt has just asked every widget shown with the worksheet to be painted on its own, and
    // weighs each such request against all the widget's siblings: for thousands of instruments
    // showing a worksheet grew with their square. The windows painted whole cover every request.
    QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->update();
}

bool TSheet::eventFilter(QObject* watched, QEvent* e) {
    if (watched->parent() == this && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        FitLater();
    return TSheetBase::eventFilter(watched, e);
}

void TSheet::FitLater() {
    if (fFitPending || !fBox)
        return;
    fFitPending = true;
    QTimer::singleShot(0, this, [this] {
        fFitPending = false;
        if (fBox)
            fBox->FitContent();
    });
}

TSheet* TSheet::At(int index) {
    if (index < 0 || index >= int(SheetList.size()))
        return nullptr;
    return static_cast<TSheet*>(SheetList[index]);
}

TSheet* TSheet::Current() { return static_cast<TSheet*>(CurrentSheet); }

int TSheet::IndexOf(const TSheetBase* sheet) {
    const auto it = std::find(SheetList.begin(), SheetList.end(), sheet);
    return it == SheetList.end() ? -1 : int(it - SheetList.begin());
}

void TSheet::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), ToQColor(EditMode ? fBckgnd->EditColor() : fBckgnd->BckColor()));
    fBckgnd->PaintPicture(p, e->rect(), size());
}

void TSheet::SheetChange() {
    CallHook(MainHooks.HideProperties);
    CallHook(MainHooks.ClearEditSelection);
    if (TSheet* old = Current())
        old->ShowSheet(false);
    TSheet* s = TabLeiste ? At(TabLeiste->SelectedIndex()) : nullptr;
    if (!s)
        return;
    CurrentSheet = s;
    s->ShowSheet(true);
    if (s->Box())
        s->Box()->raise();
    if (TabLeiste) {
        TabLeiste->raise();
        TabLeiste->SetColor(EditMode ? s->Bckgnd()->EditColor() : s->Bckgnd()->BckColor());
    }
}

void TSheet::NewSheet() {
    if (!SheetContainer)
        return;
    auto* s = new TSheet(SheetContainer);
    s->Box()->setGeometry(0, 0, SheetContainer->width(), SheetContainer->height() - TabStripSpace);
    s->Box()->FitContent();
}

void TSheet::DeleteSheet(int index) {
    TSheet* s = At(index);
    if (!s)
        return;
    CallHook(MainHooks.FreeInstruments, static_cast<TSheetBase*>(s));
    // The box takes its worksheet along. Taking the worksheet out of the box first would move it
    // to no parent, and Qt walks the window's whole focus chain for that: emptying a project of
    // many worksheets grew with their square.
    if (TSheetBox* box = s->Box())
        delete box;
    else
        delete s;
}

void TSheet::MoveSheet(int from, int to) {
    const int n = int(SheetList.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    TSheetBase* s = SheetList[from];
    SheetList.erase(SheetList.begin() + from);
    SheetList.insert(SheetList.begin() + to, s);
}

void TSheet::ClearSheet(TSheet* sheet) {
    if (!sheet)
        return;
    CallHook(MainHooks.FreeInstruments, static_cast<TSheetBase*>(sheet));
    sheet->ElementList.clear();
}

TSheet* TSheet::CreateFirstSheet() {
    NewSheet();
    TSheet* s = At(int(SheetList.size()) - 1);
    if (!s)
        return nullptr;
    s->ShowSheet(true);
    CurrentSheet = s;
    ReuseFirst = true;
    return s;
}

void TSheet::EnterRunMode() {
    EditMode = false;
    CallHook(MainHooks.SetEditOverlays, false);
    SetContainerColor(ContainerRunColor);
    if (TSheet* s = Current()) {
        s->update();
        if (TabLeiste)
            TabLeiste->SetColor(s->Bckgnd()->BckColor());
    }
}

void TSheet::EnterEditMode() {
    EditMode = true;
    CallHook(MainHooks.SetEditOverlays, true);
    for (TSheetBase* s : SheetList)
        s->update();
    SetContainerColor(ContainerEditColor);
    if (TSheet* s = Current()) {
        s->setFocus();
        if (TabLeiste)
            TabLeiste->SetColor(s->Bckgnd()->EditColor());
    }
}

void TSheet::LanguageChanged() { CallHook(MainHooks.LanguageChangedInstruments); }

void TSheet::EmptyWorkspace() {
    if (TSheet* cur = Current())
        cur->ShowSheet(false);
    while (SheetList.size() > 1)
        DeleteSheet(int(SheetList.size()) - 1);
    if (TabLeiste)
        TabLeiste->Reset();
    TSheet* first = At(0);
    if (!first)
        return;
    ClearSheet(first);
    CurrentSheet = first;
    first->Bckgnd()->Reset();
    first->ShowSheet(true);
    if (first->Box()) {
        first->Box()->horizontalScrollBar()->setValue(0);
        first->Box()->verticalScrollBar()->setValue(0);
    }
    ReuseFirst = true;
}

} // namespace skopra

#include "uFileSet.h"

namespace skopra {

void BuildSheetFileSet() {
    TFLSetBuilder<TSheet, TSheetBase> b(NewFLSet("SKSHEET"));
    b.Set.ObjectProvider = [] {
        // The first worksheet read fills the one an emptied workspace keeps.
        if (TSheet::ReuseFirst && !SheetList.empty()) {
            TSheet::ReuseFirst = false;
            return TFLObject::Of<TSheetBase>(SheetList.front());
        }
        if (!TabLeiste)
            return TFLObject{};
        // The instruments that follow belong on the new worksheet: it becomes the current one.
        TabLeiste->AddTab();
        TabLeiste->Select(TabLeiste->Count() - 1);
        return TFLObject::Of<TSheetBase>(SheetList.back());
    };
    b.String(
        "name", [](TSheet& s) { return TabLeiste ? TabLeiste->Caption(TSheet::IndexOf(&s)).toStdString() : ""; },
        [](TSheet& s, const std::string& v) {
            if (TabLeiste)
                TabLeiste->SetCaption(TSheet::IndexOf(&s), QString::fromStdString(v));
        });
    b.String(
        // Written as if chosen after the first save: a file in the project folder without it.
        "picFile", [](TSheet& s) { return SKStoredName(s.Bckgnd()->PicFile().toStdString()); },
        [](TSheet& s, const std::string& v) { s.Bckgnd()->SetPicFile(QString::fromStdString(v)); });
    b.Enum(
        "picMode", {PicModeNames[0], PicModeNames[1], PicModeNames[2], PicModeNames[3]},
        [](TSheet& s) { return s.Bckgnd()->PicMode(); }, [](TSheet& s, int v) { s.Bckgnd()->SetPicMode(v); });
    b.Integer(
        "picWidth", [](TSheet& s) { return s.Bckgnd()->PicWidth(); },
        [](TSheet& s, int v) { s.Bckgnd()->SetPicWidth(v); });
    b.Integer(
        "picHeight", [](TSheet& s) { return s.Bckgnd()->PicHeight(); },
        [](TSheet& s, int v) { s.Bckgnd()->SetPicHeight(v); });
    b.Color(
        "bckColor", [](TSheet& s) { return s.Bckgnd()->BckColor(); },
        [](TSheet& s, TColor v) { s.Bckgnd()->SetBckColor(v); });
    b.Color(
        "editColor", [](TSheet& s) { return s.Bckgnd()->EditColor(); },
        [](TSheet& s, TColor v) { s.Bckgnd()->SetEditColor(v); });
}

} // namespace skopra
