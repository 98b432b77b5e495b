/*
 * Common ground for charts with several curves and value axes over one X axis, drawn by
 * QCustomPlot. Axis index 0 is the X axis and value axes count from 1, as do the curves. The
 * constructor builds the axes but no series, so InitSeries has to run before curve methods are
 * used. Setters typically store a value, pass it to the plot, and then call Replot and
 * FitEditComp. Mouse actions change only the ranges of the plot's axes, so RestoreView can return
 * to the stored settings. Incoming control texts are queued under a lock until TakeControlTexts
 * fetches them.
 */
#include "uSKChart.h"

#include "uPlotExport.h"
#include "uTrace.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace skopra {

namespace {
constexpr double WheelZoom = 0.75;
// A left drag shorter than this in either direction counts as a click.
constexpr int MinZoomDrag = 4;

// Checks against the maximum and not the number in use, so a curve that is switched off still
// keeps and accepts its settings.
bool ValidCurve(int n) { return n >= 1 && n <= TSKChart::MaxCurves; }
bool ValidAxis(int a) { return a >= 0 && a <= TSKChart::MaxAxes; }
} // namespace

// Only the letters of text are lowered, so word must be given in lower case: "CLEAR all" matches
// "clear" but never "Clear". It tests a prefix and not a word boundary, so "cleared" matches too,
// and an empty word matches everything.
bool BeginsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

void ArrangePage(TEEListing* page) {
    if (!page)
        return;
    // Visible rows are stacked without gaps: heights 20, 20 and 30 with the second row hidden give
    // the positions 0 and 20. A hidden row keeps its old position until it is shown and the page
    // is arranged again.
    int y = 0;
    for (TEEEintrag* r : page->Entries) {
        if (r->isHidden())
            continue;
        r->move(0, y);
        y += r->height();
    }
    page->UpdateContentHeight();
}

// --- points ------------------------------------------------------------------------------------

bool DrawSquarePoints(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style) {
    const double size = style.size();
    const QTransform& t = painter->transform();
    // The quick way applies only where plain pixel rectangles can stand for the squares: filled,
    // no outline, whole size, no antialiasing, no vector output and at most a shift by whole
    // pixels. Otherwise the function returns before it touches the painter, so the caller can draw
    // the points the ordinary way.
    if (style.shape() != QCPScatterStyle::ssSquare || !style.isPenDefined() ||
        style.pen().style() != Qt::NoPen || style.brush().style() != Qt::SolidPattern || size < 1 ||
        size > 64 || size != std::round(size) || painter->testRenderHint(QPainter::Antialiasing) ||
        painter->modes().testFlag(QCPPainter::pmVectorized) || t.type() > QTransform::TxTranslate ||
        t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    // A square from x - size/2 covers the pixels whose centres lie in it.
    const double half = size / 2 - 0.5;
    const int side = int(size);
    // Far outside the plot a point is left out, so that no coordinate overflows.
    constexpr double Limit = 1e6;
    // The buffer keeps its capacity between calls, which saves an allocation per replot, and each
    // thread has its own.
    thread_local std::vector<QRect> rects;
    rects.clear();
    rects.reserve(std::size_t(points.size()));
    for (const QPointF& p : points) {
        // The test is written as a negated "inside", because every comparison with NaN is false
        // and such points are skipped this way as well.
        if (!(std::abs(p.x()) < Limit && std::abs(p.y()) < Limit))
            continue;
        // For size 2, half is 0.5: a point at x 10.3 starts at floor(9.8) = 9 and covers pixels 9
        // and 10, whose centres 9.5 and 10.5 lie in the square from 9.3 to 11.3.
        rects.emplace_back(int(std::floor(p.x() - half)), int(std::floor(p.y() - half)), side, side);
    }
    // Pen and brush stay changed afterwards; a caller that needs the earlier ones has to restore
    // them.
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.brush());
    painter->drawRects(rects.data(), int(rects.size()));
    return true;
}

// --- plot --------------------------------------------------------------------------------------

TSKPlot::TSKPlot(QWidget* parent, TSKChart* chart) : QCustomPlot(parent), fChart(chart) {
    setObjectName("Chart");
    setNoAntialiasingOnDrag(true);
}

// Collected anew on each call, because MoveAxisSide replaces axis objects and deletes the old
// ones.
std::vector<QCPAxis*> TSKPlot::ValueAxes() const {
    std::vector<QCPAxis*> axes;
    for (int a = 1; a <= TSKChart::MaxAxes; ++a)
        if (QCPAxis* axis = fChart->Axis(a))
            axes.push_back(axis);
    return axes;
}

