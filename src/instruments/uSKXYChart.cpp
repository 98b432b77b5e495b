/*
 * Collects rows of one X and several Y values and draws them as curves on a shared plot.
 * ReceiveNumber pushes a row into the point buffer, and Refresh later handles control texts, moves
 * the waiting rows into the curves' data, trims that data to the point limit and asks for a
 * replot. During the replot each long curve adds its new points to pictures it keeps, within a
 * share of the chart's drawing time. The replot signals connected in the constructor hand out that
 * time and ask for another replot while a visible curve is still behind.
 */
#include "uSKXYChart.h"

#include "uSKChartPages.h"

#include <algorithm>
#include <cmath>

namespace skopra {

// One pass over the points: each is turned into pixels once. The line keeps a point only where
// it leaves the pixel of the point kept before it; each pixel of the plot gets its point once.
void TSKXYCurve::Collect(TRun& run, const QRect& r, bool line, bool points, int count) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    // One pixel of margin on every side: a point rounded to the column just left of the plot gets
    // x = 0, one just right of it x = w - 1. Anything further out has no cell and is not collected
    // as a scatter point.
    const int w = r.width() + 2, h = r.height() + 2;
    fLines.clear();
    fScatters.clear();
    if (run.Done == 0) {
        run.HasKept = false;
        if (points)
            run.Drawn.assign(std::size_t(w) * std::size_t(h), false);
    }
    // A continued run begins its list with the point where the line stopped, otherwise each slice
    // would leave a gap before its first point.
    if (line && run.HasKept)
        fLines.push_back(run.LastKept);
    // Far outside the plot a point is pulled in, so that no coordinate overflows the painter.
    const double limit = 1e6;
    const auto begin = mDataContainer->constBegin();
    // The sum is made in 64 bits because Done + count could exceed an int near the top of its
    // range.
    const auto end = begin + std::min<std::int64_t>(mDataContainer->size(), std::int64_t(run.Done) + count);
    for (auto it = begin + run.Done; it != end; ++it) {
        // Counted before any check, so that Done stays the index of the next point to visit even
        // when this one is skipped below.
        ++run.Done;
        // A point that is NaN or infinite has no position. It is left out, and the line runs
        // straight from the point before it to the next one kept.
        if (!std::isfinite(it->key) || !std::isfinite(it->value))
            continue;
        const double px = std::clamp(keyAxis->coordToPixel(it->key), -limit, limit);
        const double py = std::clamp(valueAxis->coordToPixel(it->value), -limit, limit);
        // Points with the same rounded position cover the same pixels.
        const long ix = std::lround(px), iy = std::lround(py);
        // The comparison is with the last kept point only. With x at 10.2, 10.4 and 11.6 and y
        // unchanged, the second rounds to 10 again and is dropped, the third rounds to 12 and is
        // kept. A line that returns to an earlier pixel keeps that point too, as its path needs
        // it.
        if (line && (!run.HasKept || ix != run.LastX || iy != run.LastY)) {
            run.LastKept = QPointF(px, py);
            run.HasKept = true;
            fLines.push_back(run.LastKept);
            run.LastX = ix;
            run.LastY = iy;
        }
        if (points) {
            const long x = ix - r.left() + 1, y = iy - r.top() + 1;
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            const std::size_t cell = std::size_t(y) * std::size_t(w) + std::size_t(x);
            // Unlike the line, scatter points are checked against the whole run, so a pixel filled
            // many slices ago is not drawn a second time.
            if (run.Drawn[cell])
                continue;
            run.Drawn[cell] = true;
            fScatters.push_back(QPointF(px, py));
        }
    }
    // The key of the last visited point is noted even if that point was skipped; draw() compares
    // it with the data to see whether points were removed in front.
    if (run.Done > 0)
        run.DoneT = (begin + (run.Done - 1))->t;
}

// Everything at once onto the painter, with a run of its own: the kept picture stays as it is.
void TSKXYCurve::DrawPlain(QCPPainter* painter, const QRect& r, bool line, bool points) {
    TRun run;
    Collect(run, r, line, points, mDataContainer->size());
    // A single position gives no line, only two or more do.
    if (line && fLines.size() > 1) {
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        drawCurveLine(painter, fLines);
    }
    if (points)
        drawScatterPlot(painter, fScatters, mScatterStyle);
}

