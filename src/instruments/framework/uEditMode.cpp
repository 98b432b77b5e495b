#include "uEditMode.h"

#include "uPropertyEditor.h"
#include "uSKControls.h"
#include "uSheetBase.h"
#include "uTrace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QRubberBand>

#include <algorithm>
#include <cstdlib>

namespace skopra {

namespace {

std::vector<TEditComp*> gMarked;
std::vector<QWidget*> gMarkers;
bool Dragging = false;
bool RightDown = false;
bool Moved = false;
QPoint StartPoint;
QPoint StartPosition;
QPoint Offset;
// Start positions of all marked components at button-down, in the order of gMarked.
std::vector<QPoint> StartPositions;
TEditComp* gRightClicked = nullptr;
bool KeptGroup = false;
bool gGrid = false;

// The resize handles: one widget for the whole program, on the overlay of the single marked
// picture, above its marker; it takes no mouse events (the overlay finds the handle itself).
class THandles : public QWidget {
public:
    explicit THandles(QWidget* parent) : QWidget(parent) {
        setObjectName("ResizeHandles");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Place(const QRect& picture) {
        fSquares.clear();
        QRect bound;
        for (const auto& [edges, r] : HandleRects(picture)) {
            fSquares.push_back(r);
            bound |= r;
        }
        QRegion shape;
        for (QRect& r : fSquares) {
            r.translate(-bound.topLeft());
            shape |= r;
        }
        setGeometry(bound);
        setMask(shape);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const QRect& r : fSquares) {
            p.fillRect(r, Qt::white);
            p.setPen(ToQColor(0x5A5A5A));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

private:
    std::vector<QRect> fSquares;
};
QPointer<THandles> gHandles;

std::string PointText(QPoint p) {
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

TSheetBase* SheetOf(const TSKElement* e) {
    return e ? dynamic_cast<TSheetBase*>(e->parentWidget()) : nullptr;
}

void HideChannelList() {
    if (EditModeHooks.HideChannelList)
        EditModeHooks.HideChannelList();
}

// Truncating division, as the Ctrl snapping wants it: towards zero.
int Div10(int v) {
    return v / 10;
}

// The multiples of 10 the arrow keys step to. Rounding down (not towards zero) keeps the steps
// the same on both sides of 0: an instrument pushed off the top left comes back 10 by 10.
int Floor10(int v) {
    return (v >= 0 ? v / 10 : -((-v + 9) / 10)) * 10;
}

QWidget* MakeMarker(TEditComp* comp) {
    auto* m = new QWidget(comp->Panel());
    m->setObjectName("EditMarker");
    m->setAutoFillBackground(true);
    QPalette p = m->palette();
    p.setColor(QPalette::Window, ToQColor(MarkerColor));
    m->setPalette(p);
    m->setAttribute(Qt::WA_TransparentForMouseEvents);
    return m;
}

void PlaceMarker(QWidget* marker, const TEditComp* comp) {
    const QRect outer = comp->geometry().adjusted(-MarkerWidth, -MarkerWidth, MarkerWidth, MarkerWidth);
    marker->setGeometry(outer);
    const QRect local(0, 0, outer.width(), outer.height());
    marker->setMask(QRegion(local) -
                    QRegion(local.adjusted(MarkerWidth, MarkerWidth, -MarkerWidth, -MarkerWidth)));
    marker->show();
    marker->raise();
}

void SelectionChanged() {
    if (EditModeHooks.SelectionChanged)
        EditModeHooks.SelectionChanged();
}

// Handles only on a single marked picture whose frame is shown (not while it is dragged).
void UpdateHandles() {
    TEditComp* c = gMarked.size() == 1 ? gMarked.front() : nullptr;
    const bool show = c && EditModeOn && !gMarkers.empty() && !gMarkers.front()->isHidden();
    if (!show) {
        if (gHandles)
            gHandles->hide();
        return;
    }
    if (!gHandles)
        gHandles = new THandles(c->Panel());
    else if (gHandles->parentWidget() != c->Panel())
        gHandles->setParent(c->Panel());
    gHandles->Place(c->geometry());
    gHandles->show();
    gHandles->raise();
}

// The edges of the handle under a point of the overlay; 0 where there is none.
int HandleEdgesAt(const TEditPanel* panel, QPoint p) {
    if (!EditModeOn || gMarked.size() != 1 || !gHandles || gHandles->isHidden() ||
        gHandles->parentWidget() != panel)
        return 0;
    for (const auto& [edges, r] : HandleRects(gMarked.front()->geometry()))
        if (r.adjusted(-1, -1, 1, 1).contains(p))
            return edges;
    return 0;
}

Qt::CursorShape ResizeCursor(int edges) {
    const bool h = edges & (heLeft | heRight), v = edges & (heTop | heBottom);
    if (h && v)
        return (edges == (heLeft | heTop) || edges == (heRight | heBottom)) ? Qt::SizeFDiagCursor
                                                                            : Qt::SizeBDiagCursor;
    return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// The picture follows its instrument's bounds; a new size needs a new picture.
void SyncComp(TEditComp* c) {
    if (!c || !c->Element)
        return;
    const QRect g = c->Element->geometry();
    if (c->geometry() == g)
        return;
    if (c->size() != g.size())
        c->Fit();
    else
        c->move(g.topLeft());
}


// The instruments take their pictures' places. Every setter puts all pictures back on their
// instruments, so the places are read before the first setter runs.
void TakePicturePositions(const std::vector<TEditComp*>& comps) {
    std::vector<std::pair<TSKElement*, QPoint>> targets;
    for (TEditComp* c : comps)
        if (c->Element)
            targets.emplace_back(c->Element, c->pos());
    TChangeScope change;
    for (const auto& [e, p] : targets)
        change.Touch(e);
    for (const auto& [e, p] : targets) {
        e->SetLeft(p.x());
        e->SetTop(p.y());
    }
    // A refused place (beyond the limit) puts the picture back on its instrument.
    for (TEditComp* c : comps)
        SyncComp(c);
    UpdateMarkers();
}

class TEditModeInstruments : public TEditCompHooks {
public:
    void Create(TSKElement& element) override {
        if (SheetOf(&element))
            CreateEditComp(&element);
    }
    void Fit(TSKElement& element) override {
        if (element.EditComp)
            FitEditComp(element.EditComp);
    }
    void MoveMarkers(TSKElement& element) override {
        // Only this instrument's picture can be off its place; walking every picture here made
        // each setter cost as much as the worksheet holds (loading grew with its square).
        TSKElement* e = &element;
        while (e->Attached && dynamic_cast<TSKElement*>(e->parentWidget()))
            e = static_cast<TSKElement*>(e->parentWidget());
        SyncComp(e->EditComp);
        UpdateMarkers();
    }
    void Free(TSKElement& element) override {
        ForgetPropertyObject(static_cast<TSKElement*>(&element));
        delete element.EditComp;
        element.EditComp = nullptr;
    }
};

} // namespace

const std::vector<TEditComp*>& Marked() {
    return gMarked;
}
const std::vector<QWidget*>& Markers() {
    return gMarkers;
}
TEditComp* RightClicked() {
    return gRightClicked;
}

TEditPanel::TEditPanel(TSheetBase* sheet, const TEditBackground* background)
    : QWidget(sheet), Background(background), fSheet(sheet) {
    setObjectName("EditPanel");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button show the resize cursor over a handle.
    setMouseTracking(true);
    if (sheet) {
        setGeometry(sheet->rect());
        sheet->installEventFilter(this);
    }
    setVisible(EditModeOn);
    if (EditModeOn)
        raise();
}

TEditPanel::~TEditPanel() {
    // The components go with the overlay, while their list still exists; their instruments must
    // not point at them.
    for (TEditComp* c : std::vector<TEditComp*>(EditComponents)) {
        if (c->Element)
            c->Element->EditComp = nullptr;
        delete c;
    }
}

TEditComp* TEditPanel::ComponentAt(QPoint p) const {
    for (auto it = EditComponents.crbegin(); it != EditComponents.crend(); ++it)
        if ((*it)->geometry().contains(p))
            return *it;
    return nullptr;
}

void TEditPanel::Restack(TEditComp* comp, bool front) {
    const auto it = std::find(EditComponents.begin(), EditComponents.end(), comp);
    if (it == EditComponents.end())
        return;
    EditComponents.erase(it);
    if (front)
        EditComponents.push_back(comp);
    else
        EditComponents.insert(EditComponents.begin(), comp);
    Repaint(comp->geometry());
}

void TEditPanel::InvalidateAll() {
    // One repaint of the whole overlay rather than one region per picture: a region made of
    // thousands of rectangles costs with each one added.
    for (TEditComp* c : EditComponents) {
        if (!c->Element)
            continue;
        c->fGeometry.setSize(c->Element->size());
        c->fStale = true;
    }
    if (isVisible())
        update();
}

void TEditPanel::Repaint(const QRect& r) {
    if (isVisible() && !r.isEmpty())
        update(r);
}

void TEditPanel::paintEvent(QPaintEvent* e) {
    if (fRendering)
        return;
    const QRect exposed = e->rect();
    MakePictures(exposed);
    QPainter p(this);
    p.fillRect(exposed, ToQColor(Background ? Background->EditColor() : DefaultEditColor));
    if (Background)
        Background->PaintPicture(p, exposed, size());
    if (gGrid)
        PaintGrid(p, exposed);
    // Bottom to top, so that each picture covers those below it as its instrument does.
    for (const TEditComp* c : EditComponents)
        if (c->geometry().intersects(exposed))
            c->Paint(p, exposed);
}

void TEditPanel::PaintGrid(QPainter& p, const QRect& exposed) const {
    // A dot on every multiple of the step, darker than a light background, lighter than a dark one.
    const QColor bg = ToQColor(Background ? Background->EditColor() : DefaultEditColor);
    p.setPen(bg.lightness() > 100 ? bg.darker(160) : bg.lighter(200));
    const auto first = [](int v) { return v <= 0 ? 0 : (v + GridStep - 1) / GridStep * GridStep; };
    QPolygon dots;
    for (int y = first(exposed.top()); y <= exposed.bottom(); y += GridStep)
        for (int x = first(exposed.left()); x <= exposed.right(); x += GridStep)
            dots << QPoint(x, y);
    p.drawPoints(dots);
}

void TEditPanel::ResizeTo(QPoint at, bool snap) {
    const QPoint d = at - fResizePoint;
    int l = fResizeStart.x(), t = fResizeStart.y();
    int r = l + fResizeStart.width(), b = t + fResizeStart.height();
    const auto place = [snap](int v) { return snap ? Div10(v) * 10 : v; };
    if (fResizeEdges & heLeft)
        l = std::min(place(l + d.x()), r - MinExtent);
    if (fResizeEdges & heRight)
        r = std::max(place(r + d.x()), l + MinExtent);
    if (fResizeEdges & heTop)
        t = std::min(place(t + d.y()), b - MinExtent);
    if (fResizeEdges & heBottom)
        b = std::max(place(b + d.y()), t + MinExtent);
    fResized->SetGeometry(QRect(l, t, r - l, b - t));
    UpdateMarkers();
}

void TEditPanel::FinishResize() {
    TEditComp* c = std::exchange(fResized, nullptr);
    const int edges = std::exchange(fResizeEdges, 0);
    if (!c || !c->Element)
        return;
    const QRect want = c->geometry();
    if (want != fResizeStart) {
        TSKElement* e = c->Element;
        TChangeScope change;
        change.Touch(e);
        // The instrument's own setters have the last word on the size; the edges opposite the
        // handle stay where they were whatever size it took.
        e->SetWidth(want.width());
        e->SetHeight(want.height());
        e->SetLeft(edges & heLeft ? fResizeStart.x() + fResizeStart.width() - e->width() : fResizeStart.x());
        e->SetTop(edges & heTop ? fResizeStart.y() + fResizeStart.height() - e->height() : fResizeStart.y());
    }
    c->Fit();
    UpdateMarkers();
    RefreshProperties();
}

void TEditPanel::FinishBand(bool adding) {
    fBanding = false;
    if (!fBand || fBand->isHidden())
        return;
    const QRect band = fBand->geometry();
    fBand->hide();
    // Every picture the band touches, bottom to top.
    if (!adding)
        ClearMarks();
    for (TEditComp* c : EditComponents)
        if (c->geometry().intersects(band))
            Mark(c);
    if (gMarked.size() == 1 && gMarked.front()->Element)
        ShowProperties(gMarked.front()->Element);
}

void TEditPanel::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (fResizeEdges || fBanding)
        return; // a second button while resizing or banding changes nothing
    if (!fPressed && e->button() == Qt::LeftButton)
        if (const int edges = HandleEdgesAt(this, at)) {
            fResizeEdges = edges;
            fResized = gMarked.front();
            fResizeStart = fResized->geometry();
            fResizePoint = at;
            if (fSheet)
                fSheet->setFocus();
            return;
        }
    // A second button goes to the picture that has the first, as the mouse grab of a widget did.
    if (TEditComp* c = fPressed ? fPressed : ComponentAt(at)) {
        fPressed = c;
        c->MousePress(e, at);
        return;
    }
    SK_TRACE("BkgroundMouseDown", PointText(at));
    if (!EditModeOn)
        return;
    // Shift keeps the marking for a band that adds to it.
    const bool adding = e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier);
    if (!adding)
        ClearMarks();
    HideProperties();
    HideChannelList();
    if (fSheet)
        fSheet->setFocus();
    if (e->button() == Qt::LeftButton) {
        fBanding = true;
        fBandStart = at;
    }
    if (e->button() == Qt::RightButton && EditModeHooks.BackgroundMenu)
        EditModeHooks.BackgroundMenu(e->globalPosition().toPoint());
}

void TEditPanel::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (fResizeEdges && fResized) {
        ResizeTo(at, e->modifiers() & Qt::ControlModifier);
        return;
    }
    if (fBanding) {
        const QRect band = QRect(fBandStart, at).normalized();
        if (!fBand) {
            fBand = new QRubberBand(QRubberBand::Rectangle, this);
            fBand->setObjectName("SelectionBand");
        }
        if (fBand->isVisible() || (at - fBandStart).manhattanLength() > DragThreshold) {
            fBand->setGeometry(band);
            fBand->show();
            fBand->raise();
        }
        return;
    }
    if (fPressed) {
        fPressed->MouseMove(e, at);
        return;
    }
    // Hovering: the cursor shows where a handle resizes.
    const int edges = e->buttons() == Qt::NoButton ? HandleEdgesAt(this, at) : 0;
    if (edges)
        setCursor(ResizeCursor(edges));
    else if (testAttribute(Qt::WA_SetCursor))
        unsetCursor();
}

void TEditPanel::mouseReleaseEvent(QMouseEvent* e) {
    if (fResizeEdges) {
        if (e->button() == Qt::LeftButton)
            FinishResize();
        return;
    }
    if (fBanding) {
        if (e->button() == Qt::LeftButton)
            FinishBand(e->modifiers() & Qt::ShiftModifier);
        return;
    }
    // The release belongs to the picture the button went down on, wherever the mouse is now.
    TEditComp* c = fPressed;
    if (e->buttons() == Qt::NoButton)
        fPressed = nullptr;
    if (c)
        c->MouseRelease(e);
}

bool TEditPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched != fSheet)
        return false;
    if (e->type() == QEvent::Resize)
        setGeometry(fSheet->rect());
    else if (e->type() == QEvent::KeyPress && isVisible())
        return EditKeyPress(static_cast<QKeyEvent*>(e));
    return false;
}

