#include "uSKXYChart.h"

#include "uSKChartPages.h"

#include <algorithm>
#include <cmath>

namespace skopra {

namespace {
// Keeps a point only where it leaves the pixel of the point kept before it.
void DropSamePixelRuns(QVector<QPointF>& points) {
    if (points.size() < 3)
        return;
    qsizetype kept = 0;
    QPoint last(int(std::floor(points[0].x())), int(std::floor(points[0].y())));
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPoint p(int(std::floor(points[i].x())), int(std::floor(points[i].y())));
        if (p == last && i + 1 < points.size())
            continue;
        points[++kept] = points[i];
        last = p;
    }
    points.resize(kept + 1);
}
} // namespace

void TSKXYCurve::draw(QCPPainter* painter) {
    if (mDataContainer->isEmpty())
        return;
    const QCPDataRange all(0, dataCount());
    if (mLineStyle != lsNone && mPen.style() != Qt::NoPen) {
        getCurveLines(&fLines, all, mPen.widthF());
        DropSamePixelRuns(fLines);
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        drawCurveLine(painter, fLines);
    }
    if (!mScatterStyle.isNone()) {
        getScatters(&fScatters, all, mScatterStyle.size());
        // One point per pixel: points drawn over each other in one colour look like one.
        const QRect r = clipRect();
        const std::size_t cells = std::size_t(std::max(0, r.width() + 2)) * std::size_t(std::max(0, r.height() + 2));
        fDrawn.assign(cells, false);
        qsizetype kept = 0;
        for (const QPointF& p : std::as_const(fScatters)) {
            const long x = std::lround(std::floor(p.x())) - r.left() + 1;
            const long y = std::lround(std::floor(p.y())) - r.top() + 1;
            if (x >= 0 && y >= 0 && x < r.width() + 2 && y < r.height() + 2) {
                const std::size_t cell = std::size_t(y) * std::size_t(r.width() + 2) + std::size_t(x);
                if (fDrawn[cell])
                    continue;
                fDrawn[cell] = true;
            }
            fScatters[kept++] = p;
        }
        fScatters.resize(kept);
        drawScatterPlot(painter, fScatters, mScatterStyle);
    }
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
