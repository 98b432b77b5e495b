// The terminal display's redraw of a full screen of cells (copies of one cached picture per byte
// value) against the baseline of drawing every cell's character and code as text, the way a
// display without the cache would, on the same screen in the same run.
//
// Counter ratio_text_over_cached: how many times longer the text baseline takes.

#include "uTermBox.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using skopra::TTermBox;

constexpr int Cols = 100, Lines = 24;

std::string Stream() {
    std::string s;
    for (int i = 0; s.size() < std::size_t(Cols * Lines); ++i)
        s += "#5F" + std::to_string(i) + ";\r\n";
    s.resize(std::size_t(Cols * Lines));
    return s;
}

// Milliseconds per redraw of each, measured around the whole loop.
double gCached = 0, gText = 0;

double MsPer(std::chrono::steady_clock::time_point start, benchmark::State& state) {
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / double(state.iterations());
}

void BM_CachedCells(benchmark::State& state) {
    TTermBox box;
    box.resize(Cols * TTermBox::CellWidth + 20, Lines * TTermBox::LineHeight);
    box.show();
    box.Area()->resize(Cols * TTermBox::CellWidth, Lines * TTermBox::LineHeight);
    const std::string s = Stream();
    box.AddChars(s.data(), int(s.size()));
    QImage target(box.Area()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter p(&target);
        box.Area()->render(&p);
    }
    gCached = MsPer(start, state);
}

void BM_TextCellsBaseline(benchmark::State& state) {
    const std::string s = Stream();
    QImage target(Cols * TTermBox::CellWidth, Lines * TTermBox::LineHeight, QImage::Format_ARGB32_Premultiplied);
    QFont big("Lucida Console"), small("Segoe UI");
    big.setPointSize(11);
    small.setPointSize(6);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(target.rect(), Qt::white);
        for (int i = 0; i < int(s.size()); ++i) {
            const auto t = TTermBox::MakeChar(std::uint8_t(s[std::size_t(i)]));
            const QRect cell((i % Cols) * TTermBox::CellWidth, (i / Cols) * TTermBox::LineHeight,
                             TTermBox::CellWidth, TTermBox::LineHeight);
            if (t.IsSpecial)
                p.fillRect(cell, QColor(0xF0, 0xF0, 0xF0));
            p.setFont(big);
            p.drawText(cell.adjusted(0, 0, 0, -10), Qt::AlignCenter,
                       t.IsSpecial ? QString(QChar(t.Picture)) : QString(QChar(t.Code)));
            p.setFont(small);
            p.drawText(cell.adjusted(0, 19, 0, 0), Qt::AlignCenter,
                       QStringLiteral("%1").arg(int(t.Code), 2, 16, QLatin1Char('0')));
        }
    }
    gText = MsPer(start, state);
}

BENCHMARK(BM_CachedCells)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCellsBaseline)->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (gCached > 0 && gText > 0)
        std::printf("ratio_text_over_cached %.1f (cached %.3f ms, text %.3f ms per full redraw)\n", gText / gCached,
                    gCached, gText);
    benchmark::Shutdown();
    return 0;
}