TEditComp::TEditComp(TSKElement* element, TEditPanel* panel) : Element(element), fPanel(panel) {
    setObjectName("EditComp");
    panel->EditComponents.push_back(this);
    if (element)
        SetGeometry(element->geometry());
}

TEditComp::~TEditComp() {
    // A component that goes away leaves no mark, marker or menu target behind.
    const auto it = std::find(gMarked.begin(), gMarked.end(), this);
    const bool wasMarked = it != gMarked.end();
    if (wasMarked) {
        const auto i = it - gMarked.begin();
        gMarked.erase(it);
        if (std::size_t(i) < gMarkers.size()) {
            delete gMarkers[i];
            gMarkers.erase(gMarkers.begin() + i);
        }
        if (std::size_t(i) < StartPositions.size())
            StartPositions.erase(StartPositions.begin() + i);
    }
    if (gRightClicked == this)
        gRightClicked = nullptr;
    if (fPanel->fPressed == this)
        fPanel->fPressed = nullptr;
    if (fPanel->fResized == this) {
        fPanel->fResized = nullptr;
        fPanel->fResizeEdges = 0;
    }
    if (wasMarked) {
        // Only hidden here: the picture may go with its whole worksheet, which is no place to
        // make or move widgets on. The next marking shows them again.
        if (gHandles)
            gHandles->hide();
        SelectionChanged();
    }
    std::erase(fPanel->EditComponents, this);
    fPanel->Repaint(fGeometry);
    SK_TRACE("TEditComp.Destroy");
    SK_TRACE("EditComponentsList.Count:", std::to_string(fPanel->EditComponents.size()));
}

