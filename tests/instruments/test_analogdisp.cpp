// The analog display and slider as a user sees it: where the needle and the slider stand for a
// value, the mark labels, the name lines, how the instrument keeps its scale's size, and the
// picture drawn for a value.
#include "TestWorkspace.h"
#include "uSKAnalogDisp.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cmath>

using namespace skopra;

namespace {

constexpr TColor White = 0xFFFFFF, Red = 0x0000FF;

TColor PixelOf(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 | static_cast<TColor>(qBlue(p)) << 16;
}

// The columns of one row (or rows of one column) that have colour c, as first..last.
std::pair<int, int> ColourSpan(const QImage& image, bool alongX, int fixed, TColor c) {
    int first = -1, last = -1;
    const int n = alongX ? image.width() : image.height();
    for (int i = 0; i < n; ++i)
        if (PixelOf(image, alongX ? i : fixed, alongX ? fixed : i) == c) {
            if (first < 0)
                first = i;
            last = i;
        }
    return {first, last};
}

class AnalogDispTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKAnalogDisp::FileSet)
            TSKAnalogDisp::BuildFileSet();
        CurrentSheet->show();
        disp = static_cast<TSKAnalogDisp*>(TSKAnalogDisp::CreateInstance());
        disp->show();
        disp->SetSource("#5");
        CompileAll();
    }
    QImage ShowValue(double v) {
        disp->ReceiveNumberInLock(v);
        Terminal->RefreshAll();
        return disp->Scale()->Picture();
    }
    std::vector<QString> VisibleMarks() const {
        std::vector<QString> texts;
        for (QLabel* l : disp->MarkLabels())
            if (!l->isHidden())
                texts.push_back(l->text());
        return texts;
    }

    test::TWorkspace ws;
    TSKAnalogDisp* disp = nullptr;
};

TEST_F(AnalogDispTest, ANewInstrumentHasTheDefaultScale) {
    EXPECT_EQ(disp->size(), QSize(200, 40));
    EXPECT_EQ(disp->Scale()->geometry(), QRect(6, 6, 188, 28));
    EXPECT_EQ(disp->Scale()->ScaleStart, 23);
    EXPECT_EQ(disp->Scale()->ScaleEnd, 164);
    EXPECT_EQ(disp->GetBackColor(), 0xF0F0F0u);
    // A scale 100 pixels long starts at pixel 12 and ends at pixel 87.
    disp->SetWidth(112);
    EXPECT_EQ(disp->Scale()->width(), 100);
    EXPECT_EQ(disp->Scale()->ScaleStart, 12);
    EXPECT_EQ(disp->Scale()->ScaleEnd, 87);
}

struct TNeedleCase {
    double Value;
    int At;         // needle centre along the scale
    TColor Beneath; // what the needle's centre mixes with
};

// Scale 188 wide, 0..100: s0 23, s1 164, span 141; main marks at 23, 58, 93, 128, 164.
TEST_F(AnalogDispTest, NeedleStandsAtTheValueClampedToTheScale) {
    const TNeedleCase cases[] = {
        {0, 23, 0x000000},    {50, 93, 0x000000}, // 70.5 rounds to even
        {47, 89, White},      {150, 164, 0x000000}, {-20, 23, 0x000000},
        {NAN, 23, 0x000000},  {100, 164, 0x000000},
    };
    for (const TNeedleCase& c : cases) {
        const QImage img = ShowValue(c.Value);
        const int hs = img.height();
        // The full-height lines beside the centre: pen 3 gives two on each side.
        EXPECT_EQ(ColourSpan(img, true, 0, Red), std::make_pair(c.At - 2, c.At + 2)) << c.Value;
        EXPECT_EQ(ColourSpan(img, true, hs - 1, Red), std::make_pair(c.At - 2, c.At + 2)) << c.Value;
        // The centre shows 40 % needle over what lies beneath.
        EXPECT_EQ(PixelOf(img, c.At, hs / 2), MixColor(Red, c.Beneath, 0.4)) << c.Value;
    }
}