// Chooses between plain drawing and the kept pictures. An empty curve drops its pictures, an
// export or vector painter draws plainly without touching them, a short curve draws plainly and
// releases them, and a long curve brings them up to date as far as time allows and then copies
// them to the painter.
void TSKXYCurve::draw(QCPPainter* painter) {
    // Cleared first because the early returns leave nothing to catch up on; a stale true would
    // make the chart ask for replots again and again.
    fBehind = false;
    if (mDataContainer->isEmpty() || !mKeyAxis || !mValueAxis) {
        fRun = {};
        fLinePicture = fPointPicture = QImage();
        return;
    }
    const QRect r = clipRect();
    const int count = mDataContainer->size();
    // A pen without a style counts as no line, which is how SetLineVisible(false) reaches this
    // code.
    const TView view{r, mKeyAxis->range(), mValueAxis->range(), mPen,
                     mLineStyle != lsNone && mPen.style() != Qt::NoPen, !mScatterStyle.isNone(),
                     painter->device() ? painter->device()->devicePixelRatioF() : 1.0};
    // Vector output and saved pictures get every point of their own, not the screen's picture.
    if (Exporting || painter->modes().testFlag(QCPPainter::pmVectorized)) {
        DrawPlain(painter, r, view.Line, view.Points);
        return;
    }
    if (count < KeepPictureFrom || r.isEmpty()) {
        fView = {};
        fRun = {};
        fLinePicture = fPointPicture = QImage();
        DrawPlain(painter, r, view.Line, view.Points);
        return;
    }
    // The pictures hold the points so far if nothing but new points came since they were drawn.
    const bool grown = view == fView && fRun.Done > 0 && fRun.Done <= count &&
                       (mDataContainer->constBegin() + (fRun.Done - 1))->t == fRun.DoneT;
    if (!grown)
        fRun.Done = 0; // what the pictures hold is of no use any more
    fView = view;
    // A picture that is not wanted is released and stays null, and null is what the code below
    // tests to skip its painter and its drawing.
    if (!view.Line)
        fLinePicture = QImage();
    if (!view.Points)
        fPointPicture = QImage();
    // In slices, so that a deadline is seen in time; each replot draws at least one.
    constexpr int Slice = 8192;
    // The time left is divided by the curves still to come. With 40 ms and four curves the first
    // may use 10 ms; if it needs only 4, the next gets 36 / 3 = 12 ms. The lower bound of 1 keeps
    // the divisor from reaching zero.
    std::optional<Clock::time_point> stop = Deadline;
    if (Deadline && Share) {
        const auto now = Clock::now();
        const int left = std::max(1, Share->Left--);
        if (now < *Deadline)
            stop = now + (*Deadline - now) / left;
    }
    // Without a deadline this is never true, so the loop below runs until every point is drawn.
    const auto due = [&] { return stop && Clock::now() >= *stop; };
    const bool owed = !Share || !Share->Drew;
    if (fRun.Done < count && (owed || !due())) {
        if (Share)
            Share->Drew = true;
        if (fRun.Done == 0) {
            // Only a curve that draws now starts its pictures afresh, and one of the same size
            // is cleared, not made anew: ten curves taking new pictures at every change of
            // scale held the window in the kernel's page faults.
            const QSize size = r.size() * view.Ratio;
            for (auto [picture, wanted] : {std::pair{&fLinePicture, view.Line}, std::pair{&fPointPicture, view.Points}}) {
                if (!wanted)
                    continue;
                // The picture is measured in device pixels: a plot of 400 x 300 at a ratio of 1.5
                // needs 600 x 450. Setting the ratio on the image lets the painting code go on
                // using the plot's own coordinates.
                if (picture->size() != size || picture->devicePixelRatio() != view.Ratio) {
                    *picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
                    picture->setDevicePixelRatio(view.Ratio);
                }
                picture->fill(Qt::transparent);
            }
        }
        // The painters exist only within this block, so they have finished before the pictures are
        // copied to the plot below.
        std::optional<QCPPainter> lines, points;
        for (auto [p, picture] : {std::pair{&lines, &fLinePicture}, std::pair{&points, &fPointPicture}}) {
            if (picture->isNull())
                continue;
            // The collected points are in widget coordinates. The shift puts the plot's top left
            // corner at the picture's origin, and the clip rectangle, set after it, is therefore
            // given in widget coordinates as well.
            p->emplace(picture);
            (*p)->translate(-r.topLeft());
            (*p)->setClipRect(r);
            applyDefaultAntialiasingHint(&**p);
        }
        // The time is checked after a slice, not before it. Without a deadline 20000 points take
        // three rounds, with Done at 8192, 16384 and 20000.
        do {
            Collect(fRun, r, view.Line, view.Points, Slice);
            if (lines && fLines.size() > 1) {
                lines->setPen(mPen);
                lines->setBrush(Qt::NoBrush);
                drawCurveLine(&*lines, fLines);
            }
            if (points)
                drawScatterPlot(&*points, fScatters, mScatterStyle);
        } while (fRun.Done < count && !due());
    }
    // Read by the afterReplot handler, which then asks for another replot.
    fBehind = fRun.Done < count;
    // Pictures of nothing yet, or of a former scale, are not shown.
    if (fRun.Done == 0)
        return;
    if (!fLinePicture.isNull())
        painter->drawImage(r.topLeft(), fLinePicture);
    if (!fPointPicture.isNull())
        painter->drawImage(r.topLeft(), fPointPicture);
}

