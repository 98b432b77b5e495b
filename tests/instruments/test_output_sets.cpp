// The stored sets of the sending instruments: a project text read in gives the values, and
// written out again gives the same lines, byte for byte, in the order and forms of each set.
#include "TestProject.h"
#include "uSKButton.h"
#include "uSKNumericOut.h"
#include "uSKStringSend.h"
#include "uSKSwitchBar.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

// Each project text needs a worksheet set in front, because the instruments are read into a sheet.
const std::string SheetLines = "SKSHEET\nname \"Steuerung\"\npicMode fixWidth\nbckColor $00E9DCD1\n";

// The lines of the instruments' sets in a written project: everything after the worksheet set
// (which the real worksheet writes with all its keys).
std::string InstrumentLines(const std::string& project) {
    // A set starts with a line beginning with "SK". The search starts one character after the
    // sheet's own header, so it finds the next set, and the line break in the pattern keeps it to
    // line starts.
    const std::size_t sheet = project.find("SKSHEET\n");
    const std::size_t p = sheet == std::string::npos ? sheet : project.find("\nSK", sheet + 1);
    // Skips the line break that was part of the match, so the result begins with, say, "SKBUTTON".
    // The marker text is also returned when a sheet is there but no set follows it.
    return p == std::string::npos ? "<no sheet>" : project.substr(p + 1);
}

class OutputSetsTest : public ::testing::Test {
protected:
    // Reads the lines, checks the instrument, and writes the project again.
    template <class C> C* Load(const std::string& lines) {
        // Emptying the workspace first lets one test load several projects in a row and still find
        // exactly one element each time.
        ws.Empty();
        TFileLoad::LoadProjectText(SheetLines + lines);
        // An ASSERT would need a function without a return value, so the count is an EXPECT. The
        // next line then guards against an empty list.
        EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);
        // Gives null for a missing element or one of another class, so callers assert on the
        // pointer before using it.
        return CurrentSheet->ElementList.empty() ? nullptr : dynamic_cast<C*>(CurrentSheet->ElementList[0]);
    }
    static std::string Written() { return InstrumentLines(TFileLoad::ProjectText()); }

    TProjectWorkspace ws;
};

TEST_F(OutputSetsTest, NumericOut) {
    // The order of these lines is part of the test: the final comparison is on the whole text, so
    // a set that wrote the same values in another order would fail.
    const std::string lines = "SKNUMERICOUT\n"
                              "denom \"Sollwert\"\nsource \"#5\"\nunit \"bar\"\nposition x=20 y=30\nsize x=250 y=44\n"
                              "showName true\nshowSource false\nshowUnit true\nintOnly true\n"
                              "font name=\"DejaVu Sans\" size=11 color=$000000FF style=bold\n"
                              "bckGndColor $00F0F0F0\nframeColor $00123456\nframewidth 3\nedittext \"12,5\"\n";
    auto* o = Load<TSKNumericOut>(lines);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Denom(), "Sollwert");
    EXPECT_EQ(o->Source(), "#5");
    EXPECT_EQ(o->Unit(), "bar");
    // The position and size lines together make up the geometry of the widget.
    EXPECT_EQ(o->geometry(), QRect(20, 30, 250, 44));
    EXPECT_TRUE(o->ShowName());
    EXPECT_FALSE(o->ShowSource());
    EXPECT_TRUE(o->ShowUnit());
    EXPECT_TRUE(o->IntOnly());
    // The color $000000FF is read as hexadecimal, so it equals 0xFF here.
    EXPECT_EQ(o->Font(), (TFLFont{"DejaVu Sans", 11, 0xFF, fsBold}));
    EXPECT_EQ(o->GetBackColor(), 0xF0F0F0u);
    EXPECT_EQ(o->FrameColor(), 0x123456u);
    EXPECT_EQ(o->FrameWidth(), 3);
    EXPECT_EQ(o->EditText(), "12,5");
    EXPECT_EQ(o->UnitLabel()->text(), "bar");
    EXPECT_EQ(Written(), lines);
}

TEST_F(OutputSetsTest, StringSend) {
    // The order is not the one of the numeric output: the two show flags stand before the position
    // here and after the size there. The edit text holds a "#" and semicolons, which must pass
    // through the quotes unchanged.
    const std::string lines = "SKSTRINGSEND\n"
                              "denom \"Text\"\nsource \"#25\"\nshowName true\nshowSource true\n"
                              "position x=5 y=6\nsize x=300 y=70\n"
                              "font name=\"DejaVu Sans Mono\" size=12 color=$00008000 style=italic\n"
                              "bckGndColor $00FFFFFF\neditBackColor $00CCFFFF\nframeColor $00C0C0C0\nframewidth 6\n"
                              "edittext \"Hallo; #1F2;\"\n";
    auto* s = Load<TSKStringSend>(lines);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Source(), "#25");
    EXPECT_TRUE(s->ShowName());
    EXPECT_TRUE(s->ShowSource());
    EXPECT_EQ(s->geometry(), QRect(5, 6, 300, 70));
    EXPECT_EQ(s->Font(), (TFLFont{"DejaVu Sans Mono", 12, 0x8000, fsItalic}));
    EXPECT_EQ(s->EditColor(), 0xCCFFFFu);
    EXPECT_EQ(s->EditText(), "Hallo; #1F2;");
    // With both flags on, the caption joins name and source with " => ". The button joins them
    // with " =>" and no space after it.
    EXPECT_EQ(s->CaptionLabel()->text(), "Text => #25");
    EXPECT_EQ(Written(), lines);
}

