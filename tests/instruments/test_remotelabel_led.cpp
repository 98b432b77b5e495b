// The remote label and the LED as a user sees them: the text received, the colour chosen for a
// value, and the page and file entries that follow the LED's colour count.
#include "TestWorkspace.h"
#include "uPropertyEditor.h"
#include "uSKRemoteLabel.h"
#include "uSKled.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace skopra;

namespace {

// Drives the remote label and the LED through their public interface. Each of the two fixtures
// places one fresh instrument on the current sheet, binds it to channel #5 and compiles, so a test
// can feed it at once. A received text reaches the label only at the next Terminal->RefreshAll, so
// tests run that tick before they compare. The LED takes its numbers directly, without a command,
// and its tests also follow the colour count into the property page and the saved keys.
class RemoteLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FileSet is static and outlives the fixture object, so it is built only when no earlier
        // test has done so.
        if (!TSKRemoteLabel::FileSet)
            TSKRemoteLabel::BuildFileSet();
        CurrentSheet->show();
        label = static_cast<TSKRemoteLabel*>(TSKRemoteLabel::CreateInstance());
        label->show();
        label->SetSource("#5");
        CompileAll();
    }
    QString Shown() const { return label->TextLabel()->text(); }

    test::TWorkspace ws;
    TSKRemoteLabel* label = nullptr;
};

TEST_F(RemoteLabelTest, ShowsTheTextAtTheNextTickAndIgnoresNumbers) {
    EXPECT_EQ(Shown(), "leer");
    ws.Receive("#5SEins;");
    EXPECT_EQ(Shown(), "leer");
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "Eins");
    // A number on the same channel leaves the last text standing, even after a tick.
    ws.Receive("#5F12;");
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "Eins");
    // Takes effect without a tick, unlike a received text.
    label->ResetValue();
    EXPECT_EQ(Shown(), "leer");
}

TEST_F(RemoteLabelTest, TextsAreShownAsTheyStand) {
    // Only the last semicolon ends a command: "&amp;;" shows as "&amp;". An empty text counts as
    // received and replaces "leer".
    const struct {
        const char* Command;
        QString Shown;
    } cases[] = {
        {"#5S;", ""},
        {"#5SGrüße 温度 ±5°;", QString::fromUtf8("Grüße 温度 ±5°")},
        {"#5S<b>fett</b> &amp;;", "<b>fett</b> &amp;"},
        {"#5Sein recht langer Text, der nicht in eine Zeile passt und umbricht;",
         "ein recht langer Text, der nicht in eine Zeile passt und umbricht"},
    };
    for (const auto& c : cases) {
        ws.Receive(c.Command);
        Terminal->RefreshAll();
        EXPECT_EQ(Shown(), c.Shown) << c.Command;
    }
    // Markup is never read: a device cannot make the label load or format anything.
    EXPECT_EQ(label->TextLabel()->textFormat(), Qt::PlainText);
    // Wrapping is left to QLabel when it paints, so text() above still equals the text received,
    // with no line breaks added.
    EXPECT_TRUE(label->TextLabel()->wordWrap());
}

TEST_F(RemoteLabelTest, OnlyASingleChannelReferenceBinds) {
    // A sum is rejected although channel 5 occurs in it, because the label takes a text and not a
    // calculated value.
    label->SetSource("#5+1");
    CompileAll();
    EXPECT_FALSE(label->FormulaValid);
    ws.Receive("#5SEins;");
    Terminal->RefreshAll();
    EXPECT_EQ(Shown(), "leer");
}

TEST_F(RemoteLabelTest, TheTextAreaStaysWhereItWasMade) {
    // The text area keeps 184 x 34 at (8, 8), which is 200 x 50 less 8 pixels on each side,
    // whatever size and frame follow.
    label->SetWidth(400);
    label->SetHeight(120);
    label->SetFrameWidth(20);
    EXPECT_EQ(label->TextLabel()->geometry(), QRect(8, 8, 184, 34));
    label->SetFont(TFLFont{"DejaVu Sans", 9, 0x0000FF, fsBold});
    EXPECT_EQ(label->Font(), (TFLFont{"DejaVu Sans", 9, 0x0000FF, fsBold}));
}

class LedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TSKled::FileSet)
            TSKled::BuildFileSet();
        CurrentSheet->show();
        led = static_cast<TSKled*>(TSKled::CreateInstance());
        led->show();
        led->SetSource("#5");
        CompileAll();
    }
    // Hands the number straight to the LED, then runs the tick that the returned colour depends
    // on.
    TColor ShowValue(double v) {
        led->ReceiveNumberInLock(v);
        Terminal->RefreshAll();
        return led->FaceColor();
    }

    test::TWorkspace ws;
    TSKled* led = nullptr;
};

