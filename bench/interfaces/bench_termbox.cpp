// The terminal display's redraw of a full screen of cells (copies of one cached picture per byte
// value) against the baseline of drawing every cell's character and code as text, the way a
// display without the cache would, on the same screen in the same run.
//
// The baseline is a fair text renderer: it draws with the fonts the display's pictures really
// get on this system (the asked families are resolved once, as the cache's pictures resolve
// them, so no fallback search is timed), sets each font once per redraw (all characters, then
// all codes) and has every cell's strings made beforehand. Medians of repetitions, and
// instructions per redraw counted by callgrind.

#include "uTermBox.h"

#include "../common/uMeasure.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <array>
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

// A family as this system resolves it: a family it lacks becomes the one it substitutes.
QFont Resolved(const char* family, int points) {
    QFont asked(family);
    asked.setPointSize(points);
    QFont f(QFontInfo(asked).family());
    f.setPointSize(points);
    return f;
}

void Cached(long n, benchmark::State* state = nullptr) {
    TTermBox box;
    box.resize(Cols * TTermBox::CellWidth + 20, Lines * TTermBox::LineHeight);
    box.show();
    box.Area()->resize(Cols * TTermBox::CellWidth, Lines * TTermBox::LineHeight);
    const std::string s = Stream();
    box.AddChars(s.data(), int(s.size()));
    QImage target(box.Area()->size(), QImage::Format_ARGB32_Premultiplied);
    auto redraw = [&] {
        QPainter p(&target);
        box.Area()->render(&p);
    };
    skopra::bench::Repeat(state, n, redraw);
    if (qEnvironmentVariableIsSet("BENCH_SHOT")) // to compare the two pictures
        target.save(qEnvironmentVariable("BENCH_SHOT") + "-cached.png");
}

void Text(long n, benchmark::State* state = nullptr) {
    const std::string s = Stream();
    QImage target(Cols * TTermBox::CellWidth, Lines * TTermBox::LineHeight, QImage::Format_ARGB32_Premultiplied);
    const QFont big = Resolved("Lucida Console", 11), picture = Resolved("Arial Unicode MS", 12),
                small = Resolved("Segoe UI", 6);
    struct TCell {
        QRect Upper, Lower;
        QString Char, Code;
        bool Special;
    };
    std::vector<TCell> cells;
    for (int i = 0; i < int(s.size()); ++i) {
        const auto t = TTermBox::MakeChar(std::uint8_t(s[std::size_t(i)]));
        const QRect cell((i % Cols) * TTermBox::CellWidth, (i / Cols) * TTermBox::LineHeight, TTermBox::CellWidth,
                         TTermBox::LineHeight);
        cells.push_back({QRect(cell.x(), cell.y(), TTermBox::CellWidth, 20),
                         QRect(cell.x(), cell.y() + 19, TTermBox::CellWidth, 11),
                         t.IsSpecial ? QString(QChar(t.Picture)) : QString(QChar(t.Code)),
                         QStringLiteral("%1").arg(int(t.Code), 2, 16, QLatin1Char('0')).toUpper(), t.IsSpecial});
    }
    auto redraw = [&] {
        QPainter p(&target);
        p.fillRect(target.rect(), Qt::white);
        for (const TCell& c : cells)
            if (c.Special)
                p.fillRect(c.Upper.united(c.Lower), QColor(0xF0, 0xF0, 0xF0));
        p.setPen(Qt::black);
        p.setFont(big);
        for (const TCell& c : cells)
            if (!c.Special)
                p.drawText(c.Upper, Qt::AlignCenter, c.Char);
        p.setFont(picture);
        for (const TCell& c : cells)
            if (c.Special)
                p.drawText(c.Upper, Qt::AlignCenter, c.Char);
        p.setFont(small);
        p.setPen(QColor(0x60, 0x60, 0x60));
        for (const TCell& c : cells)
            p.drawText(c.Lower, Qt::AlignCenter, c.Code);
    };
    skopra::bench::Repeat(state, n, redraw);
    if (qEnvironmentVariableIsSet("BENCH_SHOT"))
        target.save(qEnvironmentVariable("BENCH_SHOT") + "-text.png");
}

void BM_CachedCells(benchmark::State& state) { Cached(0, &state); }
void BM_TextCellsBaseline(benchmark::State& state) { Text(0, &state); }

constexpr int Repetitions = 5;
BENCHMARK(BM_CachedCells)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextCellsBaseline)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    skopra::bench::RunCountedBody(argc, argv,
                                  {{"cached", [](long n) { Cached(n); }}, {"text", [](long n) { Text(n); }}});
    const bool count = skopra::bench::CountingWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    skopra::bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double cached = reporter.Median("BM_CachedCells"), text = reporter.Median("BM_TextCellsBaseline");
    if (cached > 0 && text > 0) {
        std::printf("ratio_text_over_cached %.1f (cached %.3f ms, text %.3f ms per full redraw, median of %d)", text / cached,
                    cached, text, Repetitions);
        if (count) {
            const double ic = skopra::bench::InstructionsPerIteration("cached", 3, 13);
            const double it = skopra::bench::InstructionsPerIteration("text", 3, 13);
            if (ic > 0 && it > 0)
                std::printf(", instructions %.1f (%.0f vs %.0f)", it / ic, ic, it);
        }
        std::printf("\n");
        std::printf("baseline fonts: %s / %s / %s\n", qPrintable(Resolved("Lucida Console", 11).family()),
                    qPrintable(Resolved("Arial Unicode MS", 12).family()), qPrintable(Resolved("Segoe UI", 6).family()));
    }
    benchmark::Shutdown();
    return 0;
}
