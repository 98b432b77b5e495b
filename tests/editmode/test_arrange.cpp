// Shaping and arranging instruments with the mouse on the real main window: resize handles, the
// rubber band, the arrange commands and the grid. Each change is one step of the history.
#include "../support/EditPictures.h"
#include "MainWindowFixture.h"
#include "uFileLoader.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uUndo.h"

#include <QCheckBox>
#include <QSettings>

using namespace skopra;
using namespace skopra::test;

namespace {

// Fixture for mouse tests on the edit page. The tests read a geometry, the project text and the
// number of undo steps, act by mouse, then compare. Expected rectangles are in worksheet
// coordinates, the same ones the drags use.
class ArrangeTest : public MainWindowFixture {
protected:
    // The base class must run first: it sets f and starts a new project. Activation is then
    // awaited because key presses and menus depend on an active window. If the wait fails, the
    // ASSERT makes GoogleTest skip the test body.
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (QApplication::activeWindow() != f) {
            f->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        }
    }
    static TEditPanel* Panel() { return EditPanelOf(TSheet::Current()); }
    // The size goes through the instrument's setters after Create has placed it. Pending events
    // are then run, so that pictures and handles are up to date before a test aims at them.
    static TSKElement* Make(QRect r) {
        TSKElement* e = Create("SKNUMERICDISP", "#1", r.x(), r.y());
        e->SetWidth(r.width());
        e->SetHeight(r.height());
        QApplication::processEvents();
        return e;
    }
    // Keeps the order of Marked(). The tests compare whole vectors, so they check the order of
    // marking as well as the set.
    static std::vector<TSKElement*> MarkedElements() {
        std::vector<TSKElement*> v;
        for (TEditComp* c : Marked())
            v.push_back(c->Element);
        return v;
    }
    // A press, one move and a release on the overlay, as a mouse drag.
    static void DragOnPanel(QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
        // Press, move and release all carry the same modifiers, and the release lands exactly
        // where the move ended, so the result depends on one known distance.
        QTest::mousePress(Panel(), Qt::LeftButton, m, from);
        MoveOnPanel(Panel(), to, Qt::LeftButton, m);
        QTest::mouseRelease(Panel(), Qt::LeftButton, m, to);
        QApplication::processEvents();
    }
    // The edges are a bit mask and must match exactly: heRight finds the handle on the right edge,
    // not the corner heRight | heBottom. A missing handle is reported with ADD_FAILURE, since the
    // fatal macros cannot be used in a function that returns a value.
    static QPoint HandleCentre(TSKElement* e, int edges) {
        for (const auto& [which, r] : HandleRects(e->EditComp->geometry()))
            if (which == edges)
                return r.center();
        ADD_FAILURE() << "no handle " << edges;
        return {};
    }
    // Used as a difference before and after an action, so steps already in the history from
    // creating instruments do not matter.
    static int Steps() { return UndoLog().Stack().count(); }
};

