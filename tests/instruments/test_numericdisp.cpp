// The numeric display as a user sees it: the value label after a command and a refresh tick,
// the caption, the layout and the stored set.
#include "TestWorkspace.h"
#include "uSKNumericDisp.h"

#include <QImage>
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
    const char* Formula;
    const char* Command; // received after compiling; nullptr: none
    int Decimals;
    bool Fixed;
    const char* Shown;
};

// What a user reads for a formula and what a device sent: rounded to the decimals, never an
// exponent under fixed decimals for a small value, one form for values that are not numbers.
TEST_F(NumericDispTest, ShowsEachFormulaResultRoundedInOneReadableForm) {
    const TShowCase cases[] = {
        {"#5+1", "#5F12,3;", 2, false, "13,3"},
        {"#5", "#5F12,349;", 2, false, "12,35"},
        {"#5", "#5F0,99999;", 2, false, "1"},
        {"#5", "#5F0,99999;", 2, true, "1,00"},
        {"#5", "#5F12,7;", 0, false, "13"},
        {"#5", "#5F-3,25;", 1, true, "-3,3"},
        {"#5", "#5F-2,205e-15;", 3, true, "0,000"},
        {"#5", "#5F0,0000015;", 2, true, "0,00"},
        {"#5", "#5F0,0000015;", 2, false, "1,5E-6"},
        {"#5", "#5F1e20;", 1, true, "1,0E20"},
        {"#5/0", "#5F3;", 3, true, "Nan"},
        {"#5", "#5F1e309;", 3, true, "+Inf"},
        {"#5", "#5F-1e309;", 2, false, "-Inf"},
        // No channel: evaluated when the formula takes effect.
        {"1/0", nullptr, 3, true, "Nan"},
        {"sqrt(-1)", nullptr, 2, false, "Nan"},
        {"42", nullptr, 2, true, "42,00"},
        {"pi()", nullptr, 4, false, "3,1416"},
    };
    for (const TShowCase& c : cases) {
        SCOPED_TRACE(std::string(c.Formula) + " " + (c.Command ? c.Command : "-"));
        // The previous case's value stays until the new formula gives one.
        disp->SetSource(c.Formula);
        disp->SetDecimals(c.Decimals);
        disp->SetFixedDecimals(c.Fixed);
        CompileAll();
        if (c.Command) {
            EXPECT_EQ(ws.Receive(c.Command), 0);
            Terminal->RefreshAll();
        }
        EXPECT_EQ(Shown(), c.Shown);
    }
}

TEST_F(NumericDispTest, AFormulaWithoutAChannelIsEvaluatedAgainAtConnecting) {
    disp->SetSource("21*2");
    CompileAll();
    EXPECT_EQ(Shown(), "42");
    ResetAllValues();
    EXPECT_EQ(Shown(), "0");
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "42");
    Terminal->Disconnect();
    // A formula over channels waits for its channel.
    disp->SetSource("#5+1");
    CompileAll();
    ResetAllValues();
    Terminal->Connect();
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "0");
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
    EXPECT_EQ(caption.width(), disp->CaptionLabel()->fontMetrics().horizontalAdvance("Temperature="));
    EXPECT_EQ(caption.left(), w + 3);
    EXPECT_EQ(value.left(), caption.right() + 1);
    EXPECT_EQ(value.right(), disp->Width() - w - 4);
    EXPECT_EQ(value.top(), w);
    EXPECT_EQ(value.height(), disp->Height() - 2 * w);

    disp->SetWidth(caption.width() / 2);
    EXPECT_EQ(disp->ValueLabel()->width(), 0);
}

// Regression: a value wider than the room beside the caption was drawn over the caption's end,
// and the digits that did not fit vanished unseen at the left.
TEST_F(NumericDispTest, AWideValueNeitherOverlapsTheCaptionNorLosesDigitsUnseen) {
    disp->SetDenom("Temperature");
    disp->SetShowName(true);
    disp->SetShowSource(true);
    disp->SetDecimals(3);
    // Room for about four digits beside the caption.
    const QLabel* caption = disp->CaptionLabel();
    const QLabel* value = disp->ValueLabel();
    const QFontMetrics metrics = caption->fontMetrics();
    disp->SetWidth(2 * disp->FrameWidth() + 6 + metrics.horizontalAdvance(caption->text()) + metrics.horizontalAdvance("1234"));
    SheetList.front()->show();
    const QString full = "123456789,123";
    ShowAfter(123456789.123);
    // What is drawn: the caption's ink ends left of where the value's ink begins.
    const QImage image = disp->grab().toImage();
    auto inkColumns = [&](const QRect& r) {
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return std::make_pair(first, last);
    };
    const auto captionInk = inkColumns(caption->geometry());
    const auto valueInk = inkColumns(value->geometry());
    ASSERT_GE(captionInk.first, 0);
    ASSERT_GE(valueInk.first, 0);
    EXPECT_LT(captionInk.second, valueInk.first);

    // Shortened at the end, with a mark; the whole text is at hand.
    const QString shown = value->text();
    EXPECT_NE(shown, full) << "the case must be too wide to fit";
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(full.startsWith(shown.chopped(1)));
    EXPECT_EQ(value->toolTip(), full);
    EXPECT_LE(value->fontMetrics().horizontalAdvance(shown), value->width());

    // A value that fits is shown whole.
    EXPECT_EQ(ShowAfter(1.5), "1,5");
    EXPECT_EQ(value->toolTip(), "");
}

// Regression: a stored count of two thousand million fixed decimals padded the text to 2 GB.
TEST_F(NumericDispTest, AbsurdStoredCountsStayHarmless) {
    disp->SetFixedDecimals(true);
    disp->SetDecimals(2000000000);
    ShowAfter(1.5);
    // Too wide for the display: the whole text is in the value's tooltip.
    EXPECT_EQ(disp->ValueLabel()->toolTip(), "1," + QString(100, '0').replace(0, 1, "5"));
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
    EXPECT_EQ(ShowAfter(1234.4), "1234");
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
