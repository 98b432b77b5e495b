// The project-file sets of both charts: lines read into a chart are written back byte for byte,
// in the set's order, with only the curves and axes in use; the values arrive at the chart.
#include "ChartTestSupport.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"

using namespace skopra;
using namespace skopra::test;

namespace {

using TLines = std::vector<std::string>;

const char* const Font = "name=\"DejaVu Sans\" size=9 color=$00000080 style=bold";
const char* const NoFont = "name=\"\" size=0 color=$20000000";

// Axis a's eleven lines with the defaults of a fresh axis.
TLines DefaultAxis(int a, const std::string& scaleFont = NoFont) {
    // Axes above the first keep the empty name and size 0 for both fonts, while axis 1 shows a
    // real scale font in both charts, so callers pass Font for axis 1 only. The order of the
    // entries counts, because the saved lines are compared as a whole vector.
    const std::string k = "axis" + std::to_string(a);
    return {k + "Titel \"\"",  k + "ShowLabel false", k + "Left true",   k + "YMin 0",
            k + "YMax 10",     k + "YSpacing 5",      k + "Decimal 20",  k + "FixDecimal false",
            k + "color $00000000", k + "ScaleFont " + scaleFont, k + "TitelFont " + NoFont};
}

TLines Join(std::initializer_list<TLines> parts) {
    TLines all;
    for (const TLines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// With curveQty 2 and axisQty 2 the expected set has 56 lines: 32 up to axisQty, eleven for each
// of the two axes, and the two curve-to-axis lines at the end. Axis 2 differs from the defaults in
// every line, so a line that is dropped or sent to the wrong axis shows up. Fractions carry a
// decimal comma, as in 30,5 and -1,5.
const TLines TimeChartLines = Join({
    {"denom \"Messung\"", "curveQty 2", "source1 \"#5\"", "source2 \"#6*2\"", "curve1Color $001C46F0",
     "curve2Color $000000FF", "curve1Strength 1", "curve2Strength 3", "unit \"V\"", "position x=10 y=20",
     "size x=400 y=300", "showName true", "showUnit true", "dutycycle 0,5", "useTimeDate false",
     "controlSource \"#7\"", std::string("font ") + Font, "bckGndColor $00E0E0E0", "curveBackColor $00FFFFF0",
     "frameColor $00C0C0C0", "framewidth 4", "xAxisTitle \"Zeit\"", "showXAchsLabel true", "scaleTMin 0",
     "scaleTMax 30,5", "spacingX 6", "axisXDecimal 1", "axisXFixDecimal false", "xAxisColor $00000000",
     std::string("xAxisLabelFont ") + Font, std::string("xAxisTitleFont ") + NoFont, "axisQty 2"},
    DefaultAxis(1, Font),
    {"axis2Titel \"Rampe\"", "axis2ShowLabel true", "axis2Left false", "axis2YMin -1,5", "axis2YMax 100",
     "axis2YSpacing 4", "axis2Decimal 0", "axis2FixDecimal true", "axis2color $00FF0000",
     std::string("axis2ScaleFont ") + NoFont, "axis2TitelFont name=\"Sans\" size=12 color=$00000000 style=italic"},
    {"curve1axis 1", "curve2axis 2"},
});

TLines XYStrengths(int second) {
    TLines l{"curve1Strength 1", "curve2Strength " + std::to_string(second)};
    for (int n = 3; n <= 10; ++n)
        l.push_back("curve" + std::to_string(n) + "Strength 1");
    return l;
}

const TLines XYChartLines = Join({
    {"denom \"XY\"", "sourceX \"#1\"", "curveQty 2", "sourceY1 \"#2\"", "sourceY2 \"#3\"", "curve1Color $001C46F0",
     "curve2Color $00926221"},
    XYStrengths(2),
    {"unit \"\"", "position x=0 y=0", "size x=300 y=200", "showName false", "showUnit false",
     "controlSource \"\"", std::string("font ") + Font, "bckGndColor $00F0F0F0", "curveBackColor $00FFFFFF",
     "frameColor $00C0C0C0", "framewidth 6", "xAxisTitle \"\"", "showXAchsLabel false", "scaleXMin -10",
     "scaleXMax 10", "spacingX 5", "axisXDecimal 20", "axisXFixDecimal false", "lineVisible false",
     "xAxisColor $00000000", std::string("xAxisLabelFont ") + Font, std::string("xAxisTitleFont ") + NoFont,
     "axisQty 3"},
    DefaultAxis(1, Font), DefaultAxis(2), DefaultAxis(3),
    {"curve1axis 3", "curve2axis 1"},
});

// The file sets are static members and outlive a single test, so each one is built just once, when
// the first test finds its pointer null. The base fixture is set up before them.
class ChartFilesTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        if (!TSKTimeChart::FileSet)
            TSKTimeChart::BuildFileSet();
        if (!TSKXYChart::FileSet)
            TSKXYChart::BuildFileSet();
    }
};

TEST_F(ChartFilesTest, TimeChartLinesComeBackByteForByte) {
    auto* chart = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    LoadLines(*TSKTimeChart::FileSet, chart, TimeChartLines);
    // An equal round trip alone could hide a value that is stored but never applied, so the checks
    // after it read the curves, axes and geometry directly.
    EXPECT_EQ(SaveLines(*TSKTimeChart::FileSet, chart), TimeChartLines);
    // The values reached the chart.
    EXPECT_EQ(chart->CurveQty(), 2);
    EXPECT_EQ(chart->CurveSource(2), "#6*2");
    EXPECT_EQ(chart->CurveStrength(2), 3);
    // The stored strength has to arrive as the pen width of the plotted curve as well, not just in
    // the chart's own setting.
    EXPECT_EQ(chart->Graph(2)->pen().width(), 3);
    EXPECT_EQ(chart->DutyCycle(), 0.5);
    // Axis 0 is the horizontal axis, and its range comes from scaleTMin and scaleTMax; the text
    // 30,5 must be read as 30.5.
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(0, 30.5));
    EXPECT_EQ(chart->Axis(2)->range(), QCPRange(-1.5, 100));
    EXPECT_EQ(chart->Axis(2)->axisType(), QCPAxis::atRight);
    EXPECT_EQ(chart->Graph(2)->valueAxis(), chart->Axis(2));
    EXPECT_EQ(chart->Axis(0)->label(), "Zeit");
    EXPECT_EQ(chart->Control()->Source(), "#7");
    EXPECT_EQ(chart->geometry(), QRect(10, 20, 400, 300));
}

