#pragma once
// The marks of a chart axis: a default extent divided into a fixed number of intervals. When the
// user zooms, the step is refined or coarsened by factors of 2, 5 and 10 so that about the same
// number of marks stays on screen, and the marks stay on the grid of the default extent while
// the view pans. Holds no data points; used only as an axis's ticker.

#include <qcustomplot.h>

#include <functional>
#include <string>
#include <vector>

namespace skopra {

enum TIntervalMode { imDecimal, imIntervalHalving };

class TFixedIntervalChartSource;

// (source, mark value, zoom factor) -> mark text.
using TCustomFormatMethod = std::function<std::string(TFixedIntervalChartSource*, double, double)>;

struct TChartMark {
    double Value = 0;
    std::string Text;
};

class TFixedIntervalChartSource : public QCPAxisTicker {
public:
    TIntervalMode IntervalMode = imDecimal;
    int IntervalCount = 5;
    double DefaultExtentMin = 0;
    double DefaultExtentMax = 5;
    TCustomFormatMethod CustomFormatMethod;

    // The marks within min..max. zoomFactor: how far the step was refined against zoom 1.
    // format: the axis's own mark format, used when no CustomFormatMethod is set.
    void ValuesInRange(double min, double max, std::vector<TChartMark>& marks, double* zoomFactor = nullptr,
                       const std::function<std::string(double)>& format = {});

    // Chart side: the marks of the visible range and their texts.
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    std::vector<TChartMark> fMarks; // kept to reuse its storage
};

} // namespace skopra