TEST_F(OutputSetsTest, ButtonWritesOnlyTheFreeValueItsModeUses) {
    const std::string head = "SKBUTTON\ndenom \"Pumpe\"\nsource \"#7\"\nshowDenom true\nshowSource true\n"
                             "position x=100 y=200\nsize x=120 y=60\n";
    // The font has no style part here. It must be written back without one, whereas the other sets
    // in this file name a style.
    const std::string tail = "font name=\"DejaVu Sans\" size=10 color=$00000000\nframeColor $00C0C0C0\nframewidth 6\n";
    // Free is the extra line that the mode brings with it, and it stays empty for the two modes
    // that have none.
    struct {
        const char* Mode;
        const char* Free;
        int Value;
    } cases[] = {
        {"standard", "", TSKButton::bmStandard},
        {"doubleNotify", "", TSKButton::bmDoubleNotify},
        {"freeText", "freeText \"Licht an\"\n", TSKButton::bmFreeText},
        {"freeNumber", "freeNumber 2,5\n", TSKButton::bmFreeNumber},
    };
    for (const auto& c : cases) {
        const std::string lines = head + "mode " + c.Mode + "\n" + c.Free + tail;
        auto* b = Load<TSKButton>(lines);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->ButtonMode(), c.Value);
        EXPECT_EQ(b->PushButton()->text(), "Pumpe =>#7");
        // The mode name is added to the message because the same check runs for four cases.
        EXPECT_EQ(Written(), lines) << c.Mode;
    }
    // Values of another mode are read but not written.
    auto* b = Load<TSKButton>(head + "mode freeNumber\nfreeText \"x\"\nfreeNumber -0,125\n" + tail);
    EXPECT_EQ(b->FreeText(), "x");
    EXPECT_DOUBLE_EQ(b->FreeNumber(), -0.125);
    EXPECT_EQ(Written(), head + "mode freeNumber\nfreeNumber -0,125\n" + tail);
}

TEST_F(OutputSetsTest, SwitchBarWritesTheCaptionsOfItsKeys) {
    const std::string lines = "SKSWITCH\ndenom \"Licht\"\nsource \"#12\"\nshowDenom false\nshowSource false\n"
                              "orientation vert\nmode dipSwitch\nposition x=40 y=50\nsize x=80 y=150\nswitchQty 3\n"
                              "caption0 \"Aus\"\ncaption1 \"Halb\"\ncaption2 \"Voll\"\n"
                              "font name=\"DejaVu Sans\" size=9 color=$00000000 style=bold,italic\n"
                              "bckGndColor $00EEEEEE\nframeColor $00C0C0C0\nframewidth 4\n";
    auto* s = Load<TSKSwitch>(lines);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Orientation(), 1);
    EXPECT_EQ(s->Mode(), TSKSwitch::smDip);
    EXPECT_EQ(s->SwitchQty(), 3);
    EXPECT_EQ(s->geometry(), QRect(40, 50, 80, 150));
    EXPECT_EQ(s->Key(2)->Caption(), "Voll");
    // The frame of 4 leaves 72 by 142 pixels. Three keys get 142 / 3 = 47 each and 1 pixel
    // remains, which lies above the last key. Key 2 thus starts at 4 + 94 + 1 = 99 and ends at
    // 146, right at the lower frame.
    EXPECT_EQ(s->Key(2)->geometry(), QRect(4, 4 + 2 * 47 + 1, 72, 47));
    // Key states are not stored: key 0 is pressed after loading.
    EXPECT_TRUE(s->Key(0)->Pressed());
    EXPECT_EQ(s->RadioIndex(), 0);
    EXPECT_EQ(Written(), lines);

    // A new bar writes its two captions; with a name line the stored size holds it.
    const std::string fresh = "SKSWITCH\ndenom \"\"\nsource \"\"\nshowDenom true\nshowSource false\n"
                              "orientation horz\nmode xor\nposition x=0 y=0\n";
    auto* n = Load<TSKSwitch>(fresh);
    ASSERT_NE(n, nullptr);
    const std::string written = Written();
    // The bar is 50 high and the name line comes on top of it, so the stored height is the sum of
    // both.
    const std::string size = "size x=120 y=" + std::to_string(50 + n->LabelArea()) + "\n";
    // Font name and size are taken from the bar itself, so the comparison holds whatever its
    // default font is.
    EXPECT_EQ(written, fresh + size + "switchQty 2\ncaption0 \"Aus\"\ncaption1 \"Ein\"\n" +
                           "font name=\"" + n->Font().Name + "\" size=" + std::to_string(n->Font().Size) +
                           " color=$00000000\nbckGndColor $00EEEEEE\nframeColor $00C0C0C0\nframewidth 6\n");
    // Reading the text just written must change nothing. If loading added the name line to the
    // stored height again, the size would grow with each round.
    Load<TSKSwitch>(written);
    EXPECT_EQ(Written(), written);
}

} // namespace
