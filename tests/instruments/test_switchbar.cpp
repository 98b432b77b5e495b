// The switch bar as a user clicks it: key states and the number each click sends, per mode; its
// layout and the drawn looks of its keys.
#include "OutputFixture.h"
#include "uSKSwitchBar.h"

#include <QLabel>
#include <QMouseEvent>

using namespace skopra;
using namespace skopra::test;

namespace {

// Clicks the keys of a switch bar and compares the commands sent and the keys left pressed, then
// checks key geometry, captions and images. The bar holds ten keys throughout; the key count only
// decides which are shown, and a hidden key keeps its pressed state. Key 0 starts pressed, which
// many expected values build on. A click changes the key even if nothing can be sent, so state and
// commands are checked separately.
class SwitchBarTest : public OutputFixture {
protected:
    void SetUp() override {
        OutputFixture::SetUp();
        if (!TSKSwitch::FileSet)
            TSKSwitch::BuildFileSet();
        bar = Place(static_cast<TSKSwitch*>(TSKSwitch::CreateInstance()));
        bar->SetSource("#5");
    }
    void Click(int key) { QTest::mouseClick(bar->Key(key), Qt::LeftButton, {}, bar->Key(key)->rect().center()); }
    // One character per key, key 0 first and hidden keys included: "0001000000" means that only
    // key 3 is pressed.
    std::string Pressed() const {
        std::string s;
        for (int i = 0; i < TSKSwitch::MaxKeys; ++i)
            s += bar->Key(i)->Pressed() ? '1' : '0';
        return s;
    }
    TSKSwitch* bar = nullptr;
};

using Sent = std::vector<std::string>;

// One run on a fresh bar: the clicks are key indexes in order, and PressedAfter is in the form
// Pressed() returns.
struct TClickCase {
    int Mode;
    int Qty;
    std::vector<int> Clicks;
    Sent Expected;
    const char* PressedAfter;
};

TEST_F(SwitchBarTest, EachModeSendsItsValuePerClick) {
    // DIP traced: key 0 counts 1, key 2 adds 4 for 5, key 3 adds 8 for 13, and releasing key 0
    // leaves 12. In switch bar mode 21 is key 2 with state 1.
    const TClickCase cases[] = {
        // XOR: the index; a click on the pressed key sends nothing.
        {TSKSwitch::smXor, 4, {2, 2, 0, 3}, {"#5F2;", "#5F0;", "#5F3;"}, "0001000000"},
        // Switch bar: index and new state.
        {TSKSwitch::smSwitchBar, 4, {2, 2, 1}, {"#5F21;", "#5F20;", "#5F11;"}, "1100000000"},
        // DIP switch: the sum of 2^i over the pressed keys (key 0 starts pressed).
        {TSKSwitch::smDip, 4, {2, 3, 0}, {"#5F5;", "#5F13;", "#5F12;"}, "0011000000"},
        {TSKSwitch::smDip, 1, {0, 0, 0}, {"#5F0;", "#5F1;", "#5F0;"}, "0000000000"},
    };
    for (const TClickCase& c : cases) {
        // Pressed keys would carry over into the next case, so each one gets a new bar.
        delete bar;
        bar = Place(static_cast<TSKSwitch*>(TSKSwitch::CreateInstance()));
        bar->SetSource("#5");
        bar->SetMode(c.Mode);
        bar->SetSwitchQty(c.Qty);
        Connect();
        for (int k : c.Clicks)
            Click(k);
        // The whole list is compared, so a command too many fails as well as a missing one.
        EXPECT_EQ(Drain(), c.Expected) << c.Mode;
        EXPECT_EQ(Pressed(), c.PressedAfter) << c.Mode;
    }
}

TEST_F(SwitchBarTest, ClickOnThePressedRadioKeyStartsNoAnimation) {
    Connect();
    // Key 0 is already pressed, so this click changes nothing.
    Click(0);
    EXPECT_TRUE(Anims(bar).isEmpty());
    Click(1);
    EXPECT_EQ(LastBar(bar), Green);
    EXPECT_EQ(Received(), "#5F1;");
}

TEST_F(SwitchBarTest, DoubleClickTogglesTwice) {
    bar->SetMode(TSKSwitch::smSwitchBar);
    Connect();
    // What the window system delivers for a double click: the second press comes with a
    // double-click event.
    TSwitch* key = bar->Key(1);
    const QPointF at = QRectF(key->rect()).center();
    // Two presses, a double-click event and two releases must make exactly two toggles, not three.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still held after the event, hence none on a release.
        QMouseEvent e(t, at, key->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(key, &e);
    }
    EXPECT_EQ(Drain(), (Sent{"#5F11;", "#5F10;"}));
}

TEST_F(SwitchBarTest, NotConnectedIsYellowNoValidOutputIsRed) {
    CompileAll();
    Click(1);
    EXPECT_EQ(LastBar(bar), Yellow);
    EXPECT_TRUE(bar->Key(1)->Pressed()) << "the key changes whether or not it was sent";
    bar->SetSource("#5#6");
    Connect();
    // The unsent click above moved the pressed state to key 1. Key 0 is therefore a real change;
    // clicking key 1 again would start no animation.
    Click(0);
    EXPECT_EQ(LastBar(bar), Red);
    EXPECT_EQ(Drain(), Sent{});
}

TEST_F(SwitchBarTest, FewerKeysLeaveTheRadioKeyHiddenUntilTheNextClick) {
    bar->SetSwitchQty(5);
    Connect();
    Click(4);
    EXPECT_EQ(Received(), "#5F4;");
    bar->SetSwitchQty(3);
    EXPECT_TRUE(bar->Key(4)->isHidden());
    EXPECT_TRUE(bar->Key(4)->Pressed());
    Click(1);
    EXPECT_EQ(Received(), "#5F1;");
    // The click releases hidden keys too, otherwise two keys would count as pressed.
    EXPECT_FALSE(bar->Key(4)->Pressed());
    EXPECT_EQ(Pressed(), "0100000000");
}

TEST_F(SwitchBarTest, KeysShareTheWidthRestFirst) {
    bar->SetSwitchQty(7);
    // W = 108, each 15, rest 3: keys 0..2 are 16 wide, 3..6 are 15.
    const int widths[] = {16, 16, 16, 15, 15, 15, 15};
    // Keys adjoin without gaps, starting behind the 6-pixel frame.
    int x = 6;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(bar->Key(i)->geometry(), QRect(x, 6, widths[i], 38)) << i;
        x += widths[i];
    }
    EXPECT_TRUE(bar->Key(7)->isHidden());
    EXPECT_EQ(bar->SwitchQty(), 7);
    // The count is limited to 1..10.
    bar->SetSwitchQty(12);
    EXPECT_EQ(bar->SwitchQty(), 10);
    bar->SetSwitchQty(0);
    EXPECT_EQ(bar->SwitchQty(), 1);
}

