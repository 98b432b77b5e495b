// Edit mode on a worksheet: marking, dragging, arrow keys, deleting and restacking instruments
// through their pictures, with the instruments themselves never touched by the mouse.
#include "EditFixture.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"

#include <QImage>
#include <QKeyEvent>

using namespace skopra;
using namespace skopra::test;

namespace {

// Gives these tests their own suite name; window, sheet and mouse helpers come from the fixture,
// which starts each test in edit mode on an empty sheet.
class EditModeTest : public EditFixture {};

TEST_F(EditModeTest, ClickMarksTheInstrumentAndOpensItsPage) {
    TSKNumericDisp* d = Add(100, 80);
    Click(d);
    ASSERT_EQ(Marked().size(), 1u);
    EXPECT_EQ(Marked().front()->Element, d);
    ASSERT_EQ(Markers().size(), 1u);
    // The marker reaches 3 pixels beyond the 200 by 50 display on every side: 100 - 3, 80 - 3, 200
    // + 6 and 50 + 6. The mask points below lie at half its height, away from the top and bottom
    // bands.
    EXPECT_EQ(Markers().front()->geometry(), QRect(97, 77, 206, 56));
    EXPECT_EQ(Markers().front()->palette().color(QPalette::Window), QColor(0x5A, 0xC4, 0xCF));
    // Only a 3-pixel band along the border belongs to the marker.
    EXPECT_TRUE(Markers().front()->mask().contains(QPoint(1, 28)));
    EXPECT_FALSE(Markers().front()->mask().contains(QPoint(3, 28)));
    EXPECT_TRUE(PropertiesVisible());
    EXPECT_EQ(CurrentListing, TSKNumericDisp::Listing);
    EXPECT_EQ(CurrentElement.As<TSKElement>(), d);
}

TEST_F(EditModeTest, CtrlClickOnASecondMarksBothAndClosesThePage) {
    TSKNumericDisp* a = Add(100, 80);
    TSKNumericDisp* b = Add(400, 80);
    Click(a);
    ASSERT_TRUE(PropertiesVisible());
    // With Ctrl the first mark stays. The page describes a single instrument, so it closes once
    // two are marked.
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(Marked().size(), 2u);
    EXPECT_EQ(Markers().size(), 2u);
    EXPECT_FALSE(PropertiesVisible());
    // A click without Ctrl starts a new selection.
    Click(a);
    ASSERT_EQ(Marked().size(), 1u);
    EXPECT_EQ(Marked().front()->Element, a);
}

TEST_F(EditModeTest, TheMouseReachesThePicturesNotTheInstruments) {
    TSKNumericDisp* d = Add(100, 80);
    // The picture covers its instrument exactly, which is why the hit test at the instrument's
    // centre finds the picture.
    EXPECT_EQ(PictureAt(Sheet, Centre(d)), d->EditComp);
    ASSERT_FALSE(d->EditComp->Picture().isNull());
    EXPECT_EQ(d->EditComp->geometry(), d->geometry());
}

TEST_F(EditModeTest, APictureShowsTheInstrumentsNewLookAfterASetter) {
    TSKNumericDisp* d = Add(100, 80);
    // Red sits in the low byte of the colour value, so 0x0000FF is expected as (255, 0, 0) in the
    // picture.
    d->SetBackColor(0x0000FF); // red
    QApplication::processEvents();
    const QImage pic = d->EditComp->Picture().toImage();
    EXPECT_EQ(pic.pixelColor(20, 25).rgb(), QColor(255, 0, 0).rgb());
    d->SetWidth(300);
    EXPECT_EQ(d->EditComp->width(), 300); // the bounds at once, the picture when control is back
    QApplication::processEvents();
    EXPECT_EQ(d->EditComp->Picture().width(), 300);
}

// Name, formulas and show flags change what the instrument shows; its picture follows, whatever
// the instrument, because the base setters and attached elements refit it.
TEST_F(EditModeTest, PicturesFollowNameFormulaAndShowFlagsOfEveryInstrument) {
    // The file sets are static and shared by the whole test program, so they are built only if no
    // earlier test did it.
    if (!TSKInOut::FileSet)
        TSKInOut::BuildFileSet();
    if (!TSKFileRec::FileSet)
        TSKFileRec::BuildFileSet();
    auto* io = new TSKInOut(Sheet);
    auto* rec = new TSKFileRec(Sheet);
    rec->SetTop(100);
    // The recorder's formula has to be showing, or changing it further down would leave the
    // picture as it was.
    rec->SetShowSource(true);
    for (TSKElement* e : {static_cast<TSKElement*>(io), static_cast<TSKElement*>(rec)})
        e->show();
    QApplication::processEvents();
    // The changes add up from row to row, so the order matters: a name or formula is changed while
    // it still shows and hidden only afterwards.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"in/out name", [&] { io->SetDenom("Ein ganz anderer Name"); }},
        {"in/out formula", [&] { io->SetSource("#77*12345"); }},
        {"in/out output", [&] { io->SetOutSource("#88"); }},
        {"in/out name hidden", [&] { io->SetShowName(false); }},
        {"recorder formula", [&] { rec->SetColumnSource(1, "#5*1000"); }},
        {"recorder name", [&] { rec->SetDenom("Halle 3"); }},
        {"recorder formula hidden", [&] { rec->SetShowSource(false); }},
        {"recorder name hidden", [&] { rec->SetShowName(false); }},
    };
    for (const auto& [what, change] : changes) {
        const QImage before = io->EditComp->Picture().toImage();
        const QImage beforeRec = rec->EditComp->Picture().toImage();
        change();
        QApplication::processEvents();
        // Each row touches one of the two instruments, so it is enough that one picture differs
        // from its state just before the change.
        EXPECT_TRUE(io->EditComp->Picture().toImage() != before ||
                    rec->EditComp->Picture().toImage() != beforeRec)
            << what;
    }
    delete io;
    delete rec;
}