TEST_F(LedTest, ValuesChooseTheColourByIndexRoundingUp) {
    EXPECT_EQ(led->FaceColor(), 0x001122u);
    led->SetColorQty(3);
    const TColor dark = 0x001122, c1 = 0x07F113, c2 = 0x0000FF, c3 = 0x00FFFF;
    // The value is rounded up to an index and limited to 0..3: 1.2 gives 2, 100 gives 3, -5 gives
    // 0. A tiny excess is ignored, so 1.0000005 stays at 1.
    const struct {
        double Value;
        TColor Color;
    } cases[] = {{0, dark},   {0.3, c1},   {1, c1},     {1.0000005, c1}, {1.2, c2},
                 {2, c2},     {2.5, c3},   {100, c3},   {-5, dark},      {0.0000005, dark}};
    for (const auto& c : cases)
        EXPECT_EQ(ShowValue(c.Value), c.Color) << c.Value;
}

TEST_F(LedTest, TheFaceIsPaintedInTheChosenColour) {
    led->SetColorQty(2);
    led->SetLedColor(2, 0x00C800); // green in $BBGGRR
    ShowValue(2);
    // Grabbing the widget tests what is really painted, not what FaceColor reports.
    const QImage img = led->grab().toImage();
    EXPECT_EQ(img.pixelColor(25, 25), QColor(0, 200, 0));
    // The frame is still the frame.
    EXPECT_EQ(img.pixelColor(1, 25), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(LedTest, ATextOnTheChannelChangesNothing) {
    // Starts from the first colour, so that a fall back to the dark one would be noticed.
    ShowValue(1);
    ws.Receive("#5SAn;");
    Terminal->RefreshAll();
    EXPECT_EQ(led->FaceColor(), 0x07F113u);
}

TEST_F(LedTest, TheColourCountIsClampedAndDecidesRowsAndStoredKeys) {
    led->SetColorQty(0);
    EXPECT_EQ(led->ColorQty(), 1);
    led->SetColorQty(25);
    EXPECT_EQ(led->ColorQty(), 10);

    TEEListing* page = led->GetListing();
    ASSERT_NE(page, nullptr);
    // isHidden asks for the row's own flag, so the count also holds while the page itself is not
    // on screen.
    auto visibleColourRows = [page] {
        int n = 0;
        for (TEEEintrag* r : page->Entries)
            if (r->Indexed && !r->isHidden())
                ++n;
        return n;
    };
    led->SetColorQty(4);
    EXPECT_EQ(visibleColourRows(), 4);
    led->SetColorQty(2);
    EXPECT_EQ(visibleColourRows(), 2);

    // Written as the project file writes a set: flags read entry by entry.
    auto savedKeys = [](TSKled* l) {
        CurrentObject = TFLObject::Of<TSKElement>(l);
        std::string keys;
        for (const auto& e : TSKled::FileSet->Entries) {
            // The entries are shared by all LEDs, yet ledColor2 is written for one and not for the
            // other. Each flag is therefore read just before its own Save, not collected
            // beforehand.
            if (!e->SaveFlag)
                continue;
            e->Save();
            keys += e->Key + " ";
        }
        return keys;
    };
    auto* other = static_cast<TSKled*>(TSKled::CreateInstance());
    const std::string head = "denom source showDenom showSource position size colorQty ledOff ledColor1 ";
    const std::string tail = "font frameColor framewidth ";
    EXPECT_EQ(savedKeys(led), head + "ledColor2 " + tail);
    EXPECT_EQ(savedKeys(other), head + tail);
    EXPECT_EQ(visibleColourRows(), 1); // the page follows the instrument last read
}

TEST_F(LedTest, CaptionShowsNameAndFormulaAsChosen) {
    led->SetDenom("Alarm");
    EXPECT_EQ(led->Caption()->text(), "");
    led->SetShowName(true);
    EXPECT_EQ(led->Caption()->text(), "Alarm");
    led->SetShowSource(true);
    EXPECT_EQ(led->Caption()->text(), "Alarm=#5");
    led->SetShowName(false);
    // The equals sign belongs to the formula and stays when the name goes.
    EXPECT_EQ(led->Caption()->text(), "=#5");
    led->SetFrameWidth(4);
    EXPECT_EQ(led->Caption()->geometry(), QRect(4, 4, 42, 42));
}

} // namespace