TEST_F(AnalogDispTest, VerticalNeedleCountsFromTheBottom) {
    disp->SetVert(true);
    const QImage img = ShowValue(25);
    const int length = disp->Scale()->height();
    const int s0 = length / 8, s1 = length * 7 / 8;
    const int at = s1 - RoundEven((s1 - s0) * 0.25);
    EXPECT_EQ(ColourSpan(img, false, 0, Red), std::make_pair(at - 2, at + 2));
    EXPECT_EQ(ColourSpan(img, false, img.width() - 1, Red), std::make_pair(at - 2, at + 2));
}

TEST_F(AnalogDispTest, TheWidgetPaintsWhatThePictureHolds) {
    disp->SetMode(smInOut);
    disp->Scale()->SetSliderPos(0.8);
    const QImage want = ShowValue(30);
    const QImage painted = disp->Scale()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), want.size());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            ASSERT_EQ(PixelOf(painted, x, y), PixelOf(want, x, y)) << x << "," << y;
}

TEST_F(AnalogDispTest, SliderIsDrawnOnlyWhenItSendsAndNeedleOnlyWhenItShows) {
    disp->Scale()->SetSliderPos(0.5);
    QImage img = ShowValue(50);
    EXPECT_EQ(PixelOf(img, 91, 0), Red) << "mode in: needle";
    EXPECT_EQ(PixelOf(img, 89, 14), White) << "mode in: no slider";
    disp->SetMode(smOut);
    img = ShowValue(50);
    EXPECT_EQ(ColourSpan(img, true, 0, Red).first, -1) << "no needle in mode out";
    const int hs = img.height();
    EXPECT_EQ(PixelOf(img, 93, hs / 2), 0x606060u);
    EXPECT_EQ(PixelOf(img, 89, hs / 2), 0xC3C3C3u);
    EXPECT_EQ(PixelOf(img, 97, hs / 2), 0x818181u);
    EXPECT_EQ(PixelOf(img, 93, 3), 0x8C8C8Cu);
    EXPECT_EQ(PixelOf(img, 93, 0), White);
}

TEST_F(AnalogDispTest, ANewValueDoesNotRedrawTheScale) {
    ShowValue(10);
    const int builds = disp->Scale()->ScaleBuilds();
    for (double v : {20.0, 30.0, 40.0})
        ShowValue(v);
    EXPECT_EQ(disp->Scale()->ScaleBuilds(), builds);
    disp->SetScaleColor(0x00FF00);
    ShowValue(50);
    EXPECT_EQ(disp->Scale()->ScaleBuilds(), builds + 1);
    EXPECT_EQ(PixelOf(disp->Scale()->Picture(), 58, 14), 0x00FF00u);
}

TEST_F(AnalogDispTest, MarkLabelsAreRoundedAndUseTheDecimalSeparator) {
    disp->SetMinScale(0);
    disp->SetMaxScale(1);
    disp->SetDecimals(1);
    disp->SetScaleLabeling(true);
    // 0,25 and 0,75 at one decimal: rounded half away from zero, as the numbers read.
    EXPECT_EQ(VisibleMarks(), (std::vector<QString>{"0", "0,3", "0,5", "0,8", "1"}));
    // Below the scale, centred on their marks.
    QLabel* mid = disp->MarkLabels()[2];
    EXPECT_EQ(mid->y(), disp->Scale()->geometry().bottom() + 1);
    EXPECT_NEAR(mid->x() + mid->width() / 2.0, 6 + 23 + 70, 1);
    disp->SetFixedDecimals(true);
    EXPECT_EQ(VisibleMarks(), (std::vector<QString>{"0,0", "0,3", "0,5", "0,8", "1,0"}));
}

