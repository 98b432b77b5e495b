// The worksheet tab strip with real worksheets behind it, and the page tab bar.
#include "uSheet.h"
#include "uTabBar.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace skopra;

namespace {

// Drives a TTabLeiste whose four callbacks are wired to the real TSheet functions, so a tab
// command must change the strip and SheetList alike. MakeTabs names the worksheets after their
// tabs; a test then compares Captions with SheetNames to see that both lists kept the same order.
// OnTab stands in for the context menu: it sets the clicked index and runs the command on it,
// apart from the selection. The tests share the globals SheetContainer, TabLeiste, SheetList and
// CurrentSheet, which SetUp fills and TearDown clears. The last test covers TTabBar alone, without
// worksheets.
class TabLeisteTest : public ::testing::Test {
protected:
    // The first worksheet comes from CreateFirstSheet. OnNew is assigned only after the strip is
    // built, so the strip's own first tab cannot create a second one. Each test therefore starts
    // with one tab and one sheet.
    void SetUp() override {
        container = std::make_unique<QWidget>();
        container->resize(600, 300);
        SheetContainer = container.get();
        TSheet::CreateFirstSheet();
        TabLeiste = strip = new TTabLeiste(container.get());
        strip->setGeometry(0, 279, 600, 20);
        strip->OnChange = [] { TSheet::SheetChange(); };
        strip->OnNew = [] { TSheet::NewSheet(); };
        strip->OnDelete = [](int i) { TSheet::DeleteSheet(i); };
        strip->OnMove = [](int a, int b) { TSheet::MoveSheet(a, b); };
        strip->MenuEnabled = true;
        container->show();
    }
    // Deleting the container takes its child widgets along, the strip among them, so the globals
    // that point at them are cleared. EditMode is static and would otherwise carry over into the
    // next test.
    void TearDown() override {
        container.reset();
        TabLeiste = nullptr;
        SheetContainer = nullptr;
        TSheet::EditMode = false;
    }
    // Tabs Blatt 1..n, each worksheet named after its tab so the order can be followed.
    void MakeTabs(int n) {
        // Only adds: n counts the tabs already there, so MakeTabs(3) on a fresh strip adds two.
        // With more than n tabs the loop does nothing and just the first n worksheets are renamed.
        while (strip->Count() < n)
            strip->AddTab();
        for (int i = 0; i < n; ++i)
            SheetList[i]->setObjectName(strip->Caption(i));
    }
    std::vector<QString> Captions() const {
        std::vector<QString> c;
        for (int i = 0; i < strip->Count(); ++i)
            c.push_back(strip->Caption(i));
        return c;
    }
    std::vector<QString> SheetNames() const {
        std::vector<QString> c;
        // Reads the order of SheetList itself, not that of the strip, so a move or deletion that
        // reached only one of the two shows up as a difference from Captions.
        for (TSheetBase* s : SheetList)
            c.push_back(s->objectName());
        return c;
    }
    void OnTab(int index, void (TTabLeiste::*command)()) {
        // The commands act on the clicked index, which may differ from the selected one. It has to
        // be set before each command, as a deletion or move shifts the indices.
        strip->SetClickedIndex(index);
        (strip->*command)();
    }

