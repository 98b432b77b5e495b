// The project-file sets of the remote label, the LED, the analog display and the bar graph: a
// stored block is read into an instrument with the values it names and written back byte for
// byte; defaults are what a new instrument writes.
#include "TestProject.h"
#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"
#include "uSKRemoteLabel.h"
#include "uSKled.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

// The block of set `name` in a project text: from its header line to the next header or the end.
std::string BlockOf(const std::string& text, const std::string& name) {
    // The newlines on both sides make the name match a whole line only. A header on the very first
    // line of the text has none before it and counts as missing.
    const std::size_t start = text.find("\n" + name + "\n");
    if (start == std::string::npos)
        return "<missing>";
    // Skips the newline before the header, the name and the newline after it, so that the block's
    // own header is not taken for the next one. With SKLED found at 10, the search goes on at 17.
    std::size_t end = start + name.size() + 2;
    // Steps from line start to line start; a line beginning with SK is the next header. After the
    // final newline end equals the text's size, which ends the loop.
    while (end < text.size() && text.compare(end, 2, "SK") != 0)
        end = text.find('\n', end) + 1;
    // Leaves out the newline before the header but keeps the one that closes the last line, as the
    // blocks in the tables have it.
    return text.substr(start + 1, end - start - 1);
}

// Gives the first instrument of this type on the current sheet, or null. It does not check that
// there is just one; the tests rely on starting from an emptied workspace.
template <class C> C* Only() {
    for (TSKElement* e : CurrentSheet->ElementList)
        if (auto* c = dynamic_cast<C*>(e))
            return c;
    return nullptr;
}

// Set is the header by which BlockOf finds the block again, and Block is both the input and the
// expected output. Check looks at the instrument between reading and writing.
struct TSetCase {
    const char* Set;
    const char* Block;
    // An ASSERT inside it leaves only this function, so the comparison of the written text still
    // runs afterwards.
    std::function<void()> Check;
};

