// The charts at their full sizes against raw QCustomPlot doing the same work on the same data and
// the same plot size in the same run:
// - replot of a full time chart (10 curves x 100 001 points, 800 x 600);
// - one refresh tick on a full time chart: one point per curve, the 5 000 oldest dropped when
//   due, replot (the tick's budget is 16 ms);
// - heap taken by a full time chart against the raw plot with the same graphs;
// - replot of an XY chart with 10 curves x 1 000 000 points in arrival order, not sorted by X,
//   and one refresh tick of it while it grows (99 new rows), against the 400 ms tick.
// Each chart benchmark reports ratio = its time / the raw baseline's time measured just before.
#include "ULexer.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"
#include "uSheetBase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <array>
#include <vector>
#include <ctime>
#include <algorithm>
#include <random>

using namespace skopra;

namespace {

constexpr int Curves = 10;
constexpr int TimePoints = 100001;
constexpr int XYPoints = 1000000;
constexpr double DutyCycle = 0.2;

double Value(int curve, int i) { return std::sin(i * 0.01 + curve) * (curve + 1) + 0.1 * ((i * 7919) % 13); }

// The curve styles the charts use, for the raw plots.
void Style(QCPAbstractPlottable* p, int n) {
    const QColor c = ToQColor(TSKChart::Palette[n]);
    p->setPen(QPen(c, 1));
    p->setAntialiased(false);
    p->setAntialiasedScatters(false);
    QCPScatterStyle s(QCPScatterStyle::ssSquare, c, c, 2);
    s.setPen(Qt::NoPen);
    if (auto* g = qobject_cast<QCPGraph*>(p))
        g->setScatterStyle(s);
    if (auto* cu = qobject_cast<QCPCurve*>(p))
        cu->setScatterStyle(s);
}

struct TWorld {
    QWidget Window;
    TSheetBase* Sheet;
    TWorld() {
        Window.resize(1400, 1000);
        Sheet = new TSheetBase(&Window);
        Sheet->setGeometry(0, 0, 1400, 1000);
        SheetList = {Sheet};
        CurrentSheet = Sheet;
        Window.show();
        QApplication::processEvents();
    }
    ~TWorld() {
        while (!Sheet->ElementList.empty())
            delete Sheet->ElementList.back();
        SheetList.clear();
        CurrentSheet = nullptr;
    }
};

// Made on first use; gone before the application object, whose widgets it holds.
std::unique_ptr<TWorld> gWorld;
TWorld& World() {
    if (!gWorld)
        gWorld = std::make_unique<TWorld>();
    return *gWorld;
}

// A time chart of 800 x 600 with all curves full, filled as its sampling fills it.
TSKTimeChart* FullTimeChart(int points = TimePoints) {
    World();
    auto* c = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    c->SetWidth(800);
    c->SetHeight(600);
    c->SetCurveQty(Curves);
    c->SetAxisMin(1, -12);
    c->SetAxisMax(1, 12);
    c->show();
    for (int n = 1; n <= Curves; ++n) {
        auto d = c->Graph(n)->data();
        for (int i = 0; i < points; ++i)
            d->add(QCPGraphData((i + 1) * DutyCycle, Value(n - 1, i)));
    }
    return c;
}

// The same graphs on a plain QCustomPlot of the chart's plot size.
std::unique_ptr<QCustomPlot> RawTimePlot(QSize size, QCPRange x, int points = TimePoints) {
    auto p = std::make_unique<QCustomPlot>(&World().Window);
    p->setGeometry(QRect(QPoint(0, 0), size));
    p->setNoAntialiasingOnDrag(true);
    p->xAxis->setRange(x);
    p->yAxis->setRange(-12, 12);
    for (int n = 0; n < Curves; ++n) {
        QCPGraph* g = p->addGraph();
        Style(g, n);
        auto d = g->data();
        for (int i = 0; i < points; ++i)
            d->add(QCPGraphData((i + 1) * DutyCycle, Value(n, i)));
    }
    p->show();
    return p;
}

double gRawReplot = 0, gRawTick = 0, gRawXY = 0;

template <class F> double TimeIt(benchmark::State& state, F f) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return total / double(state.iterations());
}

