// The button as a user presses it, in each of its modes.
#include "OutputFixture.h"
#include "uSKButton.h"

using namespace skopra;
using namespace skopra::test;

namespace {

// Drives the inner push button with simulated mouse events and reads back the commands that went
// out and the colour of the newest bar. Every test starts with a placed button whose output is #5.
// Connecting is left to the test, because the unconnected state is a case of its own.
class ButtonTest : public OutputFixture {
protected:
    void SetUp() override {
        OutputFixture::SetUp();
        // The file set is static and outlives a single test, so only the first test that finds it
        // missing builds it.
        if (!TSKButton::FileSet)
            TSKButton::BuildFileSet();
        b = Place(static_cast<TSKButton*>(TSKButton::CreateInstance()));
        b->SetSource("#5");
    }
    QPoint Middle() const { return b->PushButton()->rect().center(); }
    TSKButton* b = nullptr;
};

using Sent = std::vector<std::string>;

TEST_F(ButtonTest, EachModeSendsItsValueOnClick) {
    struct {
        int Mode;
        char Separator;
        const char* Text;
        double Number;
        Sent Expected;
    } cases[] = {
        {TSKButton::bmStandard, ',', "", 0, {"#5F1;"}},
        {TSKButton::bmDoubleNotify, ',', "", 0, {"#5F1;", "#5F0;"}},
        {TSKButton::bmFreeText, ',', "Licht an", 0, {"#5SLicht an;"}},
        {TSKButton::bmFreeText, ',', "", 0, {"#5S;"}},
        {TSKButton::bmFreeNumber, ',', "", 2.5, {"#5F2,5;"}},
        {TSKButton::bmFreeNumber, '.', "", 2.5, {"#5F2.5;"}},
        {TSKButton::bmFreeNumber, ',', "", -1e20, {"#5F-1E20;"}},
    };
    Connect();
    for (const auto& c : cases) {
        // The separator is global and shapes the number sent: 2.5 goes out as 2,5 or 2.5. It has
        // to be set before the click.
        FormatSettings.DecimalSeparator = c.Separator;
        b->SetButtonMode(c.Mode);
        b->SetFreeText(c.Text);
        b->SetFreeNumber(c.Number);
        // A click is press plus release, so bmDoubleNotify yields both #5F1; and #5F0; in one
        // Drain.
        QTest::mouseClick(b->PushButton(), Qt::LeftButton, {}, Middle());
        EXPECT_EQ(Drain(), c.Expected) << c.Mode;
        EXPECT_EQ(LastBar(b), Green);
    }
}

TEST_F(ButtonTest, OnOffSendsOneOnPressAndZeroOnRelease) {
    b->SetButtonMode(TSKButton::bmDoubleNotify);
    Connect();
    QTest::mousePress(b->PushButton(), Qt::LeftButton, {}, Middle());
    EXPECT_EQ(Received(), "#5F1;");
    EXPECT_EQ(Drain(), Sent{}) << "held down: nothing more";
    // Released outside the button: still the release.
    QTest::mouseRelease(b->PushButton(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(Drain(), Sent{"#5F0;"});
    // The right button sends nothing.
    QTest::mouseClick(b->PushButton(), Qt::RightButton, {}, Middle());
    EXPECT_EQ(Drain(), Sent{});
}

TEST_F(ButtonTest, NotConnectedIsYellowNoValidOutputIsRed) {
    // Compiled but not connected: the click has an output to send to, yet no connection, hence
    // yellow.
    CompileAll();
    QTest::mouseClick(b->PushButton(), Qt::LeftButton, {}, Middle());
    EXPECT_EQ(LastBar(b), Yellow);
    // A sum is no output that can be sent to, so the bar turns red although the terminal is
    // connected.
    b->SetSource("#5+1");
    Connect();
    QTest::mouseClick(b->PushButton(), Qt::LeftButton, {}, Middle());
    EXPECT_EQ(LastBar(b), Red);
    // The bar lies over the push button, at the top edge.
    const auto anims = Anims(b);
    ASSERT_FALSE(anims.isEmpty());
    EXPECT_EQ(anims.back()->AnimBar()->geometry(), QRect(100 - 80, 0, 40, 6));
    // Covers both clicks: neither the yellow nor the red one sent a command.
    EXPECT_EQ(Drain(), Sent{});
}

TEST_F(ButtonTest, CaptionReadsStartUntilNamedThenNameAndOutput) {
    auto* fresh = Place(static_cast<TSKButton*>(TSKButton::CreateInstance()));
    EXPECT_EQ(fresh->PushButton()->text(), "Start");
    fresh->SetShowName(true);
    EXPECT_EQ(fresh->PushButton()->text(), "");
    b->SetDenom("Pumpe");
    // ShowName is still off here, so the caption is empty: neither Start nor the name.
    EXPECT_EQ(b->PushButton()->text(), "");
    b->SetSource("#7");
    b->SetShowName(true);
    EXPECT_EQ(b->PushButton()->text(), "Pumpe");
    b->SetShowSource(true);
    EXPECT_EQ(b->PushButton()->text(), "Pumpe =>#7");
    b->SetShowName(false);
    EXPECT_EQ(b->PushButton()->text(), "=>#7");
    // The push button covers the frame line by one pixel on each side.
    const int w = b->FrameWidth();
    // With w = 2 this gives x = 1 and width 100 - 4 + 2 = 98, the values checked below.
    EXPECT_EQ(b->PushButton()->geometry(), QRect(w - 1, w - 1, 100 - 2 * w + 2, 50 - 2 * w + 2));
    b->SetFrameWidth(2);
    EXPECT_EQ(b->PushButton()->geometry(), QRect(1, 1, 98, 48));
}

TEST_F(ButtonTest, DeletedRightAfterSendingLeavesNoBarOrTimer) {
    CompileAll();
    QTest::mouseClick(b->PushButton(), Qt::LeftButton, {}, Middle());
    // QPointer becomes null once its object is destroyed, which makes the checks after the delete
    // possible. value(0) gives null on an empty list, caught by the assertion.
    QPointer<TAnim> anim(Anims(b).value(0));
    ASSERT_FALSE(anim.isNull());
    QPointer<QWidget> bar(anim->AnimBar());
    delete b;
    EXPECT_TRUE(anim.isNull());
    EXPECT_TRUE(bar.isNull());
    // Runs the event loop for three intervals, long enough for a surviving timer to fire.
    QTest::qWait(TAnim::Interval * 3); // no tick may reach the freed bar
}

} // namespace