void TEditComp::SetGeometry(const QRect& r) {
    if (r == fGeometry)
        return;
    fPanel->Repaint(fGeometry);
    fGeometry = r;
    fPanel->Repaint(fGeometry);
}

void TEditComp::move(QPoint p) {
    SetGeometry(QRect(p, fGeometry.size()));
}

void TEditComp::Fit() {
    if (!Element)
        return;
    SetGeometry(Element->geometry());
    Invalidate();
    // An instrument still being constructed may size itself without a setter; its size is
    // taken again once control is back in the event loop.
    if (fSyncPending)
        return;
    fSyncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fSyncPending = false;
            if (Element && size() != Element->size())
                Invalidate();
        },
        Qt::QueuedConnection);
}

void TEditComp::Invalidate() {
    if (!Element)
        return;
    // Only the size: a picture being dragged keeps its place.
    SetGeometry(QRect(fGeometry.topLeft(), Element->size()));
    fStale = true;
    fPanel->Repaint(fGeometry);
}

void TEditComp::Render() {
    Invalidate();
    Picture();
}

bool TEditComp::Kept() const {
    return Element && qint64(Element->width()) * Element->height() <= MaxKeptPicturePixels;
}

const QPixmap& TEditComp::Picture() const {
    if (fStale) {
        fStale = false;
        fPicture = QPixmap();
        if (Element && Element->width() > 0 && Element->height() > 0 && Kept())
            fPicture = Element->grab();
    }
    return fPicture;
}