TEST_F(EditModeTest, UpToFourPixelsIsAClickFiveIsADrag) {
    struct Case {
        QPoint By;
        bool Moves;
    };
    // Each axis is compared on its own: (4, 4) is still a click although the pointer went more
    // than 5 pixels diagonally, while (3, -5) is a drag because of its vertical part, and then
    // moves by both parts.
    for (const Case& c :
         {Case{{4, 0}, false}, Case{{0, -4}, false}, Case{{4, 4}, false}, Case{{-4, 4}, false},
          Case{{5, 0}, true}, Case{{0, 5}, true}, Case{{-5, 0}, true}, Case{{3, -5}, true}}) {
        SCOPED_TRACE(testing::Message() << c.By.x() << "," << c.By.y());
        TSKNumericDisp* d = Add(200, 200);
        Drag(d, c.By);
        EXPECT_EQ(d->pos(), c.Moves ? QPoint(200, 200) + c.By : QPoint(200, 200));
        EXPECT_EQ(d->EditComp->pos(), d->pos());
        // A click opens the page; a drag leaves it closed.
        EXPECT_EQ(PropertiesVisible(), !c.Moves);
        // Closes the page and removes the display, so the next case starts with nothing open or
        // marked.
        HideProperties();
        delete d;
    }
}

TEST_F(EditModeTest, ThePictureMovesDuringTheDragAndTheInstrumentAtRelease) {
    TSKNumericDisp* d = Add(100, 100);
    const QPoint from = Centre(d);
    Press(d, from);
    MoveTo(d, from + QPoint(40, 10));
    // Until the button is released only the picture is displaced, here by (40, 10); the instrument
    // keeps its place and the marker is hidden. The release moves the instrument and brings the
    // marker back 3 pixels up and left of it.
    EXPECT_EQ(d->EditComp->pos(), QPoint(140, 110));
    EXPECT_EQ(d->pos(), QPoint(100, 100));
    EXPECT_FALSE(Markers().front()->isVisible());
    Release(d, from + QPoint(40, 10));
    EXPECT_EQ(d->pos(), QPoint(140, 110));
    EXPECT_TRUE(Markers().front()->isVisible());
    EXPECT_EQ(Markers().front()->geometry().topLeft(), QPoint(137, 107));
}