TEST_F(ChartFilesTest, XYChartWritesEveryStrengthAndOnlyTheCurvesAndAxesInUse) {
    auto* chart = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
    LoadLines(*TSKXYChart::FileSet, chart, XYChartLines);
    EXPECT_EQ(SaveLines(*TSKXYChart::FileSet, chart), XYChartLines);
    EXPECT_FALSE(chart->LineVisible());
    // Curve 1 is put on the last of the three axes, so the assignment only holds if axisQty has
    // taken effect as well.
    EXPECT_EQ(chart->CurveAxis(1), 3);
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(-10, 10));
}

TEST_F(ChartFilesTest, FlagsFollowTheChartBeingWritten) {
    // A chart with more curves and axes written first must not leave its flags to the next.
    auto* big = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    big->SetCurveQty(10);
    big->SetAxisQty(6);
    auto* small = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    // The larger chart is saved first on purpose. Both charts share one file set, so flags left
    // over from ten curves and six axes would show up as extra lines in the second result.
    const TLines bigLines = SaveLines(*TSKTimeChart::FileSet, big);
    const TLines smallLines = SaveLines(*TSKTimeChart::FileSet, small);
    // Counts the lines that begin with the prefix, since rfind with position 0 can match only at
    // the start. So "source" does not count controlSource, and "axis1" does not count "curve1axis
    // 1".
    auto count = [](const TLines& l, const std::string& prefix) {
        return std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count(bigLines, "source"), 10);
    EXPECT_EQ(count(bigLines, "axis6"), 11);
    EXPECT_EQ(count(smallLines, "source"), 1);
    EXPECT_EQ(count(smallLines, "curve2"), 0);
    EXPECT_EQ(count(smallLines, "axis2"), 0);
    EXPECT_EQ(count(smallLines, "axis1"), 11);
    // Each of the nine further curves adds four lines (source, color, strength and axis), and each
    // of the five further axes adds eleven, which makes 36 + 55 = 91 lines more.
    EXPECT_EQ(bigLines.size(), smallLines.size() + 9 * 4 + 5 * 11);

    // A fresh chart's set as the defaults give it.
    EXPECT_EQ(smallLines[1], "curveQty 1");
    EXPECT_EQ(smallLines[3], "curve1Color $001C46F0");
    EXPECT_EQ(smallLines[4], "curve1Strength 1");
    EXPECT_EQ(smallLines[8], "showName false");
    EXPECT_EQ(smallLines[10], "dutycycle 0,2");
    EXPECT_EQ(smallLines[14], "bckGndColor $00F0F0F0");
    EXPECT_EQ(smallLines[15], "curveBackColor $00FFFFFF");
    EXPECT_EQ(smallLines[16], "frameColor $00C0C0C0");
    EXPECT_EQ(smallLines[17], "framewidth 6");
    EXPECT_EQ(smallLines[21], "scaleTMax 20");
    EXPECT_EQ(smallLines[22], "spacingX 5");
    EXPECT_EQ(smallLines[23], "axisXDecimal 20");
    EXPECT_EQ(smallLines.back(), "curve1axis 1");
}

TEST_F(ChartFilesTest, DuplicateCopiesEverySetting) {
    auto* chart = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
    LoadLines(*TSKXYChart::FileSet, chart, XYChartLines);
    TSKElement* copy = chart->Duplicate();
    ASSERT_NE(copy, nullptr);
    // The copy lands at 0, 0, where the original stands.
    EXPECT_EQ(SaveLines(*TSKXYChart::FileSet, copy), XYChartLines);
}

} // namespace
