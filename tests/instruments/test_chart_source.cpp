// The fixed-interval marks source: its worked cases, the steps over a table of zoom levels, the
// grid that stays put while panning, and the mark texts with their zoom decimals.
#include "uFixedIntervalChartSource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace skopra;

namespace {

std::vector<double> Values(TFixedIntervalChartSource& s, double min, double max, double* zoom = nullptr) {
    std::vector<TChartMark> marks;
    s.ValuesInRange(min, max, marks, zoom);
    std::vector<double> v;
    for (const auto& m : marks)
        v.push_back(m.Value);
    return v;
}

// The source of an axis whose default extent is min..max in count intervals.
struct Source : TFixedIntervalChartSource {
    explicit Source(double min = 0, double max = 10, int count = 5) {
        DefaultExtentMin = min;
        DefaultExtentMax = max;
        IntervalCount = count;
    }
};

TEST(FixedIntervalChartSource, WorkedCases) {
    Source s;
    EXPECT_EQ(Values(s, 0, 10), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(Values(s, 0, 2.5), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_EQ(Values(s, 0, 100), (std::vector<double>{0, 20, 40, 60, 80, 100}));
    EXPECT_TRUE(Values(s, 3, 3).empty());
    EXPECT_TRUE(Values(s, 4, 3).empty());
    Source flat(5, 5);
    EXPECT_TRUE(Values(flat, 0, 10).empty());
}

struct TZoomCase {
    double Width;  // visible width from 0 on an extent 0..10 with 5 intervals
    double Step;   // expected distance of the marks
    double Zoom;   // expected zoom factor
};

TEST(FixedIntervalChartSource, DecimalStepsOverZoomLevels) {
    const TZoomCase cases[] = {
        {10, 2, 1},     {12.9, 2, 1},     {13, 4, 0.5},       {5, 1, 2},         {3, 0.5, 4},
        {1, 0.2, 10},   {0.5, 0.1, 20},   {0.1, 0.02, 100},   {0.01, 0.002, 1000}, {100, 20, 0.1},
        {1000, 200, 0.01}, {30, 8, 0.25}, {1e-6, 2e-7, 1e7},
    };
    for (const auto& c : cases) {
        Source s;
        double zoom = 0;
        const auto v = Values(s, 0, c.Width, &zoom);
        ASSERT_GE(v.size(), 2u) << c.Width;
        EXPECT_NEAR(v[1] - v[0], c.Step, c.Step * 1e-9) << c.Width;
        EXPECT_NEAR(zoom, c.Zoom, c.Zoom * 1e-9) << c.Width;
        // About the same number of marks at every level.
        EXPECT_GE(v.size(), 3u) << c.Width;
        EXPECT_LE(v.size(), 8u) << c.Width;
    }
}

TEST(FixedIntervalChartSource, HalvingModeDoublesAndHalves) {
    Source s;
    s.IntervalMode = imIntervalHalving;
    double zoom = 0;
    EXPECT_EQ(Values(s, 0, 40, &zoom), (std::vector<double>{0, 8, 16, 24, 32, 40}));
    EXPECT_DOUBLE_EQ(zoom, 0.25);
    EXPECT_EQ(Values(s, 0, 2, &zoom), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    EXPECT_DOUBLE_EQ(zoom, 4);
}

TEST(FixedIntervalChartSource, MarksStayOnTheGridWhilePanning) {
    Source s;
    // The first mark is cut toward the extent's start, so a panned view keeps the grid.
    EXPECT_EQ(Values(s, 3, 13), (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(Values(s, -5, 5), (std::vector<double>{-4, -2, 0, 2, 4}));
    // A shifted default extent shifts the grid.
    Source t(1, 11);
    EXPECT_EQ(Values(t, 1, 11), (std::vector<double>{1, 3, 5, 7, 9, 11}));
    // Decimal steps are rounded to 12 places instead of piling up binary errors.
    const auto fine = Values(s, 0.1, 0.35);
    ASSERT_FALSE(fine.empty());
    for (double v : fine)
        EXPECT_EQ(v, std::round(v * 1e12) / 1e12);
    // 0.35 - 0.1 is a hair below 0.25 in binary; the mark at 0.35 stays all the same.
    EXPECT_EQ(fine, (std::vector<double>{0.1, 0.15, 0.2, 0.25, 0.3, 0.35}));
    // The first mark too: -0.6 / 0.2 is a hair above -3.
    Source u(0, 1);
    EXPECT_EQ(Values(u, -0.6, 0.6), (std::vector<double>{-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6}));
}

struct TRangeCase {
    double Min, Max;
    int Count;
};

// Regression: the step computed in binary made the number of steps a hair short of a whole
// number, and cutting it lost the mark at the range's end (0..1 in 5 showed marks up to 0.8).
TEST(FixedIntervalChartSource, MarksReachBothEndsOfAnyRangeAndCount) {
    const TRangeCase cases[] = {
        {0, 1, 5},      {-1, 1, 5},      {0, 0.3, 3},      {20, 50, 6},    {0, 0.7, 7},     {0.1, 0.7, 6},
        {-0.3, 0, 3},   {0, 100, 10},    {0, 1e300, 5},    {-1e300, 1e300, 4}, {1e15, 1e15 + 10, 5},
        {0, 1e-300, 5}, {1e-12, 2e-12, 5}, {-3e-9, 0, 3},  {1e6, 1e6 + 1, 5}, {0, 3, 9},      {-5.5, 2.2, 7},
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max) + " / " + std::to_string(c.Count));
        Source s(c.Min, c.Max, c.Count);
        const auto v = Values(s, c.Min, c.Max);
        ASSERT_EQ(v.size(), std::size_t(c.Count + 1));
        EXPECT_DOUBLE_EQ(v.front(), c.Min);
        EXPECT_DOUBLE_EQ(v.back(), c.Max);
        const double step = (c.Max - c.Min) / c.Count;
        for (std::size_t i = 1; i < v.size(); ++i)
            EXPECT_NEAR(v[i] - v[i - 1], step, std::fabs(step) * 1e-9) << i;
    }
}

TEST(FixedIntervalChartSource, TooManyMarksBecomeOne) {
    Source s;
    // 100 000 intervals would give 100 001 marks.
    s.IntervalCount = 100000;
    EXPECT_EQ(Values(s, 0, 10).size(), 1u);
}

TEST(FixedIntervalChartSource, TextsComeFromTheFormatMethodWithTheZoomFactor) {
    Source s;
    std::vector<double> zooms;
    s.CustomFormatMethod = [&](TFixedIntervalChartSource* src, double v, double zoom) {
        EXPECT_EQ(src, static_cast<TFixedIntervalChartSource*>(&s));
        zooms.push_back(zoom);
        return std::to_string(int(v * 10));
    };
    std::vector<TChartMark> marks;
    s.ValuesInRange(0, 1, marks);
    ASSERT_EQ(marks.size(), 6u);
    EXPECT_EQ(marks[1].Text, "2");
    for (double z : zooms)
        EXPECT_DOUBLE_EQ(z, 10);
    // Without a method the axis's format is used.
    s.CustomFormatMethod = nullptr;
    s.ValuesInRange(0, 10, marks, nullptr, [](double v) { return "v" + std::to_string(int(v)); });
    EXPECT_EQ(marks[5].Text, "v10");
}

} // namespace