TSKXYChart::TSKXYChart(QWidget* owner) : TSKChart(owner) {
    TypeName = "SKXYChart";
    SKFileLoadSet = FileSet;
    Control()->TypeName = "SKXYChControlCH";
    std::array<TSKElement*, MaxCurves + 1> elements{};
    // All elements are made once, whatever number of curves is in use. Curves count from 1, so
    // entry 0 stays null.
    for (int n = 1; n <= MaxCurves; ++n) {
        auto* c = new TSKChartCurve(this, &fSlots[n]);
        c->Attached = true;
        c->Refreshable = false;
        c->ChannelRole = crFormula;
        c->TypeName = "SKXYChrtCH" + std::to_string(n);
        c->RegisterChannels = n == 1;
        c->hide();
        elements[n] = c;
    }
    InitSeries(elements);
    for (int n = 1; n <= MaxCurves; ++n)
        SetCurveColor(n, Palette[n - 1]);
    // A row is the X value followed by one Y value per curve in use, so three curves need a width
    // of 4.
    fBuffer.SetWidth(fCurveQty + 1);
    fBuffer.SetLimit(fPointLimit);
    // Replots to the screen draw for a limited time; one that could not draw every point asks
    // for the next.
    QObject::connect(Plot(), &QCustomPlot::beforeReplot, Plot(), [this] {
        const auto deadline = TSKXYCurve::Clock::now() + std::chrono::milliseconds(DrawBudgetMs);
        fShare = {};
        // With a budget of zero or less no deadline is set and each curve draws all its points in
        // one replot. Only visible curves are counted, since hidden ones take no time from the
        // others.
        for (int n = 1; n <= MaxCurves; ++n)
            if (DrawBudgetMs > 0) {
                Curve(n)->Deadline = deadline;
                Curve(n)->Share = &fShare;
                fShare.Left += Curve(n)->visible() ? 1 : 0;
            }
    });
    QObject::connect(Plot(), &QCustomPlot::afterReplot, Plot(), [this] {
        // Deadline and share are valid for this replot alone and are taken back here. A hidden
        // curve is not drawn and could never catch up, so its flag must not count, or the replots
        // would not end.
        bool behind = false;
        for (int n = 1; n <= MaxCurves; ++n) {
            Curve(n)->Deadline.reset();
            Curve(n)->Share = nullptr;
            behind = behind || (Curve(n)->visible() && Curve(n)->Behind());
        }
        if (behind)
            Replot();
    });
    XScaleChanged();
    Refreshable = true;
    Resized();
}

QCPAbstractPlottable* TSKXYChart::MakeSeries(int, QCPAxis* x, QCPAxis* y) {
    auto* c = new TSKXYCurve(x, y);
    c->setLineStyle(QCPCurve::lsLine);
    return c;
}

void TSKXYChart::ClearSeriesData(QCPAbstractPlottable* series) { static_cast<QCPCurve*>(series)->data()->clear(); }

// Reader thread, inside Terminal->Lock: the Y slots were written under the same lock.
void TSKXYChart::ReceiveNumber(double value) {
    TSKElement::ReceiveNumber(value);
    std::array<double, MaxCurves + 1> row;
    row[0] = value;
    // Filled for every possible curve, so the row is long enough for any number of curves in use.
    for (int n = 1; n <= MaxCurves; ++n)
        row[n] = CurveValue(n);
    fBuffer.Push(row.data());
}