// Each case drags one handle by a given distance. Edges that are not dragged must stay put: moving
// the left edge by -30 gives x 93 and width 180, so the right edge remains at 273.
TEST_F(ArrangeTest, HandlesResizeWithTheSettersLimitsAndOneUndoStep) {
    // The position is off the grid of 10 on purpose of the arithmetic: with Ctrl the top goes from
    // 105 to 82 and snaps to 80, giving height 85, while x keeps 123. Without Ctrl, 93 or 143
    // would show any unwanted snapping.
    const QRect start(123, 105, 150, 60);
    const struct {
        const char* what;
        int edges;
        QPoint by;
        Qt::KeyboardModifiers mods;
        QRect expected;
    } cases[] = {
        {"corner", heRight | heBottom, {40, 30}, {}, {123, 105, 190, 90}},
        {"left edge keeps the right", heLeft, {-30, 0}, {}, {93, 105, 180, 60}},
        {"top edge with Ctrl snaps", heTop, {0, -23}, Qt::ControlModifier, {123, 80, 150, 85}},
        {"top left corner", heLeft | heTop, {20, 10}, {}, {143, 115, 130, 50}},
        {"never smaller than the least size", heLeft, {400, 0}, {}, {263, 105, MinExtent, 60}},
        {"beyond the size limit: refused", heBottom, {0, 9500}, {}, start},
    };
    // The least size case pushes the left edge far past the right one, which stays at 273. The
    // expected x of 263 therefore holds only while MinExtent is 10. The last case asks for a
    // height of 9560 and must leave the rectangle untouched, not cut it to the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileHandling->NewProject();
        TSKElement* e = Make(start);
        ClickOn(e);
        ASSERT_TRUE(HandlesWidget() && HandlesWidget()->isVisible());
        // Taken after the click, so that text and step count describe the state just before the
        // drag.
        const std::string before = TFileLoad::ProjectText();
        const int steps = Steps();
        const QPoint at = HandleCentre(e, c.edges);
        DragOnPanel(at, at + c.by, c.mods);
        EXPECT_EQ(e->geometry(), c.expected);
        // The picture, its frame and the handles follow the instrument.
        EXPECT_EQ(e->EditComp->geometry(), e->geometry());
        EXPECT_EQ(Markers().front()->geometry(), e->geometry().adjusted(-3, -3, 3, 3));
        QRect handles;
        // Uniting with the initially null rectangle yields the first handle's rectangle, so the
        // result is the smallest area that holds all handles.
        for (const auto& [edges, r] : HandleRects(e->geometry()))
            handles |= r;
        EXPECT_EQ(HandlesWidget()->geometry(), handles);
        // A refused drag must add no step. Undo is skipped here because it would take back the
        // creation of the instrument instead.
        if (c.expected == start) {
            EXPECT_EQ(Steps(), steps);
            continue;
        }
        EXPECT_EQ(Steps(), steps + 1);
        // Key adds Ctrl by default, so this is Ctrl+Z. Equal project text shows that a single undo
        // restores position and size together.
        Key(Qt::Key_Z);
        EXPECT_EQ(TFileLoad::ProjectText(), before);
    }
}

TEST_F(ArrangeTest, TheCursorShowsTheHandleAndOnlyASingleMarkedInstrumentHasHandles) {
    TSKElement* a = Make({100, 100, 150, 60});
    TSKElement* b = Make({400, 100, 150, 60});
    ClickOn(a);
    const struct {
        int edges;
        Qt::CursorShape shape;
    } cases[] = {{heRight, Qt::SizeHorCursor},
                 {heBottom, Qt::SizeVerCursor},
                 {heRight | heBottom, Qt::SizeFDiagCursor},
                 {heLeft | heBottom, Qt::SizeBDiagCursor}};
    for (const auto& c : cases) {
        // Moves without a button held, so only the hover shape is tested and nothing is resized.
        MoveOnPanel(Panel(), HandleCentre(a, c.edges), Qt::NoButton);
        EXPECT_EQ(Panel()->cursor().shape(), c.shape) << c.edges;
    }
    MoveOnPanel(Panel(), QPoint(300, 300), Qt::NoButton);
    EXPECT_EQ(Panel()->cursor().shape(), Qt::ArrowCursor);
    // Two marked: no handles, and a press where a handle was drags the group instead.
    ClickOn(b, Qt::ShiftModifier);
    EXPECT_FALSE(HandlesWidget()->isVisible());
    // QRect::bottomRight() is the last pixel inside, here (249, 159), so the press lands at (248,
    // 158), within a. Both instruments must move by 30 and a must keep its width of 150.
    const QPoint corner = a->geometry().bottomRight() - QPoint(1, 1);
    DragOnPanel(corner, corner + QPoint(30, 0));
    EXPECT_EQ(a->geometry(), QRect(130, 100, 150, 60));
    EXPECT_EQ(b->pos(), QPoint(430, 100));
}