void TEditComp::Paint(QPainter& p, const QRect& exposed) const {
    const QRect part = exposed & fGeometry;
    if (part.isEmpty())
        return;
    // A very large instrument is painted only where it is exposed, each time.
    if (Element && !Kept()) {
        p.drawPixmap(part.topLeft(), Element->grab(part.translated(-pos())));
        return;
    }
    const QPixmap& picture = Picture();
    if (picture.isNull()) {
        p.fillRect(part, Qt::white);
        return;
    }
    // A picture is never drawn beyond its place, also one made before a change of size.
    const bool fits = picture.deviceIndependentSize().toSize() == size();
    if (!fits) {
        p.save();
        p.setClipRect(fGeometry, Qt::IntersectClip);
    }
    p.drawPixmap(pos(), picture);
    if (!fits)
        p.restore();
}

void TEditComp::MousePress(QMouseEvent* e, QPoint at) {
    SK_TRACE("EditMouseDown", PointText(at - pos()));
    if (!EditModeOn)
        return;
    TSheetBase* sheet = fPanel->Sheet();
    if (sheet)
        sheet->setFocus();
    const bool marked = std::find(gMarked.begin(), gMarked.end(), this) != gMarked.end();
    // Shift+click adds or removes this one and starts nothing else.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier)) {
        if (marked)
            Unmark(this);
        else
            Mark(this);
        HideProperties();
        return;
    }
    // A press on a marked instrument keeps the group, so that it drags as one; a click without
    // moving then narrows the selection to it.
    KeptGroup = !(e->modifiers() & Qt::ControlModifier) && marked && gMarked.size() > 1;
    if (!(e->modifiers() & Qt::ControlModifier) && !marked)
        ClearMarks();
    Mark(this);
    if (e->button() == Qt::LeftButton)
        Dragging = true;
    else if (e->button() == Qt::RightButton)
        RightDown = true;
    StartPoint = sheet ? fPanel->mapTo(sheet, at) : at;
    StartPosition = pos();
    StartPositions.clear();
    for (TEditComp* c : gMarked)
        StartPositions.push_back(c->pos());
    Moved = false;
}