// Moves the waiting rows into the curves, or with draw false reads and discards them, so that
// values from before a reset do not appear after it. When nothing is waiting, no replot is asked
// for.
void TSKXYChart::DrainBuffer(bool draw) {
    if (!fBuffer.StartRead())
        return;
    // A row holds Width() - 1 Y values after its X value; the smaller number keeps the loop from
    // reading past its end.
    const int count = std::min(fCurveQty, fBuffer.Width() - 1);
    const double* row;
    while (fBuffer.Next(row)) {
        if (!draw)
            continue;
        // The running number becomes the sort key, so points stay in arrival order even when X
        // goes backwards. Each curve has a count of its own, as a curve added later starts with no
        // points.
        for (int n = 1; n <= count; ++n)
            Curve(n)->data()->add(QCPCurveData(fOrder[n]++, row[0], row[n]));
    }
    KeepLimit();
    Replot();
}

void TSKXYChart::KeepLimit() {
    for (int n = 1; n <= MaxCurves; ++n) {
        auto data = Curve(n)->data();
        if (data->size() > fPointLimit) {
            // With a limit of 1000000, the point that makes it 1000001 cuts the curve to its
            // newest 950000. removeBefore drops smaller keys only, so the point whose key is
            // passed is the oldest one that stays.
            const int keep = fPointLimit - fPointLimit / 20;
            data->removeBefore((data->constEnd() - keep)->t);
        }
    }
}

void TSKXYChart::SetPointLimit(int points) {
    // Values outside the range are pulled in, so 500 becomes 1000. A lower limit trims the
    // existing curves at once instead of at the next row.
    fPointLimit = std::clamp(points, MinPointLimit, MaxPointLimit);
    fBuffer.SetLimit(fPointLimit);
    KeepLimit();
    Replot();
    FitEditComp();
}

void TSKXYChart::Exporting(bool on) {
    // Every curve is switched, so that a saved picture does not depend on how far the screen's
    // pictures have come.
    for (int n = 1; n <= MaxCurves; ++n)
        Curve(n)->Exporting = on;
}

void TSKXYChart::Refresh() {
    TSKElement::Refresh();
    CountDropped(fBuffer.TakeDropped());
    // Control texts are handled before the waiting rows. After "clear" those rows are still drawn,
    // while "reset" discards them and restores the view as well. The order counts restart only
    // once the curves are empty, otherwise new points would sort in front of old ones.
    if (ControlQueued()) {
        for (const std::string& text : TakeControlTexts()) {
            if (BeginsWithWord(text, "clear")) {
                ClearCurves();
                fOrder = {};
            }
            if (BeginsWithWord(text, "reset")) {
                RestoreView();
                DrainBuffer(false);
                ClearCurves();
                fOrder = {};
            }
        }
        // Needed here because DrainBuffer asks for a replot only if rows were waiting.
        Replot();
    }
    DrainBuffer(true);
}

void TSKXYChart::ResetValue() {
    TSKElement::ResetValue();
    // Uses up waiting rows and control texts first, so that they cannot bring points back after
    // the clearing below.
    Refresh();
    ClearCurves();
    fOrder = {};
    RestoreView();
    ApplyAxes();
}

void TSKXYChart::ShowCompileState() {
    if (Attached)
        return;
    // Only curves in use are looked at. The X formula must be valid, whereas an empty Y formula is
    // accepted; the frame shows the empty colour only if X and all these Y formulas are empty.
    bool allEmpty = FormulaEmpty, yValid = true;
    for (int n = 1; n <= fCurveQty; ++n) {
        const TSKElement* e = YElement(n);
        allEmpty = allEmpty && e->FormulaEmpty;
        yValid = yValid && (e->FormulaValid || e->FormulaEmpty);
    }
    Frame->PenColor = allEmpty ? clCompileEmpty : FormulaValid && yValid ? clCompileValid : clCompileInvalid;
    Frame->update();
}

void TSKXYChart::CurveQtyChanged() { fBuffer.SetWidth(fCurveQty + 1); }

