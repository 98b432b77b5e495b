// The edit page of the whole main window: instruments from the ribbon menus, the property panel
// over the work area, "Entfernen", the context menus and the worksheet background's page.
#include "MainWindowFixture.h"
#include "uEditMode.h"
#include "uInit.h"
#include "uMain.h"
#include "uPorts.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uRunSheet.h"
#include "uSKNumericDisp.h"
#include "uSheet.h"
#include "uTabBar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// Each test starts on the edit page with nothing marked and an empty current worksheet, and adds
// its instruments through the ribbon menu.
class EditPageTest : public test::MainWindowFixture {
protected:
    // Replaces the fixture's own SetUp and does not call it, so f has to be set here.
    void SetUp() override {
        f = MainForm;
        f->TabBar->Select(1);
        // Marks go before the instruments, so that no mark is left on a deleted one.
        ClearMarks();
        TSheet* s = TSheet::Current();
        // The loop ends because deleting an instrument takes it out of ElementList. Going from the
        // back leaves the order of the others alone.
        while (!s->ElementList.empty())
            delete s->ElementList.back();
    }
    // Triggers the first menu entry, the numeric display, and relies on a new instrument being
    // appended to the end of ElementList.
    static TSKElement* AddFromMenu() {
        f->Popup_AnalogDigital->actions().front()->trigger();
        QApplication::processEvents();
        return TSheet::Current()->ElementList.back();
    }
    // The point is relative to the picture, so a click works wherever the instrument lies.
    static void Click(TSKElement* e, Qt::KeyboardModifiers m = {}) {
        test::ClickPicture(e->EditComp, Qt::LeftButton, m, QPoint(10, 10));
    }
    // Replaces the whole text as a user would; Return is what makes the row pass the value on.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A left-button drag of the instrument's picture by the mouse, in worksheet coordinates.
    static void DragBy(TSKElement* e, QPoint by) {
        TSheet* sheet = TSheet::Current();
        // Worked out once before the press, because the instrument moves during the drag. One at
        // (40, 30) is gripped at (50, 40), and a drag by (-75, -57) ends at (-25, -17), outside
        // the sheet.
        const QPoint from = e->geometry().topLeft() + QPoint(10, 10);
        // The edit panel lies over the worksheet and takes the mouse, so each point is converted
        // to its coordinates.
        TEditPanel* panel = e->EditComp->Panel();
        QTest::mousePress(panel, Qt::LeftButton, {}, panel->mapFrom(sheet, from));
        for (const QPoint at : {from + by / 2, from + by})
            test::MoveOnPanel(panel, panel->mapFrom(sheet, at), Qt::LeftButton);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, panel->mapFrom(sheet, from + by));
    }
    // The page's row titled title, as the panel shows it.
    static TEEEIntPaar* PairRow(const QString& title) {
        // Rows of pages not shown now may bear the same title, hence the check for visibility.
        // Callers must be ready for null.
        for (TEEEIntPaar* r : f->PanelProperties->findChildren<TEEEIntPaar*>())
            if (r->isVisible() && r->Title->text() == title)
                return r;
        return nullptr;
    }
    static QStringList Shown(TEEEIntPaar* row) { return {row->Edit1->text(), row->Edit2->text()}; }
    static QColor OverlayPixel(QPoint at) {
        TEditPanel* panel = EditPanelOf(TSheet::Current());
        // Renders just this one pixel of the panel, which shows the colour as painted and not as
        // stored.
        return panel->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
    }
};