// The mouse handlers do not call those of QCustomPlot, so its own dragging and selecting cannot
// mix with the zooming and panning done here.
void TSKPlot::mousePressEvent(QMouseEvent* e) {
    fStart = e->pos();
    if (e->button() == Qt::LeftButton) {
        fZooming = true;
        if (!fBand)
            fBand = new QRubberBand(QRubberBand::Rectangle, this);
        fBand->setGeometry(QRect(fStart, QSize()));
        fBand->show();
    } else if (e->button() == Qt::RightButton) {
        fPanning = true;
        fPanMoved = false;
        // Ctrl is read once at the press and holds for the whole drag; it leaves the value axes
        // out of fPanStart, so they stay still.
        fPanHorizontal = e->modifiers() & Qt::ControlModifier;
        fPanStart.clear();
        fPanStart.emplace_back(fChart->Axis(0), fChart->Axis(0)->range());
        if (!fPanHorizontal)
            for (QCPAxis* a : ValueAxes())
                fPanStart.emplace_back(a, a->range());
    }
    e->accept();
}

void TSKPlot::mouseMoveEvent(QMouseEvent* e) {
    if (fZooming && fBand) {
        fBand->setGeometry(QRect(fStart, e->pos()).normalized());
    } else if (fPanning) {
        const QPoint d = e->pos() - fStart;
        // Small movements are ignored only until the threshold has been passed once. After that
        // the drag may also return close to its start.
        if (!fPanMoved && std::abs(d.x()) < MinZoomDrag && std::abs(d.y()) < MinZoomDrag)
            return e->accept();
        fPanMoved = true;
        for (auto& [axis, range] : fPanStart) {
            // The range from the press is put back first, so both pixels are converted on the same
            // scale and no error adds up over many moves. On 0..10 across 100 pixels, a drag of 20
            // pixels to the right gives diff -2 and the range -2..8.
            axis->setRange(range);
            const double diff = axis->pixelToCoord(axis->orientation() == Qt::Horizontal ? fStart.x() : fStart.y()) -
                                axis->pixelToCoord(axis->orientation() == Qt::Horizontal ? e->pos().x() : e->pos().y());
            axis->setRange(range.lower + diff, range.upper + diff);
        }
        fChart->UserChangedView();
    }
    e->accept();
}

void TSKPlot::mouseReleaseEvent(QMouseEvent* e) {
    if (fZooming && e->button() == Qt::LeftButton) {
        fZooming = false;
        if (fBand)
            fBand->hide();
        const QPoint end = e->pos();
        // Only a drag to the right and down zooms. A plain click or a drag in another direction
        // brings back the configured view.
        if (end.x() - fStart.x() >= MinZoomDrag && end.y() - fStart.y() >= MinZoomDrag) {
            QCPAxis* x = fChart->Axis(0);
            x->setRange(x->pixelToCoord(fStart.x()), x->pixelToCoord(end.x()));
            // Pixel rows count downwards, so the lower end of the value range comes from the end
            // of the drag and the upper end from its start.
            for (QCPAxis* a : ValueAxes())
                a->setRange(a->pixelToCoord(end.y()), a->pixelToCoord(fStart.y()));
            fChart->UserChangedView();
        } else {
            fChart->RestoreView();
        }
    } else if (fPanning && e->button() == Qt::RightButton) {
        fPanning = false;
        // A right click that never became a drag opens the menu.
        if (!fPanMoved)
            fChart->ShowMenu(mapToGlobal(e->pos()));
    }
    e->accept();
}