    std::unique_ptr<QWidget> container;
    TTabLeiste* strip = nullptr;
};

TEST_F(TabLeisteTest, NewTabsAreNumberedByCountAndDoNotTakeTheSelection) {
    MakeTabs(2);
    // The clicked tab is the first, yet the new one is appended at the end.
    OnTab(0, &TTabLeiste::AddTab);
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 1", "Blatt 2", "Blatt 3"}));
    EXPECT_EQ(strip->SelectedIndex(), 0);
    EXPECT_EQ(SheetList.size(), 3u);
    EXPECT_EQ(CurrentSheet, SheetList[0]);
    // The new worksheet exists but stays hidden, because the selection did not move to it.
    EXPECT_FALSE(SheetList[2]->isVisible());
    // After deleting Blatt 2 there are two tabs again, so the next one is Blatt 3 once more.
    OnTab(1, &TTabLeiste::DeleteClickedTab);
    strip->AddTab();
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 1", "Blatt 3", "Blatt 3"}));
}

TEST_F(TabLeisteTest, OneTabCannotBeDeletedOrMoved) {
    // Each command runs with the only tab as the clicked one, and none of them may reach
    // SheetList.
    for (auto command :
         {&TTabLeiste::DeleteClickedTab, &TTabLeiste::MoveClickedTabLeft, &TTabLeiste::MoveClickedTabRight})
        OnTab(0, command);
    EXPECT_EQ(strip->Count(), 1);
    EXPECT_EQ(SheetList.size(), 1u);
    EXPECT_EQ(CurrentSheet, SheetList[0]);
}

TEST_F(TabLeisteTest, DeletingTheActiveFirstTabMakesTheSecondOneFirstAndActive) {
    MakeTabs(3);
    OnTab(0, &TTabLeiste::DeleteClickedTab);
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 2", "Blatt 3"}));
    EXPECT_EQ(SheetNames(), (std::vector<QString>{"Blatt 2", "Blatt 3"}));
    // The selected index is 0 before and after, although another tab now stands there. The checks
    // on CurrentSheet and visibility show that the change of worksheet happened even though the
    // number did not.
    EXPECT_EQ(strip->SelectedIndex(), 0);
    EXPECT_TRUE(strip->Tab(0)->Active());
    EXPECT_EQ(CurrentSheet, SheetList[0]);
    EXPECT_TRUE(SheetList[0]->isVisible());
}

TEST_F(TabLeisteTest, DeleteRulesKeepTheRightWorksheetShown) {
    // One deletion from three tabs. The indices selected and deleted count before it,
    // selectedAfter counts in the two that remain, and shownAfter is the worksheet's name.
    struct Row {
        const char* name;
        int selected, deleted;
        int selectedAfter;
        const char* shownAfter;
    };
    // A deletion left of the active tab lowers its index: Blatt 3 goes from 2 to 1. When the
    // active tab itself is deleted, its left neighbour takes over: with 1 deleted, index 0 and
    // Blatt 1 are shown.
    const Row rows[] = {
        {"inactive left of active", 2, 0, 1, "Blatt 3"},
        {"inactive right of active", 0, 2, 0, "Blatt 1"},
        {"active in the middle", 1, 1, 0, "Blatt 1"},
        {"active last", 2, 2, 1, "Blatt 2"},
    };
    for (const Row& r : rows) {
        // Each row needs a fresh strip. The framework has already called SetUp once and will call
        // TearDown once more at the end, so tearing down first keeps the pairs balanced.
        TearDown();
        SetUp();
        MakeTabs(3);
        strip->Select(r.selected);
        OnTab(r.deleted, &TTabLeiste::DeleteClickedTab);
        EXPECT_EQ(strip->SelectedIndex(), r.selectedAfter) << r.name;
        // Stops here on null, as the next line dereferences the pointer.
        ASSERT_NE(CurrentSheet, nullptr) << r.name;
        EXPECT_EQ(CurrentSheet->objectName(), r.shownAfter) << r.name;
        EXPECT_EQ(CurrentSheet, SheetList[r.selectedAfter]) << r.name;
        EXPECT_EQ(SheetList.size(), 2u) << r.name;
    }
}

TEST_F(TabLeisteTest, MovingSwapsNeighboursAndTheSelectionFollowsTheActiveTab) {
    MakeTabs(3);
    strip->Select(1);
    OnTab(1, &TTabLeiste::MoveClickedTabLeft);
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 2", "Blatt 1", "Blatt 3"}));
    EXPECT_EQ(SheetNames(), (std::vector<QString>{"Blatt 2", "Blatt 1", "Blatt 3"}));
    EXPECT_EQ(strip->SelectedIndex(), 0);
    // Now the inactive Blatt 1 at index 1 is moved. It swaps with Blatt 3 and leaves the active
    // Blatt 2 at index 0 alone.
    OnTab(1, &TTabLeiste::MoveClickedTabRight);
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 2", "Blatt 3", "Blatt 1"}));
    EXPECT_EQ(SheetNames(), Captions());
    EXPECT_EQ(strip->SelectedIndex(), 0);
    // Edges: the first cannot go left, the last cannot go right.
    OnTab(0, &TTabLeiste::MoveClickedTabLeft);
    OnTab(2, &TTabLeiste::MoveClickedTabRight);
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 2", "Blatt 3", "Blatt 1"}));
}

TEST_F(TabLeisteTest, SelectIgnoresTheSelectedNegativeAndOutOfRange) {
    MakeTabs(2);
    int changes = 0;
    // Replaces the fixture's handler, so it must still call SheetChange; otherwise CurrentSheet
    // would not follow the selection checked below.
    strip->OnChange = [&] {
        ++changes;
        TSheet::SheetChange();
    };
    // With two tabs, 0 is the one already selected, and -1 and 2 lie just outside the valid range
    // 0..1.
    for (int i : {0, -1, 2})
        strip->Select(i);
    EXPECT_EQ(changes, 0);
    strip->Select(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(CurrentSheet, SheetList[1]);
    EXPECT_FALSE(SheetList[0]->isVisible());
}

TEST_F(TabLeisteTest, LeftClickSelectsRightClickOpensTheMenuOnlyWhenEditingAndNotAfterADrag) {
    MakeTabs(2);
    TTab* second = strip->Tab(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(strip->SelectedIndex(), 1);

    strip->MenuEnabled = false;
    QTest::mouseClick(strip->Tab(0), Qt::RightButton, {}, QPoint(40, 10));
    EXPECT_FALSE(strip->ContextMenu()->isVisible());

    strip->MenuEnabled = true;
    // Press, move and release are sent singly to make a drag from x = 40 to x = 52; mouseClick
    // would press and release at the same point.
    QTest::mousePress(strip->Tab(0), Qt::RightButton, {}, QPoint(40, 10));
    QTest::mouseMove(strip->Tab(0), QPoint(52, 10));
    QTest::mouseRelease(strip->Tab(0), Qt::RightButton, {}, QPoint(52, 10));
    EXPECT_FALSE(strip->ContextMenu()->isVisible()) << "moved 12 pixels: no menu";

    QTest::mouseClick(strip->Tab(0), Qt::RightButton, {}, QPoint(40, 10));
    // The click has returned while the menu is still open, so the menu does not block its caller.
    EXPECT_TRUE(strip->ContextMenu()->isVisible());
    EXPECT_EQ(strip->ClickedIndex(), 0);
    const auto items = strip->ContextMenu()->actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0]->text(), "Neues Blatt");
    EXPECT_EQ(items[1]->text(), QString::fromUtf8("Blatt Löschen"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[6]->text(), "Umbenennen");
    strip->ContextMenu()->hide();
    // Triggering the action runs its command without a click in the menu. It works on the clicked
    // index 0, so Blatt 1 goes and Blatt 2 stays.
    items[1]->trigger();
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 2"}));
}

TEST_F(TabLeisteTest, TabWidthsAreLimitedAndTheActiveTabIsWider) {
    strip->SetCaption(0, "x");
    strip->AddTab();
    strip->SetCaption(1, QString(80, 'W'));
    const int ov = strip->Overlap();
    // A one-letter caption still gives 80 pixels, and 80 letters are cut off at 200. The overlap
    // is added to the widget's width of the active tab only, not to TabWidth.
    EXPECT_EQ(strip->Tab(0)->TabWidth(), 80);
    EXPECT_EQ(strip->Tab(0)->width(), 80 + ov) << "active";
    EXPECT_EQ(strip->Tab(1)->width(), 200);
}

TEST_F(TabLeisteTest, RenameTakesTheTextOnEnterAndAPressOnATabCancels) {
    MakeTabs(2);
    OnTab(1, &TTabLeiste::RenameClickedTab);
    ASSERT_TRUE(strip->RenameField()->isVisible());
    EXPECT_EQ(strip->RenameField()->text(), "Blatt 2");
    // The field opens with the old caption, so the test replaces the whole text. The caption is
    // taken over with the Return key.
    strip->RenameField()->setText("Motor");
    QTest::keyClick(strip->RenameField(), Qt::Key_Return);
    EXPECT_FALSE(strip->RenameField()->isVisible());
    EXPECT_EQ(strip->Caption(1), "Motor");

    OnTab(0, &TTabLeiste::RenameClickedTab);
    strip->RenameField()->setText("discarded");
    // A press alone, without the release, is enough to close the field and drop its text.
    QTest::mousePress(strip->Tab(1), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(strip->RenameField()->isVisible());
    EXPECT_EQ(strip->Caption(0), "Blatt 1");
}

TEST_F(TabLeisteTest, ArrowsScrollTabsThatDoNotFit) {
    // Narrow on purpose: at 80 pixels or more per tab, six tabs need at least 480 of the 300 there
    // are.
    strip->resize(300, 20);
    MakeTabs(6);
    EXPECT_FALSE(strip->LeftArrow()->Enabled());
    ASSERT_TRUE(strip->RightArrow()->Enabled());
    // How many tabs fit depends on the font, so the checks are relative to this index and use no
    // fixed number.
    const int lastBefore = strip->LastVisible();
    EXPECT_FALSE(strip->Tab(lastBefore + 1)->isVisible());
    QTest::mouseClick(strip->RightArrow(), Qt::LeftButton);
    EXPECT_EQ(strip->LastVisible(), lastBefore + 1);
    EXPECT_TRUE(strip->Tab(lastBefore + 1)->isVisible());
    EXPECT_TRUE(strip->LeftArrow()->Enabled());
    EXPECT_EQ(strip->LeftArrow()->ResourceName(), "aktiv_links");
    // Selecting the last tab scrolls it into view.
    strip->Select(5);
    EXPECT_EQ(strip->LastVisible(), 5);
    EXPECT_TRUE(strip->Tab(5)->isVisible());
    EXPECT_EQ(strip->RightArrow()->ResourceName(), "inaktiv_rechts");
    // Wide enough for all: the start goes back to the first tab.
    strip->resize(1400, 20);
    EXPECT_EQ(strip->FirstVisible(), 0);
    EXPECT_FALSE(strip->LeftArrow()->Enabled());
}

// Layout places only the tabs in view; whatever shifts the tabs, exactly those from the first to
// the last visible one are shown.
TEST_F(TabLeisteTest, ExactlyTheTabsInViewAreShownWhateverShiftsThem) {
    strip->resize(300, 20);
    MakeTabs(12);
    auto shown = [&](const char* step) {
        // ASSERT leaves only this lambda, not the test. It also makes sure that the last visible
        // index belongs to an existing tab before the loop compares with it.
        ASSERT_LT(strip->LastVisible(), strip->Count());
        for (int i = 0; i < strip->Count(); ++i)
            EXPECT_EQ(strip->Tab(i)->isVisible(), i >= strip->FirstVisible() && i <= strip->LastVisible())
                << step << ", tab " << i << " of " << strip->FirstVisible() << ".." << strip->LastVisible();
    };
    shown("made");
    strip->Select(11);
    // The next steps need tabs hidden on the left: one to delete before the view, and a place for
    // the first visible tab to move out to.
    ASSERT_GT(strip->FirstVisible(), 1);
    shown("last selected");
    OnTab(0, &TTabLeiste::DeleteClickedTab); // before the view: every tab in it moves one place
    shown("deleted before the view");
    OnTab(strip->FirstVisible(), &TTabLeiste::MoveClickedTabLeft); // out of the view
    shown("moved out to the left");
    OnTab(strip->LastVisible(), &TTabLeiste::DeleteClickedTab);
    shown("deleted the last in view");
    while (strip->FirstVisible() > 0)
        strip->ScrollLeft();
    shown("scrolled back");
    OnTab(strip->LastVisible(), &TTabLeiste::MoveClickedTabRight); // out of the view
    shown("moved out to the right");
    // A wider tab leaves less room for those after it, so the range in view has to be worked out
    // again.
    strip->SetCaption(1, QString(60, 'W'));
    shown("a wider caption");
    strip->Reset();
    shown("reset");
}

TEST_F(TabLeisteTest, InEditModeTheStripTakesTheShownWorksheetsEditColour) {
    MakeTabs(2);
    TSheet::EnterEditMode();
    // Worksheet 1 is not the shown one yet, so the strip must keep its colour until that sheet is
    // selected.
    TSheet::At(1)->Bckgnd()->SetEditColor(0x123456);
    EXPECT_NE(strip->Color(), 0x123456u);
    strip->Select(1);
    EXPECT_EQ(strip->Color(), 0x123456u);
    TSheet::EnterRunMode();
    EXPECT_EQ(strip->Color(), TSheetBckgnd::DefaultRunColor);
}

TEST_F(TabLeisteTest, CaptionsOutsideTheListReadEmptyAndWriteNothing) {
    strip->SetCaption(3, "x");
    EXPECT_EQ(strip->Caption(3), "");
    EXPECT_EQ(strip->Caption(-1), "");
    MakeTabs(3);
    strip->Select(2);
    // Reset from three tabs with the last one selected: the single tab left must become the active
    // one, as index 2 no longer exists.
    strip->Reset();
    EXPECT_EQ(Captions(), (std::vector<QString>{"Blatt 1"}));
    EXPECT_EQ(strip->SelectedIndex(), 0);
    EXPECT_TRUE(strip->Tab(0)->Active());
}

TEST(TabBar, ElementsSitInARowAndTheActiveOneIsRaised) {
    QWidget host;
    TTabBar bar(&host, {"A", "B", "C"});
    bar.setGeometry(0, 0, 500, 30);
    std::vector<int> changes;
    bar.OnChange = [&](int i) { changes.push_back(i); };
    // Inactive elements are 100 wide and start 101 apart, at 2, 103 and 204. The active one grows
    // by 2 pixels on each side and by 4 at the top, so element 0 runs from 0 with a width of 104.
    EXPECT_EQ(bar.Element(0)->geometry(), QRect(0, 0, 104, 30));
    EXPECT_EQ(bar.Element(1)->geometry(), QRect(103, 4, 100, 26));
    EXPECT_EQ(bar.Element(2)->geometry(), QRect(204, 4, 100, 26));
    host.show();
    QTest::mouseClick(bar.Element(2), Qt::LeftButton);
    EXPECT_EQ(bar.SelectedIndex(), 2);
    EXPECT_EQ(bar.Element(2)->geometry(), QRect(202, 0, 104, 30));
    EXPECT_EQ(bar.Element(0)->geometry(), QRect(2, 4, 100, 26));
    bar.Select(2);
    bar.Select(3);
    bar.Select(-1);
    // Only the click is reported. Selecting 2 again, or 3 and -1 outside the range 0..2, calls
    // nobody.
    EXPECT_EQ(changes, std::vector<int>{2});
    // The active element is white inside its frame.
    const QImage img = bar.Element(2)->grab().toImage();
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(0, 5), QColor(0x8F, 0x8F, 0x8F));
}

} // namespace