void BM_RawReplotTime(benchmark::State& state) {
    TSKTimeChart* chart = FullTimeChart(0); // only for its plot size
    const QSize size = chart->Plot()->size();
    delete chart;
    auto raw = RawTimePlot(size, QCPRange(TimePoints * DutyCycle - 20, TimePoints * DutyCycle));
    raw->xAxis->setRange(0, TimePoints * DutyCycle);
    gRawReplot = TimeIt(state, [&] { raw->replot(QCustomPlot::rpImmediateRefresh); });
}

void BM_ChartReplotTime(benchmark::State& state) {
    TSKTimeChart* chart = FullTimeChart();
    chart->Axis(0)->setRange(0, TimePoints * DutyCycle);
    const double t = TimeIt(state, [&] { chart->Plot()->replot(QCustomPlot::rpImmediateRefresh); });
    state.counters["ratio"] = gRawReplot > 0 ? t / gRawReplot : 0;
    delete chart;
}

void BM_RawTick(benchmark::State& state) {
    TSKTimeChart* chart = FullTimeChart(0);
    const QSize size = chart->Plot()->size();
    delete chart;
    auto raw = RawTimePlot(size, QCPRange(0, 20), TimePoints - 1);
    double time = (TimePoints - 1) * DutyCycle;
    int i = TimePoints;
    gRawTick = TimeIt(state, [&] {
        time += DutyCycle;
        for (int n = 0; n < Curves; ++n) {
            auto d = raw->graph(n)->data();
            d->add(QCPGraphData(time, Value(n, i)));
            if (d->size() >= TimePoints)
                d->removeBefore((d->constBegin() + TSKTimeChart::DropPoints)->key);
        }
        ++i;
        raw->replot(QCustomPlot::rpQueuedReplot);
        QApplication::processEvents();
    });
    state.counters["budget_ratio"] = gRawTick / 0.016;
}

void BM_ChartTick(benchmark::State& state) {
    TSKTimeChart* chart = FullTimeChart(TimePoints - 1);
    std::int64_t elapsed = std::int64_t((TimePoints - 1) * DutyCycle * 1000);
    const double t = TimeIt(state, [&] {
        elapsed += 200;
        chart->SampleTick(elapsed);
        chart->Refresh();
        QApplication::processEvents();
    });
    state.counters["ratio"] = gRawTick > 0 ? t / gRawTick : 0;
    state.counters["budget_ratio"] = t / 0.016;
    state.counters["points"] = chart->Graph(1)->data()->size();
    delete chart;
}

std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_Memory(benchmark::State& state) {
    const double data = double(Curves) * TimePoints * 2 * sizeof(double);
    double raw = 0, chart = 0, empty = 0, rawEmpty = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::size_t before = HeapInUse();
        TSKTimeChart* e = FullTimeChart(0);
        const QSize size = e->Plot()->size();
        empty = double(HeapInUse() - before);
        delete e;
        malloc_trim(0);
        before = HeapInUse();
        {
            auto p = RawTimePlot(size, QCPRange(0, 20), 0);
            rawEmpty = double(HeapInUse() - before);
        }
        malloc_trim(0);
        before = HeapInUse();
        {
            auto p = RawTimePlot(size, QCPRange(0, 20));
            raw = double(HeapInUse() - before);
        }
        malloc_trim(0);
        before = HeapInUse();
        TSKTimeChart* c = FullTimeChart();
        chart = double(HeapInUse() - before);
        delete c;
    }
    // The limit: 1.2 x the data plus what QCustomPlot itself takes around the same data.
    const double qcpOverhead = raw - data;
    state.counters["data_MB"] = data / 1e6;
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["chart_MB"] = chart / 1e6;
    state.counters["empty_chart_MB"] = empty / 1e6;
    state.counters["empty_raw_MB"] = rawEmpty / 1e6;
    state.counters["ratio_to_raw"] = chart / raw;
    state.counters["ratio_to_limit"] = chart / (1.2 * data + qcpOverhead);
}

// 1 000 000 points per curve in arrival order: a random walk, so X goes back and forth.
template <class Add> void FillXY(Add add) {
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.5);
    for (int n = 0; n < Curves; ++n) {
        double x = 50, y = 0;
        for (int i = 0; i < XYPoints; ++i) {
            x = std::clamp(x + step(rng), 0.0, 100.0);
            y = std::clamp(y + step(rng) * 0.05, -1.0, 1.0) ;
            add(n, i, x, y + n * 0.1);
        }
    }
}