TEST_F(EditModeTest, CtrlDragLandsOnMultiplesOfTen) {
    TSKNumericDisp* d = Add(123, 47);
    Drag(d, {30, 30}, Qt::ControlModifier);
    // The target is cut down to the ten below: 123 + 30 = 153 gives 150 and 47 + 30 = 77 gives 70.
    // In the second drag 93 gives 90 and 54 gives 50.
    EXPECT_EQ(d->pos(), QPoint(150, 70));
    TSKNumericDisp* e = Add(123, 47);
    Drag(e, {-30, 7}, Qt::ControlModifier);
    EXPECT_EQ(e->pos(), QPoint(90, 50));
}

TEST_F(EditModeTest, MarkedInstrumentsFollowADragByTheSameOffset) {
    TSKNumericDisp* a = Add(100, 100);
    TSKNumericDisp* b = Add(400, 300);
    Click(a);
    // Ctrl keeps the first display marked while the button goes down on the second, so both take
    // part in the drag.
    Press(b, Centre(b), Qt::LeftButton, Qt::ControlModifier);
    MoveTo(b, Centre(b) + QPoint(25, -15));
    // Centre(b) still yields the starting point here, because the instrument itself stays put
    // until the release.
    Release(b, Centre(b) + QPoint(25, -15));
    EXPECT_EQ(a->pos(), QPoint(125, 85));
    EXPECT_EQ(b->pos(), QPoint(425, 285));
    EXPECT_EQ(a->EditComp->pos(), a->pos());
}

TEST_F(EditModeTest, ArrowKeysMoveToTheNextMultipleOfTen) {
    struct Case {
        QPoint Start;
        std::vector<int> Keys;
        QPoint End;
    };
    // A step goes to the next multiple of ten in the key's direction, not by ten: 123 goes left to
    // 120 and then to 110, and 47 goes down to 50. The lower limit depends on the size: at (-190,
    // -40) a 200 by 50 display has 10 pixels left on each axis, so further steps do nothing.
    const std::vector<Case> cases = {
        {{123, 50}, {Qt::Key_Left}, {120, 50}},
        {{123, 50}, {Qt::Key_Left, Qt::Key_Left}, {110, 50}},
        {{120, 50}, {Qt::Key_Right}, {130, 50}},
        {{123, 50}, {Qt::Key_Right}, {130, 50}},
        {{5, 5}, {Qt::Key_Left, Qt::Key_Up}, {0, 0}},
        {{40, 47}, {Qt::Key_Down, Qt::Key_Up}, {40, 40}},
        {{40, 47}, {Qt::Key_Up, Qt::Key_Up}, {40, 30}},
        // Below zero the steps go on in tens, both ways (an instrument dragged off the top left
        // once stuck at -10).
        {{0, 0}, {Qt::Key_Left, Qt::Key_Up}, {-10, -10}},
        {{-5, -5}, {Qt::Key_Left, Qt::Key_Up}, {-10, -10}},
        {{-10, -10}, {Qt::Key_Left, Qt::Key_Up}, {-20, -20}},
        {{-15, -15}, {Qt::Key_Right, Qt::Key_Down}, {-10, -10}},
        {{-23, -23}, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}, {0, -20}},
        // A 200 by 50 display keeps 10 pixels on the worksheet.
        {{-185, -35}, {Qt::Key_Left, Qt::Key_Up}, {-190, -40}},
        {{-190, -40}, {Qt::Key_Left, Qt::Key_Up}, {-190, -40}},
    };
    for (const Case& c : cases) {
        TSKNumericDisp* d = Add(c.Start.x(), c.Start.y());
        // Arrow keys act on marked instruments only, so the display is clicked first.
        Click(d);
        for (int k : c.Keys)
            Key(k);
        EXPECT_EQ(d->pos(), c.End) << c.Start.x() << "," << c.Start.y();
        EXPECT_EQ(d->EditComp->pos(), c.End);
        EXPECT_EQ(Markers().front()->geometry().topLeft(), c.End - QPoint(3, 3));
        delete d;
    }
}