void TEditComp::MouseMove(QMouseEvent* e, QPoint at) {
    if (gMarked.empty() || !(Dragging || RightDown))
        return;
    TSheetBase* sheet = fPanel->Sheet();
    Offset = (sheet ? fPanel->mapTo(sheet, at) : at) - StartPoint;
    if (std::abs(Offset.x()) > DragThreshold || std::abs(Offset.y()) > DragThreshold) {
        Moved = true;
        HideProperties();
        HideChannelList();
    }
    if (!(Dragging && Moved))
        return;
    const bool snap = e->modifiers() & Qt::ControlModifier;
    auto place = [&](TEditComp* c, QPoint start) {
        int x = start.x() + Offset.x();
        int y = start.y() + Offset.y();
        if (snap) {
            x = Div10(x) * 10;
            y = Div10(y) * 10;
        }
        c->move(QPoint(x, y));
    };
    // Every marked picture moves by the mouse offset from its own start, so a group keeps its
    // shape; at release each instrument takes its picture's place.
    for (std::size_t i = 0; i < gMarked.size() && i < StartPositions.size(); ++i)
        place(gMarked[i], gMarked[i] == this ? StartPosition : StartPositions[i]);
    if (std::find(gMarked.begin(), gMarked.end(), this) == gMarked.end())
        place(this, StartPosition);
    for (QWidget* m : gMarkers)
        m->hide();
    UpdateHandles();
}

