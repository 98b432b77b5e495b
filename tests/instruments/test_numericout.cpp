// The numeric output as a user drives it: a number typed into its edit goes out with Enter or
// the send button, exactly as typed, and every attempt shows its send animation.
#include "OutputFixture.h"
#include "uSKNumericOut.h"
#include "uSendControls.h"

#include <QLabel>

using namespace skopra;
using namespace skopra::test;

namespace {

class NumericOutTest : public OutputFixture {
protected:
    void SetUp() override {
        OutputFixture::SetUp();
        if (!TSKNumericOut::FileSet)
            TSKNumericOut::BuildFileSet();
        // The element comes from the static factory and is handed to the fixture's Place; its
        // source "#5" makes channel 5 the target of what is typed.
        out = Place(static_cast<TSKNumericOut*>(TSKNumericOut::CreateInstance()));
        out->SetSource("#5");
    }
    // Replaces the edit's text by typing, as a user does.
    void Type(const char* keys) {
        // Select all and delete, then type key by key. Setting the text directly would bypass the
        // key handling that drops characters which do not belong in a number.
        QTest::keyClick(out->Edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(out->Edit(), Qt::Key_Backspace);
        QTest::keyClicks(out->Edit(), keys);
    }
    void Enter() { QTest::keyClick(out->Edit(), Qt::Key_Return); }

    TSKNumericOut* out = nullptr;
};

// Shown is what remains in the edit after typing Keys, and Sent is the command that Enter then
// produces from it.
struct TTypedCase {
    char Separator; // the locale's decimal separator
    bool IntOnly;
    const char* Keys;
    const char* Shown;
    const char* Sent;
};

TEST_F(NumericOutTest, SendsTheTypedNumberAsTypedWhateverTheLocale) {
    // Comma and dot both go out as typed, under either separator. Characters that do not fit are
    // dropped one at a time: "4x2 ;#" leaves 42, and under IntOnly "1,5e2" loses the comma and the
    // e and becomes 152, not 150.
    const TTypedCase cases[] = {
        {',', false, "12,3", "12,3", "#5F12,3;"},  {',', false, "12.3", "12.3", "#5F12.3;"},
        {'.', false, "12,3", "12,3", "#5F12,3;"},  {'.', false, "12.3", "12.3", "#5F12.3;"},
        {',', false, "1E3", "1E3", "#5F1E3;"},     {',', false, "-2,5e-3", "-2,5e-3", "#5F-2,5e-3;"},
        {',', false, "4x2 ;#", "42", "#5F42;"},    {',', true, "1,5e2", "152", "#5F152;"},
        {',', true, "-7.E", "-7", "#5F-7;"},
    };
    Connect();
    for (const TTypedCase& c : cases) {
        FormatSettings.DecimalSeparator = c.Separator;
        // Has to be set before typing, because it decides which keys the edit accepts.
        out->SetIntOnly(c.IntOnly);
        Type(c.Keys);
        EXPECT_EQ(out->Edit()->text(), c.Shown) << c.Keys;
        Enter();
        EXPECT_EQ(Received(), c.Sent) << c.Keys;
        EXPECT_EQ(LastBar(out), Green) << c.Keys;
        EXPECT_EQ(out->Edit()->text(), c.Shown) << "Enter is swallowed";
    }
    // The send button sends the same.
    Type("8");
    QTest::mouseClick(out->Button(), Qt::LeftButton);
    EXPECT_EQ(Received(), "#5F8;");
}

// A missing connection outranks a bad number: "-" gives a yellow bar when disconnected and a red
// one when connected. Red also stands for a source that is not a single channel, such as "#5+1",
// "5" or an empty one.
TEST_F(NumericOutTest, NotANumberNotConnectedOrNoOutputSendsNothing) {
    struct {
        const char* Source;
        bool Connect;
        const char* Keys;
        QColor Bar;
    } cases[] = {
        {"#5", true, "-", Red},   {"#5", true, "", Red},      {"#5", true, "1,2,3", Red},
        {"#5", false, "12", Yellow}, {"#5", false, "-", Yellow}, {"#5+1", true, "12", Red},
        {"5", true, "12", Red},   {"", true, "12", Red},
    };
    for (const auto& c : cases) {
        out->SetSource(c.Source);
        // Drops the connection left by the case before. A case that stays disconnected still has
        // to compile its new source.
        Terminal->Disconnect();
        if (c.Connect)
            Connect();
        else
            CompileAll();
        Type(c.Keys);
        Enter();
        EXPECT_EQ(LastBar(out), c.Bar) << c.Source << " " << c.Keys;
        EXPECT_EQ(Drain(), std::vector<std::string>{}) << c.Source << " " << c.Keys;
    }
}

TEST_F(NumericOutTest, EditEndsBeforeTheUnitOrReachesTheButton) {
    const int w = out->FrameWidth();
    const QRect button = out->Button()->geometry();
    // The button sits inside the frame at the right end, and the edit takes the rest. With a frame
    // of 6 the button would start at 200 - 6 - 28 = 166 and the edit would be 160 wide.
    EXPECT_EQ(button, QRect(200 - w - 28, w, 28, 28));
    EXPECT_EQ(out->Edit()->geometry(), QRect(w, w, button.left() - w, 28));

    out->SetUnit("Volt und mehr");
    // Units are cut to ten characters, and the spaces count.
    EXPECT_EQ(out->Unit(), "Volt und m");
    out->SetShowUnit(true);
    const QRect unit = out->UnitLabel()->geometry();
    EXPECT_GT(unit.width(), 0);
    // From right to left: button, a gap of 3, unit, a gap of 5, edit. QRect::right() is the last
    // column inside the rectangle, hence the + 1 in the next check.
    EXPECT_EQ(unit.left() + unit.width() + 3, button.left());
    EXPECT_EQ(out->Edit()->geometry().right() + 1, unit.left() - 5);

    out->SetDenom("Sollwert");
    out->SetShowName(true);
    out->SetShowSource(true);
    EXPECT_EQ(out->CaptionLabel()->text(), "Sollwert=#5=");
    const QRect caption = out->CaptionLabel()->geometry();
    EXPECT_EQ(caption.left(), w + 3);
    EXPECT_EQ(out->Edit()->x(), caption.right() + 1 + 5);
    // Too narrow: the edit shrinks to nothing, never below.
    out->SetWidth(60);
    EXPECT_EQ(out->Edit()->width(), 0);
}

// Regression: a long name ran under the unit and the send button, over the frame.
TEST_F(NumericOutTest, ALongCaptionStopsBeforeTheUnitAndTheButton) {
    out->SetDenom("Sehr langer Instrumentenname 1234");
    out->SetShowName(true);
    const QRect button = out->Button()->geometry();
    // The last column of the caption may touch the button but not cover it. The label keeps its
    // whole text, which the tooltip repeats.
    EXPECT_LE(out->CaptionLabel()->geometry().right(), button.left() - 1);
    EXPECT_EQ(out->CaptionLabel()->toolTip(), out->CaptionLabel()->text());
    out->SetUnit("V");
    out->SetShowUnit(true);
    // With a unit shown, the caption has to stop earlier, at the gap before the unit, and nothing
    // is left for the edit.
    EXPECT_LE(out->CaptionLabel()->geometry().right(), out->UnitLabel()->geometry().left() - 5);
    EXPECT_EQ(out->Edit()->width(), 0);
    // Room again: the whole caption, no tooltip.
    out->SetWidth(600);
    EXPECT_EQ(out->CaptionLabel()->width(),
              out->CaptionLabel()->fontMetrics().horizontalAdvance(out->CaptionLabel()->text()));
    EXPECT_TRUE(out->CaptionLabel()->toolTip().isEmpty());
    EXPECT_GT(out->Edit()->width(), 0);
}

TEST_F(NumericOutTest, TheButtonGlyphIsTheSendPictureWithItsBackgroundCleared) {
    const QImage glyph = TSendButton::Glyph(24).toImage();
    ASSERT_EQ(glyph.size(), QSize(24, 24));
    // The corner pixel belongs to the background, so it must be fully transparent.
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
    EXPECT_EQ(out->Button()->iconSize(), QSize(24, 24));
    int opaque = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            opaque += qAlpha(glyph.pixel(x, y)) == 255;
    // Of the 576 pixels more than 100 must stay fully opaque; otherwise a glyph that was cleared
    // completely would pass as well.
    EXPECT_GT(opaque, 100);
}

} // namespace