void TSKXYChart::XScaleChanged() {
    MarkSource(0)->DefaultExtentMin = AxisMin(0);
    MarkSource(0)->DefaultExtentMax = AxisMax(0);
    // A zoomed view is left alone; the new limits are still stored in the mark source above.
    if (!Zoomed())
        Axis(0)->setRange(XExtent());
    Replot();
}

// The first curve can answer for all, because SetLineVisible gives every curve the same style.
bool TSKXYChart::LineVisible() const { return Series(1)->pen().style() == Qt::SolidLine; }

void TSKXYChart::SetLineVisible(bool on) {
    for (int n = 1; n <= MaxCurves; ++n) {
        QPen pen = Series(n)->pen();
        pen.setStyle(on ? Qt::SolidLine : Qt::NoPen);
        Series(n)->setPen(pen);
    }
    Replot();
    FitEditComp();
}

TSKElement* TSKXYChart::Duplicate() { return DuplicateInto(CreateInstance()); }

TSKElement* TSKXYChart::CreateInstance() { return new TSKXYChart(CurrentSheet); }

void TSKXYChart::BuildListing() {
    using C = TSKXYChart;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskxychart;
    BeginListing(Listing);
    ClassParts.Listing = &Listing;
    AddTitel(EERS(sxychtitel));
    AddLinie();
    AddNameRow<C>();
    AddLinie();
    // The row may be null, so its label is changed only if there is one.
    if (TEEEEingang* x = AddEingang(A::Get<std::string>([](C& c) { return c.Source(); }),
                                    A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); })))
        x->Label->setText(EERS(sskin) + " X");
    AddLinie();
    AddIntFeld(EERS(uskchart::schcurves), A::Get<int>([](C& c) { return c.CurveQty(); }),
               A::Set<int>([](C& c, int v) { c.SetCurveQty(v); }));
    skchart::CurveRows<C>([](int n) { return EERS(sskin) + " Y" + QString::number(n); }, &sxychcurvesettingdescr,
                          140);
    AddLinie();
    skchart::UnitRow<C>();
    AddLinie();
    skchart::PositionRows<C>();
    AddLinie();
    skchart::ScaleRows<C>(EERS(sxychxaxis), EERS(sxychyaxis), "X", "Y");
    AddLinie();
    AddAuswahlFeld(EERS(sxychline), EERS(sskshow), A::Get<bool>([](C& c) { return c.LineVisible(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetLineVisible(v); }));
    AddIntFeld(EERS(sxychpointlimit), A::Get<int>([](C& c) { return c.PointLimit(); }),
               A::Set<int>([](C& c, int v) { c.SetPointLimit(v); }));
    AddLinie();
    skchart::AxisPages<C>({EERS(sxychxsettings), EERS(sxychxaxis), EERS(sxychyaxis), ""});
    AddLinie();
    skchart::ControlPage<C>(sxychsteuerkanaldescr);
    AddLinie();
    skchart::LookRows<C>();
    AddLinie();
    AddBeschreibung(EERS(sxychdescr), 180);
    AddLinie();
    EndListing();
}

void TSKXYChart::BuildFileSet() {
    using C = TSKXYChart;
    ClassParts.CurveKeys = {};
    ClassParts.AxisKeys = {};
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    b.String("sourceX", [](C& c) { return c.Source(); }, [](C& c, const std::string& v) { c.SetSource(v); });
    b.Integer("curveQty", [](C& c) { return c.CurveQty(); }, [](C& c, int v) { c.SetCurveQty(v); });
    skchart::CurveEntries(b, "sourceY", false);
    skchart::NameLineEntries(b);
    skchart::LookEntries(b);
    skchart::XAxisEntries(b, "scaleXMin", "scaleXMax");
    b.Bool("lineVisible", [](C& c) { return c.LineVisible(); }, [](C& c, bool v) { c.SetLineVisible(v); });
    skchart::AxisEntries(b);
    // A number read from a file passes through SetPointLimit and is clamped like one entered on
    // the page.
    b.Integer("pointLimit", [](C& c) { return c.PointLimit(); }, [](C& c, int v) { c.SetPointLimit(v); })
        .WrittenUnless(DefaultPointLimit);
}

TEEListing* TSKXYChart::GetListing() { return ClassListing<TSKXYChart>(); }

void TSKXYChart::Register() { RegisterInstrumentClass<TSKXYChart>(); }

} // namespace skopra