TEST_F(EditModeTest, ArrowKeysMoveEveryMarkedInstrument) {
    TSKNumericDisp* a = Add(123, 50);
    TSKNumericDisp* b = Add(301, 200);
    Click(a);
    Click(b, Qt::ControlModifier);
    Key(Qt::Key_Right);
    // Each display goes to its own next ten, so the offsets differ: 7 pixels for the first, 9 for
    // the second.
    EXPECT_EQ(a->pos(), QPoint(130, 50));
    EXPECT_EQ(b->pos(), QPoint(310, 200));
}

TEST_F(EditModeTest, DeleteRemovesMarkedInstrumentsAndTheirPictures) {
    TSKNumericDisp* a = Add(100, 80);
    TSKNumericDisp* b = Add(400, 80);
    TSKNumericDisp* keep = Add(100, 300);
    // Taken beforehand, since both displays are gone once the key has been handled.
    const QPoint whereA = Centre(a), whereB = Centre(b);
    TEditPanel* panel = EditPanelOf(Sheet);
    ASSERT_EQ(panel->EditComponents.size(), 3u);
    Click(a);
    Click(b, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Sheet->ElementList, std::vector<TSKElement*>{keep});
    ASSERT_EQ(panel->EditComponents.size(), 1u);
    EXPECT_EQ(panel->EditComponents.front()->Element, keep);
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(Markers().empty());
    // Where they lay a click reaches no picture any more.
    EXPECT_EQ(PictureAt(Sheet, whereA), nullptr);
    EXPECT_EQ(PictureAt(Sheet, whereB), nullptr);
    EXPECT_EQ(PictureAt(Sheet, Centre(keep)), keep->EditComp);
}

TEST_F(EditModeTest, DeletingTheShownInstrumentLeavesNoRowWritingToIt) {
    TSKNumericDisp* d = Add(100, 80);
    Click(d);
    ASSERT_TRUE(PropertiesVisible());
    // Called directly instead of through the Delete key; the open page has to close with its
    // instrument.
    DeleteMarked();
    EXPECT_FALSE(PropertiesVisible());
    EXPECT_FALSE(CurrentElement);
    // A late editing-done of a row (focus leaving it) must not reach the deleted instrument.
    for (TEEEintrag* row : TSKNumericDisp::Listing->Entries)
        row->WriteValue(nullptr);
}

TEST_F(EditModeTest, KeysAreSwallowedOnlyWhileSomethingIsMarked) {
    int seen = 0;
    struct TCounter : QObject {
        int& Seen;
        explicit TCounter(int& s) : Seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // Counts only the press, so one key click adds one. Returning false lets the event go
            // on as if nobody were watching.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_S)
                ++Seen;
            return false;
        }
    } counter(seen);
    Window->installEventFilter(&counter);
    TSKNumericDisp* d = Add(100, 80);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(seen, 1); // nothing marked: the key goes on to the window (save)
    Click(d);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(seen, 1);
    // The window is shared by all tests of the suite, so the local counter must not stay attached
    // to it.
    Window->removeEventFilter(&counter);
}

