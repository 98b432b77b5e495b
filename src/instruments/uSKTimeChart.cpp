/*
 * Plots several values against time, sampling them at a fixed cycle rather than when they arrive.
 * Incoming numbers overwrite a slot per curve; the timer thread puts the current values with a
 * time stamp into fBuffer, and Refresh moves the buffered rows into the graphs and pages the
 * window on. The time axis counts seconds of the timer or, with UseTimeDate, of the clock, for
 * which the date formatter and the tick source make the marks. The two kinds of time don't mix, so
 * a switch between them clears the curves and restarts the time base.
 */
#include "uSKTimeChart.h"

#include "uSKChartPages.h"
#include "uTrace.h"

#include <algorithm>
#include <cmath>

namespace skopra {

// --- clock-time marks ----------------------------------------------------------------------------

std::string FormatDateTimeText(std::string_view f, const QDateTime& t) {
    // Works through f by runs of one letter, upper or lower case alike, and the run's length picks
    // the form: at 9:05, h:n gives 9:5 and hh:nn gives 09:05. Hours are in the 24-hour form.
    const QDate d = t.date();
    const QTime tm = t.time();
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < f.size() && (f[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = f.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? f.size() : end;
            out.append(f.substr(i + 1, stop - i - 1));
            i = stop == f.size() ? stop : stop + 1;
            continue;
        }
        const char l = char(c | 0x20);
        std::size_t n = (l >= 'a' && l <= 'z') ? run(l) : 1;
        switch (l) {
        case 'y':
            out += n >= 3 ? std::to_string(d.year()) : two(d.year() % 100);
            break;
        case 'm':
            // An m run means minutes when an h run came before it, otherwise the month: dd.mm
            // hh:mm uses both. The flag is cleared here, so it serves one m run.
            if (afterHour)
                out += n >= 2 ? two(tm.minute()) : std::to_string(tm.minute());
            else
                out += n >= 2 ? two(d.month()) : std::to_string(d.month());
            afterHour = false;
            break;
        case 'n':
            out += n >= 2 ? two(tm.minute()) : std::to_string(tm.minute());
            break;
        case 'd':
            out += n >= 2 ? two(d.day()) : std::to_string(d.day());
            break;
        case 'h':
            out += n >= 2 ? two(tm.hour()) : std::to_string(tm.hour());
            afterHour = true;
            i += n;
            continue;
        case 's':
            out += n >= 2 ? two(tm.second()) : std::to_string(tm.second());
            break;
        case 'z': {
            char b[8];
            std::snprintf(b, sizeof b, "%03d", tm.msec());
            out += n >= 3 ? std::string(b) : std::to_string(tm.msec());
            break;
        }
        default:
            out.append(f.substr(i, n));
            break;
        }
        i += n;
    }
    return out;
}

void TDateTimeIntervalChartSource::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                                            QVector<double>* subTicks, QVector<QString>* tickLabels) {
    struct TStepSize {
        double Seconds;
        TStep Kind;
    };
    // Ordered by size, as the search below takes the first fit. Month and year steps are mean
    // lengths, 30.4375 and 365.25 days.
    static constexpr TStepSize Steps[] = {
        {0.001, dtsMillisecond}, {0.002, dtsMillisecond}, {0.005, dtsMillisecond}, {0.01, dtsMillisecond},
        {0.02, dtsMillisecond},  {0.05, dtsMillisecond},  {0.1, dtsMillisecond},   {0.2, dtsMillisecond},
        {0.5, dtsMillisecond},   {1, dtsSecond},          {2, dtsSecond},          {5, dtsSecond},
        {10, dtsSecond},         {15, dtsSecond},         {30, dtsSecond},         {60, dtsMinute},
        {120, dtsMinute},        {300, dtsMinute},        {600, dtsMinute},        {900, dtsMinute},
        {1800, dtsMinute},       {3600, dtsHour},         {7200, dtsHour},         {10800, dtsHour},
        {21600, dtsHour},        {43200, dtsHour},        {86400, dtsDay},         {172800, dtsDay},
        {604800, dtsWeek},       {2629800, dtsMonth},     {7889400, dtsMonth},     {31557600, dtsYear}};
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    const double width = range.upper - range.lower;
    if (!(width > 0) || !std::isfinite(width))
        return;
    const int count = std::max(1, IntervalCount);
    // The smallest step that gives at most count + 1 intervals wins: a width of 20 s with
    // IntervalCount 5 passes over 2 s (10 intervals) and takes 5 s (4 intervals). If no step is
    // coarse enough, the year stays.
    TStepSize step = Steps[std::size(Steps) - 1];
    for (const TStepSize& s : Steps)
        if (width / s.Seconds <= count + 1) {
            step = s;
            break;
        }
    if (width / step.Seconds > 1000)
        step.Seconds = width / count;
    // Marks on whole steps of local time.
    const double offset = QDateTime::fromMSecsSinceEpoch(qint64(range.lower * 1000)).offsetFromUtc();
    // The rounding up is done in local time and the offset then taken back: with an offset of 3600
    // s, a 6-hour step and a lower end of 0, ceil(3600 / 21600) is 1, so the first mark is 21600 -
    // 3600 = 18000, which is 06:00 local time.
    double v = std::ceil((range.lower + offset) / step.Seconds) * step.Seconds - offset;
    for (; v <= range.upper && ticks.size() < 1000; v += step.Seconds) {
        ticks.push_back(v);
        // The time is rounded to whole milliseconds, since repeated adding of a step such as 0.1
        // can end just below the mark, and truncation would label it one millisecond early.
        if (tickLabels)
            tickLabels->push_back(QString::fromStdString(
                FormatDateTimeText(Formats[step.Kind], QDateTime::fromMSecsSinceEpoch(qint64(std::llround(v * 1000))))));
    }
}