TEST_F(AnalogDispTest, CrowdedLabelsAreSkippedButTheEndValueIsAlwaysShown) {
    disp->SetMinScale(0);
    disp->SetMaxScale(100000);
    disp->SetMarks(10);
    disp->SetScaleLabeling(true);
    for (int width : {120, 200, 260, 400, 900}) {
        for (bool vert : {false, true}) {
            disp->SetVert(vert);
            if (vert)
                disp->SetHeight(width);
            else
                disp->SetWidth(width);
            std::vector<QLabel*> shown;
            for (QLabel* l : disp->MarkLabels())
                if (!l->isHidden())
                    shown.push_back(l);
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front()->text(), "0");
            if (shown.size() > 2)
                EXPECT_EQ(shown.back()->text(), "100000") << width << " vert " << vert;
            for (std::size_t i = 1; i < shown.size(); ++i)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[i - 1]->geometry()))
                    << width << " vert " << vert << " " << shown[i]->text().toStdString();
        }
    }
}

TEST_F(AnalogDispTest, NameLinesFollowTheFlagsAndTheMode) {
    disp->SetDenom("Druck");
    disp->SetUnit("bar-und-mehr");
    EXPECT_EQ(disp->Unit(), "bar-und-me"); // 10 characters
    disp->SetUnit("bar");
    disp->SetShowName(true);
    EXPECT_EQ(disp->NameLabel()->text(), "Druck");
    disp->SetShowUnit(true);
    disp->SetShowSource(true);
    EXPECT_EQ(disp->NameLabel()->text(), "Druck in bar=#5");
    disp->SetShowNumeric(true);
    EXPECT_EQ(disp->NameLabel()->text(), "Druck=#5=");
    ShowValue(12.345);
    EXPECT_EQ(disp->ValueLabel()->text(), "12,35bar");
    EXPECT_FALSE(disp->ValueLabel()->isHidden());
    EXPECT_TRUE(disp->OutNameLabel()->isHidden());

    disp->SetOutDenom("Soll");
    disp->SetOutSource("#7");
    disp->SetShowOutName(true);
    disp->SetShowOutSource(true);
    disp->SetMode(smInOut);
    EXPECT_EQ(disp->OutNameLabel()->text(), "Soll->#7=");
    EXPECT_FALSE(disp->OutNameLabel()->isHidden());
    EXPECT_EQ(disp->OutValueLabel()->text(), "0bar");
    disp->SetMode(smOut);
    EXPECT_TRUE(disp->NameLabel()->isHidden());
    EXPECT_TRUE(disp->ValueLabel()->isHidden());
    EXPECT_EQ(disp->HeaderHeight(), disp->OutNameLabel()->height());
}

TEST_F(AnalogDispTest, TheScaleKeepsItsSizeWhileNameLinesComeAndGo) {
    const QSize scale = disp->Scale()->size();
    disp->SetDenom("Temperatur");
    disp->SetShowName(true);
    EXPECT_EQ(disp->Scale()->size(), scale);
    EXPECT_EQ(disp->height(), 40 + disp->HeaderHeight() + 5);
    disp->SetScaleLabeling(true);
    EXPECT_EQ(disp->Scale()->size(), scale);
    disp->SetShowName(false);
    disp->SetScaleLabeling(false);
    EXPECT_EQ(disp->size(), QSize(200, 40));

    // While a project is read the stored size holds and the scale gives way.
    ProjectLoading = true;
    disp->SetShowName(true);
    ProjectLoading = false;
    EXPECT_EQ(disp->size(), QSize(200, 40));
    EXPECT_EQ(disp->Scale()->height(), 40 - 12 - disp->HeaderHeight() - 5);
}