TEST_F(EditModeTest, ARightDragNeitherMovesNorOpensTheMenu) {
    TSKNumericDisp* d = Add(100, 80);
    // A right drag is neither a move nor a click. With offset (0, 0) the same helper amounts to a
    // right click, which opens the menu and records the picture for later commands.
    Drag(d, {30, 20}, {}, Qt::RightButton);
    EXPECT_EQ(d->pos(), QPoint(100, 80));
    EXPECT_EQ(d->EditComp->pos(), QPoint(100, 80));
    EXPECT_EQ(MenuOpened, 0);
    Drag(d, {0, 0}, {}, Qt::RightButton);
    EXPECT_EQ(MenuOpened, 1);
    EXPECT_EQ(RightClicked(), d->EditComp);
    EXPECT_FALSE(PropertiesVisible());
}

TEST_F(EditModeTest, FrontAndBackChangeStackingAndSaveOrder) {
    TSKNumericDisp* a = Add(100, 80);
    TSKNumericDisp* b = Add(150, 100); // overlaps a, lies above it
    // The right click chooses the instrument that ToBack and ToFront act on. ElementList runs from
    // bottom to top, so sending b back turns {a, b} into {b, a}. The point (160, 110) lies within
    // both displays and shows which is on top.
    Drag(b, {0, 0}, {}, Qt::RightButton);
    ToBack();
    EXPECT_EQ(Sheet->ElementList, (std::vector<TSKElement*>{b, a}));
    EXPECT_EQ(PictureAt(Sheet, QPoint(160, 110)), a->EditComp);
    Drag(a, {0, 0}, {}, Qt::RightButton);
    ToFront();
    EXPECT_EQ(Sheet->ElementList, (std::vector<TSKElement*>{b, a}));
    EXPECT_EQ(RightClicked(), a->EditComp);
    // Needs no new right click: a is still the chosen one after ToFront.
    ToBack();
    EXPECT_EQ(Sheet->ElementList, (std::vector<TSKElement*>{a, b}));
    EXPECT_EQ(PictureAt(Sheet, QPoint(160, 110)), b->EditComp);
    // The overlay stays above every instrument.
    EXPECT_EQ(Sheet->children().back(), EditPanelOf(Sheet));
}

TEST_F(EditModeTest, AClickOnTheBackgroundClearsTheSelection) {
    TSKNumericDisp* d = Add(100, 80);
    Click(d);
    ASSERT_TRUE(PropertiesVisible());
    // The point (600, 400) is clear of the display, so the click lands on the overlay itself.
    QTest::mouseClick(EditPanelOf(Sheet), Qt::LeftButton, {}, QPoint(600, 400));
    EXPECT_TRUE(Marked().empty());
    EXPECT_FALSE(PropertiesVisible());
    QTest::mouseClick(EditPanelOf(Sheet), Qt::RightButton, {}, QPoint(600, 400));
    EXPECT_EQ(BackgroundMenuOpened, 1);
}

TEST_F(EditModeTest, LeavingEditModeHidesOverlaysAndClearsMarks) {
    TSKNumericDisp* d = Add(100, 80);
    Click(d);
    SetEditMode(false);
    EXPECT_FALSE(EditPanelOf(Sheet)->isVisible());
    EXPECT_TRUE(Marked().empty());
    // The topmost widget at the centre is now a child of the instrument, so no picture stands in
    // the way of the mouse.
    EXPECT_EQ(Sheet->childAt(Centre(d))->parentWidget(), d);
    // Outside edit mode keys do nothing here.
    Key(Qt::Key_Delete);
    EXPECT_EQ(Sheet->ElementList.size(), 1u);
}

TEST_F(EditModeTest, NoMoreThanAHundredMarks) {
    std::vector<TSKNumericDisp*> all;
    // The displays are tiny and 3 pixels apart so that all 101 fit side by side without
    // overlapping.
    for (int i = 0; i < 101; ++i)
        all.push_back(Add(i * 3, 0, 2, 2));
    for (TSKNumericDisp* d : all)
        Mark(d->EditComp);
    EXPECT_EQ(Marked().size(), 100u);
    // Marking one that is already marked neither adds a second mark nor takes the first away.
    Mark(all.front()->EditComp);
    EXPECT_EQ(Marked().size(), 100u);
}

} // namespace