// --- chart ---------------------------------------------------------------------------------------------

TSKTimeChart::TSKTimeChart(QWidget* owner) : TSKChart(owner) {
    TypeName = "SKTimeChart";
    SKFileLoadSet = FileSet;
    Control()->TypeName = "SKTimeChCntrlCH";
    std::array<TSKElement*, MaxCurves + 1> elements{};
    elements[1] = this;
    for (int n = 2; n <= MaxCurves; ++n) {
        auto* c = new TSKChartCurve(this, &fSlots[n]);
        c->Attached = true;
        c->Refreshable = false;
        c->ChannelRole = crFormula;
        c->TypeName = "SKTimeChrtCH" + std::to_string(n);
        c->RegisterChannels = false;
        c->hide();
        elements[n] = c;
    }
    InitSeries(elements);
    for (int n = 1; n <= MaxCurves; ++n)
        SetCurveColor(n, Palette[n - 1]);
    // Has to exist before SetFormats and SetWindow, which both write to it. The timer is made
    // later still, once the buffer its tick pushes to has been set up.
    fDateTimeSource = QSharedPointer<TDateTimeIntervalChartSource>::create();
    SetFormats();
    fBuffer.SetWidth(fCurveQty + 1);
    // A user-interface thread held up for seconds must not cost samples: the buffer takes as
    // many as a curve holds.
    fBuffer.SetLimit(MaxPoints);
    fStartDateTime = QDateTime::currentDateTime();
    SetWindow(0, 20);
    Refreshable = true;
    NotifyConnection = true;
    fTimer = std::make_unique<TCompareTimer>([this](std::int64_t elapsed) { SampleTick(elapsed); }, TimerClock);
    Resized();
}

TSKTimeChart::~TSKTimeChart() {
    // No tick may reach the chart once it is being taken apart.
    fTimer->Terminate();
}

QCPAbstractPlottable* TSKTimeChart::MakeSeries(int, QCPAxis* x, QCPAxis* y) {
    auto* g = new TSquarePoints<QCPGraph>(x, y);
    g->setAdaptiveSampling(true);
    g->setLineStyle(QCPGraph::lsLine);
    return g;
}

// The cast holds because MakeSeries creates nothing but graphs; another series type there needs a
// change here.
void TSKTimeChart::ClearSeriesData(QCPAbstractPlottable* series) { static_cast<QCPGraph*>(series)->data()->clear(); }

void TSKTimeChart::ReceiveNumber(double value) {
    fSlots[1].store(value, std::memory_order_relaxed);
    TSKElement::ReceiveNumber(value);
}

// Timer thread.
void TSKTimeChart::SampleTick(std::int64_t elapsed) {
    // This nominal time, one cycle per tick, drives the paging in Refresh; the points themselves
    // carry the time in record[0]. In clock mode too it counts from 0, like fWindowMin and
    // fWindowMax.
    fSampleTime.store(fSampleTime.load(std::memory_order_relaxed) + DutyCycle(), std::memory_order_relaxed);
    // Room for every curve, whatever width the buffer has at this moment.
    std::array<double, MaxCurves + 1> record;
    record[0] = UseTimeDate() ? double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 : double(elapsed) / 1000.0;
    for (int n = 1; n <= MaxCurves; ++n)
        record[n] = CurveValue(n);
    fBuffer.Push(record.data());
}