// Qt sends this in place of the second press of a double click. Swallowing it starts no new zoom,
// and the release that follows finds fZooming false.
void TSKPlot::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void TSKPlot::wheelEvent(QWheelEvent* e) {
    // Without Ctrl the event is ignored, which lets Qt offer it to the parent widget.
    if (!(e->modifiers() & Qt::ControlModifier) || e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    // The two factors are reciprocal, so one step in and one step out at the same place cancel
    // each other.
    const double factor = e->angleDelta().y() > 0 ? WheelZoom : 1 / WheelZoom;
    const QPointF p = e->position();
    QCPAxis* x = fChart->Axis(0);
    // The value under the pointer stays where it is: zooming in at 8 on the range 0..20 gives
    // 2..17.
    x->scaleRange(factor, x->pixelToCoord(p.x()));
    for (QCPAxis* a : ValueAxes())
        a->scaleRange(factor, a->pixelToCoord(p.y()));
    fChart->UserChangedView();
    e->accept();
}

// --- curve element -----------------------------------------------------------------------------

void TSKChartCurve::ReceiveNumber(double value) {
    // The number stands alone and announces no other data, so relaxed order is enough. Without a
    // slot the value just goes on to the base.
    if (fSlot)
        fSlot->store(value, std::memory_order_relaxed);
    TSKElement::ReceiveNumber(value);
}

// --- chart -------------------------------------------------------------------------------------

TSKChart::TSKChart(QWidget* owner) : TSKElement(owner) {
    ChannelRole = crFormula;
    resize(300, 200);
    Frame->BrushColor = 0xF0F0F0;
    for (auto& s : fSlots)
        s.store(0, std::memory_order_relaxed);
    fNameLabel = new QLabel(this);
    fNameLabel->setObjectName("NameLabel");
    fNameLabel->hide();
    fPlot = new TSKPlot(this, this);
    fPlot->setBackground(ToQColor(0xF0F0F0));
    fPlot->axisRect()->setBackground(ToQColor(fCurveBackColor));
    fDroppedLabel = new QLabel(fPlot);
    fDroppedLabel->setObjectName("DroppedLabel");
    fDroppedLabel->setStyleSheet("color: #C00000; background: #FFFFFF;");
    fDroppedLabel->hide();
    // The plot brings its own X axis and first value axis. The others are added here once, and
    // SetAxisQty later only shows or hides them.
    fAxes[0] = fPlot->xAxis;
    fAxes[1] = fPlot->yAxis;
    for (int a = 2; a <= MaxAxes; ++a)
        fAxes[a] = fPlot->axisRect()->addAxis(QCPAxis::atLeft);
    for (int a = 0; a <= MaxAxes; ++a) {
        auto source = QSharedPointer<TFixedIntervalChartSource>::create();
        source->IntervalMode = imDecimal;
        source->IntervalCount = 5;
        source->DefaultExtentMin = 0;
        source->DefaultExtentMax = 10;
        // The source passes itself along, and MarkText finds the axis by that pointer.
        source->CustomFormatMethod = [this](TFixedIntervalChartSource* s, double v, double zoom) {
            return MarkText(s, v, zoom);
        };
        fSources[a] = std::move(source);
        fAxis[a].Color = 0;
        ApplyAxisLook(a);
        fAxes[a]->setRange(0, a == 0 ? 20 : 10);
    }
    // Brings the stored X settings in line with the range 0..20 that the loop has given to the
    // plot's axis.
    fAxis[0].Min = 0;
    fAxis[0].Max = fAxis[0].Width = 20;
    for (int a = 2; a <= MaxAxes; ++a)
        fAxes[a]->setVisible(false);
    fControl = new TAttachedSKElement(this);
    fControl->Attached = true;
    fControl->Refreshable = false;
    fControl->ChannelRole = crText;
    fControl->hide();
    // The text arrives through this callback, and ControlText does no more than queue it.
    fControl->OnText = [this](TAttachedSKElement* e) { ControlText(e); };
}

TSKChart::~TSKChart() {
    // Its attached elements go while this instrument is whole.
    FreeAttached();
}

// Creates all series at once, hidden except for the first, so that changing the number of curves
// never creates or deletes one. Slot 0 of elements is not used, and curve n takes colour n - 1 of
// the palette.
void TSKChart::InitSeries(const std::array<TSKElement*, MaxCurves + 1>& elements) {
    fCurveElem = elements;
    for (int n = 1; n <= MaxCurves; ++n) {
        fColor[n] = Palette[n - 1];
        fStrength[n] = 1;
        fCurveAxis[n] = 1;
        fSeries[n] = MakeSeries(n, fAxes[0], fAxes[1]);
        fSeries[n]->setAntialiased(false);
        // Points of 2 x 2 pixels sit on whole pixels.
        fSeries[n]->setAntialiasedScatters(false);
        fSeries[n]->setPen(QPen(ToQColor(fColor[n]), 1));
        fSeries[n]->setVisible(n == 1);
    }
}

// Sets the complete look from the stored settings. MoveAxisSide relies on this for its brand-new
// axis, so a look setting that is missing here would be lost when an axis changes sides.
void TSKChart::ApplyAxisLook(int a) {
    QCPAxis* axis = fAxes[a];
    const TAxisSettings& s = fAxis[a];
    axis->setTicker(Ticker(a));
    axis->setSubTicks(false);
    const QColor color = ToQColor(s.Color);
    axis->setBasePen(QPen(color));
    axis->setTickPen(QPen(color));
    axis->setSubTickPen(QPen(color));
    axis->setTickLabelFont(ToQFont(s.ScaleFont, fPlot->font()));
    axis->setTickLabelColor(FontQColor(s.ScaleFont));
    axis->setLabelFont(ToQFont(s.TitleFont, fPlot->font()));
    axis->setLabelColor(FontQColor(s.TitleFont));
    axis->setLabel(s.ShowTitle ? QString::fromStdString(s.Title) : QString());
    // The X axis and value axis 1 draw the grid.
    const bool grid = a <= 1;
    axis->grid()->setVisible(grid);
    axis->grid()->setPen(QPen(ToQColor(GridColor), 0, Qt::SolidLine));
    // Without a pen of its own the line at zero is drawn like any other grid line.
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

void TSKChart::Replot() {
    // A plot of millions of points may take longer to draw than the values take to arrive;
    // drawing it again at once would leave the user no turn. After a slow replot the next one
    // waits as long as that one took, so at least half of the time stays with the user.
    constexpr double SlowReplotMs = 40;
    const double last = fPlot->replotTime();
    // After a replot of 30 ms the next is queued at once, where Qt's event loop can merge several
    // requests. After one of 300 ms it waits 300 ms.
    if (last < SlowReplotMs) {
        fPlot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    // Requests made during the wait are covered by the replot already pending.
    if (fReplotWaiting)
        return;
    fReplotWaiting = true;
    // The plot is the timer's context object, so the call is dropped if the plot is deleted first.
    QTimer::singleShot(int(last), fPlot, [this] {
        fReplotWaiting = false;
        fPlot->replot(QCustomPlot::rpQueuedReplot);
    });
}

void TSKChart::ShowMenu(const QPoint& globalPos) {
    if (!fMenu) {
        fMenu = new QMenu(fPlot);
        fMenu->setObjectName("ChartMenu");
        // The texts are assigned by position below, so the order in which the actions are added
        // matters.
        fMenu->addAction(QString(), this, [this] { SaveImage(); })->setObjectName("MenuItem_SaveImage");
        fMenu->addAction(QString(), this, [this] { SaveData(); })->setObjectName("MenuItem_SaveData");
    }
    // Texts of the language in use now.
    fMenu->actions()[0]->setText(EERS(uplotexport::ssaveimage));
    fMenu->actions()[1]->setText(EERS(uplotexport::ssavedata));
    fMenu->popup(globalPos);
}

void TSKChart::SaveImage() {
    AskSavePlotPicture(fPlot, [this](bool on) { Exporting(on); });
}

// An axis without a title still gets a name for the export: X for index 0, Y2 for index 2.
QString TSKChart::AxisName(int a) const {
    if (!ValidAxis(a))
        return {};
    if (!fAxis[a].Title.empty())
        return QString::fromStdString(fAxis[a].Title);
    return a == 0 ? QStringLiteral("X") : QStringLiteral("Y%1").arg(a);
}

void TSKChart::SaveData() {
    std::vector<TPlotCurve> curves;
    for (int n = 1; n <= fCurveQty; ++n) {
        const std::string source = CurveSource(n);
        // A curve without a source is named by its number. Curve 2 on an untitled axis 1 gets
        // headings that end in "2: X" and "2: Y1".
        const QString curve = source.empty() ? EERS(uplotexport::scurve) + " " + QString::number(n)
                                             : QString::fromStdString(source);
        curves.push_back({fSeries[n], curve + ": " + AxisName(0), curve + ": " + AxisName(CurveAxis(n))});
    }
    AskSavePlotData(fPlot, curves);
}

// A call with 0 adds nothing but renews text and position of the label, which Layout and
// UpdateLanguage use. Negative counts are treated as 0, and while nothing has been dropped such
// calls return at once.
void TSKChart::CountDropped(std::int64_t n) {
    if (n <= 0 && fDropped == 0)
        return;
    fDropped += std::max<std::int64_t>(n, 0);
    fDroppedLabel->setVisible(fDropped > 0);
    fDroppedLabel->setText(EERS(uskchart::schdropped) + QString::number(fDropped));
    fDroppedLabel->adjustSize();
    // Sits in the top right corner, 4 pixels from the edge, but never starts left of the plot.
    fDroppedLabel->move(std::max(0, fPlot->width() - fDroppedLabel->width() - 4), 2);
}

void TSKChart::UpdateLanguage() {
    TSKElement::UpdateLanguage();
    CountDropped(0);
}

void TSKChart::Layout() {
    const int fw = std::clamp(FrameWidth(), 0, MaxCoordinate);
    const int w = width(), h = height();
    fNameLabel->setGeometry(fw + 6, fw + 3, std::max(0, w - 2 * fw - 6), fLabelHeight);
    // Without a name line the plot fills the frame. At 300 x 200 with a frame of 2 and a label
    // height of 15 it starts at 2,22 and measures 296 x 175.
    if (fLabelHeight == 0)
        fPlot->setGeometry(fw, fw, std::max(0, w - 2 * fw), std::max(0, h - 2 * fw));
    else
        fPlot->setGeometry(fw, fw + fLabelHeight + 5, std::max(0, w - 2 * fw),
                           std::max(0, h - 2 * fw - fLabelHeight - 6));
    CountDropped(0);
}

// The name Tank with the unit bar reads "Tank in bar". The label's height decides how much room
// the plot gets, hence the Layout at the end in either case.
void TSKChart::UpdateNameLine() {
    std::string text;
    if (fShowName)
        text = Denom();
    if (fShowUnit && !fUnit.empty())
        text += " in " + fUnit;
    fNameLabel->setText(QString::fromStdString(text));
    if (!text.empty()) {
        fLabelHeight = fNameLabel->fontMetrics().height();
        fNameLabel->show();
    } else {
        fLabelHeight = 0;
        fNameLabel->hide();
    }
    Layout();
}

// Sums up the curves in use in one frame colour. An empty formula does no harm beside a valid one:
// valid plus empty counts as valid, the empty colour needs all of them empty, and one broken
// formula makes the whole chart invalid. An attached chart leaves its frame alone.
void TSKChart::ShowCompileState() {
    if (Attached)
        return;
    bool allEmpty = true, allValid = true;
    for (int n = 1; n <= fCurveQty; ++n) {
        const TSKElement* e = fCurveElem[n];
        allEmpty = allEmpty && e->FormulaEmpty;
        allValid = allValid && (e->FormulaValid || e->FormulaEmpty);
    }
    Frame->PenColor = allEmpty ? clCompileEmpty : allValid ? clCompileValid : clCompileInvalid;
    Frame->update();
}

TColor TSKChart::GetBackColor() const { return Frame->BrushColor; }

void TSKChart::SetBackColor(TColor color) {
    // The plot has a background of its own, so it gets the colour as well as the base.
    fPlot->setBackground(ToQColor(color));
    Replot();
    TSKElement::SetBackColor(color);
}

void TSKChart::SetCurveBackColor(TColor color) {
    fCurveBackColor = color;
    fPlot->axisRect()->setBackground(ToQColor(color));
    Replot();
    FitEditComp();
}

// --- curves --------------------------------------------------------------------------------------

int TSKChart::CurveQty() {
    // Reading the number also updates the save flags and page rows, because they are shared by the
    // charts of a class and may still reflect another one.
    BringCurvesInLine();
    return fCurveQty;
}

void TSKChart::SetCurveQty(int count) {
    count = std::clamp(count, 1, MaxCurves);
    if (count == fCurveQty)
        return;
    fCurveQty = count;
    for (int n = 1; n <= MaxCurves; ++n) {
        fSeries[n]->setVisible(n <= fCurveQty);
        // Curve 1 is left out because at least one curve is always in use. The flags are set
        // before CurveQtyChanged is told of the new number.
        if (n > 1)
            fCurveElem[n]->RegisterChannels = n <= fCurveQty;
    }
    CurveQtyChanged();
    BringCurvesInLine();
    Replot();
    FitEditComp();
}

void TSKChart::BringCurvesInLine() {
    TSKChartClassParts& parts = Parts();
    bool changed = false;
    // The rows follow the chart the page shows: saving another chart of the class must not show
    // rows this one does not save.
    const bool shown = CurrentElement.As<TSKElement>() == this;
    for (int n = 1; n <= MaxCurves; ++n) {
        const bool used = n <= fCurveQty;
        for (TFLEintrag* e : parts.CurveKeys[n])
            e->SaveFlag = used;
        // isHidden() equal to used means that the row is in the wrong state. Only then is it
        // switched, and the page is arranged once after the loop.
        if (TEEEintrag* row = parts.CurveRows[n]; shown && row && row->isHidden() == used) {
            row->setVisible(used);
            changed = true;
        }
    }
    // Listing points to the class's page pointer, so both levels can be null.
    if (changed && parts.Listing && *parts.Listing)
        ArrangePage(*parts.Listing);
}

std::string TSKChart::CurveSource(int n) const { return ValidCurve(n) ? fCurveElem[n]->Source() : std::string(); }

void TSKChart::SetCurveSource(int n, std::string_view text) {
    if (!ValidCurve(n))
        return;
    fCurveElem[n]->SetSource(text);
    UpdateNameLine();
}

TColor TSKChart::CurveColor(int n) const { return ValidCurve(n) ? fColor[n] : 0; }

void TSKChart::SetCurveColor(int n, TColor color) {
    if (!ValidCurve(n))
        return;
    fColor[n] = color;
    QPen pen = fSeries[n]->pen();
    pen.setColor(ToQColor(color));
    fSeries[n]->setPen(pen);
    // A filled square of size 2 without an outline meets the conditions of DrawSquarePoints.
    // Another shape, a broken size or an outline would rule out its quick way.
    QCPScatterStyle style(QCPScatterStyle::ssSquare, ToQColor(color), ToQColor(color), 2);
    style.setPen(Qt::NoPen);
    // Graph and curve each have their own setScatterStyle, so the real type has to be found first.
    if (auto* g = qobject_cast<QCPGraph*>(fSeries[n]))
        g->setScatterStyle(style);
    else if (auto* c = qobject_cast<QCPCurve*>(fSeries[n]))
        c->setScatterStyle(style);
    Replot();
    FitEditComp();
}

int TSKChart::CurveStrength(int n) const { return ValidCurve(n) ? fStrength[n] : 0; }

void TSKChart::SetCurveStrength(int n, int width) {
    if (!ValidCurve(n))
        return;
    fStrength[n] = std::clamp(width, 1, 50);
    QPen pen = fSeries[n]->pen();
    pen.setWidth(fStrength[n]);
    fSeries[n]->setPen(pen);
    Replot();
    FitEditComp();
}

int TSKChart::CurveAxis(int n) const {
    if (!ValidCurve(n))
        return 0;
    // The plot's assignment is the source here. A curve on an axis beyond fAxisQty is reported on
    // axis 1, which is also where ApplyAxes puts it.
    int axis = 1;
    for (int a = 1; a <= fAxisQty; ++a)
        if (fSeries[n]->valueAxis() == fAxes[a])
            axis = a;
    SK_TRACE(TypeName == "SKXYChart" ? "TSKXYChart.GetCurveAxis:Curve:" : "TSKTimeChart.GetCurveAxis:Curve:",
             std::to_string(n), " Axis:", std::to_string(axis));
    return axis;
}

void TSKChart::SetCurveAxis(int n, int axis) {
    if (!ValidCurve(n))
        return;
    // An axis that is not in use is replaced by axis 1: with two axes, 3 becomes 1. The number of
    // axes must therefore be set before the curves are assigned to them.
    if (axis < 1 || axis > fAxisQty)
        axis = 1;
    fCurveAxis[n] = axis;
    fSeries[n]->setValueAxis(fAxes[axis]);
    Replot();
    FitEditComp();
}

void TSKChart::ClearCurves() {
    // Hidden curves are emptied too, so no old points appear when they are switched on again.
    for (int n = 1; n <= MaxCurves; ++n)
        ClearSeriesData(fSeries[n]);
    fDropped = 0;
    fDroppedLabel->hide();
    Replot();
}

// --- axes ------------------------------------------------------------------------------------------

int TSKChart::AxisQty() {
    BringAxesInLine();
    return fAxisQty;
}

void TSKChart::SetAxisQty(int count) {
    count = std::clamp(count, 1, MaxAxes);
    if (count == fAxisQty)
        return;
    fAxisQty = count;
    for (int a = 2; a <= MaxAxes; ++a)
        fAxes[a]->setVisible(a <= fAxisQty);
    // Rows and flags follow the new number, then ApplyAxes moves curves away from axes that have
    // just been hidden.
    BringAxesInLine();
    ApplyAxes();
    FitEditComp();
}

void TSKChart::BringAxesInLine() {
    TSKChartClassParts& parts = Parts();
    bool changed = false;
    const bool shown = CurrentElement.As<TSKElement>() == this;
    for (int a = 1; a <= MaxAxes; ++a) {
        const bool used = a <= fAxisQty;
        for (TFLEintrag* e : parts.AxisKeys[a])
            e->SaveFlag = used;
        if (TEEEintrag* row = parts.AxisRows[a]; shown && row && row->isHidden() == used) {
            row->setVisible(used);
            changed = true;
        }
    }
    if (changed)
        ArrangePage(parts.AxisPage);
}

void TSKChart::ShowAxisRange(int a) {
    // This also undoes any zooming or panning of the axis.
    fAxes[a]->setRange(fAxis[a].Min, fAxis[a].Max);
    // The marks divide the axis's own range, so that they reach both of its ends; a fixed grid
    // of 0..10 missed the ends of ranges such as 20..50 in 6 intervals.
    fSources[a]->DefaultExtentMin = fAxis[a].Min;
    fSources[a]->DefaultExtentMax = fAxis[a].Max;
}

void TSKChart::ApplyAxes() {
    for (int n = 1; n <= MaxCurves; ++n) {
        // A curve whose axis is no longer among those in use falls back to axis 1.
        int a = 1;
        for (int i = 1; i <= fAxisQty; ++i)
            if (fSeries[n]->valueAxis() == fAxes[i])
                a = i;
        fSeries[n]->setValueAxis(fAxes[a]);
    }
    for (int a = 1; a <= MaxAxes; ++a)
        ShowAxisRange(a);
    Replot();
}

// Stores one setting of axis a, if there is such an axis, and shows it.
template <class T> void TSKChart::ChangeAxis(int a, T TAxisSettings::*setting, T value, bool look) {
    if (!ValidAxis(a))
        return;
    fAxis[a].*setting = std::move(value);
    // Settings such as Decimals need no new look, because MarkText reads them while the marks are
    // drawn and the replot is enough.
    if (look)
        ApplyAxisLook(a);
    Replot();
    FitEditComp();
}

std::string TSKChart::AxisTitle(int a) const { return ValidAxis(a) ? fAxis[a].Title : std::string(); }

void TSKChart::SetAxisTitle(int a, std::string_view text) {
    ChangeAxis(a, &TAxisSettings::Title, std::string(text), true);
}

bool TSKChart::AxisShowTitle(int a) const { return ValidAxis(a) && fAxis[a].ShowTitle; }

void TSKChart::SetAxisShowTitle(int a, bool on) { ChangeAxis(a, &TAxisSettings::ShowTitle, on, true); }

bool TSKChart::AxisLeft(int a) const { return ValidAxis(a) && fAxis[a].Left; }

void TSKChart::SetAxisLeft(int a, bool on) {
    // The X axis has no left or right side, and an unchanged side must not cost a new axis.
    if (a < 1 || a > MaxAxes || fAxis[a].Left == on)
        return;
    fAxis[a].Left = on;
    MoveAxisSide(a);
    Replot();
    FitEditComp();
}

// An axis of the plot belongs to one side: the value axis moves to a new axis on the other side
// with its settings, range and curves.
void TSKChart::MoveAxisSide(int a) {
    QCPAxis* old = fAxes[a];
    QCPAxis* axis = fPlot->axisRect()->addAxis(fAxis[a].Left ? QCPAxis::atLeft : QCPAxis::atRight);
    axis->setRange(old->range());
    axis->setVisible(old->visible());
    // ApplyAxisLook works on fAxes[a], so the new axis has to be entered before the call.
    fAxes[a] = axis;
    ApplyAxisLook(a);
    for (int n = 1; n <= MaxCurves; ++n)
        if (fSeries[n]->valueAxis() == old)
            fSeries[n]->setValueAxis(axis);
    // Removing deletes the old axis, so it comes after its range, visibility and curves have been
    // handed over.
    fPlot->axisRect()->removeAxis(old);
}

double TSKChart::AxisMin(int a) const { return ValidAxis(a) ? fAxis[a].Min : 0; }
double TSKChart::AxisMax(int a) const { return ValidAxis(a) ? fAxis[a].Max : 0; }

void TSKChart::SetAxisMin(int a, double v) {
    if (!ValidAxis(a))
        return;
    TAxisSettings& s = fAxis[a];
    // A minimum at or above the maximum pushes the maximum along by the old width: on 0..10,
    // setting 15 gives 15..25, while setting 4 gives 4..10. With a positive width the range thus
    // never becomes empty or reversed, and both limits can be set in either order.
    if (v >= s.Max)
        s.Max = v + s.Width;
    s.Min = v;
    s.Width = s.Max - s.Min;
    if (a == 0)
        XScaleChanged();
    else
        ApplyAxes();
    FitEditComp();
}

void TSKChart::SetAxisMax(int a, double v) {
    if (!ValidAxis(a))
        return;
    TAxisSettings& s = fAxis[a];
    // The mirror case of SetAxisMin: on 0..10, setting -5 gives -15..-5.
    if (v <= s.Min)
        s.Min = v - s.Width;
    s.Max = v;
    s.Width = s.Max - s.Min;
    if (a == 0)
        XScaleChanged();
    else
        ApplyAxes();
    FitEditComp();
}

int TSKChart::AxisSpacing(int a) const { return ValidAxis(a) ? fAxis[a].Spacing : 0; }

void TSKChart::SetAxisSpacing(int a, int spacing) {
    if (!ValidAxis(a))
        return;
    // At least one interval must remain for the marks to divide the range.
    fAxis[a].Spacing = std::max(1, spacing);
    fSources[a]->IntervalCount = fAxis[a].Spacing;
    if (a == 0)
        XScaleChanged();
    Replot();
    FitEditComp();
}

// Unlike SetAxisSpacing, this ignores the X axis and value axes that are not in use.
void TSKChart::SetAxisSpacingInUse(int a, int spacing) {
    if (a >= 1 && a <= fAxisQty)
        SetAxisSpacing(a, spacing);
}

int TSKChart::AxisDecimals(int a) const { return ValidAxis(a) ? fAxis[a].Decimals : 0; }

void TSKChart::SetAxisDecimals(int a, int decimals) {
    ChangeAxis(a, &TAxisSettings::Decimals, std::clamp(decimals, 0, 20), false);
}

bool TSKChart::AxisFixDecimal(int a) const { return ValidAxis(a) && fAxis[a].FixDecimal; }

void TSKChart::SetAxisFixDecimal(int a, bool on) { ChangeAxis(a, &TAxisSettings::FixDecimal, on, false); }

TColor TSKChart::AxisColor(int a) const { return ValidAxis(a) ? fAxis[a].Color : 0; }

void TSKChart::SetAxisColor(int a, TColor color) { ChangeAxis(a, &TAxisSettings::Color, color, true); }

TFLFont TSKChart::AxisScaleFont(int a) const { return ValidAxis(a) ? fAxis[a].ScaleFont : TFLFont{}; }

void TSKChart::SetAxisScaleFont(int a, const TFLFont& font) {
    ChangeAxis(a, &TAxisSettings::ScaleFont, font, true);
}

TFLFont TSKChart::AxisTitleFont(int a) const { return ValidAxis(a) ? fAxis[a].TitleFont : TFLFont{}; }

void TSKChart::SetAxisTitleFont(int a, const TFLFont& font) {
    ChangeAxis(a, &TAxisSettings::TitleFont, font, true);
}

std::string TSKChart::MarkText(TFixedIntervalChartSource* source, double value, double zoomFactor) const {
    int index = -1;
    for (int a = 0; a <= fAxisQty; ++a)
        if (fSources[a].get() == source)
            index = a;
    // A source that belongs to no axis in use gets an empty text.
    if (index < 0)
        return {};
    std::string text;
    bool ok;
    FloatToStrOk(value, text, ok);
    if (!ok)
        return {};
    // Zooming in can add decimals, but zooming out never goes below the setting: 1 decimal with an
    // exponent of 2 gives 3, with -1 it stays at 1.
    return FormatDecimals(text, fAxis[index].Decimals + std::max(0, Exponent10(zoomFactor)), fAxis[index].FixDecimal);
}

// --- view ------------------------------------------------------------------------------------------

void TSKChart::UserChangedView() {
    // Marks the view as the user's own until RestoreView clears the flag.
    fZoomed = true;
    Replot();
}

void TSKChart::RestoreView() {
    fZoomed = false;
    // The X range comes from XExtent and not from the stored limits as for the value axes.
    fAxes[0]->setRange(XExtent());
    for (int a = 1; a <= MaxAxes; ++a)
        ShowAxisRange(a);
    Replot();
}

// --- name line, font -------------------------------------------------------------------------------

void TSKChart::SetUnit(std::string_view unit) {
    fUnit = CutChars(unit, MaxUnitLength);
    UpdateNameLine();
    FitEditComp();
}

void TSKChart::SetShowName(bool on) {
    fShowName = on;
    UpdateNameLine();
    FitEditComp();
}

void TSKChart::SetShowUnit(bool on) {
    fShowUnit = on;
    UpdateNameLine();
    FitEditComp();
}

TFLFont TSKChart::Font() const { return FontOf(*fNameLabel); }

void TSKChart::SetFont(const TFLFont& font) {
    ApplyFont(*fNameLabel, font);
    // The font replaces the scale fonts of the X axis and value axis 1, even if they were set
    // singly, so an individual scale font has to be set after this one. Title fonts and further
    // axes keep theirs.
    for (int a = 0; a <= 1; ++a) {
        fAxis[a].ScaleFont = font;
        ApplyAxisLook(a);
    }
    // The height of the name line depends on the font, so it is measured again.
    UpdateNameLine();
    Replot();
    FitEditComp();
}

// --- control channel -------------------------------------------------------------------------------

// Reader thread: only queues.
void TSKChart::ControlText(TAttachedSKElement* e) {
    std::lock_guard g(fControlLock);
    fControlTexts.push_back(e->InText);
    // The flag changes under the same lock as the queue, so the two agree, while a reader can test
    // the flag without taking the lock.
    fControlQueued.store(true, std::memory_order_release);
}

std::vector<std::string> TSKChart::TakeControlTexts() {
    std::vector<std::string> texts;
    std::lock_guard g(fControlLock);
    // Swapping empties the queue without copying any text, which keeps the lock short. The texts
    // stay in the order of their arrival.
    texts.swap(fControlTexts);
    fControlQueued.store(false, std::memory_order_release);
    return texts;
}

} // namespace skopra
