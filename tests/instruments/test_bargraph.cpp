// The bar graph as a user sees it: the steps lit for a value, their sizes and halos in the
// picture, the name line and scale labels with the sizes they take, and the received values it
// ignores.
#include "TestWorkspace.h"
#include "uSKBarGraph.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace skopra;

namespace {

constexpr TColor Back = 0x707070, Light = 0x0080FF, Dark = 0xE9E9E9;

TColor PixelOf(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 | static_cast<TColor>(qBlue(p)) << 16;
}

// The runs of colour c down one column (vertical bars) or along one row: [first, last] pairs.
std::vector<std::pair<int, int>> Runs(const QImage& img, bool down, int fixed, TColor c) {
    std::vector<std::pair<int, int>> runs;
    const int n = down ? img.height() : img.width();
    for (int i = 0; i < n; ++i) {
        if (PixelOf(img, down ? fixed : i, down ? i : fixed) != c)
            continue;
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    return runs;
}

class BarGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKBargraph::FileSet)
            TSKBargraph::BuildFileSet();
        CurrentSheet->show();
        bar = static_cast<TSKBargraph*>(TSKBargraph::CreateInstance());
        bar->show();
        bar->SetSource("#5");
        CompileAll();
    }
    const QImage& ShowValue(double v) {
        bar->ReceiveNumberInLock(v);
        Terminal->RefreshAll();
        return bar->Bar()->Picture();
    }

    test::TWorkspace ws;
    TSKBargraph* bar = nullptr;
};

TEST_F(BarGraphTest, ANewBarShowsHalfItsStepsUntilAValueArrives) {
    EXPECT_EQ(bar->size(), QSize(50, 100));
    EXPECT_EQ(bar->Bar()->geometry(), QRect(6, 6, 38, 88));
    EXPECT_EQ(bar->GetBackColor(), 0xA6A6A6u);
    EXPECT_EQ(bar->Bar()->Lit(), 5);
    EXPECT_EQ(bar->Mode(), 2);
    EXPECT_TRUE(bar->IsVert());
}

// 88 high, ClearY 5, StepClear 2, 10 steps: StepSize (78 - 18) div 10 = 6, no rest.
TEST_F(BarGraphTest, StepsLitForValuesAtInsideAndBeyondTheRange) {
    bar->SetEffectA(false);
    EXPECT_EQ(bar->Bar()->StepSize(), 6);
    const struct {
        double Value;
        int Lit;
    } cases[] = {{0, 0}, {25, 2} /* round(2.5) halves to even */, {35, 4}, {50, 5}, {94, 9}, {100, 10},
                 {150, 10}, {-20, 0}};
    for (const auto& c : cases) {
        const QImage& img = ShowValue(c.Value);
        EXPECT_EQ(bar->Bar()->Lit(), c.Lit) << c.Value;
        const auto lit = Runs(img, true, 19, Light);
        const auto dark = Runs(img, true, 19, Dark);
        ASSERT_EQ(static_cast<int>(lit.size()), c.Lit) << c.Value;
        ASSERT_EQ(static_cast<int>(dark.size()), 10 - c.Lit) << c.Value;
        // Lit steps fill from the bottom; the last ends at BarEnd - 1 = 82.
        if (c.Lit > 0) {
            EXPECT_EQ(lit.back(), std::make_pair(77, 82)) << c.Value;
            EXPECT_EQ(lit.front().first, 83 - c.Lit * 8 + 2) << c.Value;
        }
        if (c.Lit < 10)
            EXPECT_EQ(dark.front(), std::make_pair(5, 10)) << c.Value;
        // Across: from ClearX to W - ClearX - 1.
        const auto across = Runs(img, false, 80, c.Lit > 0 ? Light : Dark);
        ASSERT_EQ(across.size(), 1u);
        EXPECT_EQ(across.front(), std::make_pair(5, 32));
    }
}

TEST_F(BarGraphTest, TheRestPixelsGoToTheFirstStepsDrawn) {
    bar->SetEffectA(false);
    bar->SetStepQty(7);
    bar->SetHeight(6 + 6 + 82); // bar 82 high: 60 free pixels after clearances and 6 gaps of 2
    EXPECT_EQ(bar->Bar()->StepSize(), 8);
    std::vector<int> lengths;
    for (auto [a, b] : Runs(ShowValue(100), true, 19, Light))
        lengths.push_back(b - a + 1);
    EXPECT_EQ(lengths, (std::vector<int>{9, 9, 9, 9, 8, 8, 8}));
    // Horizontal: lit from the left, same lengths.
    bar->SetVert(false);
    lengths.clear();
    const QImage& img = ShowValue(100);
    for (auto [a, b] : Runs(img, false, img.height() / 2, Light))
        lengths.push_back(b - a + 1);
    EXPECT_EQ(lengths, (std::vector<int>{9, 9, 9, 9, 8, 8, 8}));
}

TEST_F(BarGraphTest, HorizontalBarsFillFromTheLeft) {
    bar->SetEffectA(false);
    bar->SetVert(false);
    EXPECT_EQ(bar->size(), QSize(100, 50));
    const QImage& img = ShowValue(30);
    const int mid = img.height() / 2;
    const auto lit = Runs(img, false, mid, Light);
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_EQ(lit.front().first, 5);
    EXPECT_EQ(Runs(img, false, mid, Dark).back().second, img.width() - 6);
}