void TEditComp::MouseRelease(QMouseEvent* e) {
    SK_TRACE("EditMouseUp");
    UpdateMarkers();
    if (Dragging && Moved) {
        std::vector<TEditComp*> moved = gMarked;
        if (std::find(moved.begin(), moved.end(), this) == moved.end())
            moved.push_back(this);
        TakePicturePositions(moved);
    } else if (Dragging && !Moved && e->button() == Qt::LeftButton) {
        HideChannelList();
        if (KeptGroup) {
            ClearMarks();
            Mark(this);
        }
        if (gMarked.size() == 1)
            ShowProperties(gMarked.front()->Element);
        else
            HideProperties();
    } else if (RightDown && !Moved && e->button() == Qt::RightButton) {
        HideProperties();
        HideChannelList();
        gRightClicked = this;
        if (EditModeHooks.ComponentMenu)
            EditModeHooks.ComponentMenu(e->globalPosition().toPoint());
        SK_TRACE("Rightclick");
    }
    Dragging = false;
    RightDown = false;
}

void InstallEditMode() {
    static TEditModeInstruments hooks;
    EditCompHooks = &hooks;
}

TEditPanel* EditPanelOf(TSheetBase* sheet) {
    if (!sheet)
        return nullptr;
    // From the top: the overlay is raised above every instrument added, so it is found at once
    // rather than after all of them.
    const QObjectList& kids = sheet->children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        if (auto* p = qobject_cast<TEditPanel*>(*it))
            return p;
    return new TEditPanel(sheet);
}

