// The channel list in the whole main window: "Kanalliste" on the edit page, its two sections,
// the marks a click on an entry sets, and everything that hides the list again.
#include "MainWindowFixture.h"
#include "uChannelTable.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKChart.h"
#include "uSKInOut.h"

#include <QLabel>
#include <QScrollArea>

using namespace skopra;

namespace {

// Keeps the order of the list, so a comparison also checks sorting and finds duplicates.
std::vector<int> ChannelsOf(const TChSetList& list) {
    std::vector<int> v;
    for (const TChannelSet* s : list.Sets)
        v.push_back(s->Channel);
    return v;
}

// Tops are relative to the entry's parent widget, so they do not depend on scrolling.
std::vector<int> TopsOf(const TChSetList& list) {
    std::vector<int> v;
    for (const TChannelSet* s : list.Sets)
        v.push_back(s->y());
    return v;
}

// Gives nullptr for a channel that is not listed; ClickEntry turns that into a test failure.
TChannelSet* EntryOf(const TChSetList& list, int channel) {
    for (TChannelSet* s : list.Sets)
        if (s->Channel == channel)
            return s;
    return nullptr;
}

std::vector<TSKElement*> MarkedInstruments() {
    std::vector<TSKElement*> v;
    for (TEditComp* c : Marked())
        v.push_back(c->Element);
    return v;
}

// Fixture for the channel list. Tests usually build a project, open the list, click entries and
// compare the marked instruments. Entries are looked up again after the list has been reopened,
// because opening builds it anew.
class ChannelListTest : public test::MainWindowFixture {
protected:
    static void OpenList() {
        QTest::mouseClick(f->ButtonKanalliste, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The point (30, 12) lies on the caption, which spans 10..159 by 2..21, so the click must pass
    // through the label to the entry. The ASSERT leaves only this helper; the calling test goes
    // on.
    static void ClickEntry(TChannelSet* s) {
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(30, 12));
    }
    static const TChannelTable& Table() { return *ChannelTable; }
    static bool ListShown() { return f->PanelChannelArea->isVisible(); }

    // Two worksheets: displays reading 5, 7, 12 and 300, outputs on 40 (twice, one per sheet) and
    // 0, an in/out reading 7 and sending on 60, and an invalid formula that reads 8.
    void BuildProject() {
        // Two channels in one formula: this display must appear under both 12 and 5.
        d12_5 = Create("SKNUMERICDISP", "#12+#5", 300, 10);
        // Names channel 5 twice, yet must give one entry in the list and one mark.
        d5 = Create("SKNUMERICDISP", "#5*#5", 300, 80);
        // No pointer is kept, as the tests only expect that channel 8 is missing from the list.
        Create("SKNUMERICDISP", "#8+", 300, 150);
        out40 = Create("SKNUMERICOUT", "#40", 20, 300);
        Create("SKNUMERICOUT", "#0", 20, 400);
        // AddSheet selects the new worksheet, so the instruments created from here on land there.
        AddSheet();
        Create("SKNUMERICDISP", "#300", 10, 10);
        d7 = Create("SKNUMERICDISP", "#7", 10, 80);
        out40b = Create("SKNUMERICOUT", "#40", 10, 200);
        inout = Create("SKINOUT", "#7", 300, 300);
        static_cast<TSKInOut*>(inout)->SetOutSource("#60");
        // Back to the first worksheet, so that d5 and d12_5 are on the current one when a test
        // clicks or grabs it.
        TabLeiste->Select(0);
        QApplication::processEvents();
    }

    // Set by BuildProject only. The worksheets hold the instruments, so the fixture does not free
    // them. GoogleTest makes a new fixture object for each test, so the pointers start out null.
    TSKElement *d12_5 = nullptr, *d5 = nullptr, *d7 = nullptr, *out40 = nullptr, *out40b = nullptr,
               *inout = nullptr;
};

TEST_F(ChannelListTest, AnEmptyProjectShowsBothHeadingsInPlaceOfTheProperties) {
    ASSERT_TRUE(f->ButtonKanalliste->isEnabled());
    // Opens the properties first; otherwise their being hidden afterwards would prove nothing.
    QTest::mouseClick(f->ButtonHintergrund, Qt::LeftButton);
    ASSERT_TRUE(f->PanelProperties->isVisible());
    OpenList();
    EXPECT_TRUE(ListShown());
    EXPECT_FALSE(f->PanelProperties->isVisible());
    // The panel sits flush with the right and bottom edges of the 1200 by 800 window: 800 + 400
    // and 120 + 680.
    EXPECT_EQ(f->PanelChannelArea->geometry(), QRect(800, 120, 400, 680));
    EXPECT_EQ(f->ScrollBox1->geometry(), QRect(0, 0, 400, 680));
    EXPECT_EQ(f->ScrollBox1->widget(), Table().Content());
    EXPECT_EQ(f->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Table().InTitle->geometry(), QRect(0, 0, 400, 25));
    // With no entries, the second heading follows the first directly: 25 high plus a gap of 2
    // gives 27.
    EXPECT_EQ(Table().OutTitle->geometry(), QRect(0, 27, 400, 25));
    EXPECT_EQ(Table().InTitle->Label->geometry(), QRect(10, 2, 350, 20));
    EXPECT_EQ(Table().InTitle->Label->text(), QString::fromUtf8("Verwendete Eingangskanäle"));
    EXPECT_EQ(Table().OutTitle->Label->text(), QString::fromUtf8("Verwendete Ausgangskanäle"));
    EXPECT_TRUE(Table().InTitle->Label->font().bold());
    EXPECT_EQ(Table().InTitle->Color(), 0xE0E0E0u);
    EXPECT_TRUE(Table().InList.Sets.empty());
    EXPECT_TRUE(Table().OutList.Sets.empty());
    // What the user sees: the grey heading over the list's background.
    const QImage shot = f->grab().toImage();
    // The list begins at y 120 in the window. Row 121 is inside the heading but above its label,
    // which starts 2 down, so no text can disturb the colour. Row 146 falls in the gap between the
    // headings.
    EXPECT_EQ(shot.pixelColor(1000, 121), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(shot.pixelColor(1000, 120 + 26), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(shot.pixelColor(1000, 120 + 400), QColor(0xF0, 0xF0, 0xF0));
}

TEST_F(ChannelListTest, EachChannelOnceInAscendingOrderAndNoOutputChannelZero) {
    BuildProject();
    OpenList();
    // Channel 5 is read by two displays and 7 by a display and an in/out, but each is listed once.
    // The 8 of the invalid formula is absent.
    EXPECT_EQ(ChannelsOf(Table().InList), (std::vector<int>{5, 7, 12, 300}));
    // Entries are 25 high and 26 apart, starting one pixel below the heading: 26, 52, 78, 104.
    EXPECT_EQ(TopsOf(Table().InList), (std::vector<int>{26, 52, 78, 104}));
    // The output heading moves down with the input entries: 2 below the end of the last one, at
    // 131. Its own entries then start at 131 + 26 = 157.
    EXPECT_EQ(Table().OutTitle->y(), 104 + 25 + 2);
    EXPECT_EQ(ChannelsOf(Table().OutList), (std::vector<int>{40, 60}));
    EXPECT_EQ(TopsOf(Table().OutList), (std::vector<int>{157, 183}));
    for (const TChSetList* list : {&Table().InList, &Table().OutList})
        for (TChannelSet* s : list->Sets) {
            EXPECT_EQ(s->Kind, list->Kind);
            EXPECT_EQ(s->CaptionLabel->text(), "#" + QString::number(s->Channel));
            EXPECT_EQ(s->CaptionLabel->geometry(), QRect(10, 2, 150, 20));
            EXPECT_EQ(s->size(), QSize(400, 25));
            EXPECT_TRUE(s->isVisible());
        }
    // The content must reach at least the end of the last entry, 208, or scrolling could not show
    // it.
    EXPECT_GE(Table().Content()->height(), 183 + 25);
}

TEST_F(ChannelListTest, AClickMarksListenersAndSendersOnEveryWorksheet) {
    BuildProject();
    OpenList();
    TChannelSet* e5 = EntryOf(Table().InList, 5);
    // The label takes no mouse: a click on the caption is a click on the entry.
    ASSERT_NE(e5, nullptr);
    EXPECT_EQ(Table().Content()->childAt(e5->geometry().topLeft() + QPoint(20, 10)), e5);
    ClickEntry(e5);
    EXPECT_EQ(SelectedChannelSet, e5);
    EXPECT_EQ(e5->Color(), TChannelSet::SelectedColor);
    EXPECT_EQ(MarkedInstruments(), (std::vector<TSKElement*>{d12_5, d5}));
    // One frame for each instrument, although d5 names the channel twice.
    EXPECT_EQ(Markers().size(), 2u);
    // The marks are drawn on the worksheet in the marker colour.
    QApplication::processEvents();
    const QImage sheet = TSheet::Current()->grab().toImage();
    // One pixel outside the instrument's top left corner, where the frame is drawn but the
    // instrument is not.
    const QPoint frame = d5->geometry().topLeft() - QPoint(1, 1);
    EXPECT_EQ(FromQColor(sheet.pixelColor(frame)), MarkerColor);

    // Channel 7: a display on the second worksheet and the in/out there.
    ClickEntry(EntryOf(Table().InList, 7));
    // Selecting another entry must give the former one its plain colour back.
    EXPECT_EQ(e5->Color(), ChannelPanelColor);
    // Marks reach across worksheets: both instruments are on the second one while the first is
    // selected.
    EXPECT_EQ(MarkedInstruments(), (std::vector<TSKElement*>{d7, inout}));
    // Output 60 is sent by the in/out's attached output element: the in/out is marked.
    ClickEntry(EntryOf(Table().OutList, 60));
    EXPECT_EQ(MarkedInstruments(), std::vector<TSKElement*>{inout});
    ClickEntry(EntryOf(Table().OutList, 40));
    EXPECT_EQ(MarkedInstruments(), (std::vector<TSKElement*>{out40, out40b}));
    EXPECT_EQ(SelectedChannelSet->Channel, 40);
    // The number alone does not tell inputs from outputs, so the kind is checked too; 2 is the
    // output list's.
    EXPECT_EQ(SelectedChannelSet->Kind, 2);
}

// A chart's curves and its control input are elements attached to the chart: their channels mark
// the chart.
TEST_F(ChannelListTest, ChartCurvesAndControlMarkTheChart) {
    // The casts give null when creation fails or the class is not a chart, which the ASSERT
    // catches before the pointers are used.
    auto* xy = dynamic_cast<TSKChart*>(Create("SKXYCHART", "", 20, 20));
    auto* time = dynamic_cast<TSKChart*>(Create("SKTIMECHART", "", 20, 300));
    ASSERT_TRUE(xy && time);
    xy->SetCurveSource(1, "#9*2");
    time->SetControlSource("#11");
    // Shares channel 9 with the curve, so one entry must mark both the chart and an ordinary
    // display.
    TSKElement* plain = Create("SKNUMERICDISP", "#9", 600, 20);
    OpenList();
    // Three sources but two channels, 9 and 11, since the curve and the display share one.
    EXPECT_EQ(ChannelsOf(Table().InList).size(), 2u);
    ClickEntry(EntryOf(Table().InList, 9));
    EXPECT_EQ(MarkedInstruments(), (std::vector<TSKElement*>{xy, plain}));
    ClickEntry(EntryOf(Table().InList, 11));
    EXPECT_EQ(MarkedInstruments(), std::vector<TSKElement*>{time});
}

TEST_F(ChannelListTest, HoverColoursLeaveTheSelectedEntryAlone) {
    BuildProject();
    OpenList();
    TChannelSet* a = EntryOf(Table().InList, 5);
    TChannelSet* b = EntryOf(Table().InList, 7);
    QTest::mouseMove(a, QPoint(30, 12));
    QApplication::processEvents();
    EXPECT_EQ(a->Color(), TChannelSet::HoverColor);
    // Entering b must also take the hover colour off a, so both ends of the move are checked.
    QTest::mouseMove(b, QPoint(30, 12));
    QApplication::processEvents();
    EXPECT_EQ(a->Color(), ChannelPanelColor);
    EXPECT_EQ(b->Color(), TChannelSet::HoverColor);
    ClickEntry(b);
    // Leaving the selected entry must not reset its colour, and entering it again below must not
    // replace it with the hover colour.
    QTest::mouseMove(a, QPoint(30, 12));
    QApplication::processEvents();
    EXPECT_EQ(b->Color(), TChannelSet::SelectedColor);
    QTest::mouseMove(b, QPoint(30, 12));
    QApplication::processEvents();
    EXPECT_EQ(b->Color(), TChannelSet::SelectedColor);
    EXPECT_EQ(a->Color(), ChannelPanelColor);
}

TEST_F(ChannelListTest, PressingKanallisteAgainRebuildsWithoutHighlight) {
    BuildProject();
    OpenList();
    ClickEntry(EntryOf(Table().InList, 12));
    ASSERT_NE(SelectedChannelSet, nullptr);
    // A snapshot: a new instrument shows only after the list is built again.
    Create("SKNUMERICDISP", "#2", 500, 500);
    // The first entry is still 5 although an instrument now reads 2; only the second OpenList
    // brings 2 to the front.
    EXPECT_EQ(ChannelsOf(Table().InList).front(), 5);
    OpenList();
    EXPECT_EQ(SelectedChannelSet, nullptr);
    EXPECT_EQ(ChannelsOf(Table().InList), (std::vector<int>{2, 5, 7, 12, 300}));
    for (TChannelSet* s : Table().InList.Sets)
        EXPECT_EQ(s->Color(), ChannelPanelColor);
}

// Every step a user takes away from the list hides it and drops the highlight.
TEST_F(ChannelListTest, EveryCallerHidesTheList) {
    BuildProject();
    // Each step gets the instrument marked through channel 5 and must by itself hide the list. The
    // steps use only static helpers of the fixture, so the lambdas need no captures.
    const std::vector<std::pair<const char*, std::function<void(TSKElement* shown)>>> steps{
        {"background press", [](TSKElement*) {
             QTest::mouseClick(EditPanelOf(TSheet::Current()), Qt::LeftButton, {}, QPoint(700, 500));
         }},
        {"click on an instrument", [](TSKElement* shown) { ClickOn(shown); }},
        {"drag start",
         [](TSKElement* shown) {
             // The list is checked while the button is still down: it must go when the drag
             // starts, not at the release.
             TEditComp* c = shown->EditComp;
             test::PressPicture(c, Qt::LeftButton);
             test::MoveOnPanel(c->Panel(), c->MapToPanel(QPoint(25, 25)), Qt::LeftButton);
             EXPECT_FALSE(ListShown());
             test::ReleasePicture(c, Qt::LeftButton, {}, QPoint(25, 25));
         }},
        {"Hintergrund", [](TSKElement*) { QTest::mouseClick(f->ButtonHintergrund, Qt::LeftButton); }},
        {"run page", [](TSKElement*) { f->TabBar->Select(0); }},
        {"console page", [](TSKElement*) { f->TabBar->Select(2); }},
        {"terminal page", [](TSKElement*) { f->TabBar->Select(3); }},
        {"interface page", [](TSKElement*) { f->TabBar->Select(4); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The page steps leave the edit page, so each round returns to it before the list is
        // opened again.
        f->TabBar->Select(1);
        OpenList();
        ASSERT_TRUE(ListShown());
        // Selects an entry, so that the null pointer after the step shows the highlight was really
        // dropped.
        ClickEntry(EntryOf(Table().InList, 5));
        ASSERT_NE(SelectedChannelSet, nullptr);
        // d5 is on the first worksheet, which is the current one, so the mouse can reach it.
        step(d5);
        QApplication::processEvents();
        EXPECT_FALSE(ListShown());
        EXPECT_EQ(SelectedChannelSet, nullptr);
    }
    f->TabBar->Select(1);
}

TEST_F(ChannelListTest, ALanguageChangeRenamesTheHeadingsButNotTheEntries) {
    BuildProject();
    OpenList();
    // Stands in for a translation. Keys are compared by content through string_view, and texts
    // other than the two headings fall back to their built-in wording.
    EETranslate = [](const TResString& r) {
        if (std::string_view(r.Key) == uchanneltable::sinchannels.Key)
            return QString("Used input channels");
        if (std::string_view(r.Key) == uchanneltable::soutchannels.Key)
            return QString("Used output channels");
        return QString::fromUtf8(r.Text);
    };
    TSheet::LanguageChanged();
    // The hook is global, so it is removed before the checks and cannot affect later tests. The
    // second LanguageChanged below then runs without it and must bring the German headings back.
    EETranslate = nullptr;
    EXPECT_EQ(Table().InTitle->Label->text(), "Used input channels");
    EXPECT_EQ(Table().OutTitle->Label->text(), "Used output channels");
    EXPECT_EQ(EntryOf(Table().InList, 300)->CaptionLabel->text(), "#300");
    TSheet::LanguageChanged();
    EXPECT_EQ(Table().InTitle->Label->text(), QString::fromUtf8("Verwendete Eingangskanäle"));
}

} // namespace