void TSKTimeChart::Refresh() {
    TSKElement::Refresh();
    bool changed = false;
    if (ControlQueued()) {
        for (const std::string& text : TakeControlTexts()) {
            if (BeginsWithWord(text, "clear"))
                ClearCurves();
            if (BeginsWithWord(text, "reset")) {
                fTimer->Reset();
                RestartTimeBase();
                // Rows still in the buffer carry times from before the reset, so they are read and
                // thrown away; otherwise the block below would plot them on the new time base.
                if (fBuffer.StartRead()) {
                    const double* row;
                    while (fBuffer.Next(row)) {
                    }
                }
                ClearCurves();
            }
            changed = true;
        }
    }
    if (fBuffer.StartRead()) {
        const int count = std::min(fCurveQty, fBuffer.Width() - 1);
        const double* row;
        while (fBuffer.Next(row))
            for (int n = 1; n <= count; ++n)
                Graph(n)->data()->add(QCPGraphData(row[0], row[n]));
        for (int n = 1; n <= MaxCurves; ++n) {
            auto data = Graph(n)->data();
            // A full curve loses its oldest DropPoints points in one go, so trimming isn't needed
            // again at each new sample. removeBefore keeps the point whose key it is given.
            if (data->size() >= MaxPoints)
                data->removeBefore((data->constBegin() + DropPoints)->key);
        }
        changed = true;
    }
    CountDropped(fBuffer.TakeDropped());
    // Paging: whole window widths; collected while the user looks at a zoomed view.
    const double sample = SampleTime();
    const double width = fAxis[0].Width;
    // With a window of 0 to 20 and a width of 20, a sample time of 20.5 moves the window to 20 to
    // 40. While zoomed the shifts add up, at most one width per refresh, and are applied together
    // once the zoom ends.
    if (Zoomed()) {
        if (fPendingShift + fWindowMax < sample)
            fPendingShift += width;
    } else {
        double shift = fPendingShift;
        fPendingShift = 0;
        if (shift + fWindowMax < sample)
            shift += width;
        if (shift > 0) {
            SetWindow(fWindowMin + shift, fWindowMax + shift);
            changed = true;
        }
    }
    if (changed)
        Replot();
}

// Takes seconds relative to the time base in both modes, as Refresh compares them with the sample
// time. In clock mode the extent is the start time plus the limits rounded to whole seconds. A
// zoomed axis keeps its range; only the stored extent moves.
void TSKTimeChart::SetWindow(double min, double max) {
    fWindowMin = min;
    fWindowMax = max;
    if (UseTimeDate()) {
        const double start = double(fStartDateTime.toMSecsSinceEpoch()) / 1000.0;
        fExtent = QCPRange(start + std::round(min), start + std::round(max));
    } else {
        fExtent = QCPRange(min, max);
        MarkSource(0)->DefaultExtentMin = min;
        MarkSource(0)->DefaultExtentMax = max;
    }
    fDateTimeSource->IntervalCount = AxisSpacing(0);
    if (!Zoomed()) {
        Axis(0)->setRange(fExtent);
        Replot();
    }
}

void TSKTimeChart::RestartTimeBase() {
    fStartDateTime = QDateTime::currentDateTime();
    fSampleTime.store(0, std::memory_order_relaxed);
    fPendingShift = 0;
    // Goes back to the axis limits as set, undoing the paging. The sample time has to restart as
    // well, or the next Refresh could page straight on.
    SetWindow(AxisMin(0), AxisMax(0));
}

void TSKTimeChart::ResetValue() {
    TSKElement::ResetValue();
    fTimer->Reset();
    // Empties the buffer into the curves so that ClearCurves removes those samples as well;
    // cleared first, the old rows would reappear at the next refresh.
    Refresh();
    ClearCurves();
    fSampleTime.store(0, std::memory_order_relaxed);
    RestartTimeBase();
    ApplyAxes();
}

void TSKTimeChart::ConnectNotify() {
    SK_TRACE("StreamStart");
    // The timer takes whole milliseconds: a cycle of 0.05 s gives 50. SetDutyCycle admits nothing
    // below 0.01 s, so a cycle set there can't round to an interval of 0.
    fTimer->SetInterval(int(std::lround(DutyCycle() * 1000)));
    if (UseTimeDate())
        RestartTimeBase();
    fTimer->SetRunning(true);
}

void TSKTimeChart::DisconnectNotify() {
    SK_TRACE("StreamStop");
    fTimer->SetRunning(false);
}

// One column more than there are curves, because column 0 holds the time.
void TSKTimeChart::CurveQtyChanged() { fBuffer.SetWidth(fCurveQty + 1); }

void TSKTimeChart::SetDutyCycle(double seconds) {
    // Has to come before clamp, which would hand NaN through.
    if (!std::isfinite(seconds))
        return;
    fDutyCycle.store(std::clamp(seconds, 0.01, 60.0), std::memory_order_relaxed);
    FitEditComp();
}

