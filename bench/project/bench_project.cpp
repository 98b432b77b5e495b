// Delivery of a command to 100 listening displays against running their 100 programs directly,
// one refresh tick of 200 displays against the 400 ms refresh period, and saving and loading a
// project of 1,000 instruments against 100 ms.
#include "TestProject.h"
#include "UInterpreter.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uSKInstruments.h"
#include "uSKNumericDisp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

void BM_Interpret100Programs(benchmark::State& state) {
    EmptyWorkspace();
    const auto displays = AddDisplays(100, Formula);
    Terminal->Kanal[5].Value = 12.3;
    for (auto _ : state) {
        std::lock_guard guard(Terminal->Lock);
        for (TSKNumericDisp* d : displays) {
            Interpreter.Program = &d->Rpn;
            Interpreter.Interpret();
            benchmark::DoNotOptimize(Interpreter.Result);
        }
    }
}
BENCHMARK(BM_Interpret100Programs);

void BM_DecodeTo100Displays(benchmark::State& state) {
    EmptyWorkspace();
    AddDisplays(100, Formula);
    bool delivered;
    for (auto _ : state)
        benchmark::DoNotOptimize(Terminal->Decode("#5F12,3;", nullptr, true, delivered));
    Terminal->RefreshAll();
}
BENCHMARK(BM_DecodeTo100Displays);

void BM_RefreshTick200Pending(benchmark::State& state) {
    EmptyWorkspace();
    CurrentSheet->show();
    const auto displays = AddDisplays(200, Formula);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        for (TSKNumericDisp* d : displays)
            d->ReceiveNumber(n + 0.125);
        state.ResumeTiming();
        Terminal->RefreshAll();
    }
    CurrentSheet->hide();
}
BENCHMARK(BM_RefreshTick200Pending)->Unit(benchmark::kMicrosecond);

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::TProjectWorkspace workspace;
    Workspace = &workspace;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
