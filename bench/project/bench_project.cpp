// Delivery of a command to 100 listening displays against running their 100 programs directly,
// one refresh tick of 200 displays with the worksheet's repaint against the same picture made of
// stock Qt labels, and saving and loading a project of 1,000 instruments against 100 ms. Times
// are medians of repetitions; instruction counts (callgrind) go with the ratios at the end.
#include "TestProject.h"
#include "UInterpreter.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uSKInstruments.h"
#include "uSKNumericDisp.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

#include "../common/uMeasure.h"

using namespace skopra;

namespace {

test::TProjectWorkspace* Workspace = nullptr;

void EmptyWorkspace() {
    Workspace->Empty();
    CurrentSheet->resize(1920, 1080);
}

std::vector<TSKNumericDisp*> AddDisplays(int count, const char* formula) {
    std::vector<TSKNumericDisp*> list;
    for (int i = 0; i < count; ++i) {
        auto* d = static_cast<TSKNumericDisp*>(TSKNumericDisp::CreateInstance());
        d->SetSource(formula);
        d->SetDenom("Display " + std::to_string(i));
        d->SetShowName(true);
        d->SetLeft(i % 9 * 210);
        d->SetTop(i / 9 % 20 * 52);
        list.push_back(d);
    }
    CompileAll();
    return list;
}

constexpr const char* Formula = "#5*1,8+32";

// Framework overhead: a command decoded and delivered to 100 displays (their formula run, the
// result handed over for drawing) against the bare interpretation of the same 100 programs.
void Interpret100(long n, benchmark::State* state = nullptr) {
    EmptyWorkspace();
    const auto displays = AddDisplays(100, Formula);
    Terminal->Kanal[5].Value = 12.3;
    auto once = [&] {
        std::lock_guard guard(Terminal->Lock);
        for (TSKNumericDisp* d : displays) {
            Interpreter.Program = &d->Rpn;
            Interpreter.Interpret();
            benchmark::DoNotOptimize(Interpreter.Result);
        }
    };
    bench::Repeat(state, n, once);
}

void Decode100(long n, benchmark::State* state = nullptr) {
    EmptyWorkspace();
    AddDisplays(100, Formula);
    bool delivered;
    bench::Repeat(state, n, [&] { benchmark::DoNotOptimize(Terminal->Decode("#5F12,3;", nullptr, true, delivered)); });
    Terminal->RefreshAll();
}

void BM_Interpret100Programs(benchmark::State& state) { Interpret100(0, &state); }
void BM_DecodeTo100Displays(benchmark::State& state) { Decode100(0, &state); }

double ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The two sides of the framework overhead in alternating short bursts on the same 100 displays,
// so each pair meets the same state of the shared machine; the median of the pairs' ratios.
double gPairedRatio = 0, gPairedOurs = 0, gPairedBaseline = 0;
void BM_FrameworkOverheadPaired(benchmark::State& state) {
    EmptyWorkspace();
    const auto displays = AddDisplays(100, Formula);
    constexpr int Pairs = 301, Burst = 200;
    std::vector<double> ours, base, ratios;
    bool delivered;
    for (auto _ : state) {
        for (int p = 0; p < Pairs; ++p) {
            const double t0 = ThreadCpuNs();
            for (int i = 0; i < Burst; ++i)
                benchmark::DoNotOptimize(Terminal->Decode("#5F12,3;", nullptr, true, delivered));
            const double t1 = ThreadCpuNs();
            for (int i = 0; i < Burst; ++i) {
                std::lock_guard guard(Terminal->Lock);
                for (TSKNumericDisp* d : displays) {
                    Interpreter.Program = &d->Rpn;
                    Interpreter.Interpret();
                    benchmark::DoNotOptimize(Interpreter.Result);
                }
            }
            const double t2 = ThreadCpuNs();
            ours.push_back((t1 - t0) / Burst);
            base.push_back((t2 - t1) / Burst);
            ratios.push_back((t2 - t1) / (t1 - t0));
        }
    }
    Terminal->RefreshAll();
    gPairedRatio = Median(ratios);
    gPairedOurs = Median(ours);
    gPairedBaseline = Median(base);
    state.counters["ratio"] = gPairedRatio;
    state.counters["decode_ns"] = gPairedOurs;
    state.counters["interpret_ns"] = gPairedBaseline;
}

// A refresh tick with 200 pending displays as the user sees it: RefreshAll sets the texts and the
// worksheet is painted (rendered into an image of its size, as the screen would get it).
void Refresh200(long n, benchmark::State* state = nullptr) {
    EmptyWorkspace();
    const auto displays = AddDisplays(200, Formula);
    CurrentSheet->show(); // after the displays, so they are shown with it
    QImage screen(CurrentSheet->size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    auto tick = [&] {
        Terminal->RefreshAll();
        QPainter p(&screen);
        CurrentSheet->render(&p);
    };
    auto receive = [&] {
        ++k;
        for (TSKNumericDisp* d : displays)
            d->ReceiveNumber(k + 0.125);
    };
    if (state) {
        for (auto _ : *state) {
            state->PauseTiming();
            receive();
            state->ResumeTiming();
            tick();
        }
    } else {
        for (long i = 0; i < n; ++i) {
            receive();
            tick();
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_SHOT"))
        screen.save(qEnvironmentVariable("BENCH_SHOT") + "-refresh.png");
    CurrentSheet->hide();
}

// The baseline: the same 200 cells built from stock Qt widgets (a white framed box, the caption
// and the value label in the displays' own fonts and places), the new values' texts set
// directly, and the same rendering.
void Labels200(long n, benchmark::State* state = nullptr) {
    EmptyWorkspace();
    const auto model = AddDisplays(1, Formula).front();
    const auto* caption = model->findChild<QLabel*>("CaptionLabel");
    const auto* value = model->findChild<QLabel*>("ValueLabel");
    QWidget sheet;
    sheet.resize(CurrentSheet->size());
    sheet.setAutoFillBackground(true);
    std::vector<QLabel*> values;
    const int frame = caption->x() - 3; // the displays' frame width
    for (int i = 0; i < 200; ++i) {
        auto* cell = new QFrame(&sheet);
        cell->setGeometry(i % 9 * 210, i / 9 % 20 * 52, model->width(), model->height());
        cell->setFrameStyle(QFrame::Box | QFrame::Plain);
        cell->setLineWidth(frame);
        cell->setAutoFillBackground(true);
        QPalette colours = cell->palette();
        colours.setColor(QPalette::Window, Qt::white);
        cell->setPalette(colours);
        auto* c = new QLabel(QString("Display %1=").arg(i), cell);
        c->setFont(caption->font());
        c->setAlignment(caption->alignment());
        const int captionWidth = c->fontMetrics().horizontalAdvance(c->text());
        c->setGeometry(frame + 3, frame, captionWidth, caption->height());
        auto* v = new QLabel(cell);
        v->setFont(value->font());
        v->setAlignment(value->alignment());
        v->setGeometry(frame + captionWidth - 3, frame, model->width() - 2 * frame - captionWidth, value->height());
        values.push_back(v);
    }
    sheet.show();
    QImage screen(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    auto tick = [&] {
        ++k;
        const QString text = QString::number(k + 0.125, 'f', 2);
        for (QLabel* v : values)
            v->setText(text);
        QPainter p(&screen);
        sheet.render(&p);
    };
    bench::Repeat(state, n, tick);
    if (qEnvironmentVariableIsSet("BENCH_SHOT"))
        screen.save(qEnvironmentVariable("BENCH_SHOT") + "-labels.png");
}

void BM_RefreshTick200Pending(benchmark::State& state) { Refresh200(0, &state); }
void BM_RefreshTick200LabelsBaseline(benchmark::State& state) { Labels200(0, &state); }

constexpr int Repetitions = 5;
// The least of the repetitions too: the run least disturbed by the shared machine.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_Interpret100Programs)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_DecodeTo100Displays)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_FrameworkOverheadPaired)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTick200Pending)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_RefreshTick200LabelsBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

void BuildThousand() {
    EmptyWorkspace();
    for (int s = 0; s < 10; ++s) {
        if (s > 0) {
            SheetList.push_back(new TSheetBase);
            CurrentSheet = SheetList.back();
        }
        AddDisplays(100, Formula);
    }
}

void BM_SaveProject1000(benchmark::State& state) {
    QTemporaryDir dir;
    ProjectPath = dir.filePath("bench.skop").toStdString();
    BuildThousand();
    bool ok = true;
    for (auto _ : state)
        TFileLoad::SaveProject(ok);
    if (!ok)
        state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveProject1000)->Unit(benchmark::kMillisecond);

void BM_LoadProject1000(benchmark::State& state) {
    QTemporaryDir dir;
    ProjectPath = dir.filePath("bench.skop").toStdString();
    BuildThousand();
    bool ok = true;
    TFileLoad::SaveProject(ok);
    for (auto _ : state) {
        state.PauseTiming();
        EmptyWorkspace();
        state.ResumeTiming();
        TFileLoad::LoadProject(ok);
    }
    if (!ok)
        state.SkipWithError("load failed");
    state.counters["instruments"] = static_cast<double>(SheetList.size() * SheetList.front()->ElementList.size());
}
BENCHMARK(BM_LoadProject1000)->Unit(benchmark::kMillisecond);

// One figure: baseline over ours in median CPU time and in instructions per iteration.
void PrintRatio(const char* what, const bench::TMedianReporter& r, const char* baseline, const char* ours,
                const char* baselineBody, const char* oursBody, long small, long large, bool count) {
    const double tb = r.Median(baseline), to = r.Median(ours);
    if (tb < 0 || to < 0)
        return;
    double ib = -1, io = -1;
    if (count) {
        ib = bench::InstructionsPerIteration(baselineBody, small, large);
        io = bench::InstructionsPerIteration(oursBody, small, large);
    }
    std::printf("%s: time %.2f (%.4g vs %.4g, median of %d)", what, tb / to, to, tb, Repetitions);
    if (const double lb = r.Least(baseline), lo = r.Least(ours); lb > 0 && lo > 0)
        std::printf(", least time %.2f (%.4g vs %.4g)", lb / lo, lo, lb);
    if (ib > 0 && io > 0)
        std::printf(", instructions %.2f (%.0f vs %.0f)", ib / io, io, ib);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TProjectWorkspace workspace;
    Workspace = &workspace;
    bench::RunCountedBody(argc, argv,
                          {{"interpret100", [](long n) { Interpret100(n); }},
                           {"decode100", [](long n) { Decode100(n); }},
                           {"refresh200", [](long n) { Refresh200(n); }},
                           {"labels200", [](long n) { Labels200(n); }}});
    const bool count = bench::CountingWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios, baseline over ours (>= 1: ours takes less), in median CPU time and in instructions per\n"
                "iteration counted by callgrind%s:\n",
                count ? "" : " (not counted: no valgrind)");
    PrintRatio("Decode to 100 displays against Interpret of the same 100 (framework overhead, ns)", reporter,
               "BM_Interpret100Programs", "BM_DecodeTo100Displays", "interpret100", "decode100", 1000, 11000, count);
    if (gPairedRatio > 0)
        std::printf("  the same in %d alternating pairs of bursts: median ratio %.2f (%.4g vs %.4g ns)\n", 301,
                    gPairedRatio, gPairedOurs, gPairedBaseline);
    PrintRatio("RefreshAll of 200 displays and the worksheet's repaint against 200 Qt labels (ms)", reporter,
               "BM_RefreshTick200LabelsBaseline", "BM_RefreshTick200Pending", "labels200", "refresh200", 5, 25, count);
    benchmark::Shutdown();
    return 0;
}
