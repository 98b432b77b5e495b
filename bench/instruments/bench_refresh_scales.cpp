// One refresh tick (RefreshAll and the repaint it causes) on a shown worksheet where every
// instrument has a new value: 100 analog displays and 100 bar graphs against the baseline of
// 200 numeric displays, measured the same way in the same run. The figures to watch are the
// ratio of the two times (at most 2) and period_share, the tick's part of the 400 ms refresh
// period (below 0.05).
#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"
#include "uSKNumericDisp.h"
#include "uSheetBase.h"
#include "uTerminal.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace skopra;

namespace {

constexpr double RefreshPeriod = 0.4;

struct TBenchSheet {
    TTerminal Term;
    QWidget Window;
    TSheetBase* Sheet;
    std::vector<TSKElement*> Instruments;

    explicit TBenchSheet(const std::vector<std::function<TSKElement*()>>& makers) {
        Terminal = &Term;
        Window.resize(1600, 1000);
        Sheet = new TSheetBase(&Window);
        Sheet->setGeometry(0, 0, 1600, 1000);
        SheetList = {Sheet};
        CurrentSheet = Sheet;
        // 20 columns of 80 pixels, 10 rows of 100: every instrument is in view.
        int i = 0;
        for (const auto& make : makers) {
            TSKElement* e = make();
            e->SetLeft(80 * (i % 20));
            e->SetTop(100 * (i / 20));
            e->SetWidth(78);
            e->SetHeight(i % 2 ? 98 : 40);
            e->show();
            Instruments.push_back(e);
            ++i;
        }
        RebuildRefreshList();
        Window.show();
        QApplication::processEvents();
    }
    ~TBenchSheet() {
        delete Sheet;
        SheetList.clear();
        CurrentSheet = nullptr;
        Terminal = nullptr;
    }
    // Every instrument gets a value that moves its needle, bar or text, then one tick is drawn.
    void Tick(long n) {
        const double base = n % 2 ? 20 : 80;
        int i = 0;
        for (TSKElement* e : Instruments)
            e->ReceiveNumberInLock(base + i++ % 10);
        Term.RefreshAll();
        QApplication::processEvents();
    }
};

void Run(benchmark::State& state, const std::vector<std::function<TSKElement*()>>& makers) {
    TBenchSheet sheet(makers);
    long n = 0;
    for (auto _ : state)
        sheet.Tick(n++);
    state.counters["tick_ms"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1000,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["period_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * RefreshPeriod,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickNumericDisplays(benchmark::State& state) {
    Run(state, std::vector<std::function<TSKElement*()>>(200, [] { return TSKNumericDisp::CreateInstance(); }));
}

void BM_TickAnalogAndBars(benchmark::State& state) {
    std::vector<std::function<TSKElement*()>> makers;
    for (int i = 0; i < 100; ++i) {
        makers.emplace_back([] { return TSKAnalogDisp::CreateInstance(); });
        makers.emplace_back([] { return TSKBargraph::CreateInstance(); });
    }
    Run(state, makers);
}

BENCHMARK(BM_TickNumericDisplays)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_TickAnalogAndBars)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
