// Dragging an instrument on a worksheet in edit mode: one synthetic mouse move and the repaint
// it causes, on a worksheet with 200 instruments over a full-size background picture. The
// figure to watch is budget_ratio, the time per move against the 16 ms of one frame at 60 Hz
// (below 1 keeps up with the mouse). The same move on an empty worksheet is the baseline.
#include "UInterpreter.h"
#include "ULexer.h"
#include "uEditMode.h"
#include "uSKNumericDisp.h"
#include "uSheetBase.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace skopra;

namespace {

constexpr double FrameBudget = 0.016;

class TPictureBackground : public TEditBackground {
public:
    explicit TPictureBackground(QSize size) : fPicture(size) {
        QPainter p(&fPicture);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(0xEC, 0xEA, 0xD2));
        g.setColorAt(1, QColor(0x90, 0xB0, 0xD0));
        p.fillRect(fPicture.rect(), g);
    }
    TColor EditColor() const override { return 0xD2EAEC; }
    void PaintPicture(QPainter& p, const QRect& exposed, QSize area) const override {
        const QRect visible = exposed.intersected(QRect(QPoint(), area)).intersected(fPicture.rect());
        p.drawPixmap(visible.topLeft(), fPicture, visible);
    }

private:
    QPixmap fPicture;
};

// Counts the overlay's paint events, to show that every move is really repainted.
struct TPaintCounter : QObject {
    long Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

struct TBenchSheet {
    QWidget Window;
    TSheetBase* Sheet;
    TPictureBackground Background{QSize(1600, 1000)};
    TSKNumericDisp* Dragged = nullptr;

    explicit TBenchSheet(int instruments) {
        Window.resize(1600, 1000);
        Sheet = new TSheetBase(&Window);
        Sheet->setGeometry(0, 0, 1600, 1000);
        SheetList = {Sheet};
        CurrentSheet = Sheet;
        new TEditPanel(Sheet, &Background);
        for (int i = 0; i < instruments; ++i) {
            auto* d = new TSKNumericDisp(Sheet);
            d->SetLeft(10 + (i % 20) * 78);
            d->SetTop(10 + (i / 20) * 95);
            d->SetWidth(74);
            d->SetHeight(40);
            d->show();
        }
        // The one dragged is a full-size display in the middle, over the others.
        Dragged = new TSKNumericDisp(Sheet);
        Dragged->SetLeft(600);
        Dragged->SetTop(400);
        Dragged->show();
        Window.show();
        SetEditMode(true);
        QApplication::processEvents();
        FitAllEditComps();
        QApplication::processEvents();
    }
    ~TBenchSheet() {
        SetEditMode(false);
        while (!Sheet->ElementList.empty())
            delete Sheet->ElementList.back();
        SheetList.clear();
        CurrentSheet = nullptr;
    }

    void Send(QEvent::Type type, QPoint sheetPoint, Qt::MouseButton button, Qt::MouseButtons buttons) {
        TEditPanel* panel = Dragged->EditComp->Panel();
        const QPoint local = panel->mapFrom(Sheet, sheetPoint);
        QMouseEvent e(type, local, panel->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    }
};

void Drag(benchmark::State& state, int instruments) {
    TBenchSheet bench(instruments);
    const QPoint start = bench.Dragged->geometry().center();
    TPaintCounter counter;
    EditPanelOf(bench.Sheet)->installEventFilter(&counter);
    bench.Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // A circle of 200 pixels' diameter, so every move uncovers other instruments.
        const double a = (step++ % 60) * 2 * 3.14159265 / 60;
        const QPoint to = start + QPoint(int(100 * std::cos(a)), int(100 * std::sin(a)));
        bench.Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents(); // the repaint of what the move uncovered and covered
    }
    bench.Send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    state.counters["paints_per_move"] = double(counter.Paints) / double(state.iterations());
    state.counters["budget_ratio"] = benchmark::Counter(
        FrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DragOnEmptySheet(benchmark::State& state) {
    Drag(state, 0);
}
void BM_DragAmong200Instruments(benchmark::State& state) {
    Drag(state, 200);
}

BENCHMARK(BM_DragOnEmptySheet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DragAmong200Instruments)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildOperatorTable();
    BuildFunctionTable();
    InstallEditMode();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
