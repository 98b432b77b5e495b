// The string send as a user drives it: the typed text goes out unchanged as a text command.
#include "OutputFixture.h"
#include "uSKStringSend.h"
#include "uSendControls.h"

#include <QLabel>

using namespace skopra;
using namespace skopra::test;

namespace {

// Types into the string send's edit field, clicks its button, and checks its layout and colours.
// SetUp needs the base fixture first, then places one instrument with #5 as its output; tests
// connect for themselves, so the unconnected case can be tried too. Enter and the button send the
// same thing, the field's text between "#5S" and ";". The bar then shows green for sent, yellow
// for not connected and red for no valid output.
class StringSendTest : public OutputFixture {
protected:
    void SetUp() override {
        OutputFixture::SetUp();
        if (!TSKStringSend::FileSet)
            TSKStringSend::BuildFileSet();
        s = Place(static_cast<TSKStringSend*>(TSKStringSend::CreateInstance()));
        s->SetSource("#5");
    }
    TSKStringSend* s = nullptr;
};

TEST_F(StringSendTest, SendsTheTextExactlyAsTyped) {
    // Nothing is escaped or converted: semicolons inside the text go out as typed, "12,5" stays a
    // text, and leading spaces are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Test12", "#5STest12;"}, {"", "#5S;"}, {"a;b#7F1;", "#5Sa;b#7F1;;"}, {"12,5", "#5S12,5;"},
        {"  Licht an", "#5S  Licht an;"},
    };
    Connect();
    for (const auto& [typed, sent] : cases) {
        // The text stays in the field after sending, so the next case would be appended to it.
        s->Edit()->clear();
        QTest::keyClicks(s->Edit(), typed);
        QTest::keyClick(s->Edit(), Qt::Key_Enter);
        EXPECT_EQ(Received(), sent) << typed;
        EXPECT_EQ(LastBar(s), Green);
        EXPECT_EQ(s->Edit()->text(), typed) << "Enter is swallowed";
    }
    QTest::mouseClick(s->Button(), Qt::LeftButton);
    EXPECT_EQ(Received(), "#5S  Licht an;");
    // UTF-8 goes out as the program holds it.
    s->SetEditText("Grüße");
    QTest::mouseClick(s->Button(), Qt::LeftButton);
    EXPECT_EQ(Received(), "#5SGrüße;");
}

TEST_F(StringSendTest, NotConnectedIsYellowNoValidOutputIsRed) {
    s->SetEditText("Hallo");
    CompileAll();
    QTest::mouseClick(s->Button(), Qt::LeftButton);
    EXPECT_EQ(LastBar(s), Yellow);
    // A product is no channel that could be written to, so the click fails even when connected.
    s->SetSource("#5*2");
    Connect();
    QTest::mouseClick(s->Button(), Qt::LeftButton);
    EXPECT_EQ(LastBar(s), Red);
    EXPECT_EQ(Drain(), std::vector<std::string>{});
}

TEST_F(StringSendTest, CaptionLineKeepsItsHeightWhenShownEvenIfEmpty) {
    const int w = s->FrameWidth();
    EXPECT_TRUE(s->CaptionLabel()->isHidden());
    EXPECT_EQ(s->Box()->geometry(), QRect(w, w, 200 - 2 * w, 50 - 2 * w));
    const int boxHeight = 50 - 2 * w;
    // The button is a square taken from the box height and the edit field gets the rest. With w =
    // 4 the box is 42 high, the field 149 x 40, and the button 44 x 44 at (153, 3).
    EXPECT_EQ(s->Edit()->geometry(), QRect(w + 1, w + 1, 200 - 2 * w - boxHeight - 1, boxHeight - 2));
    EXPECT_EQ(s->Button()->geometry(), QRect(s->Edit()->width() + w, w - 1, boxHeight + 2, boxHeight + 2));

    s->SetShowName(true); // the name is empty
    const int c = s->CaptionHeight();
    EXPECT_GT(c, 0);
    EXPECT_FALSE(s->CaptionLabel()->isHidden());
    EXPECT_EQ(s->CaptionLabel()->text(), "");
    // The caption takes its height plus 5 from the box; the instrument stays 50 high.
    EXPECT_EQ(s->Box()->y(), w + c + 5);
    EXPECT_EQ(s->Box()->height(), 50 - (w + c + 5) - w);

    s->SetDenom("Anzeige");
    s->SetShowSource(true);
    EXPECT_EQ(s->CaptionLabel()->text(), "Anzeige => #5");
    s->SetShowName(false);
    EXPECT_EQ(s->CaptionLabel()->text(), "=> #5");
    s->SetShowSource(false);
    EXPECT_EQ(s->CaptionHeight(), 0);
    EXPECT_TRUE(s->CaptionLabel()->isHidden());
}

TEST_F(StringSendTest, EditFontAndColourLeaveTheCaptionAlone) {
    s->SetShowName(true);
    const QFont caption = s->CaptionLabel()->font();
    TFLFont f{"DejaVu Serif", 15, 0x0000FF, fsBold};
    s->SetFont(f);
    s->SetEditColor(0x00FFEE);
    EXPECT_EQ(s->Font(), f);
    EXPECT_EQ(s->EditColor(), 0x00FFEEu);
    // The font colour is held as $BBGGRR, so 0x0000FF is red.
    EXPECT_EQ(s->Edit()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(s->CaptionLabel()->font(), caption);
}

} // namespace
