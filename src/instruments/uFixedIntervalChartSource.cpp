#include "uFixedIntervalChartSource.h"

#include <cmath>

namespace skopra {

namespace {
constexpr int MaxRounds = 1000;
constexpr int MaxMarks = 1000;

double Round12(double v) {
    // Steps such as 0.1 add up to 0.30000000000000004; the marks show the decimal grid.
    const double r = std::round(v * 1e12) / 1e12;
    return std::isfinite(r) ? r : v;
}
} // namespace

void TFixedIntervalChartSource::ValuesInRange(double min, double max, std::vector<TChartMark>& marks,
                                              double* zoomFactor, const std::function<std::string(double)>& format) {
    marks.clear();
    const double d = DefaultExtentMax - DefaultExtentMin;
    const double v = max - min;
    if (!(min < max) || !(d > 0) || !(v > 0) || IntervalCount <= 0)
        return;
    double r = v / d;
    double s = d / IntervalCount;
    if (IntervalMode == imDecimal) {
        if (r < 1) {
            for (int i = 0; i < MaxRounds; ++i) {
                if (r > 0.7)
                    break;
                const double m = i == 0 ? 1 : 10 * r <= 0.7 ? 10 : 5 * r <= 0.7 ? 5 : 2;
                s /= m;
                r *= m;
            }
        } else {
            for (int i = 0; i < MaxRounds; ++i) {
                if (r < 1.3)
                    break;
                const double m = i == 0 ? 1 : r / 10 >= 1.3 ? 10 : r / 5 >= 1.3 ? 5 : 2;
                s *= m;
                r /= m;
            }
        }
    } else if (r >= 1) {
        for (int i = 0; i < MaxRounds && r >= 1.3; ++i) {
            s *= 2;
            r /= 2;
        }
    } else {
        for (int i = 0; i < MaxRounds && r <= 0.7; ++i) {
            s /= 2;
            r *= 2;
        }
    }
    const double zoom = (d / IntervalCount) / s;
    if (zoomFactor)
        *zoomFactor = zoom;
    // The quotients in extended precision: one a hair below a whole number loses its mark.
    using X = long double;
    double first = double(std::trunc(X(min - DefaultExtentMin) / X(s))) * s + DefaultExtentMin;
    if (std::isnan(first))
        first = 0;
    X countX = std::trunc(X(max - first) / X(s)) + 1;
    long long n = std::isfinite(double(countX)) ? static_cast<long long>(countX) : MaxMarks + 1;
    if (n > MaxMarks || n < 0)
        n = 1;
    double value = first;
    for (long long i = 0; i < n; ++i) {
        if (value > max)
            break;
        if (std::isnan(value))
            value = 0;
        value = Round12(value);
        TChartMark mark;
        mark.Value = value;
        if (CustomFormatMethod)
            mark.Text = CustomFormatMethod(this, value, zoom);
        else if (format)
            mark.Text = format(value);
        marks.push_back(std::move(mark));
        value += s;
    }
}

void TFixedIntervalChartSource::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                                         int precision, QVector<double>& ticks, QVector<double>* subTicks,
                                         QVector<QString>* tickLabels) {
    const auto axisFormat = [&](double v) {
        return locale.toString(v, formatChar.toLatin1(), precision).toStdString();
    };
    ValuesInRange(range.lower, range.upper, fMarks, nullptr, axisFormat);
    // The first mark may lie before the visible range (it is cut toward the grid's start).
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    for (const TChartMark& m : fMarks) {
        if (m.Value < range.lower)
            continue;
        ticks.push_back(m.Value);
        if (tickLabels)
            tickLabels->push_back(QString::fromStdString(m.Text));
    }
}

} // namespace skopra