TEST_F(EditPageTest, BuiltInstrumentsAreOfferedAndTheChannelListAndMenusWork) {
    const QList<QAction*> ad = f->Popup_AnalogDigital->actions();
    // The order matters as well as the number: AddFromMenu triggers the first entry.
    ASSERT_EQ(ad.size(), 4);
    EXPECT_EQ(ad[0]->text(), "Numerische Anzeige");
    EXPECT_TRUE(ad[0]->isEnabled());
    EXPECT_TRUE(f->ButtonKanalliste->isEnabled());
    for (QAction* a : f->RunSheet->PopupMenu1->actions())
        if (!a->isSeparator())
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(EditPageTest, AMenuEntryPlacesAnInstrumentWithItsPictureOnTheCurrentSheet) {
    TSKElement* e = AddFromMenu();
    ASSERT_NE(dynamic_cast<TSKNumericDisp*>(e), nullptr);
    ASSERT_NE(e->EditComp, nullptr);
    EXPECT_FALSE(e->EditComp->Picture().isNull());
    // The new instrument is 200 by 50 at (0, 0), so this point lies inside it.
    EXPECT_EQ(test::PictureAt(TSheet::Current(), QPoint(20, 20)), e->EditComp);
    Click(e);
    EXPECT_TRUE(f->PanelProperties->isVisible());
    // 800 + 400 is the right edge at 1200: the panel stands on the right, away from an instrument
    // at the left.
    EXPECT_EQ(f->PanelProperties->geometry(), QRect(800, 120, 400, 680));
    EXPECT_EQ(CurrentListing, TSKNumericDisp::Listing);
    EXPECT_TRUE(TSKNumericDisp::Listing->Host->isVisible());
}

// New instruments all start at (0, 0), so b and keep are moved before the first click; otherwise
// they would cover a.
TEST_F(EditPageTest, EntfernenDeletesTheMarkedInstruments) {
    TSKElement* a = AddFromMenu();
    TSKElement* b = AddFromMenu();
    b->SetLeft(300);
    TSKElement* keep = AddFromMenu();
    keep->SetTop(300);
    Click(a);
    // Ctrl adds b to the marks, where a plain click would replace the mark on a.
    Click(b, Qt::ControlModifier);
    QTest::mouseClick(f->ButtonDelete, Qt::LeftButton);
    EXPECT_EQ(TSheet::Current()->ElementList, std::vector<TSKElement*>{keep});
    // The overlay must drop the pictures of the deleted instruments too.
    EXPECT_EQ(EditPanelOf(TSheet::Current())->EditComponents.size(), 1u);
}

TEST_F(EditPageTest, ArrowKeysBringBackAnInstrumentDraggedOffTheTopLeftAndThePageFollows) {
    TSKElement* e = AddFromMenu(); // 200 by 50 at (0, 0)
    e->SetLeft(40);
    e->SetTop(30);
    DragBy(e, {-75, -57});
    // The drag is exact to the pixel: 40 - 75 = -35 and 30 - 57 = -27. These uneven values are
    // what the arrow keys have to cope with next.
    ASSERT_EQ(e->pos(), QPoint(-35, -27));
    // Its visible corner is still the user's handle.
    test::ClickPicture(e->EditComp, Qt::LeftButton, {}, QPoint(190, 45));
    ASSERT_TRUE(f->PanelProperties->isVisible());
    TEEEIntPaar* place = PairRow("Position");
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(Shown(place), QStringList({"-35", "-27"}));
    struct Step {
        Qt::Key Key;
        QPoint Place;
    };
    // An arrow key goes to the next multiple of 10 in its direction, not 10 pixels on: -35 goes
    // right to -30 and only then to -20, and -27 goes down to -20.
    const Step steps[] = {{Qt::Key_Right, {-30, -27}}, {Qt::Key_Right, {-20, -27}}, {Qt::Key_Down, {-20, -20}},
                          {Qt::Key_Down, {-20, -10}},  {Qt::Key_Down, {-20, 0}},    {Qt::Key_Right, {-10, 0}},
                          {Qt::Key_Right, {0, 0}},     {Qt::Key_Up, {0, -10}},      {Qt::Key_Left, {-10, -10}}};
    // Instrument, edit picture and page row must agree after every key, without the instrument
    // being clicked again.
    for (const Step& s : steps) {
        QTest::keyClick(TSheet::Current(), s.Key);
        EXPECT_EQ(e->pos(), s.Place);
        EXPECT_EQ(e->EditComp->pos(), s.Place);
        EXPECT_EQ(Shown(place), QStringList({QString::number(s.Place.x()), QString::number(s.Place.y())}));
    }
    // Further out than the worksheet allows: 10 pixels stay on it.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(TSheet::Current(), Qt::Key_Left);
    // From -10 at 10 pixels a press, the limit is reached after 18 presses; the other 12 must
    // change nothing. The instrument is 200 wide, hence the subtraction.
    EXPECT_EQ(e->Left(), MinOnSheet - 200);
    EXPECT_EQ(Shown(place)[0], QString::number(MinOnSheet - 200));
}

TEST_F(EditPageTest, ThePositionAndSizeRowsShowTheValueInForce) {
    TSKElement* e = AddFromMenu();
    e->SetLeft(100);
    e->SetTop(80);
    Click(e);
    TEEEIntPaar* place = PairRow("Position");
    TEEEIntPaar* size = PairRow(QString::fromUtf8("Abmaße"));
    ASSERT_TRUE(place && size);
    struct Entry {
        QLineEdit* Edit;
        const char* Typed;
        QRect Bounds; // what the instrument keeps
        QStringList Place, Size;
    };
    // The entries build on each other, so their order matters. Typing -500 gives -40, because -40
    // + 50 leaves 10 pixels visible. When the height then shrinks to 10, a top of -40 would put
    // the instrument off the sheet, so it moves to 0. The text 12a is refused as a whole and the
    // 10 comes back.
    const Entry entries[] = {
        // Beyond the largest coordinate: refused, and the old value comes back.
        {place->Edit1, "99999", {100, 80, 200, 50}, {"100", "80"}, {"200", "50"}},
        // Off the top: as far as keeps 10 pixels on the worksheet.
        {place->Edit2, "-500", {100, -40, 200, 50}, {"100", "-40"}, {"200", "50"}},
        // Too small to see or click: the least size, and the place follows it back.
        {size->Edit1, "0", {100, -40, MinExtent, 50}, {"100", "-40"}, {"10", "50"}},
        {size->Edit2, "-3", {100, 0, MinExtent, MinExtent}, {"100", "0"}, {"10", "10"}},
        {size->Edit1, "12a", {100, 0, MinExtent, MinExtent}, {"100", "0"}, {"10", "10"}},
    };
    // Both rows are checked after each entry, since a change of size can move the place as well.
    for (const Entry& x : entries) {
        Type(x.Edit, x.Typed);
        EXPECT_EQ(e->geometry(), x.Bounds) << x.Typed;
        EXPECT_EQ(Shown(place), x.Place) << x.Typed;
        EXPECT_EQ(Shown(size), x.Size) << x.Typed;
    }
    // What stays on the worksheet can still be clicked.
    ClearMarks();
    // The marks were cleared just before, so the one counted next comes from this click.
    test::ClickPicture(e->EditComp, Qt::LeftButton);
    EXPECT_EQ(Marked().size(), 1u);
}

// Leaving the edit page also drops the marks. Coming back shows the overlay again with the same
// picture in place.
TEST_F(EditPageTest, TheRunPageHidesOverlayAndPanel) {
    TSKElement* e = AddFromMenu();
    Click(e);
    f->TabBar->Select(0);
    EXPECT_FALSE(f->PanelProperties->isVisible());
    EXPECT_FALSE(EditPanelOf(TSheet::Current())->isVisible());
    EXPECT_TRUE(Marked().empty());
    f->TabBar->Select(1);
    EXPECT_TRUE(EditPanelOf(TSheet::Current())->isVisible());
    EXPECT_EQ(test::PictureAt(TSheet::Current(), QPoint(20, 20)), e->EditComp);
}

// Pictures of instruments lying alone come from one render of the worksheet; each must look as
// the instrument's own render does, on the usual and on a coloured edit background, and an
// overlapped one must not carry its neighbour.
TEST_F(EditPageTest, EveryPictureLooksAsItsInstrumentDoes) {
    // Without the project there would be no pictures to compare, so a failed load ends the test
    // here.
    ASSERT_TRUE(FileHandling->OpenProjectFile(SKOPRA_DATA "/lifecycle.skop"));
    for (int tab = 1; tab < TabLeiste->Count(); ++tab) {
        TabLeiste->Select(tab);
        f->TabBar->Select(1);
        TSheet* sheet = TSheet::Current();
        // One of them laid over another, which then lies no longer alone.
        if (sheet->ElementList.size() >= 2) {
            // The last instrument is put 5 pixels from the corner of the first, so that the two
            // overlap.
            TSKElement* top = sheet->ElementList.back();
            top->SetLeft(sheet->ElementList.front()->x() + 5);
            top->SetTop(sheet->ElementList.front()->y() + 5);
        }
        // TColor has red in its lowest byte, so the second colour is pure red.
        for (const TColor edit : {TColor(0xD2EAEC), TColor(0x0000FF)}) {
            SCOPED_TRACE(tab);
            sheet->Bckgnd()->SetEditColor(edit);
            TEditPanel* panel = EditPanelOf(sheet);
            // Discards the pictures made so far; they could still show the previous background
            // colour.
            panel->InvalidateAll();
            panel->grab(); // paints every picture where the overlay shows it
            int compared = 0;
            for (TEditComp* c : panel->EditComponents) {
                // Passes over entries without an instrument or a kept picture, and those that
                // reach beyond the panel, which the grab above did not paint in full.
                if (!c->Element || !c->Kept() || !panel->rect().contains(c->geometry()))
                    continue;
                // Both images are brought to the same format first, because QImage's comparison
                // also fails on different formats.
                const QImage own = c->Element->grab().toImage().convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(c->Picture().toImage().convertToFormat(QImage::Format_RGB32), own)
                    << c->Element->metaObject()->className();
                ++compared;
            }
            // Makes sure the loop did not skip every picture.
            EXPECT_GT(compared, 0);
        }
        sheet->Bckgnd()->Reset();
    }
}

TEST_F(EditPageTest, TheBackgroundPageEditsTheCurrentSheetsBackground) {
    QTest::mouseClick(f->ButtonHintergrund, Qt::LeftButton);
    ASSERT_TRUE(f->PanelProperties->isVisible());
    ASSERT_EQ(CurrentListing, TSheetBckgnd::Listing);
    const auto& rows = TSheetBckgnd::Listing->Entries;
    // The rows are picked by position below, so a row added or moved on this page has to be
    // followed here. The casts catch a row of the wrong type.
    ASSERT_EQ(rows.size(), 11u);
    auto* edit = dynamic_cast<TEEEFarbe*>(rows[3]);
    auto* mode = dynamic_cast<TEEEAuswahlbox*>(rows[5]);
    auto* size = dynamic_cast<TEEEIntPaar*>(rows[6]);
    ASSERT_TRUE(edit && mode && size);
    EXPECT_EQ(edit->Label->text(), "Bearbeiten");
    EXPECT_EQ(edit->Edit->text(), "$00D2EAEC");
    EXPECT_EQ(mode->Box->count(), 4);
    // In mode 1 the width can be edited and the height cannot.
    EXPECT_EQ(mode->Box->currentIndex(), 1);
    EXPECT_TRUE(size->Edit1->isEnabled());
    EXPECT_FALSE(size->Edit2->isEnabled());

    // Written as blue, green, red, so FF in the last place is red. The stored value and the
    // painted overlay are both checked.
    Type(edit->Edit, "$000000FF");
    EXPECT_EQ(TSheet::Current()->Bckgnd()->EditColor(), 0x0000FFu);
    EXPECT_EQ(OverlayPixel(QPoint(300, 300)), QColor(255, 0, 0));

    mode->Box->setCurrentIndex(3);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // test sends it itself.
    emit mode->Box->activated(3);
    EXPECT_EQ(TSheet::Current()->Bckgnd()->PicMode(), 3);
    EXPECT_FALSE(size->Edit1->isEnabled());
    EXPECT_FALSE(size->Edit2->isEnabled());
    // Mode 3 has disabled both size fields, so another mode is chosen before a width is typed.
    mode->Box->setCurrentIndex(0);
    emit mode->Box->activated(0);
    // The two values mark the limit: 9001 is refused and 9000 is still accepted.
    Type(size->Edit1, "9001");
    EXPECT_NE(TSheet::Current()->Bckgnd()->PicWidth(), 9001);
    Type(size->Edit1, "9000");
    EXPECT_EQ(TSheet::Current()->Bckgnd()->PicWidth(), 9000);
    // The sheet outlives this test, so its background goes back to the defaults.
    TSheet::Current()->Bckgnd()->Reset();
}

TEST_F(EditPageTest, ThePanelCoversTheSideAwayFromTheInstrument) {
    // Screenshots for a look by eye: SKOPRA_SCREENSHOT_DIR=<dir> writes the window's pictures.
    const QString shots = qEnvironmentVariable("SKOPRA_SCREENSHOT_DIR");
    // Events are processed even when no pictures are wanted, so the test runs the same way in both
    // cases.
    auto shoot = [&](const char* name) {
        QApplication::processEvents();
        if (!shots.isEmpty())
            f->grab().save(shots + "/" + name);
    };
    TSKElement* a = AddFromMenu();
    a->SetLeft(60);
    a->SetTop(40);
    TSKElement* b = AddFromMenu();
    b->SetLeft(300);
    b->SetTop(160);
    Click(b);
    // Mark adds to the marks without a click, so b from the line before stays marked.
    Mark(a->EditComp);
    EXPECT_EQ(Marked().size(), 2u);
    EXPECT_EQ(f->PanelProperties->x(), 800);
    shoot("edit-two-marked.png");

    // At 950 to 1150 this one would lie under a panel that covers 800 to 1200, so the panel has to
    // change to the left side.
    TSKElement* right = AddFromMenu();
    right->SetLeft(950);
    right->SetTop(250);
    Click(right);
    EXPECT_EQ(f->PanelProperties->geometry(), QRect(0, 120, 400, 680));
    // A plain click replaces the two earlier marks.
    EXPECT_EQ(Marked().size(), 1u);
    shoot("edit-panel-left.png");
}

} // namespace