// The XY chart of the figures: 800 x 600, 10 curves, X 0..100, Y -1..2.
TSKXYChart* NewXYChart() {
    auto* xy = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
    xy->SetWidth(800);
    xy->SetHeight(600);
    xy->SetCurveQty(Curves);
    xy->SetAxisMin(1, -1);
    xy->SetAxisMax(1, 2);
    xy->SetAxisMax(0, 100);
    xy->show();
    return xy;
}

// Grows the chart to XYPoints points per curve as the program does: rows, a refresh per buffer.
template <class Row> void GrowXY(TSKXYChart* xy, Row& row) {
    for (int i = 0; i < XYPoints; ++i) {
        row();
        if (i % (TSKXYChart::BufferRows - 1) == TSKXYChart::BufferRows - 2)
            xy->Refresh();
    }
}

void BM_RawXYReplot(benchmark::State& state) {
    World();
    auto* xy = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
    xy->SetWidth(800);
    xy->SetHeight(600);
    const QSize size = xy->Plot()->size();
    delete xy;
    QCustomPlot raw(&World().Window);
    raw.setGeometry(QRect(QPoint(0, 0), size));
    raw.xAxis->setRange(0, 100);
    raw.yAxis->setRange(-1, 2);
    std::vector<QCPCurve*> curves;
    for (int n = 0; n < Curves; ++n) {
        curves.push_back(new QCPCurve(raw.xAxis, raw.yAxis));
        Style(curves.back(), n);
    }
    FillXY([&](int n, int i, double x, double y) { curves[n]->data()->add(QCPCurveData(i, x, y)); });
    raw.show();
    // Each replot shows a slightly other view, so that no side may keep what it drew before.
    bool wide = false;
    gRawXY = TimeIt(state, [&] {
        raw.xAxis->setRange(0, (wide = !wide) ? 100.001 : 100);
        raw.replot(QCustomPlot::rpImmediateRefresh);
    });
}

void BM_XYReplot(benchmark::State& state) {
    World();
    TSKXYChart* xy = NewXYChart();
    FillXY([&](int n, int i, double x, double y) { xy->Curve(n + 1)->data()->add(QCPCurveData(i, x, y)); });
    bool wide = false;
    const double t = TimeIt(state, [&] {
        xy->Axis(0)->setRange(0, (wide = !wide) ? 100.001 : 100);
        xy->Plot()->replot(QCustomPlot::rpImmediateRefresh);
    });
    state.counters["ratio"] = gRawXY > 0 ? t / gRawXY : 0;
    delete xy;
}

// One row of an XY chart's commands as the program receives them: the Y values, then X.
auto XYRow(TSKXYChart* xy, std::mt19937& rng) {
    return [xy, &rng, step = std::normal_distribution<double>(0, 0.5), x = 50.0,
            y = std::array<double, Curves>{}]() mutable {
        x = std::clamp(x + step(rng), 0.0, 100.0);
        for (int n = 0; n < Curves; ++n) {
            y[n] = std::clamp(y[n] + step(rng) * 0.05, -1.0, 1.0);
            xy->YElement(n + 1)->ReceiveNumber(y[n] + n * 0.1);
        }
        xy->ReceiveNumber(x);
    };
}

// While it grows: one refresh tick with a full buffer (99 rows) arriving on 10 curves of
// 1 000 000 points each, drawn at once; the user-interface thread is busy for this long per tick.
void BM_XYGrowTick(benchmark::State& state) {
    World();
    TSKXYChart* xy = NewXYChart();
    // The points arrive as the program receives them: Y values, then X, 99 rows per tick.
    std::mt19937 rng(7);
    auto row = XYRow(xy, rng);
    GrowXY(xy, row);
    xy->Refresh();
    QApplication::processEvents();
    const double t = TimeIt(state, [&] {
        for (int i = 0; i < TSKXYChart::BufferRows - 1; ++i)
            row();
        xy->Refresh();
        xy->Plot()->replot(QCustomPlot::rpImmediateRefresh);
    });
    state.counters["tick_ratio"] = t / 0.4;
    state.counters["points"] = xy->Curve(1)->data()->size();
    delete xy;
}