TEST_F(ArrangeTest, ABandMarksWhatItTouchesAndShiftAdds) {
    TSKElement* a = Make({100, 100, 100, 50});
    TSKElement* b = Make({300, 100, 100, 50});
    TSKElement* c = Make({100, 300, 100, 50});
    // From empty area to just inside a and b's bottom left corners.
    DragOnPanel({50, 60}, {305, 110});
    // The band covers only the top rows of a and a few columns of b, so touching is enough. c
    // starts at y 300 and stays out.
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{a, b}));
    EXPECT_FALSE(Panel()->findChild<QWidget*>("SelectionBand")->isVisible());
    // Drawn upwards from y 400 to 340, so the band must also work with its end above its start. It
    // meets only the lowest rows of c, which end at 349.
    DragOnPanel({150, 400}, {160, 340}, Qt::ShiftModifier);
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{a, b, c}));
    // Without Shift a band starts afresh; a single one shows its page.
    DragOnPanel({150, 400}, {160, 340});
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{c}));
    EXPECT_TRUE(PropertiesVisible());
    // A band over nothing, and a click, leave nothing marked.
    DragOnPanel({600, 400}, {700, 500});
    EXPECT_TRUE(Marked().empty());
    EXPECT_FALSE(PropertiesVisible());
}

TEST_F(ArrangeTest, ArrangeCommandsFromTheMenuAndTheRibbonAreOneStepEach) {
    // Aligning right moves each right edge to 520, so a (width 100) lands at 420 and b (width 60)
    // at 460. Centring uses the middle of the group, x 310, which puts a at 260.
    const QRect ra(100, 100, 100, 40), rb(250, 130, 60, 80), rc(400, 160, 120, 30);
    // The group spans 100..520 by 100..210; sizes follow the one marked first.
    const struct {
        const char* entry;
        QRect a, b, c;
    } cases[] = {
        {"Links ausrichten", {100, 100, 100, 40}, {100, 130, 60, 80}, {100, 160, 120, 30}},
        {"Rechts ausrichten", {420, 100, 100, 40}, {460, 130, 60, 80}, {400, 160, 120, 30}},
        {"Oben ausrichten", {100, 100, 100, 40}, {250, 100, 60, 80}, {400, 100, 120, 30}},
        {"Unten ausrichten", {100, 170, 100, 40}, {250, 130, 60, 80}, {400, 180, 120, 30}},
        {"Horizontal zentrieren", {260, 100, 100, 40}, {280, 130, 60, 80}, {250, 160, 120, 30}},
        {"Vertikal zentrieren", {100, 135, 100, 40}, {250, 115, 60, 80}, {400, 140, 120, 30}},
        // 420 wide, 280 of it instruments: two gaps of 70.
        {"Horizontal verteilen", {100, 100, 100, 40}, {270, 130, 60, 80}, {400, 160, 120, 30}},
        // 110 high, 150 of it instruments: two gaps of -20 (they overlap evenly).
        {"Vertikal verteilen", {100, 100, 100, 40}, {250, 120, 60, 80}, {400, 180, 120, 30}},
        {"Gleiche Breite", {100, 100, 100, 40}, {250, 130, 100, 80}, {400, 160, 100, 30}},
        {"Gleiche Höhe", {100, 100, 100, 40}, {250, 130, 60, 40}, {400, 160, 120, 40}},
    };
    // Flipped before use, so the first case goes through the ribbon and the next through the menu.
    // Each command is tested by one of the two ways.
    bool byRibbon = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        FileHandling->NewProject();
        TSKElement* a = Make(ra);
        TSKElement* b = Make(rb);
        TSKElement* cc = Make(rc);
        ClickOn(a);
        // One marked instrument is not enough to arrange; the button becomes available once more
        // are marked.
        EXPECT_FALSE(f->ButtonArrange->isEnabled());
        ClickOn(b, Qt::ShiftModifier);
        ClickOn(cc, Qt::ShiftModifier);
        ASSERT_TRUE(f->ButtonArrange->isEnabled());
        const std::string before = TFileLoad::ProjectText();
        const int steps = Steps();
        // Alternately from the instrument's menu and from the edit page.
        byRibbon = !byRibbon;
        if (byRibbon) {
            QTest::mouseClick(f->ButtonArrange, Qt::LeftButton);
        } else {
            // The right click falls on b, which is already marked, and must leave all three marked
            // for the command that follows.
            PressPicture(b->EditComp, Qt::RightButton);
            ReleasePicture(b->EditComp, Qt::RightButton);
            QMenu* menu = f->RunSheet->PopupMenu1;
            ASSERT_TRUE(menu->isVisible());
            const QPoint at = menu->actionGeometry(f->Popup_Arrange->menuAction()).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            // A submenu may open with a delay, so its visibility is polled. Choose needs the menu
            // to be visible already.
            QTRY_VERIFY(f->Popup_Arrange->isVisible());
        }
        Choose(f->Popup_Arrange, QString::fromUtf8(c.entry));
        EXPECT_EQ(a->geometry(), c.a);
        EXPECT_EQ(b->geometry(), c.b);
        EXPECT_EQ(cc->geometry(), c.c);
        EXPECT_EQ(cc->EditComp->geometry(), c.c);
        // The marking stays for the next command.
        EXPECT_EQ(Marked().size(), 3u);
        EXPECT_EQ(Steps(), steps + 1);
        // Undoes by the ribbon button, and one click must bring back all three instruments.
        QTest::mouseClick(f->ButtonUndo, Qt::LeftButton);
        EXPECT_EQ(TFileLoad::ProjectText(), before);
    }
}

