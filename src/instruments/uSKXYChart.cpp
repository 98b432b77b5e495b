#include "uSKXYChart.h"

#include "uSKChartPages.h"

#include <algorithm>
#include <cmath>

namespace skopra {

// One pass over the points: each is turned into pixels once. The line keeps a point only where
// it leaves the pixel of the point kept before it; each pixel of the plot gets its point once.
void TSKXYCurve::Collect(const QRect& r, bool line, bool points) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    const int w = r.width() + 2, h = r.height() + 2;
    fLines.clear();
    fScatters.clear();
    if (fDone == 0)
        fHasKept = false;
    if (line && fHasKept)
        fLines.push_back(fLastKept);
    // Far outside the plot a point is pulled in, so that no coordinate overflows the painter.
    const double limit = 1e6;
    const auto end = mDataContainer->constEnd();
    for (auto it = mDataContainer->constBegin() + fDone; it != end; ++it) {
        ++fDone;
        if (!std::isfinite(it->key) || !std::isfinite(it->value))
            continue;
        const double px = std::clamp(keyAxis->coordToPixel(it->key), -limit, limit);
        const double py = std::clamp(valueAxis->coordToPixel(it->value), -limit, limit);
        // Points with the same rounded position cover the same pixels.
        const long ix = std::lround(px), iy = std::lround(py);
        if (line && (!fHasKept || ix != fLastX || iy != fLastY)) {
            fLastKept = QPointF(px, py);
            fHasKept = true;
            fLines.push_back(fLastKept);
            fLastX = ix;
            fLastY = iy;
        }
        if (points) {
            const long x = ix - r.left() + 1, y = iy - r.top() + 1;
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            const std::size_t cell = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (fDrawn[cell])
                continue;
            fDrawn[cell] = true;
            fScatters.push_back(QPointF(px, py));
        }
    }
    if (!mDataContainer->isEmpty())
        fDoneT = (end - 1)->t;
}

void TSKXYCurve::draw(QCPPainter* painter) {
    if (mDataContainer->isEmpty() || !mKeyAxis || !mValueAxis) {
        fDone = 0;
        fLinePicture = fPointPicture = QImage();
        return;
    }
    const QRect r = clipRect();
    const int count = mDataContainer->size();
    const TView view{r, mKeyAxis->range(), mValueAxis->range(), mPen,
                     mLineStyle != lsNone && mPen.style() != Qt::NoPen, !mScatterStyle.isNone(),
                     painter->device() ? painter->device()->devicePixelRatioF() : 1.0};
    const bool keep = count >= KeepPictureFrom && !r.isEmpty();
    // The pictures hold the points so far if nothing but new points came since they were drawn.
    const bool grown = keep && view == fView && fDone > 0 && fDone <= count &&
                       (mDataContainer->constBegin() + (fDone - 1))->t == fDoneT;
    if (!grown) {
        fDone = 0;
        if (view.Points)
            fDrawn.assign(std::size_t(r.width() + 2) * std::size_t(r.height() + 2), false);
    }
    Collect(r, view.Line, view.Points);
    const auto lines = [&](QCPPainter* p) {
        if (view.Line && fLines.size() > 1) {
            p->setPen(mPen);
            p->setBrush(Qt::NoBrush);
            drawCurveLine(p, fLines);
        }
    };
    const auto points = [&](QCPPainter* p) {
        if (view.Points)
            drawScatterPlot(p, fScatters, mScatterStyle);
    };
    if (!keep) {
        fView = {};
        fLinePicture = fPointPicture = QImage();
        lines(painter);
        points(painter);
        return;
    }
    fView = view;
    const auto onto = [&](QImage& picture, bool wanted, const auto& what) {
        if (!wanted) {
            picture = QImage();
            return;
        }
        if (!grown || picture.isNull()) {
            picture = QImage(r.size() * view.Ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(view.Ratio);
            picture.fill(Qt::transparent);
        }
        {
            QCPPainter p(&picture);
            p.translate(-r.topLeft());
            p.setClipRect(r);
            applyDefaultAntialiasingHint(&p);
            what(&p);
        }
        painter->drawImage(r.topLeft(), picture);
    };
    onto(fLinePicture, view.Line, lines);
    onto(fPointPicture, view.Points, points);
}

TSKXYChart::TSKXYChart(QWidget* owner) : TSKChart(owner) {
    TypeName = "SKXYChart";
    SKFileLoadSet = FileSet;
    Control()->TypeName = "SKXYChControlCH";
    std::array<TSKElement*, MaxCurves + 1> elements{};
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
    fBuffer.SetWidth(fCurveQty + 1);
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
    for (int n = 1; n <= MaxCurves; ++n)
        row[n] = CurveValue(n);
    fBuffer.Push(row.data());
}

void TSKXYChart::DrainBuffer(bool draw) {
    if (!fBuffer.StartRead())
        return;
    const int count = std::min(fCurveQty, fBuffer.Width() - 1);
    const double* row;
    while (fBuffer.Next(row)) {
        if (!draw)
            continue;
        for (int n = 1; n <= count; ++n)
            Curve(n)->data()->add(QCPCurveData(fOrder[n]++, row[0], row[n]));
    }
    Replot();
}

void TSKXYChart::Refresh() {
    TSKElement::Refresh();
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
        Replot();
    }
    DrainBuffer(true);
}

void TSKXYChart::ResetValue() {
    TSKElement::ResetValue();
    Refresh();
    ClearCurves();
    fOrder = {};
    RestoreView();
    ApplyAxes();
}

void TSKXYChart::ShowCompileState() {
    if (Attached)
        return;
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
    if (!Zoomed())
        Axis(0)->setRange(XExtent());
    Replot();
}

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
}

TEEListing* TSKXYChart::GetListing() { return ClassListing<TSKXYChart>(); }

void TSKXYChart::Register() { RegisterInstrumentClass<TSKXYChart>(); }

} // namespace skopra
