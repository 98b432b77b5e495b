#include "uFixedIntervalChartSource.h"

#include <algorithm>
#include <cmath>

namespace skopra {

namespace {
constexpr int MaxRounds = 1000;
constexpr int MaxMarks = 1000;

// Marks show the decimal grid, not the binary one: 3 x 0.1 is 0.30000000000000004. Rounded to
// 12 decimal places, or to 9 digits below the step where the step is finer than that, so that
// the marks of a tiny range do not all round to 0.
double RoundToGrid(double v, double step) {
    const double scale = std::max(1e12, std::pow(10.0, 9 - std::floor(std::log10(step))));
    // Beyond 2^52 every double is whole: scaling there and back would only add an error.
    if (!(std::fabs(v * scale) < 0x1p52))
        return v;
    const double r = std::round(v * scale) / scale;
    return std::isfinite(r) ? r : v;
}

// q cut toward zero, where a q a hair off a whole number counts as that number: binary steps
// make 1 / 0.2 come out as 4.999..., which would lose the mark at the end of the range.
// tolerance: how far off q may be from rounding alone.
double TruncNear(double q, double tolerance) {
    const double whole = std::round(q);
    return std::fabs(q - whole) <= tolerance ? whole : std::trunc(q);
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
    // The rounding error of a quotient grows with the size of the numbers it was computed from,
    // measured in steps; never so far that a whole step could be gained or lost.
    const double magnitude = std::max({std::fabs(min), std::fabs(max), std::fabs(DefaultExtentMin),
                                       std::fabs(DefaultExtentMax)});
    const double tolerance = std::min(0.25, 1e-9 * std::max(1.0, magnitude / s));
    double firstIndex = TruncNear((min - DefaultExtentMin) / s, tolerance);
    double first = firstIndex * s + DefaultExtentMin;
    if (std::isnan(first)) {
        first = 0;
        firstIndex = -DefaultExtentMin / s;
    }
    const double countX = TruncNear((max - first) / s, tolerance) + 1;
    long long n = std::isfinite(countX) ? static_cast<long long>(countX) : MaxMarks + 1;
    if (n > MaxMarks || n < 0)
        n = 1;
    for (long long i = 0; i < n; ++i) {
        // Each mark from its place on the grid: adding the step up would pile up its error.
        double value = (firstIndex + double(i)) * s + DefaultExtentMin;
        if (value > max + tolerance * s)
            break;
        if (std::isnan(value))
            value = 0;
        value = RoundToGrid(value, s);
        TChartMark mark;
        mark.Value = value;
        if (CustomFormatMethod)
            mark.Text = CustomFormatMethod(this, value, zoom);
        else if (format)
            mark.Text = format(value);
        marks.push_back(std::move(mark));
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
    // A mark a rounding error below the range's start still marks the start.
    const double below = range.lower - 1e-9 * (range.upper - range.lower);
    for (const TChartMark& m : fMarks) {
        if (m.Value < below)
            continue;
        ticks.push_back(m.Value);
        if (tickLabels)
            tickLabels->push_back(QString::fromStdString(m.Text));
    }
}

} // namespace skopra