TEST_F(BarGraphTest, HaloRingsFollowTheStepClearance) {
    // Between two lit steps of a vertical bar, rows in the gap carry the halo (or stay background).
    const struct {
        int StepClear;
        int HaloRows; // rows of the first gap that are not background
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    for (const auto& c : cases) {
        bar->SetStepClear(c.StepClear);
        const QImage& img = ShowValue(100);
        const int size = bar->Bar()->StepSize();
        const int gapStart = 5 + size + (((78 - 9 * c.StepClear) % 10) > 0 ? 1 : 0);
        int halo = 0;
        for (int y = gapStart; y < gapStart + c.StepClear; ++y)
            if (PixelOf(img, 19, y) != Back)
                ++halo;
        EXPECT_EQ(halo, c.HaloRows) << c.StepClear;
        // The columns beside the steps glow whatever the gap.
        EXPECT_EQ(PixelOf(img, 4, gapStart - 1), MixColor(Light, Back, 0.5)) << c.StepClear;
        EXPECT_EQ(PixelOf(img, 3, gapStart - 1), MixColor(Light, Back, 0.2)) << c.StepClear;
    }
    // No lit step, no lit-group halo; the dark group glows only with EffectB.
    const QImage& none = ShowValue(0);
    EXPECT_TRUE(Runs(none, true, 4, MixColor(Light, Back, 0.5)).empty());
    EXPECT_TRUE(Runs(none, true, 4, MixColor(Dark, Back, 0.5)).empty());
    bar->SetEffectB(true);
    EXPECT_FALSE(Runs(bar->Bar()->Picture(), true, 4, MixColor(Dark, Back, 0.5)).empty());
}

TEST_F(BarGraphTest, OnlyAChangeOfTheLitStepsRedrawsThePicture) {
    ShowValue(50);
    const int builds = bar->Bar()->PictureBuilds();
    ShowValue(51);
    ShowValue(54);
    EXPECT_EQ(bar->Bar()->PictureBuilds(), builds);
    ShowValue(56);
    EXPECT_EQ(bar->Bar()->PictureBuilds(), builds + 1);
}

TEST_F(BarGraphTest, InModeOutReceivedNumbersChangeNothing) {
    bar->SetMode(1);
    CompileAll();
    ws.Receive("#5F90;");
    Terminal->RefreshAll();
    EXPECT_EQ(bar->Bar()->Lit(), 5);
    bar->SetMode(0);
    ws.Receive("#5F90;");
    Terminal->RefreshAll();
    EXPECT_EQ(bar->Bar()->Lit(), 9);
    // "Werte löschen" empties the bar, also in mode out.
    bar->SetMode(1);
    bar->ResetValue();
    EXPECT_EQ(bar->Bar()->Lit(), 0);
}

TEST_F(BarGraphTest, NameLineAndScaleLabelsMakeRoomForThemselves) {
    bar->SetDenom("Pegel");
    bar->SetShowName(true);
    const int h = bar->NameLabel()->height();
    EXPECT_GT(h, 0);
    EXPECT_EQ(bar->height(), 100 + h);
    EXPECT_EQ(bar->NameLabel()->text(), "Pegel");
    bar->SetShowSource(true); // the line was already on
    EXPECT_EQ(bar->height(), 100 + h);
    EXPECT_EQ(bar->NameLabel()->text(), "Pegel =#5");
    EXPECT_EQ(bar->Bar()->y(), 6 + h + 5);
    bar->SetShowName(false);
    bar->SetShowSource(false);
    EXPECT_EQ(bar->height(), 100);
    EXPECT_TRUE(bar->NameLabel()->isHidden());

    bar->SetMinScale(-5);
    bar->SetMaxScale(2.5);
    bar->SetUnit("mm");
    bar->SetShowUnit(true);
    bar->SetShowMarks(true);
    EXPECT_EQ(bar->MinLabel()->text(), "-5mm");
    EXPECT_EQ(bar->MaxLabel()->text(), "2,5mm");
    const int needed = std::max(bar->MinLabel()->width(), bar->MaxLabel()->width()) + 6;
    EXPECT_EQ(bar->width(), 50 + needed);
    EXPECT_EQ(bar->Bar()->width(), 38);
    EXPECT_FALSE(bar->MinLabel()->isHidden());
    EXPECT_FALSE(bar->MaxLabel()->isHidden());
    EXPECT_EQ(bar->MinLabel()->x(), 38 + 6 + 2);
    bar->SetShowMarks(false);
    EXPECT_EQ(bar->width(), 50);
    EXPECT_TRUE(bar->MinLabel()->isHidden());
}

TEST_F(BarGraphTest, StepCountIsKeptWithinReason) {
    bar->SetStepQty(0);
    EXPECT_EQ(bar->StepQty(), 1);
    bar->SetStepQty(2000000000);
    EXPECT_EQ(bar->StepQty(), TSKBargraph::MaxSteps);
    bar->SetStepQty(10);
    bar->SetMinScale(3);
    bar->SetMaxScale(3);
    ShowValue(3);
    ShowValue(4);
    EXPECT_EQ(bar->Bar()->Lit(), 10);
}

} // namespace