void TSKTimeChart::SetUseTimeDate(bool on) {
    if (on == UseTimeDate())
        return;
    // The flag changes first, as Ticker and SetWindow read it below. Old points have to go because
    // their keys are seconds since the timer's start in one mode and seconds since the epoch in
    // the other.
    fUseTimeDate.store(on, std::memory_order_relaxed);
    ClearCurves();
    fTimer->Reset();
    ApplyTimeTicker();
    RestartTimeBase();
    FitEditComp();
}

void TSKTimeChart::ApplyTimeTicker() { ApplyAxisLook(0); }

QSharedPointer<QCPAxisTicker> TSKTimeChart::Ticker(int a) const {
    if (a == 0 && UseTimeDate())
        return fDateTimeSource;
    return TSKChart::Ticker(a);
}

void TSKTimeChart::SetFormats() {
    using namespace usktimechart;
    // Has to follow the order of TStep, since generate picks Formats by the kind of step.
    const TResString* res[] = {&schformatms,  &schformatsec,  &schformatmin,   &schformathour,
                               &schformatday, &schformatweek, &schformatmonth, &schformatyear};
    for (int i = 0; i < TDateTimeIntervalChartSource::dtsCount; ++i)
        fDateTimeSource->Formats[i] = EERS(*res[i]).toStdString();
}

void TSKTimeChart::UpdateLanguage() {
    TSKChart::UpdateLanguage();
    SetFormats();
    Replot();
}

TSKElement* TSKTimeChart::Duplicate() { return DuplicateInto(CreateInstance()); }

TSKElement* TSKTimeChart::CreateInstance() { return new TSKTimeChart(CurrentSheet); }

void TSKTimeChart::BuildListing() {
    using C = TSKTimeChart;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace usktimechart;
    BeginListing(Listing);
    ClassParts.Listing = &Listing;
    AddTitel(EERS(smchtitel));
    AddLinie();
    AddNameRow<C>();
    AddLinie();
    AddIntFeld(EERS(uskchart::schcurves), A::Get<int>([](C& c) { return c.CurveQty(); }),
               A::Set<int>([](C& c, int v) { c.SetCurveQty(v); }));
    skchart::CurveRows<C>([](int n) { return EERS(smchinput) + " " + QString::number(n); }, nullptr, 0);
    AddLinie();
    skchart::UnitRow<C>();
    AddLinie();
    skchart::PositionRows<C>();
    AddLinie();
    AddRealFeld(EERS(smchcycle), A::Get<double>([](C& c) { return c.DutyCycle(); }),
                A::Set<double>([](C& c, double v) { c.SetDutyCycle(v); }));
    AddLinie();
    skchart::ScaleRows<C>(EERS(smchtimescale), EERS(smchvaluescale), EERS(smchtimex), EERS(smchvaluey));
    AddLinie();
    AddAuswahlFeld(EERS(smchtimedate), EERS(sskshow), A::Get<bool>([](C& c) { return c.UseTimeDate(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetUseTimeDate(v); }));
    AddLinie();
    skchart::AxisPages<C>({EERS(smchtimeaxis), EERS(smchtimescale), EERS(smchvaluescale), " "});
    AddLinie();
    skchart::ControlPage<C>(smchsteuerkanaldescr);
    AddLinie();
    skchart::LookRows<C>();
    AddLinie();
    AddBeschreibung(EERS(smchdescr), 200);
    AddLinie();
    EndListing();
}

void TSKTimeChart::BuildFileSet() {
    using C = TSKTimeChart;
    // Emptied first so that no key of an earlier set stays behind in the class parts.
    ClassParts.CurveKeys = {};
    ClassParts.AxisKeys = {};
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    b.Integer("curveQty", [](C& c) { return c.CurveQty(); }, [](C& c, int v) { c.SetCurveQty(v); });
    skchart::CurveEntries(b, "source", true);
    skchart::NameLineEntries(b);
    b.Real("dutycycle", [](C& c) { return c.DutyCycle(); }, [](C& c, double v) { c.SetDutyCycle(v); });
    b.Bool("useTimeDate", [](C& c) { return c.UseTimeDate(); }, [](C& c, bool v) { c.SetUseTimeDate(v); });
    skchart::LookEntries(b);
    skchart::XAxisEntries(b, "scaleTMin", "scaleTMax");
    skchart::AxisEntries(b);
}

TEEListing* TSKTimeChart::GetListing() { return ClassListing<TSKTimeChart>(); }

void TSKTimeChart::Register() { RegisterInstrumentClass<TSKTimeChart>(); }

} // namespace skopra