// The blocks have to be spelled exactly as the program writes them, with the same order of lines,
// eight-digit colours and a decimal comma. The comma depends on the separator that
// TProjectWorkspace sets.
const TSetCase StoredCases[] = {
    {"SKREMOTELABEL",
     "SKREMOTELABEL\n"
     "denom \"Status\"\n"
     "source \"#25\"\n"
     "position x=12 y=300\n"
     "size x=260 y=70\n"
     "font name=\"DejaVu Sans\" size=14 color=$00008000 style=bold,italic\n"
     "bckGndColor $00CCEEFF\n"
     "frameColor $00404040\n"
     "framewidth 2\n",
     [] {
         auto* l = Only<TSKRemoteLabel>();
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->Denom(), "Status");
         EXPECT_EQ(l->Source(), "#25");
         EXPECT_EQ(l->geometry(), QRect(12, 300, 260, 70));
         EXPECT_EQ(l->Font(), (TFLFont{"DejaVu Sans", 14, 0x008000, fsBold | fsItalic}));
         EXPECT_EQ(l->GetBackColor(), 0xCCEEFFu);
         EXPECT_EQ(l->FrameWidth(), 2);
         // No value has been received for #25 here, so this is the text the label shows without
         // one.
         EXPECT_EQ(l->TextLabel()->text(), "leer");
     }},
    {"SKLED",
     "SKLED\n"
     "denom \"Pumpe\"\n"
     "source \"#8>2\"\n"
     "showDenom true\n"
     "showSource false\n"
     "position x=400 y=10\n"
     "size x=60 y=60\n"
     "colorQty 3\n"
     "ledOff $00000000\n"
     "ledColor1 $0000FF00\n"
     "ledColor2 $000000FF\n"
     "ledColor3 $00FF0000\n"
     "font name=\"DejaVu Sans\" size=8 color=$00FFFFFF\n"
     "frameColor $00C0C0C0\n"
     "framewidth 3\n",
     [] {
         auto* l = Only<TSKled>();
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->ColorQty(), 3);
         // Index 0 is the ledOff colour; ledColor1 to ledColor3 follow as 1 to 3.
         EXPECT_EQ(l->LedColor(0), 0u);
         EXPECT_EQ(l->LedColor(3), 0xFF0000u);
         // The block names three colours, so the fourth has to keep its default and not become
         // black or undefined.
         EXPECT_EQ(l->LedColor(4), TSKled::DefaultColors[4]);
         EXPECT_EQ(l->Caption()->text(), "Pumpe");
         // With no value received, the face shows the ledOff colour.
         EXPECT_EQ(l->FaceColor(), 0u);
     }},
    {"SKANALOGDISP",
     "SKANALOGDISP\n"
     "denom \"Druck\"\n"
     "outDenom \"Soll\"\n"
     "source \"#5*2\"\n"
     "outSource \"#7\"\n"
     "unit \"bar\"\n"
     "showName true\n"
     "showOutName true\n"
     "showSource false\n"
     "showOutSource true\n"
     "showUnit true\n"
     "mode inOut\n"
     "orientation vert\n"
     "showNumeric true\n"
     "scaleLabeling true\n"
     "position x=10 y=20\n"
     "size x=90 y=240\n"
     "decimal 1\n"
     "fixedDecimal true\n"
     "minScale -2,5\n"
     "maxScale 7,5\n"
     "spacing 5\n"
     "subspacing 2\n"
     "thickness 2,5\n"
     "subThickness 1\n"
     "slideSpacing 10\n"
     "font name=\"DejaVu Sans\" size=9 color=$00800000 style=bold\n"
     "bckGndColor $00E0E0E0\n"
     "scaleBckGndColor $00FFFFEE\n"
     "needleColor $00FF0000\n"
     "scaleColor $00101010\n"
     "frameColor $00C0C0C0\n"
     "framewidth 4\n",
     [] {
         auto* d = Only<TSKAnalogDisp>();
         ASSERT_NE(d, nullptr);
         // The stored size holds: the loader does not let the name lines resize the instrument.
         EXPECT_EQ(d->geometry(), QRect(10, 20, 90, 240));
         EXPECT_EQ(d->OutDenom(), "Soll");
         EXPECT_EQ(d->OutSource(), "#7");
         EXPECT_EQ(d->Mode(), smInOut);
         EXPECT_TRUE(d->IsVert());
         // Written as -2,5 in the block: the comma has to be read as the decimal sign, or the
         // scale would start at another value.
         EXPECT_EQ(d->MinScale(), -2.5);
         EXPECT_EQ(d->MaxScale(), 7.5);
         EXPECT_EQ(d->Marks(), 5);
         // Five spaces between marks have six ends, and each end has its label.
         EXPECT_EQ(d->MarkLabels().size(), 6u);
         EXPECT_EQ(d->Thickness(), 2.5);
         EXPECT_EQ(d->SlideSteps(), 10);
         EXPECT_EQ(d->NeedleColor(), 0xFF0000u);
         // showSource is false, so the name stands alone; showOutSource is true, so the output's
         // name below carries its source #7.
         EXPECT_EQ(d->NameLabel()->text(), "Druck=");
         EXPECT_EQ(d->OutNameLabel()->text(), "Soll->#7=");
         // Nothing has been received or set, so needle and slider are both at 0.
         EXPECT_EQ(d->Scale()->NeedlePos(), 0);
         EXPECT_EQ(d->Scale()->SliderPos(), 0);
     }},
    {"SKBarGraph",
     "SKBarGraph\n"
     "denom \"Pegel\"\n"
     "inSource \"#9/10\"\n"
     "outSource \"#70\"\n"
     "unit \"cm\"\n"
     "showName true\n"
     "showSource true\n"
     "showUnit true\n"
     "mode out\n"
     "orientation horz\n"
     "showMarks true\n"
     "position x=30 y=140\n"
     "size x=220 y=70\n"
     "minScale 0\n"
     "maxScale 1,5\n"
     "stepQty 12\n"
     "stepClearance 1\n"
     "clearance x=3 y=4\n"
     "effectA false\n"
     "effectB true\n"
     "bckGndColor $00A6A6A6\n"
     "scaleBckGndColor $00202020\n"
     "lightColor $0000FF00\n"
     "darkColor $00303030\n"
     "frameColor $00C0C0C0\n"
     "framewidth 5\n",
     [] {
         auto* b = Only<TSKBargraph>();
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->geometry(), QRect(30, 140, 220, 70));
         EXPECT_EQ(b->Source(), "#9/10");
         EXPECT_EQ(b->OutSource(), "#70");
         // The number for "mode out" in the block.
         EXPECT_EQ(b->Mode(), 1);
         EXPECT_FALSE(b->IsVert());
         EXPECT_EQ(b->MaxScale(), 1.5);
         EXPECT_EQ(b->StepQty(), 12);
         EXPECT_EQ(b->ClearX(), 3);
         EXPECT_EQ(b->ClearY(), 4);
         EXPECT_FALSE(b->EffectA());
         EXPECT_TRUE(b->EffectB());
         EXPECT_EQ(b->NameLabel()->text(), "Pegel =#9/10");
         // The upper scale value is shown with the decimal comma and the unit directly after it.
         EXPECT_EQ(b->MaxLabel()->text(), "1,5cm");
         EXPECT_EQ(b->Bar()->Lit(), 6); // half the steps until a value arrives
     }},
};

