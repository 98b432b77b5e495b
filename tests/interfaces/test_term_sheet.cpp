// The terminal page: the character display's limits and control pictures, the command list,
// the interface choice with real interfaces, clearing and the lamp.

#include "PortTestSupport.h"
#include "uTermBox.h"
#include "uTermSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>

namespace skopra {
namespace {

using test::UdpPeer;
using test::WaitFor;

// A box whose area is exactly `cells` characters wide and 10 lines high.
std::unique_ptr<TTermBox> BoxOfWidth(int cells) {
    // The box gets room for its scroll bar as well, and the area is sized again after show(), so
    // its width is an exact multiple of CellWidth whatever size showing the box gave it. The
    // tests' line counts rely on that.
    auto box = std::make_unique<TTermBox>();
    box->resize(cells * TTermBox::CellWidth + box->ScrollBar()->sizeHint().width(), 10 * TTermBox::LineHeight);
    box->show();
    box->Area()->resize(cells * TTermBox::CellWidth, 10 * TTermBox::LineHeight);
    return box;
}

// The letters a to z repeated. The letter at an index follows from index % 26, so text shifted by
// a few places or by one line of 10 shows up as wrong letters.
std::string Pattern(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('a' + i % 26);
    return s;
}

TEST(TermBox, WrapsAtTheAreaWidth) {
    auto box = BoxOfWidth(10);
    ASSERT_EQ(box->CharsPerLine(), 10);
    EXPECT_EQ(box->LineCount(), 1);
    EXPECT_EQ(box->NextPosX(), 0);
    box->AddChar('x');
    EXPECT_EQ(box->NextPosX(), 14);
    const std::string s = Pattern(9);
    box->AddChars(s.data(), int(s.size()));
    EXPECT_EQ(box->LineCount(), 1);
    EXPECT_EQ(box->NextPosX(), 140);
    box->AddChar('y');
    EXPECT_EQ(box->LineCount(), 2);
    EXPECT_EQ(box->NextPosX(), 14);
    EXPECT_EQ(box->CharCount(), 11);
}

TEST(TermBox, KeepsAtMost200LinesDroppingTheOldest) {
    auto box = BoxOfWidth(10);
    // 2603 characters at 10 a line make 261 lines, the last holding 3. Keeping 200 leaves 199 full
    // lines and those 3, which is 1993 characters, so the first one kept is number 610 of the
    // stream, counted from 0.
    const std::string s = Pattern(10 * 260 + 3);
    box->AddChars(s.data(), int(s.size()));
    EXPECT_EQ(box->LineCount(), TTermBox::MaxLines);
    EXPECT_EQ(box->CharCount(), 199 * 10 + 3);
    // What is left is the end of the stream, in order.
    const std::size_t first = s.size() - std::size_t(box->CharCount());
    // Every 97th character is enough: 97 shares no factor with 26, so the samples fall on changing
    // letters.
    for (int i = 0; i < box->CharCount(); i += 97)
        ASSERT_EQ(box->CharAt(i).Code, std::uint8_t(s[first + std::size_t(i)])) << i;
    EXPECT_TRUE(box->ScrollBar()->isEnabled());
    EXPECT_EQ(box->ScrollBar()->value(), box->ScrollBar()->maximum()); // shows the end
    // The scroll bar counts in lines, and its maximum is the first visible line when the view is
    // at the end.
    EXPECT_EQ(box->ScrollBar()->maximum(), TTermBox::MaxLines - box->VisibleLines());
}

TEST(TermBox, KeepsAbout35000CharactersOnWideAreas) {
    auto box = BoxOfWidth(300); // 200 lines would be 60000 characters
    // 50000 characters fill only 167 lines of 300, below MaxLines, so here the character limit
    // alone can shorten the text.
    const std::string s = Pattern(50000);
    box->AddChars(s.data(), int(s.size()));
    // The bounds leave one line of 300 characters on either side of MaxChars, so the test does not
    // depend on where within a line the limit is met.
    EXPECT_LE(box->CharCount(), TTermBox::MaxChars + 300);
    EXPECT_GT(box->CharCount(), TTermBox::MaxChars - 300);
    EXPECT_LT(box->LineCount(), TTermBox::MaxLines);
    EXPECT_EQ(box->CharAt(box->CharCount() - 1).Code, std::uint8_t(s.back()));
}

TEST(TermBox, ControlCharactersShowAsTheirPictures) {
    struct Case {
        std::uint8_t code;
        bool special;
        char16_t picture;
    } cases[] = {{'\r', true, 0x240D}, {'\n', true, 0x240A}, {0, true, 0x2400}, {31, true, 0x241F},
                 {127, true, 0x2421}, {' ', false, 0},       {'A', false, 0},     {0xE4, false, 0}};
    // Codes 0 to 31 map to U+2400 plus the code, so 13 gives U+240D. 127 does not follow that sum
    // and has U+2421. Printable characters and bytes from 128 up, such as 0xE4, are not special
    // and keep picture 0.
    for (const Case& c : cases) {
        const TTermChar t = TTermBox::MakeChar(c.code);
        EXPECT_EQ(t.IsSpecial, c.special) << int(c.code);
        EXPECT_EQ(t.Picture, c.picture) << int(c.code);
    }
}

// The first cell's pixels, rendered as the user sees them.
QImage FirstCell(TTermBox& box) {
    return box.Area()->grab(QRect(0, 0, TTermBox::CellWidth, TTermBox::LineHeight)).toImage();
}

TEST(TermBox, CrLfCellsAreGreyWithTheirCodeAndDiffer) {
    auto cr = BoxOfWidth(10), lf = BoxOfWidth(10), letter = BoxOfWidth(10);
    cr->AddChars("\r", 1);
    lf->AddChars("\n", 1);
    letter->AddChars("A", 1);
    const QImage a = FirstCell(*cr), b = FirstCell(*lf), c = FirstCell(*letter);
    // The pixel next to the corner stands for the cell's background, which is grey for a control
    // character and white for a letter.
    EXPECT_EQ(a.pixelColor(1, 1), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(c.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_NE(a, b); // different picture and code
    // The code is drawn in the lower part of the cell.
    bool ink = false;
    // The background's lightness is 240, so a pixel below 160 can only come from something drawn
    // on it.
    for (int y = 20; y < TTermBox::LineHeight; ++y)
        for (int x = 0; x < TTermBox::CellWidth; ++x)
            ink = ink || a.pixelColor(x, y).lightness() < 160;
    EXPECT_TRUE(ink);
}

// Valid UTF-8 shows as its characters, however the reads cut the stream: the first cell of a
// sequence holds the character, the cells of every byte keep their codes. Broken sequences,
// overlong forms and surrogates stay bytes.
TEST(TermBox, Utf8ShowsAsTextWhereverTheReadsCutIt) {
    // The glyph list has one entry per byte, not per character: "a€;" is five bytes, with U+20AC
    // at index 1 and 0 at the two bytes that follow it. ASCII cells have glyph 0 too, their Code
    // being all they carry.
    const struct {
        std::string bytes;
        std::vector<char32_t> glyphs; // per byte: the character its cell starts, or 0
    } cases[] = {
        {"\xC3\x84\xC3\x96", {U'Ä', 0, U'Ö', 0}},
        {"a\xE2\x82\xAC;", {0, U'€', 0, 0, 0}},
        {"\xE6\xB8\xA9#", {U'温', 0, 0, 0}},
        {"\xF0\x9F\x98\x80", {U'😀', 0, 0, 0}},
        {"\xC3" "A\xC3\x84", {0, 0, U'Ä', 0}},      // a lead byte without its follower
        {"\x84\xC3", {0, 0}},                          // a follower without its lead, a lead at the end
        {"\xE2\x82\xC3\x84", {0, 0, U'Ä', 0}},       // cut short by the next lead byte
        {"\xC0\x80\xE0\x80\x80", {0, 0, 0, 0, 0}},  // overlong
        {"\xED\xA0\x80", {0, 0, 0}},                  // a surrogate
        {"\xC2\x85", {0, 0}},                          // a C1 control
    };
    for (const auto& c : cases) {
        // Both ends are included, so a sequence of 4 bytes is tried in 5 ways. Cuts at 0 and at
        // the full size pass an empty piece, which must change nothing.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            // Each cut needs a new box, or bytes left from the previous round would count as the
            // start of this sequence.
            auto box = BoxOfWidth(10);
            box->AddChars(c.bytes.data(), int(cut));
            box->AddChars(c.bytes.data() + cut, int(c.bytes.size() - cut));
            ASSERT_EQ(box->CharCount(), int(c.bytes.size()));
            for (int i = 0; i < box->CharCount(); ++i) {
                const TTermChar& t = box->CharAt(i);
                EXPECT_EQ(t.Code, std::uint8_t(c.bytes[std::size_t(i)]));
                EXPECT_EQ(t.Glyph, c.glyphs[std::size_t(i)]) << c.bytes << " cut at " << cut << ", byte " << i;
            }
        }
    }
}

// What the user sees of "€" (E2 82 AC): no Latin-1 "â" and "¬" in the cells, the character over
// them, and the three codes below.
TEST(TermBox, Utf8CharacterIsDrawnOverItsCellsWithEachCode) {
    auto euro = BoxOfWidth(10), latin = BoxOfWidth(10);
    euro->AddChars("\xE2\x82\xAC", 3);
    latin->AddChars("\xE2", 1); // a lone lead byte stays the Latin-1 character
    latin->AddChars("x", 1);
    const QImage e = euro->Area()->grab(QRect(0, 0, 3 * TTermBox::CellWidth, TTermBox::LineHeight)).toImage();
    const QImage l = FirstCell(*latin);
    // Counts the dark pixels in a rectangle whose right and lower bounds are excluded, so
    // neighbouring cells can be measured without counting a column twice.
    auto inkIn = [](const QImage& img, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += img.pixelColor(x, y).lightness() < 128;
        return n;
    };
    const int w = TTermBox::CellWidth;
    // The character's ink centres on the middle cell; the third cell's upper part no longer
    // shows a "¬".
    EXPECT_GT(inkIn(e, w, 2 * w, 0, 19), 0);
    // The first three columns of the third cell are left out, so ink of the centred character
    // reaching slightly over the cell's edge does not count as a leftover "¬".
    EXPECT_EQ(inkIn(e, 2 * w + 3, 3 * w, 0, 19), 0);
    EXPECT_NE(e.copy(0, 0, w, 19), l.copy(0, 0, w, 19)); // not the Latin-1 "â"
    for (int cell = 0; cell < 3; ++cell)
        EXPECT_GT(inkIn(e, cell * w, (cell + 1) * w, 20, TTermBox::LineHeight), 0) << "code of byte " << cell;
}

TEST(TermBox, ClearEmptiesAndDisablesTheScrollBar) {
    auto box = BoxOfWidth(10);
    // 500 characters make 50 lines in an area 10 lines high, so there is something to scroll
    // before Clear. An empty box still counts one line, as a new one does.
    const std::string s = Pattern(500);
    box->AddChars(s.data(), int(s.size()));
    box->Clear();
    EXPECT_EQ(box->CharCount(), 0);
    EXPECT_EQ(box->LineCount(), 1);
    EXPECT_EQ(box->NextPosX(), 0);
    EXPECT_FALSE(box->ScrollBar()->isEnabled());
}

TEST(TermBox, ResizingRecountsTheLines) {
    auto box = BoxOfWidth(10);
    const std::string s = Pattern(95);
    box->AddChars(s.data(), int(s.size()));
    EXPECT_EQ(box->LineCount(), 10);
    // Wrapping follows the width of the area, so resizing the area alone must recount. The 95
    // characters go from 10 lines to 5, the last holding 15, and no character has to arrive for
    // that.
    box->Area()->resize(20 * TTermBox::CellWidth, box->Area()->height());
    EXPECT_EQ(box->LineCount(), 5);
    EXPECT_EQ(box->NextPosX(), 15 * TTermBox::CellWidth);
}

// Drives the terminal page without a running connected loop: the tests feed characters and
// commands to Term themselves and call Update for each pass. Those that need real interfaces add
// them to the port list, which TearDown empties.
class TermTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTerminal = std::make_unique<TTerminal>();
        Terminal = fTerminal.get();
        Terminal->Ports = &PortListHooks;
        Sheet.resize(900, 400);
        Sheet.show();
        Term.SwitchDelayMs = 0;
    }
    void TearDown() override {
        // The order matters: the connection ends while its ports still exist, then the ports go,
        // and the global pointers are cleared last, before the Term and TTerminal they may point
        // to are destroyed with the fixture.
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        TSKPort::TermPage = nullptr;
        Terminal = nullptr;
    }
    // Feeds n commands numbered from `from`, each with one '#' in the character stream, and marks
    // the even ones as delivered. Update runs once at the end, so a single call cannot list more
    // than one pass takes.
    void Commands(int n, int from = 1) {
        for (int i = from; i < from + n; ++i) {
            Term.AddChars("#", 1);
            Term.AddCommand("'#" + std::to_string(i) + "F1;'", i % 2 == 0);
        }
        Term.Update();
    }
    QString Cell(int row, int col) {
        // A cell without an item reads as an empty string, so the blank first row and a cell with
        // empty text look the same to the tests.
        const QTableWidgetItem* item = Sheet.CommandList->item(row, col);
        return item ? item->text() : QString();
    }