TEST_F(SwitchBarTest, TurningKeepsTheKeySizeAndTheNameLineAddsHeight) {
    bar->SetSwitchQty(3);
    // Chosen so that the width divides evenly: 132 less 12 of frame gives three keys of 40.
    bar->SetWidth(6 * 2 + 3 * 40);
    ASSERT_EQ(bar->Key(0)->size(), QSize(40, 38));
    bar->SetOrientation(1);
    // The bar is resized around its keys: 40 + 12 wide, 3 * 38 + 12 = 126 high.
    EXPECT_EQ(bar->size(), QSize(40 + 12, 3 * 38 + 12));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar->Key(i)->geometry(), QRect(6, 6 + 38 * i, 40, 38));
    bar->SetOrientation(1); // unchanged
    EXPECT_EQ(bar->size(), QSize(52, 126));

    bar->SetDenom("Licht");
    bar->SetShowName(true);
    // Taken from the font in use, so the test does not depend on one font's height.
    const int area = bar->NameLabel()->fontMetrics().height() + 4;
    EXPECT_EQ(bar->LabelArea(), area);
    EXPECT_EQ(bar->Height(), 126 + area);
    EXPECT_EQ(bar->Key(0)->geometry(), QRect(6, 6 + area, 40, 38));
    EXPECT_EQ(bar->NameLabel()->text(), "Licht");
    EXPECT_EQ(bar->NameLabel()->pos(), QPoint(10, 8));
    bar->SetShowSource(true);
    EXPECT_EQ(bar->NameLabel()->text(), "Licht=#5");
    bar->SetShowName(false);
    EXPECT_EQ(bar->NameLabel()->text(), "=#5");
    bar->SetShowSource(false);
    EXPECT_EQ(bar->Height(), 126);
    bar->SetOrientation(0);
    // Turning back restores the starting size exactly: 3 * 40 + 12 by 38 + 12.
    EXPECT_EQ(bar->size(), QSize(132, 50));
}

