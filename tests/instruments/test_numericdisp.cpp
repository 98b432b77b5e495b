// The numeric display as a user sees it: the value label after a command and a refresh tick,
// the caption, the layout and the stored set.
#include "TestWorkspace.h"
#include "uSKNumericDisp.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace skopra;

namespace {

class NumericDispTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKNumericDisp::FileSet)
            TSKNumericDisp::BuildFileSet();
        disp = static_cast<TSKNumericDisp*>(TSKNumericDisp::CreateInstance());
        disp->SetSource("#5+1");
        CompileAll(); // puts the display in the refresh list
    }
    QString Shown() const { return disp->ValueLabel()->text(); }
    QString ShowAfter(double value) {
        disp->ReceiveNumberInLock(value);
        Terminal->RefreshAll();
        return Shown();
    }

    test::TWorkspace ws;
    TSKNumericDisp* disp = nullptr;
};

TEST_F(NumericDispTest, ShowsTheFormulaResultAtTheNextRefreshTick) {
    EXPECT_EQ(Shown(), "0,00");
    ws.Receive("#5F12,3;");
    EXPECT_EQ(Shown(), "0,00"); // stored, not drawn
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "13,3");
    disp->SetFixedDecimals(true);
    EXPECT_EQ(Shown(), "13,30");
}

struct TShowCase {
    double Value;
    int Decimals;
    bool Fixed;
    const char* Shown;
};

TEST_F(NumericDispTest, DecimalsAreCutNotRounded) {
    const TShowCase cases[] = {
        {12.349, 2, false, "12,34"}, {12.7, 0, false, "12"},       {12, 0, true, "12"},
        {0.0000015, 2, true, "1,50E-6"}, {0.000015, 2, true, "0,00"}, {-3.25, 1, true, "-3,2"},  {1e20, 1, true, "1,0E20"},
    };
    for (const TShowCase& c : cases) {
        disp->SetDecimals(c.Decimals);
        disp->SetFixedDecimals(c.Fixed);
        EXPECT_EQ(ShowAfter(c.Value), c.Shown) << c.Value;
    }
}

TEST_F(NumericDispTest, UnitNameAndFormulaFrameTheValue) {
    disp->SetUnit("V");
    disp->SetShowUnit(true);
    EXPECT_EQ(ShowAfter(13.3), "13,3V");
    disp->SetUnit("0123456789abc");
    EXPECT_EQ(disp->Unit(), "0123456789");

    disp->SetDenom("Temp");
    disp->SetShowName(true);
    EXPECT_EQ(disp->CaptionLabel()->text(), "Temp=");
    disp->SetShowSource(true);
    EXPECT_EQ(disp->CaptionLabel()->text(), "Temp=#5+1=");
    disp->SetShowName(false);
    EXPECT_EQ(disp->CaptionLabel()->text(), "#5+1=");
}

TEST_F(NumericDispTest, TheValueFillsTheRestRightOfTheCaption) {
    disp->SetDenom("Temperature");
    disp->SetShowName(true);
    const int w = disp->FrameWidth();
    const QRect caption = disp->CaptionLabel()->geometry();
    const QRect value = disp->ValueLabel()->geometry();
    EXPECT_GT(caption.width(), 0);
    EXPECT_EQ(caption.left(), w + 3);
    EXPECT_EQ(value.left(), w + caption.width() - 3);
    EXPECT_EQ(value.width(), disp->Width() - 2 * w - caption.width());
    EXPECT_EQ(value.top(), w);
    EXPECT_EQ(value.height(), disp->Height() - 2 * w);

    disp->SetWidth(caption.width() / 2);
    EXPECT_EQ(disp->ValueLabel()->width(), 0);
}

// Regression: a stored count of two thousand million fixed decimals padded the text to 2 GB.
TEST_F(NumericDispTest, AbsurdStoredCountsStayHarmless) {
    disp->SetFixedDecimals(true);
    disp->SetDecimals(2000000000);
    EXPECT_EQ(ShowAfter(1.5), "1," + QString(100, '0').replace(0, 1, "5"));
    disp->SetFrameWidth(2000000000); // beyond any size: ignored
    EXPECT_EQ(disp->FrameWidth(), 6);
    disp->SetFrameWidth(9000); // wider than the instrument: the frame fills it, no room is left
    EXPECT_EQ(disp->ValueLabel()->height(), 0);
    EXPECT_EQ(disp->ValueLabel()->y(), disp->Height() / 2);
    disp->SetFrameWidth(-3);
    EXPECT_EQ(disp->FrameWidth(), 0);
}

TEST_F(NumericDispTest, ANewDisplayAndNegativeDecimalsUseTheLocaleAndWholeDigits) {
    for (char separator : {'.', ','}) {
        FormatSettings.DecimalSeparator = separator;
        auto* fresh = static_cast<TSKNumericDisp*>(TSKNumericDisp::CreateInstance());
        EXPECT_EQ(fresh->ValueLabel()->text(), QString("0") + separator + "00");
        delete fresh;
    }
    // A negative count would cut into the integer digits: it counts as none.
    disp->SetDecimals(-2);
    EXPECT_EQ(disp->Decimals(), 0);
    EXPECT_EQ(ShowAfter(1234.5), "1234");
}

TEST_F(NumericDispTest, ResetShowsZeroWhateverArrivedBefore) {
    disp->SetFixedDecimals(true);
    ShowAfter(42.5);
    ResetAllValues();
    EXPECT_EQ(Shown(), "0,00");
    disp->SetFixedDecimals(false);
    EXPECT_EQ(Shown(), "0");
}

TEST_F(NumericDispTest, DuplicateCopiesEveryStoredValue) {
    disp->SetDenom("Copy me");
    disp->SetUnit("mA");
    disp->SetDecimals(4);
    disp->SetBackColor(0x102030);
    disp->SetLeft(40);
    disp->SetWidth(321);
    TFLFont font = disp->Font();
    font.Style = fsItalic;
    font.Size = 11;
    disp->SetFont(font);
    auto* copy = static_cast<TSKNumericDisp*>(disp->Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Denom(), "Copy me");
    EXPECT_EQ(copy->Source(), "#5+1");
    EXPECT_EQ(copy->Unit(), "mA");
    EXPECT_EQ(copy->Decimals(), 4);
    EXPECT_EQ(copy->GetBackColor(), 0x102030u);
    EXPECT_EQ(copy->Width(), 321);
    EXPECT_EQ(copy->Left(), 0);
    EXPECT_EQ(copy->Font(), font);
    EXPECT_EQ(copy->CaptionLabel()->font().italic(), true);
}

} // namespace