// The two replots in alternation, so that each pair meets the same state of the shared machine:
// the median of the pairs' ratios (chart over raw) in thread CPU time, with its quartiles.
void BM_ReplotPaired(benchmark::State& state) {
    TSKTimeChart* chart = FullTimeChart();
    chart->Axis(0)->setRange(0, TimePoints * DutyCycle);
    auto raw = RawTimePlot(chart->Plot()->size(), QCPRange(0, TimePoints * DutyCycle));
    const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        // Which side goes first changes from pair to pair, so that neither gains by its place.
        for (int p = 0; p < 61; ++p) {
            double tRaw = 0, tChart = 0;
            for (int k = 0; k < 2; ++k) {
                const bool rawNow = (k == 0) == (p % 2 == 0);
                const double t0 = cpu();
                (rawNow ? static_cast<QCustomPlot*>(raw.get()) : chart->Plot())->replot(QCustomPlot::rpImmediateRefresh);
                (rawNow ? tRaw : tChart) = cpu() - t0;
            }
            ratios.push_back(tChart / tRaw);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["q1_ratio"] = ratios[ratios.size() / 4];
    state.counters["q3_ratio"] = ratios[ratios.size() * 3 / 4];
    delete chart;
}

BENCHMARK(BM_RawReplotTime)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ChartReplotTime)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplotPaired)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawTick)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ChartTick)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Responsiveness while it grows: 10 curves of 1 000 000 points take longer to draw than the
// 400 ms between refreshes. For 8 s the real event loop runs, rows arrive at 1 000 per second
// and the chart refreshes every 400 ms; a 10 ms heartbeat timer stands for the user. Arg 0 is
// the chart drawing every point at every refresh (the baseline: no kept pictures, no waiting after
// a slow replot), arg 2 the chart keeping its picture but drawing the first full picture at once
// (the drawing before replots had a time budget), arg 1 the chart as the program has it.
// Reported: the share of the time spent replotting, the heartbeat's worst gap and the time until
// the picture first shows every point.
double gBusyBaseline = 0;
void BM_XYGrowResponsive(benchmark::State& state) {
    const bool ours = state.range(0) >= 1;
    const int keepFrom = TSKXYCurve::KeepPictureFrom;
    const int budget = TSKXYChart::DrawBudgetMs;
    if (!ours)
        TSKXYCurve::KeepPictureFrom = std::numeric_limits<int>::max();
    if (state.range(0) != 1)
        TSKXYChart::DrawBudgetMs = 0;
    World();
    TSKXYChart* xy = NewXYChart();
    std::mt19937 rng(11);
    auto row = XYRow(xy, rng);
    GrowXY(xy, row);
    xy->Refresh();
    double busy = 0, worstGap = 0, complete = -1, longestReplot = 0;
    int replots = 0;
    QElapsedTimer wall;
    QObject::connect(xy->Plot(), &QCustomPlot::afterReplot, [&] {
        busy += xy->Plot()->replotTime();
        longestReplot = std::max(longestReplot, xy->Plot()->replotTime());
        ++replots;
        bool behind = false;
        for (int n = 1; n <= Curves; ++n)
            behind = behind || xy->Curve(n)->Behind();
        if (!behind && complete < 0)
            complete = double(wall.nsecsElapsed()) / 1e6;
    });
    for (auto _ : state) {
        QElapsedTimer beat;
        wall.start();
        beat.start();
        QTimer feed, refresh, heart;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            for (int i = 0; i < 10; ++i)
                row();
        });
        QObject::connect(&refresh, &QTimer::timeout, [&] {
            xy->Refresh();
            if (!ours)
                xy->Plot()->replot(QCustomPlot::rpQueuedReplot);
        });
        QObject::connect(&heart, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, double(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });
        feed.start(10);
        refresh.start(400);
        heart.start(10);
        QEventLoop loop;
        QTimer::singleShot(8000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        const double share = busy / (double(wall.nsecsElapsed()) / 1e6);
        state.counters["busy_share"] = share;
        state.counters["worst_gap_ms"] = worstGap;
        state.counters["longest_replot_ms"] = longestReplot;
        state.counters["first_full_picture_ms"] = complete;
        state.counters["replots"] = replots;
        state.counters["points"] = xy->Curve(1)->data()->size();
        if (!ours)
            gBusyBaseline = share;
        else if (share > 0)
            state.counters["busy_ratio"] = gBusyBaseline / share;
    }
    delete xy;
    TSKXYCurve::KeepPictureFrom = keepFrom;
    TSKXYChart::DrawBudgetMs = budget;
}

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RawXYReplot)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_XYReplot)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_XYGrowTick)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_XYGrowResponsive)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWorld.reset();
    return 0;
}