TEST_F(AnalogDispTest, SwitchingOrientationTurnsTheScale) {
    disp->SetVert(true);
    EXPECT_EQ(disp->size(), QSize(40 + disp->MarkLabelWidth(), 200));
    EXPECT_EQ(disp->Scale()->size(), QSize(28, 188));
    disp->SetVert(true); // already so: nothing
    EXPECT_EQ(disp->size(), QSize(40, 200));
    disp->SetVert(false);
    EXPECT_EQ(disp->size(), QSize(200, 40));
    EXPECT_EQ(disp->Scale()->size(), QSize(188, 28));
    // With labels, the vertical scale keeps its width and the labels sit right of it.
    disp->SetScaleLabeling(true);
    disp->SetVert(true);
    EXPECT_EQ(disp->Scale()->width(), 28);
    EXPECT_GT(disp->MarkLabelWidth(), 0);
    EXPECT_EQ(disp->width(), 12 + 28 + disp->MarkLabelWidth() + 5);
    EXPECT_EQ(disp->MarkLabels()[0]->x(), 28 + 6 + 2);
}

TEST_F(AnalogDispTest, StoredLimitsAndOddValuesStayHarmless) {
    disp->SetSlideSteps(0);
    EXPECT_EQ(disp->SlideSteps(), 1);
    disp->SetMarks(-3);
    EXPECT_EQ(disp->Marks(), 0);
    EXPECT_EQ(disp->MarkLabels().size(), 1u);
    disp->SetMarks(2000000000);
    EXPECT_EQ(disp->Marks(), TSKAnalogDisp::MaxMarks);
    disp->SetMarks(4);
    disp->SetThickness(1e12);
    disp->SetSubMarks(-1);
    ShowValue(10);
    // A flat range puts values at an end, never a NaN position.
    disp->SetMinScale(5);
    disp->SetMaxScale(5);
    for (double v : {4.0, 5.0, 6.0}) {
        ShowValue(v);
        EXPECT_GE(disp->Scale()->NeedlePos(), 0);
        EXPECT_LE(disp->Scale()->NeedlePos(), 1);
    }
}

struct TCompileCase {
    int Mode;
    const char* In;
    const char* Out;
    TColor Frame;
};

TEST_F(AnalogDispTest, CompileStateColoursTheFrameByTheBoundFormulas) {
    const TCompileCase cases[] = {
        {smIn, "#5", "", clCompileValid},         {smIn, "#5+", "#7", clCompileInvalid},
        {smIn, "", "#7", clCompileEmpty},         {smOut, "#5+", "#7", clCompileValid},
        {smOut, "#5", "#7+1", clCompileInvalid},  {smOut, "#5", "", clCompileEmpty},
        {smInOut, "", "", clCompileEmpty},        {smInOut, "", "#7", clCompileValid},
        {smInOut, "#5", "", clCompileValid},      {smInOut, "#5", "#7+1", clCompileInvalid},
        {smInOut, "#5+", "#7", clCompileInvalid},
    };
    for (const TCompileCase& c : cases) {
        disp->SetMode(c.Mode);
        disp->SetSource(c.In);
        disp->SetOutSource(c.Out);
        CompileAll();
        disp->ShowCompileState();
        EXPECT_EQ(disp->Frame->PenColor, c.Frame) << c.Mode << " " << c.In << " " << c.Out;
    }
}

TEST_F(AnalogDispTest, ResetAndDuplicate) {
    ShowValue(80);
    disp->ResetValue();
    EXPECT_EQ(disp->Scale()->NeedlePos(), 0);
    disp->SetMode(smInOut);
    disp->SetOutSource("#9");
    disp->SetVert(true);
    disp->SetNeedleColor(0x123456);
    disp->SetMaxScale(250);
    auto* copy = static_cast<TSKAnalogDisp*>(disp->Duplicate());
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    EXPECT_EQ(copy->size(), disp->size());
    EXPECT_EQ(copy->OutSource(), "#9");
    EXPECT_TRUE(copy->IsVert());
    EXPECT_EQ(copy->Mode(), smInOut);
    EXPECT_EQ(copy->NeedleColor(), 0x123456u);
    EXPECT_EQ(copy->MaxScale(), 250);
    EXPECT_EQ(copy->Scale()->size(), disp->Scale()->size());
}

} // namespace