std::vector<std::pair<int, QRect>> HandleRects(const QRect& place) {
    // Centred on the middle of the marker's band.
    const int l = place.x() - MarkerWidth / 2 - 1, r = place.x() + place.width() + MarkerWidth / 2;
    const int t = place.y() - MarkerWidth / 2 - 1, b = place.y() + place.height() + MarkerWidth / 2;
    const int cx = place.x() + place.width() / 2, cy = place.y() + place.height() / 2;
    const auto square = [](int x, int y) {
        return QRect(x - HandleSize / 2, y - HandleSize / 2, HandleSize, HandleSize);
    };
    return {{heLeft | heTop, square(l, t)},      {heTop, square(cx, t)},
            {heRight | heTop, square(r, t)},     {heRight, square(r, cy)},
            {heRight | heBottom, square(r, b)},  {heBottom, square(cx, b)},
            {heLeft | heBottom, square(l, b)},   {heLeft, square(l, cy)}};
}

QWidget* HandlesWidget() {
    return gHandles;
}

void CreateEditComp(TSKElement* element) {
    TSheetBase* sheet = SheetOf(element) ? SheetOf(element) : CurrentSheet;
    TEditPanel* panel = EditPanelOf(sheet);
    if (!element || !panel)
        return;
    delete element->EditComp;
    element->EditComp = new TEditComp(element, panel);
    // Instruments are stacked above what was there before them; the overlay must stay on top.
    panel->raise();
    // The instrument's own constructor is still running; its picture is painted once it is done.
    element->EditComp->Fit();
}

void FitEditComp(TEditComp* comp) {
    if (comp)
        comp->Fit();
}

void FitAllEditComps() {
    // Marked only: a picture is made when it is painted, so the worksheets not shown and the
    // instruments scrolled out of sight cost nothing.
    for (TSheetBase* s : SheetList)
        EditPanelOf(s)->InvalidateAll();
}

void SetEditMode(bool on) {
    EditModeOn = on;
    for (TSheetBase* s : SheetList) {
        TEditPanel* p = EditPanelOf(s);
        // The worksheet marked for painting first: Qt shows the pictures before the overlay and
        // would mark each on its own, weighing every mark against all the others.
        if (on != p->isVisible())
            s->update();
        p->setVisible(on);
        if (on)
            p->raise();
    }
    if (!on)
        ClearMarks();
}

void EnterEditMode() {
    SetEditMode(true);
    FitAllEditComps();
}

void Mark(TEditComp* comp) {
    if (!comp || int(gMarked.size()) >= MaxMarked)
        return;
    if (std::find(gMarked.begin(), gMarked.end(), comp) != gMarked.end())
        return;
    gMarked.push_back(comp);
    QWidget* m = MakeMarker(comp);
    gMarkers.push_back(m);
    PlaceMarker(m, comp);
    UpdateHandles();
    SelectionChanged();
}