TEST_F(SwitchBarTest, CaptionsOnlyForKeysInUse) {
    EXPECT_EQ(bar->Caption(0), "Aus");
    EXPECT_EQ(bar->Caption(1), "Ein");
    bar->SetCaption(2, "Auto"); // key 2 is not in use
    EXPECT_EQ(bar->Caption(2), "");
    // The caption refused above is not remembered; it has to be set again once the key is in use.
    bar->SetSwitchQty(3);
    bar->SetCaption(2, "Auto");
    EXPECT_EQ(bar->Key(2)->Caption(), "Auto");
    // Indexes outside 0..9 are ignored when setting, and reading one gives an empty text.
    bar->SetCaption(-1, "x");
    bar->SetCaption(10, "x");
    EXPECT_EQ(bar->Caption(10), "");
}

TEST_F(SwitchBarTest, KeyLooksFollowTheirRecipe) {
    bar->SetSwitchQty(1);
    bar->SetHeight(10 + 12);
    bar->SetWidth(20 + 12);
    TSwitch* key = bar->Key(0);
    // Without a caption, no text covers the sampled pixels.
    key->SetCaption("");
    ASSERT_EQ(key->size(), QSize(20, 10));
    const QImage up = key->ReleasedImage();
    // U = 3, L = 5: the upper band falls from 245 to 221, the lower from 220 to 205.
    const int rows[] = {245, 233, 221, 220, 217, 213, 209, 205};
    // Rows 0 and 9 are border. The lower band drops by 15 * i / 4 cut to whole numbers, 0, 3, 7,
    // 11, 15, hence 217 and not 216 in its second row.
    for (int y = 1; y <= 8; ++y)
        EXPECT_EQ(QColor(up.pixel(5, y)), QColor(rows[y - 1], rows[y - 1], rows[y - 1])) << y;
    EXPECT_EQ(QColor(up.pixel(0, 0)), QColor(Qt::white));
    // The dark right and bottom lines own the corners they share with the white ones.
    EXPECT_EQ(QColor(up.pixel(19, 0)), QColor(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(QColor(up.pixel(0, 9)), QColor(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(QColor(up.pixel(0, 8)), QColor(Qt::white));

    const QImage down = key->PressedImage();
    // The pressed look has a flat middle inside two border rings: y = 0 and x = 19 belong to the
    // outer one, y = 1, x = 18 and y = 8 to the inner one.
    EXPECT_EQ(QColor(down.pixel(10, 5)), QColor(135, 179, 250));
    EXPECT_EQ(QColor(down.pixel(5, 0)), QColor(130, 156, 176));
    EXPECT_EQ(QColor(down.pixel(19, 5)), QColor(226, 237, 245));
    EXPECT_EQ(QColor(down.pixel(5, 1)), QColor(143, 167, 184));
    EXPECT_EQ(QColor(down.pixel(18, 5)), QColor(199, 219, 235));
    EXPECT_EQ(QColor(down.pixel(5, 8)), QColor(199, 219, 235));
    // Key 0 starts pressed: what the screen shows is the pressed look.
    EXPECT_EQ(key->State(), 1);
    EXPECT_EQ(QColor(key->grab().toImage().pixel(10, 5)), QColor(135, 179, 250));
}

} // namespace
