// Opening a project as the user does (the real loader behind the main window's open command,
// the edit page shown afterwards and the window painted once) for generated projects of 1,000,
// 4,000 and 10,000 instruments on one worksheet and of 100 and 1,000 worksheets. The figure is
// linear growth: 4,000 instruments take at most five times as long as 1,000 measured in the same
// run; the absolute times go with it. Instruction counts (callgrind) of one open of 1,000 and of
// 4,000 instruments give the same ratio free of the shared machine's swings.
#include "TestProject.h"
#include "uFileLoader.h"
#include "uSKControls.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

#include "../common/uMeasure.h"

using namespace skopra;

namespace {

test::TProjectWorkspace* Workspace = nullptr;
QTemporaryDir* Folder = nullptr;

// Kinds a dashboard is mostly made of, in turn.
constexpr const char* Kinds[] = {"SKNUMERICDISP", "SKLED", "SKBUTTON", "SKNUMERICOUT", "SKREMOTELABEL", "SKBarGraph"};

double CpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The project file as the program writes it, made once per size.
std::string ProjectFile(int instruments, int sheets) {
    static std::map<std::pair<int, int>, std::string> made;
    std::string& path = made[{instruments, sheets}];
    if (!path.empty())
        return path;
    Workspace->Empty();
    for (int s = 1; s < sheets; ++s) {
        TabLeiste->AddTab();
        TabLeiste->Select(TabLeiste->Count() - 1);
    }
    for (int i = 0; i < instruments; ++i) {
        const TSKClass* c = FindSKClass(Kinds[i % std::size(Kinds)]);
        TSKElement* e = c->CreateInstance();
        e->SetLeft(i % 40 * 220);
        e->SetTop(i / 40 % 250 * 36);
        e->SetDenom("Wert " + std::to_string(i));
        e->SetSource("#" + std::to_string(50 + i % 900));
    }
    path = Folder->filePath(QString("open-%1-%2.skop").arg(instruments).arg(sheets)).toStdString();
    ProjectPath = path;
    ProjectDir = Folder->path().toStdString() + "/";
    bool ok = false;
    TFileLoad::SaveProject(ok);
    if (!ok)
        std::abort();
    Workspace->Empty();
    return path;
}

// Until nothing is left to do, as the window's event loop would after the open.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    MainForm->repaint();
    QApplication::processEvents();
}

void Open(const std::string& path) {
    FileHandling->OpenProjectFile(path);
    Settle();
}

void BM_Open(benchmark::State& state) {
    const int instruments = int(state.range(0)), sheets = int(state.range(1));
    const std::string path = ProjectFile(instruments, sheets);
    double clearMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double t0 = CpuNs();
        Workspace->Empty();
        clearMs = (CpuNs() - t0) / 1e6;
        state.ResumeTiming();
        Open(path);
    }
    std::size_t loaded = 0;
    ForEachElement([&](TSKElement* e) { loaded += !e->Attached; });
    if (loaded != std::size_t(instruments) || SheetList.size() != std::size_t(sheets))
        state.SkipWithError("the project did not open whole");
    state.counters["instruments"] = double(loaded);
    state.counters["sheets"] = double(SheetList.size());
    // Emptying the workspace again (the next open's first step) is not in the time above.
    state.counters["clear_ms"] = clearMs;
}

constexpr int Repetitions = 3;
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Open)
    ->ArgNames({"instruments", "sheets"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({10000, 1})
    ->Args({0, 100})
    ->Args({0, 1000})
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// In a counting child: the file is made first (the same in both children), then opened n times.
void CountedOpen(int instruments, long n) {
    const std::string path = ProjectFile(instruments, 1);
    for (long i = 0; i < n; ++i) {
        Workspace->Empty();
        Open(path);
    }
}

double InstructionsOfOneOpen(const char* body) {
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return -1;
    self[len] = '\0';
    const double none = bench::detail::Collected(self, body, 0);
    const double one = bench::detail::Collected(self, body, 1);
    return none < 0 || one < 0 ? -1 : one - none;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Folder = &folder;
    test::TProjectWorkspace workspace;
    Workspace = &workspace;
    bench::RunCountedBody(argc, argv,
                          {{"open1000", [](long n) { CountedOpen(1000, n); }},
                           {"open4000", [](long n) { CountedOpen(4000, n); }}});
    const bool count = bench::CountingWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double t1 = reporter.Median("BM_Open/instruments:1000/sheets:1");
    const double t4 = reporter.Median("BM_Open/instruments:4000/sheets:1");
    const double t10 = reporter.Median("BM_Open/instruments:10000/sheets:1");
    const double s100 = reporter.Median("BM_Open/instruments:0/sheets:100");
    const double s1000 = reporter.Median("BM_Open/instruments:0/sheets:1000");
    std::printf("\nOpening, median CPU time of %d opens (ms): 1,000 instruments %.0f, 4,000 %.0f, 10,000 %.0f; "
                "100 worksheets %.0f, 1,000 worksheets %.0f\n",
                Repetitions, t1, t4, t10, s100, s1000);
    if (t1 > 0 && t4 > 0)
        std::printf("4,000 against 1,000 instruments: time ratio %.2f (linear: 4, limit 5)\n", t4 / t1);
    if (t1 > 0 && t10 > 0)
        std::printf("10,000 against 1,000 instruments: time ratio %.2f (linear: 10)\n", t10 / t1);
    if (s100 > 0 && s1000 > 0)
        std::printf("1,000 against 100 worksheets: time ratio %.2f (linear: 10)\n", s1000 / s100);
    if (count) {
        const double i1 = InstructionsOfOneOpen("open1000"), i4 = InstructionsOfOneOpen("open4000");
        if (i1 > 0 && i4 > 0)
            std::printf("4,000 against 1,000 instruments: instruction ratio %.2f (%.4g vs %.4g per open)\n", i4 / i1,
                        i4, i1);
    } else {
        std::printf("(instructions not counted: no valgrind)\n");
    }
    benchmark::Shutdown();
    return 0;
}