void Unmark(TEditComp* comp) {
    const auto it = std::find(gMarked.begin(), gMarked.end(), comp);
    if (it == gMarked.end())
        return;
    const auto i = std::size_t(it - gMarked.begin());
    gMarked.erase(it);
    if (i < gMarkers.size()) {
        delete gMarkers[i];
        gMarkers.erase(gMarkers.begin() + std::ptrdiff_t(i));
    }
    if (i < StartPositions.size())
        StartPositions.erase(StartPositions.begin() + std::ptrdiff_t(i));
    UpdateHandles();
    SelectionChanged();
}

void ClearMarks() {
    const bool had = !gMarked.empty();
    for (QWidget* m : gMarkers)
        delete m;
    gMarkers.clear();
    gMarked.clear();
    StartPositions.clear();
    UpdateHandles();
    if (had)
        SelectionChanged();
}

void UpdateMarkers() {
    for (std::size_t i = 0; i < gMarked.size() && i < gMarkers.size(); ++i)
        PlaceMarker(gMarkers[i], gMarked[i]);
    UpdateHandles();
}

void DeleteMarked() {
    if (gMarked.empty())
        return;
    SK_TRACE("DeleteMarked:", std::to_string(gMarked.size()));
    HideProperties();
    std::vector<TSKElement*> doomed;
    for (TEditComp* c : gMarked)
        if (c->Element)
            doomed.push_back(c->Element);
    ClearMarks();
    TChangeScope change;
    for (TSKElement* e : doomed)
        change.Touch(e);
    for (TSKElement* e : doomed)
        delete e; // frees its edit component as well
    SK_TRACE("DeleteMarked:Done");
}

namespace {
void Restack(bool front) {
    TEditComp* c = gRightClicked;
    if (!c || !c->Element)
        return;
    TSKElement* e = c->Element;
    TSheetBase* sheet = SheetOf(e);
    // The stacking order is the order of the saved instruments.
    TChangeScope change;
    change.Touch(e);
    if (front)
        e->raise();
    else
        e->lower();
    c->Panel()->Restack(c, front);
    if (sheet) {
        auto& list = sheet->ElementList;
        std::erase(list, e);
        if (front)
            list.push_back(e);
        else
            list.insert(list.begin(), e);
    }
    c->Panel()->raise();
    for (QWidget* m : gMarkers)
        m->raise();
}
} // namespace

void ToFront() {
    Restack(true);
}

bool GridShown() {
    return gGrid;
}

void ShowGrid(bool on) {
    if (on == gGrid)
        return;
    gGrid = on;
    for (TSheetBase* s : SheetList)
        EditPanelOf(s)->update();
}
void ToBack() {
    Restack(false);
}

bool EditKeyPress(QKeyEvent* e) {
    if (!EditModeOn)
        return false;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl && e->key() == Qt::Key_V && EditModeHooks.Paste)
        EditModeHooks.Paste();
    if (gMarked.empty())
        return false;
    auto moveAll = [](auto step) {
        for (TEditComp* c : gMarked)
            c->move(step(c->pos()));
        TakePicturePositions(gMarked);
    };
    switch (e->key()) {
    case Qt::Key_C:
        if (ctrl && EditModeHooks.Copy)
            EditModeHooks.Copy(gMarked.front()->Element);
        break;
    case Qt::Key_Left:
        moveAll([](QPoint p) { return QPoint(Floor10(p.x() - 1), p.y()); });
        break;
    case Qt::Key_Right:
        moveAll([](QPoint p) { return QPoint(Floor10(p.x()) + 10, p.y()); });
        break;
    case Qt::Key_Up:
        moveAll([](QPoint p) { return QPoint(p.x(), Floor10(p.y() - 1)); });
        break;
    case Qt::Key_Down:
        moveAll([](QPoint p) { return QPoint(p.x(), Floor10(p.y()) + 10); });
        break;
    case Qt::Key_Delete:
        DeleteMarked();
        break;
    default:
        break;
    }
    return true;
}

} // namespace skopra
