// Selecting and arranging several instruments with the mouse and keys on the real main window.
#include "../support/EditPictures.h"
#include "MainWindowFixture.h"
#include "uMainHooks.h"
#include "uPropertyEditor.h"

#include <QLineEdit>

using namespace skopra;
using namespace skopra::test;

namespace {

class SelectionTest : public MainWindowFixture {
protected:
    // The list keeps the order in which Marked() yields its entries, and the tests compare whole
    // vectors, so a right set in a different order fails too.
    static std::vector<TSKElement*> MarkedElements() {
        std::vector<TSKElement*> v;
        for (TEditComp* c : Marked())
            v.push_back(c->Element);
        return v;
    }
    // The press lands 5 pixels inside the picture's corner, mapped to panel coordinates. Move and
    // release add the same offset to that start, so the pointer travels exactly the distance given
    // in by.
    static void Drag(TSKElement* e, QPoint by) {
        // Through the worksheet's overlay, where a user's mouse reaches the picture.
        TEditComp* c = e->EditComp;
        TEditPanel* panel = c->Panel();
        const QPoint start = c->MapToPanel(QPoint(5, 5));
        QTest::mousePress(panel, Qt::LeftButton, {}, start);
        test::MoveOnPanel(panel, start + by, Qt::LeftButton);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, start + by);
        QApplication::processEvents();
    }
};

TEST_F(SelectionTest, ShiftClickTogglesAndAPressOnTheGroupDragsItWhole) {
    TSKElement* a = Create("SKNUMERICDISP", "#1", 100, 100);
    TSKElement* b = Create("SKNUMERICDISP", "#2", 300, 100);
    TSKElement* c = Create("SKNUMERICDISP", "#3", 500, 100);
    ClickOn(a);
    ClickOn(b, Qt::ShiftModifier);
    ClickOn(c, Qt::ShiftModifier);
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{a, b, c}));
    ClickOn(b, Qt::ShiftModifier);
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{a, c}));
    // No Ctrl: the press on a marked one keeps both, and both move.
    Drag(c, QPoint(20, 30));
    // Both marked instruments shift by the drag's (20, 30): a from (100, 100) to (120, 130), c
    // from (500, 100) to (520, 130). The second Shift click took b out of the group, so it must
    // stay at (300, 100).
    EXPECT_EQ(a->pos(), QPoint(120, 130));
    EXPECT_EQ(c->pos(), QPoint(520, 130));
    EXPECT_EQ(b->pos(), QPoint(300, 100));
    // A click without moving on one of the group narrows the selection to it.
    ClickOn(a);
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{a}));
    EXPECT_TRUE(PropertiesVisible());
}

TEST_F(SelectionTest, AGroupPastesInItsArrangementAndComesMarked) {
    TSKElement* a = Create("SKNUMERICDISP", "#1", 100, 120);
    TSKElement* b = Create("SKLED", "#2", 250, 200);
    ClickOn(a);
    ClickOn(b, Qt::ShiftModifier);
    Key(Qt::Key_C);
    Key(Qt::Key_V);
    const auto own = Own(TSheet::Current());
    // Two originals and two copies. This has to be an ASSERT, because the lines below index the
    // copies at 2 and 3, behind the originals.
    ASSERT_EQ(own.size(), 4u);
    // The group's top left at (0, 0), the distances kept.
    EXPECT_EQ(own[2]->pos(), QPoint(0, 0));
    // Here a sits at the group's top left, (100, 120), so b's copy lands at (250 - 100, 200 -
    // 120).
    EXPECT_EQ(own[3]->pos(), QPoint(150, 80));
    // Both pointers are dereferenced so that typeid compares the objects' actual classes, not the
    // pointers' common base type.
    EXPECT_EQ(typeid(*own[3]), typeid(*b));
    EXPECT_EQ(MarkedElements(), (std::vector<TSKElement*>{own[2], own[3]}));
}

TEST_F(SelectionTest, ANewInstrumentIsMarkedWithItsPropertiesShown) {
    ASSERT_FALSE(MainHooks.CreateInstance.empty());
    MainHooks.CreateInstance.at("TSKLed")();
    const auto own = Own(TSheet::Current());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(MarkedElements(), own);
    EXPECT_TRUE(PropertiesVisible());
    EXPECT_EQ(CurrentElement.As<TSKElement>(), own[0]);
}

TEST_F(SelectionTest, AColourRowTakesTheWebFormAndTheFileKeepsItsOwn) {
    TSKElement* a = Create("SKNUMERICDISP", "#1", 100, 120);
    ClickOn(a);
    // Ends up as the first visible colour row: the cast gives null for other kinds of row, so the
    // search goes on, and once row is set the later entries are skipped.
    TEEEFarbe* row = nullptr;
    for (TEEEintrag* r : CurrentListing->Entries)
        if (!row && r->isVisibleTo(CurrentListing->Host))
            row = dynamic_cast<TEEEFarbe*>(r);
    ASSERT_NE(row, nullptr);
    const struct {
        const char* typed;
        // The stored value has red in its lowest byte, so the web form's FF 80 00 becomes
        // 0x0080FF, while the $ form is taken as written. The cases depend on their order: the
        // last one is rejected and must leave the 0x123456 of the case before it.
        TColor stored;
    } cases[] = {{"#FF8000", 0x0080FF}, {"$00123456", 0x123456}, {"#12345", 0x123456} /* not a colour: kept */};
    for (const auto& c : cases) {
        row->Edit->setFocus();
        row->Edit->selectAll();
        QTest::keyClicks(row->Edit, c.typed);
        QTest::keyClick(row->Edit, Qt::Key_Return);
        EXPECT_EQ(row->Get(CurrentElement), c.stored) << c.typed;
    }
}

} // namespace