    std::unique_ptr<TTerminal> fTerminal;
    TTerminalSheet Sheet;
    // Term holds a pointer to Sheet, so it has to be declared after it: members are destroyed in
    // reverse order and Term goes first.
    TTerm Term{&Sheet};
};

TEST_F(TermTest, CommandListKeepsFiftyOneRowsAndNumbersOn) {
    ASSERT_EQ(Sheet.CommandList->rowCount(), 1);
    // The list starts with one blank row, which counts towards the 51. With 50 commands it is
    // still on top, the 51st pushes it out, and the 52nd pushes out command 1.
    struct Case {
        int total;
        const char* firstRow;
        const char* lastRow;
    } cases[] = {{50, "", "50 | '#50F1;'"}, {51, "1 | '#1F1;'", "51 | '#51F1;'"}, {52, "2 | '#2F1;'", "52 | '#52F1;'"}};
    int sent = 0;
    for (const Case& c : cases) {
        Commands(c.total - sent, sent + 1);
        sent = c.total;
        EXPECT_EQ(Sheet.CommandList->rowCount(), 51) << c.total;
        EXPECT_EQ(Cell(0, 0), c.firstRow) << c.total;
        EXPECT_EQ(Cell(50, 0), c.lastRow) << c.total;
    }
    EXPECT_EQ(Cell(50, 1), "x");  // 52 was delivered
    EXPECT_EQ(Cell(49, 1), "");   // 51 was not
    EXPECT_EQ(Term.CommandCount, 52);
    // Six blocks of 50 carry the numbers from 53 to 352. Each block stays below the 99 commands
    // one pass takes, so none is held back.
    for (int from = 53; from < 353; from += 50)
        Commands(50, from);
    EXPECT_EQ(Sheet.CommandList->rowCount(), 51);
    EXPECT_EQ(Cell(50, 0), "352 | '#352F1;'");
}

TEST_F(TermTest, OnePassTakesAtMost99Commands) {
    Commands(150);
    EXPECT_EQ(Term.CommandCount, 99);
    EXPECT_EQ(Cell(50, 0), "99 | '#99F1;'");
}

TEST_F(TermTest, CommandDecodedAfterItsCharactersWereShownIsListed) {
    Term.AddChars("#1F1;", 5);
    Term.Update();
    Term.AddCommand("'#1F1;'", true);
    // This pass has no new characters, yet it must still list the command that came in since the
    // last one.
    Term.Update();
    EXPECT_EQ(Cell(Sheet.CommandList->rowCount() - 1, 0), "1 | '#1F1;'");
}

TEST_F(TermTest, CommandTextsAreShownAsTheUtf8TheyAre) {
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one.
    Term.AddCommand("'#25S25\xC2\xB0" "C;'", true);
    Term.Update();
    EXPECT_EQ(Cell(Sheet.CommandList->rowCount() - 1, 0), QString::fromUtf8("1 | '#25S25\u00B0C;'"));
}

TEST_F(TermTest, EmptyCommandsAreNotListed) {
    Term.AddChars("x", 1);
    Term.AddCommand("", true);
    Term.Update();
    EXPECT_EQ(Term.CommandCount, 0);
    EXPECT_EQ(Sheet.CommandList->rowCount(), 1);
}

TEST_F(TermTest, ClearEmptiesBothAndRestartsTheNumbers) {
    Commands(5);
    Term.Clear();
    EXPECT_EQ(Sheet.TermBox->CharCount(), 0);
    EXPECT_EQ(Sheet.CommandList->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "");
    // The text says 9 but the row says 1: the row number counts the commands listed since Clear
    // and is not read from the command. The blank row stays at index 0, so the command is at index
    // 1.
    Commands(1, 9);
    EXPECT_EQ(Cell(1, 0), "1 | '#9F1;'");
}

TEST_F(TermTest, CharactersArrivingWhileBusyAreDropped) {
    Term.Busy = true;
    Term.AddChars("abc", 3);
    Term.Busy = false;
    // Characters refused while Busy are not kept for later, so a pass after Busy has ended still
    // finds nothing to show.
    Term.Update();
    EXPECT_EQ(Sheet.TermBox->CharCount(), 0);
    Term.AddChars("de", 2);
    Term.Update();
    EXPECT_EQ(Sheet.TermBox->CharCount(), 2);
}

TEST_F(TermTest, LampFollowsActiveAndConnection) {
    TColor lamp = 0;
    Term.SetStatusFrame = [&](TColor c) { lamp = c; };
    QCheckBox active;
    Term.CheckBox1 = &active;
    Term.ApplyChoice();
    EXPECT_EQ(lamp, TTerm::LampOff);
    active.setChecked(true);
    Term.ApplyChoice();
    EXPECT_EQ(lamp, clYellow);
    TUDPPort* p = TUDPPort::AddUDPPort();
    p->SetLocalIP("127.0.0.1");
    // Port 0 lets the system pick a free port. UDP has no handshake, so the interface opens
    // although no peer answers, and the lamp can turn from yellow to green.
    p->SetLocalPort("0");
    p->SetPeerIP("127.0.0.1");
    p->SetPeerPort("9");
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Term.UpdateLamp();
    EXPECT_EQ(lamp, clLime);
}

// Two real UDP interfaces; only the chosen one reaches the display.
TEST_F(TermTest, OnlyTheChosenInterfaceIsShown) {
    // From here the ports themselves hand what they receive to Term, where the other tests call
    // AddChars and AddCommand directly.
    TSKPort::TermPage = &Term;
    UdpPeer peerA, peerB;
    auto add = [](const UdpPeer& peer) {
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort(std::to_string(peer.Port));
        return p;
    };
    TUDPPort* a = add(peerA);
    TUDPPort* b = add(peerB);
    QCheckBox active;
    active.setChecked(true);
    QComboBox choice;
    Term.CheckBox1 = &active;
    Term.ComboPortChoice = &choice;
    Term.FillPortChoice();
    ASSERT_EQ(choice.count(), 2);
    // The entries are numbered from 1 while the combo box counts from 0, so index 1 is the entry
    // that starts with "2:".
    EXPECT_TRUE(choice.itemText(1).startsWith("2: UDP 127.0.0.1 /"));
    Term.ComboPortChoiceChange(1);
    EXPECT_FALSE(a->ShowInTerminal);
    EXPECT_TRUE(b->ShowInTerminal);

    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    // The port number is known only once the interface is open, as the system picks it. Without a
    // thread the answer is 0, which the assertion below catches before anything is sent.
    auto localPort = [](TUDPPort* p) { return p->Thread() ? p->Thread()->LocalPort() : 0; };
    ASSERT_NE(localPort(a), 0);
    peerA.SendTo(localPort(a), "#60F1;");
    peerB.SendTo(localPort(b), "#61F2;");
    const auto step = [&] {
        Term.Update();
        // Seven characters are the six of "#61F2;" and the '|' the display shows after them.
        return Term.CommandCount >= 1 && Sheet.TermBox->CharCount() >= 7;
    };
    ASSERT_TRUE(WaitFor(step));
    // One more round of events and one more pass give anything from the first interface a chance
    // to appear before the text is compared exactly.
    QCoreApplication::processEvents();
    Term.Update();
    std::string shown;
    for (int i = 0; i < Sheet.TermBox->CharCount(); ++i)
        shown += char(Sheet.TermBox->CharAt(i).Code);
    EXPECT_EQ(shown, "#61F2;|");
    EXPECT_EQ(Term.CommandCount, 1);
    EXPECT_EQ(Cell(1, 0), "1 | '#61F2;'");

    active.setChecked(false);
    Term.ApplyChoice();
    EXPECT_FALSE(b->ShowInTerminal);
    peerB.SendTo(localPort(b), "#62F3;");
    // A condition that is never true makes this a fixed wait of 200 ms. That nothing is shown
    // cannot be waited for, so the datagram just gets time to arrive.
    WaitFor([] { return false; }, 200);
    Term.Update();
    EXPECT_EQ(Term.CommandCount, 1);
}

} // namespace
} // namespace skopra
