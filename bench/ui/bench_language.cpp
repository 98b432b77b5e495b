// A language switch with 200 instruments on 4 worksheets against building the same window (with
// the same instruments) at start-up, in the same run. The window exists once per process, so
// the build is measured once, first; the switch alternates English, Chinese and German.
#include "uAbout.h"
#include "uInit.h"
#include "uLangUpdate.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uPorts.h"
#include "uSKControls.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace skopra;

namespace {

constexpr int Sheets = 4;
constexpr int PerSheet = 50;

void PlaceInstruments() {
    std::vector<std::function<void()>> create;
    for (const auto& [cls, make] : MainHooks.CreateInstance)
        create.push_back(make);
    for (int s = 0; s < Sheets; ++s) {
        if (s > 0)
            TabLeiste->AddTab();
        for (int i = 0; i < PerSheet; ++i)
            create[(s * PerSheet + i) % create.size()]();
    }
}

void BuildWindow() {
    auto* form = new TMainForm;
    InitMainWindow(form);
    form->FormAbout = new TFormAbout(form);
    form->show();
    QApplication::processEvents();
    PlaceInstruments();
    QApplication::processEvents();
}

void BM_BuildWindowAtStartup(benchmark::State& state) {
    for (auto _ : state) {
        if (MainForm) {
            state.SkipWithError("the window exists already");
            break;
        }
        BuildWindow();
    }
    state.counters["instruments"] = double(Sheets * PerSheet);
}
BENCHMARK(BM_BuildWindowAtStartup)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LanguageSwitch(benchmark::State& state) {
    if (!MainForm)
        BuildWindow();
    // The parts a switch builds once (ribbon pages, interface pages) are built before timing.
    TLanguage::SetLanguage("de");
    QApplication::processEvents();
    const char* codes[] = {"en", "zh", "de"};
    int i = 0;
    for (auto _ : state) {
        TLanguage::SetLanguage(codes[i++ % 3]);
        QApplication::processEvents();
    }
    int count = 0;
    ForEachElement([&](TSKElement* e) { count += !e->Attached; });
    state.counters["instruments"] = count;
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TSKPort::RemoveAll();
    return 0;
}