TEST(DisplaySets, StoredBlocksAreReadAndWrittenBackByteForByte) {
    for (const TSetCase& c : StoredCases) {
        // Names the set in every failure message, also in those from inside Check, which would
        // otherwise not tell the case.
        SCOPED_TRACE(c.Set);
        TProjectWorkspace ws;
        // The sheet comes first because the instrument is placed on it. Its lines also keep the
        // instrument's header from being the first line of the text.
        TFileLoad::LoadProjectText(std::string("SKSHEET\nname \"Blatt\"\n") + c.Block);
        // Both checks are needed: a reader and a writer that swapped two values in the same way
        // would still give back the same text.
        c.Check();
        EXPECT_EQ(BlockOf(TFileLoad::ProjectText(), c.Set), c.Block);
    }
}

TEST(DisplaySets, NewInstrumentsWriteTheirDefaults) {
    // Only the beginnings of the blocks are listed. For the remote label, the LED and the analog
    // display the list stops before the font line, so what follows there is not compared. The LED
    // writes a single ledColor line because colorQty is 1.
    const std::pair<const char*, const char*> defaults[] = {
        {"SKREMOTELABEL", "SKREMOTELABEL\ndenom \"\"\nsource \"\"\nposition x=0 y=0\nsize x=200 y=50\n"},
        {"SKLED", "SKLED\ndenom \"\"\nsource \"\"\nshowDenom false\nshowSource false\nposition x=0 y=0\n"
                  "size x=50 y=50\ncolorQty 1\nledOff $00001122\nledColor1 $0007F113\n"},
        {"SKANALOGDISP", "SKANALOGDISP\ndenom \"\"\noutDenom \"\"\nsource \"\"\noutSource \"\"\nunit \"\"\n"
                         "showName false\nshowOutName false\nshowSource false\nshowOutSource false\n"
                         "showUnit false\nmode in\norientation horz\nshowNumeric false\nscaleLabeling false\n"
                         "position x=0 y=0\nsize x=200 y=40\ndecimal 2\nfixedDecimal false\nminScale 0\n"
                         "maxScale 100\nspacing 4\nsubspacing 5\nthickness 3\nsubThickness 2\n"
                         "slideSpacing 20\n"},
        {"SKBarGraph", "SKBarGraph\ndenom \"\"\ninSource \"\"\noutSource \"\"\nunit \"\"\nshowName false\n"
                       "showSource false\nshowUnit false\nmode inOut\norientation vert\nshowMarks false\n"
                       "position x=0 y=0\nsize x=50 y=100\nminScale 0\nmaxScale 100\nstepQty 10\n"
                       "stepClearance 2\nclearance x=5 y=5\neffectA true\neffectB false\n"
                       "bckGndColor $00A6A6A6\nscaleBckGndColor $00707070\nlightColor $000080FF\n"
                       "darkColor $00E9E9E9\nframeColor $00C0C0C0\nframewidth 6\n"},
    };
    for (auto [set, head] : defaults) {
        SCOPED_TRACE(set);
        TProjectWorkspace ws;
        // The instrument is created through the class registered under the set's name, so this
        // also proves the registration; the check keeps the next line from using a null pointer.
        ASSERT_NE(FindSKClass(set), nullptr);
        FindSKClass(set)->CreateInstance();
        const std::string block = BlockOf(TFileLoad::ProjectText(), set);
        // Cuts the block to the length of the expected beginning. A block that is too short, or
        // the "<missing>" of BlockOf, differs and fails.
        EXPECT_EQ(block.substr(0, std::string(head).size()), head);
    }
    // The analog display's colours close its block.
    TProjectWorkspace ws;
    // The loop's workspaces are gone by now, so a new instrument is made in the new one.
    TSKAnalogDisp::CreateInstance();
    const std::string block = BlockOf(TFileLoad::ProjectText(), "SKANALOGDISP");
    // One search for the whole run, so the six lines must stand together and in this order; the
    // leading newline makes the first one match from its line start.
    EXPECT_NE(block.find("\nbckGndColor $00F0F0F0\nscaleBckGndColor $00FFFFFF\nneedleColor $000000FF\n"
                         "scaleColor $00000000\nframeColor $00C0C0C0\nframewidth 6\n"),
              std::string::npos);
}

} // namespace