TEST_F(ArrangeTest, TheGridIsShownRememberedAndNotPartOfTheProject) {
    // The grid state is a stored setting, so the test first makes sure that it starts switched
    // off.
    ASSERT_FALSE(f->CheckBoxGrid->isChecked());
    TSKElement* e = Make({100, 100, 100, 40});
    (void)e;
    const std::string before = TFileLoad::ProjectText();
    const bool modified = ProjectModified;
    const QImage plain = Panel()->grab().toImage();
    // Clicks near the left end, where the box itself is. The middle of a wide check box can lie
    // outside the area that reacts to the mouse.
    QTest::mouseClick(f->CheckBoxGrid, Qt::LeftButton, {}, QPoint(5, f->CheckBoxGrid->height() / 2));
    ASSERT_TRUE(f->CheckBoxGrid->isChecked());
    const QImage grid = Panel()->grab().toImage();
    // A dot on every multiple of 10 of the free area, none between; the instruments cover it.
    EXPECT_NE(grid.pixel(30, 50), plain.pixel(30, 50));
    EXPECT_NE(grid.pixel(600, 410), plain.pixel(600, 410));
    EXPECT_EQ(grid.pixel(35, 55), plain.pixel(35, 55));
    // (150, 120) is a grid point too, but it lies inside the instrument, which spans 100..199 by
    // 100..139, so the picture there must not change.
    EXPECT_EQ(grid.pixel(150, 120), plain.pixel(150, 120));
    EXPECT_TRUE(QSettings("Skopra", "Skopra").value("editor/grid").toBool());
    EXPECT_EQ(TFileLoad::ProjectText(), before);
    EXPECT_EQ(ProjectModified, modified);
    // Switching off must restore the picture pixel for pixel. It also resets the stored setting,
    // which would otherwise carry over to later runs.
    QTest::mouseClick(f->CheckBoxGrid, Qt::LeftButton, {}, QPoint(5, f->CheckBoxGrid->height() / 2));
    EXPECT_EQ(Panel()->grab().toImage(), plain);
    EXPECT_FALSE(QSettings("Skopra", "Skopra").value("editor/grid").toBool());
}

} // namespace
