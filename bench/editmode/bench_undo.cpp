// Undo and redo against making the same change directly, on a worksheet of 400 instruments:
// a drag of 50 marked instruments (each moved by 10 pixels) and a property change of one
// instrument (its frame colour). Each iteration makes the change and takes it back (two
// operations), so the worksheet ends as it began; the undo benchmarks undo and redo (also two
// operations). The direct baselines change the instruments without the history: the drag and
// the property through their setters, the property also through its row on the property page as
// a user types it. The ratios to watch are UndoRedo/Direct (target at most 2, and under 50 ms
// per step); bytes_per_step is the memory one recorded step holds.
#include "uEditMode.h"
#include "uFileLoader.h"
#include "uFileHandling.h"
#include "uInit.h"
#include "uMain.h"
#include "uPropertyEditor.h"
#include "uSKNumericDisp.h"
#include "uSheet.h"
#include "uUndo.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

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

// The same step in the middle of a longer history, as it mostly is: undoing it leaves steps to
// undo and to redo, and the project unsaved, so the buttons and the title stay as they are.
void BM_PropertyUndoRedoInHistory(benchmark::State& state) {
    const auto v = Workspace();
    TSKElement* e = v[Instruments / 2];
    UndoLog().Clear();
    const auto step = [](TSKElement* x, auto&& change) {
        TChangeScope scope;
        scope.Touch(x);
        change(x);
    };
    step(v[0], [](TSKElement* x) { x->SetLeft(x->Left() + 10); });
    step(e, [](TSKElement* x) { x->SetFrameColor(0x0000FF); });
    step(v[1], [](TSKElement* x) { x->SetLeft(x->Left() + 10); });
    QUndoStack& stack = UndoLog().Stack();
    stack.undo();
    for (auto _ : state) {
        stack.undo();
        stack.redo();
    }
    while (stack.canUndo())
        stack.undo();
    UndoLog().Clear();
}

// The frame colour as a user changes it: its text in the row, then the row writes it through
// to the instrument. Nothing is recorded (no change log while it runs).
void BM_PropertyRow(benchmark::State& state) {
    const auto v = Workspace();
    TSKElement* e = v[Instruments / 2];
    ShowProperties(e);
    TEEEFarbe* row = nullptr;
    for (TEEEintrag* r : CurrentListing ? CurrentListing->Entries : std::vector<TEEEintrag*>{})
        if (auto* c = dynamic_cast<TEEEFarbe*>(r); c && c->Label->text() == EERS(uskcontrols::sskframecol))
            row = c;
    if (!row) {
        state.SkipWithError("no frame colour row");
        return;
    }
    TChangeLog* const log = std::exchange(ChangeLog, nullptr);
    for (auto _ : state) {
        row->Edit->setText("$000000FF");
        row->WriteValue(row->Edit);
        row->Edit->setText("$00C0C0C0");
        row->WriteValue(row->Edit);
    }
    ChangeLog = log;
    if (e->FrameColor() != clSilver)
        state.SkipWithError("the row did not write the colour");
    HideProperties();
}

// What one recorded step holds: a drag of n instruments, or (n = 0) the frame colour of one.
void BM_StepMemory(benchmark::State& state) {
    const auto v = Workspace();
    const int n = int(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        UndoLog().Clear();
        state.ResumeTiming();
        if (n == 0) {
            TChangeScope change;
            change.Touch(v[0]);
            v[0]->SetFrameColor(0x0000FF);
        } else {
            TChangeScope change;
            for (int i = 0; i < n; ++i)
                change.Touch(v[i]);
            for (int i = 0; i < n; ++i)
                v[i]->SetLeft(v[i]->Left() + 10);
        }
        bytes = UndoLog().StepBytes(0);
        UndoLog().Stack().undo();
    }
    UndoLog().Clear();
    state.counters["bytes_per_step"] = double(bytes);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed count of iterations (SKOPRA_BENCH_ITERATIONS) makes instruction counts under
    // callgrind comparable between two runs.
    const int iterations = qEnvironmentVariableIntValue("SKOPRA_BENCH_ITERATIONS");
    const auto add = [iterations](const char* name, void (*f)(benchmark::State&), benchmark::TimeUnit unit) {
        auto* b = benchmark::RegisterBenchmark(name, f)->Unit(unit);
        if (iterations > 0)
            b->Iterations(iterations);
        return b;
    };
    add("BM_DragDirect", BM_DragDirect, benchmark::kMillisecond);
    add("BM_DragRecorded", BM_DragRecorded, benchmark::kMillisecond);
    add("BM_DragUndoRedo", BM_DragUndoRedo, benchmark::kMillisecond);
    add("BM_PropertyDirect", BM_PropertyDirect, benchmark::kMicrosecond);
    add("BM_PropertyRow", BM_PropertyRow, benchmark::kMicrosecond);
    add("BM_PropertyUndoRedo", BM_PropertyUndoRedo, benchmark::kMicrosecond);
    add("BM_PropertyUndoRedoInHistory", BM_PropertyUndoRedoInHistory, benchmark::kMicrosecond);
    add("BM_StepMemory", BM_StepMemory, benchmark::kMicrosecond)->Arg(0)->Arg(1)->Arg(50);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
