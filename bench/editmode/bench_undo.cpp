// Undo and redo against making the same change directly, on a worksheet of 400 instruments:
// a drag of 50 marked instruments (each moved by 10 pixels) and a property change of one
// instrument. Each iteration makes the change and takes it back, so the worksheet ends as it
// began; the direct baseline calls the setters, the others go through the history. The ratio
// to watch is Undo/Direct (target at most 2, and under 50 ms per step); bytes_per_step is the
// memory one recorded step holds.
#include "uEditMode.h"
#include "uFileLoader.h"
#include "uFileHandling.h"
#include "uInit.h"
#include "uMain.h"
#include "uSKNumericDisp.h"
#include "uSheet.h"
#include "uUndo.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace skopra;

namespace {

constexpr int Instruments = 400;
constexpr int Dragged = 50;

std::vector<TSKElement*> Workspace() {
    static std::vector<TSKElement*> elements = [] {
        auto* form = new TMainForm;
        InitMainWindow(form);
        form->resize(1600, 1000);
        form->show();
        QApplication::processEvents();
        FileHandling->NewProject();
        std::vector<TSKElement*> v;
        for (int i = 0; i < Instruments; ++i) {
            TSKElement* e = TSKNumericDisp::CreateInstance();
            e->SetLeft(10 + (i % 20) * 70);
            e->SetTop(10 + (i / 20) * 45);
            e->SetSource("#" + std::to_string(i % 900 + 1));
            e->show();
            v.push_back(e);
        }
        QApplication::processEvents();
        return v;
    }();
    return elements;
}

void MoveBy(const std::vector<TSKElement*>& v, int dx) {
    for (int i = 0; i < Dragged; ++i)
        v[i]->SetLeft(v[i]->Left() + dx);
}

// The change as the edit mode records it.
void RecordedMove(const std::vector<TSKElement*>& v, int dx) {
    TChangeScope change;
    for (int i = 0; i < Dragged; ++i)
        change.Touch(v[i]);
    MoveBy(v, dx);
}

void BM_DragDirect(benchmark::State& state) {
    const auto v = Workspace();
    for (auto _ : state) {
        MoveBy(v, 10);
        MoveBy(v, -10);
    }
}

void BM_DragRecorded(benchmark::State& state) {
    const auto v = Workspace();
    UndoLog().Clear();
    for (auto _ : state) {
        RecordedMove(v, 10);
        RecordedMove(v, -10);
    }
    UndoLog().Clear();
}

void BM_DragUndoRedo(benchmark::State& state) {
    const auto v = Workspace();
    UndoLog().Clear();
    RecordedMove(v, 10);
    QUndoStack& stack = UndoLog().Stack();
    for (auto _ : state) {
        stack.undo();
        stack.redo();
    }
    stack.undo();
    UndoLog().Clear();
}

void BM_PropertyDirect(benchmark::State& state) {
    const auto v = Workspace();
    TSKElement* e = v[Instruments / 2];
    for (auto _ : state) {
        e->SetFrameColor(0x0000FF);
        e->SetFrameColor(clSilver);
    }
}

void BM_PropertyUndoRedo(benchmark::State& state) {
    const auto v = Workspace();
    TSKElement* e = v[Instruments / 2];
    UndoLog().Clear();
    {
        TChangeScope change;
        change.Touch(e);
        e->SetFrameColor(0x0000FF);
    }
    QUndoStack& stack = UndoLog().Stack();
    for (auto _ : state) {
        stack.undo();
        stack.redo();
    }
    stack.undo();
    UndoLog().Clear();
}

// What one step holds: the texts of the touched instruments, before and after.
void BM_StepMemory(benchmark::State& state) {
    const auto v = Workspace();
    const int n = int(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        TUndoChange change;
        for (int i = 0; i < n; ++i) {
            TUndoRecord r;
            r.Before.Text = r.After.Text = TFileLoad::ElementText(v[i]);
            std::tie(r.Before.Sheet, r.Before.Pos) = TUndoLog::PlaceOf(v[i]);
            r.After.Sheet = r.Before.Sheet;
            r.After.Pos = r.Before.Pos;
            change.Elements.push_back(std::move(r));
        }
        bytes = change.Bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_step"] = double(bytes);
}

} // namespace

BENCHMARK(BM_DragDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragRecorded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyUndoRedo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepMemory)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
