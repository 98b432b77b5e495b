// Undo and redo on the real main window: every kind of user change goes back to the project it
// came from, byte for byte, and forward again.
#include "../support/EditPictures.h"
#include "MainWindowFixture.h"
#include "uFileLoader.h"
#include "uMainHooks.h"
#include "uPortKinds.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKSwitchBar.h"
#include "uSKXYChart.h"
#include "uUndo.h"

#include <QCheckBox>
#include <QLineEdit>

#include <random>

using namespace skopra;
using namespace skopra::test;

namespace {

// Empty when equal; else where the texts part, with a few lines around.
std::string Difference(const std::string& a, const std::string& b) {
    if (a == b)
        return {};
    const QStringList la = QString::fromStdString(a).split('\n'), lb = QString::fromStdString(b).split('\n');
    qsizetype i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i])
        ++i;
    std::string out = "line " + std::to_string(i + 1) + "\n";
    for (qsizetype k = std::max<qsizetype>(0, i - 3); k < i + 4; ++k)
        out += (k < la.size() ? la[k] : QString("<end>")).toStdString() + "   |   " +
               (k < lb.size() ? lb[k] : QString("<end>")).toStdString() + "\n";
    return out;
}

class UndoTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Activate();
    }
    // Window shortcuts reach only the active window; a menu or message box may have taken it.
    static void Activate() {
        if (QApplication::activeWindow() == f)
            return;
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    static QUndoStack& Stack() { return UndoLog().Stack(); }
    static std::string Text() { return TFileLoad::ProjectText(); }
    static void UndoAll() {
        Activate();
        for (int i = 0; i < 1000 && Stack().canUndo(); ++i)
            Key(Qt::Key_Z);
        ASSERT_FALSE(Stack().canUndo());
    }
    static void RedoAll() {
        Activate();
        for (int i = 0; i < 1000 && Stack().canRedo(); ++i)
            Key(Qt::Key_Y);
        ASSERT_FALSE(Stack().canRedo());
    }
    // An instrument a user's mouse can reach: its picture is on top where the clicks land.
    static TSKElement* AnyOwn(std::mt19937& rng) {
        std::vector<TSKElement*> reachable;
        for (TSKElement* e : Own(TSheet::Current()))
            if (e->EditComp && test::PictureAt(TSheet::Current(), e->pos() + QPoint(5, 5)) == e->EditComp)
                reachable.push_back(e);
        return reachable.empty() ? nullptr : reachable[rng() % reachable.size()];
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    // One edit on the row of the instrument's page the generator picks, as a user types it.
    static void EditRow(TSKElement* e, std::mt19937& rng) {
        ClickOn(e);
        ASSERT_TRUE(PropertiesVisible());
        std::vector<TEEEintrag*> rows;
        for (TEEEintrag* r : CurrentListing->Entries)
            if (r->isVisibleTo(CurrentListing->Host) &&
                (dynamic_cast<TEEEPaarFeld*>(r) || dynamic_cast<TEEEAuswahlFeld*>(r) ||
                 dynamic_cast<TEEEFarbe*>(r) || dynamic_cast<TEEEZeichenfeld*>(r)))
                rows.push_back(r);
        ASSERT_FALSE(rows.empty());
        TEEEintrag* r = rows[rng() % rows.size()];
        if (auto* pair = dynamic_cast<TEEEPaarFeld*>(r))
            Type(rng() % 2 ? pair->Edit1 : pair->Edit2, QString::number(20 + rng() % 400));
        else if (auto* check = dynamic_cast<TEEEAuswahlFeld*>(r))
            QTest::mouseClick(check->Check, Qt::LeftButton, {}, QPoint(5, check->Check->height() / 2));
        else if (auto* colour = dynamic_cast<TEEEFarbe*>(r))
            Type(colour->Edit, "$00" + QString::number(0x100000 + rng() % 0xEFFFFF, 16).toUpper());
        else if (auto* text = dynamic_cast<TEEEZeichenfeld*>(r))
            Type(text->Edit, "T" + QString::number(rng() % 1000));
    }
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
    // One random user change on the edit page.
    static void RandomEdit(std::mt19937& rng) {
        TSKElement* e = AnyOwn(rng);
        switch (rng() % 11) {
        case 0: { // a new instrument from the ribbon
            auto it = MainHooks.CreateInstance.begin();
            std::advance(it, rng() % MainHooks.CreateInstance.size());
            it->second();
            break;
        }
        case 1:
            if (e) {
                ClickOn(e);
                Key(Qt::Key_Delete, Qt::NoModifier);
            }
            break;
        case 2:
            if (e) {
                ClickOn(e);
                Key(Qt::Key_C);
                Key(Qt::Key_V);
            }
            break;
        case 3:
            if (e)
                Drag(e, QPoint(10 + int(rng() % 50), 10 + int(rng() % 40)));
            break;
        case 4:
            if (e) {
                ClickOn(e);
                Key(rng() % 2 ? Qt::Key_Right : Qt::Key_Down, Qt::NoModifier);
            }
            break;
        case 5:
            if (e)
                InstrumentMenu(e, rng() % 2 ? "Nach Vorne" : "Nach Hinten");
            break;
        case 6:
        case 7:
            if (e)
                EditRow(e, rng);
            break;
        case 8: { // the worksheets: add, move, rename, delete
            const int n = TabLeiste->Count();
            TabLeiste->SetClickedIndex(int(rng() % n));
            switch (rng() % 4) {
            case 0:
                TabLeiste->AddTab();
                break;
            case 1:
                TabLeiste->MoveClickedTabRight();
                break;
            case 2:
                TabLeiste->RenameClickedTab();
                QTest::keyClicks(TabLeiste->RenameField(), "X");
                QTest::keyClick(TabLeiste->RenameField(), Qt::Key_Return);
                break;
            case 3:
                TabLeiste->DeleteClickedTab();
                break;
            }
            QApplication::processEvents();
            break;
        }
        case 9: // another worksheet to work on
            TabLeiste->Select(int(rng() % TabLeiste->Count()));
            QApplication::processEvents();
            break;
        case 10: { // the background's colour on its page
            QTest::mouseClick(f->ButtonHintergrund, Qt::LeftButton);
            for (TEEEintrag* r : CurrentListing->Entries)
                if (auto* colour = dynamic_cast<TEEEFarbe*>(r)) {
                    Type(colour->Edit, "$00" + QString::number(0x100000 + rng() % 0xEFFFFF, 16).toUpper());
                    break;
                }
            break;
        }
        }
    }
};

TEST_F(UndoTest, RandomEditsOnTheLifecycleProjectUndoToTheFileAndRedoToTheEdits) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(FileHandling->OpenProjectFile(SKOPRA_DATA "/lifecycle.skop"));
        f->TabBar->Select(1);
        const std::string original = Text();
        EXPECT_FALSE(Stack().canUndo());
        EXPECT_FALSE(ProjectModified);
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i)
            RandomEdit(rng);
        QTest::mouseClick(EditPanelOf(TSheet::Current()), Qt::LeftButton, {}, QPoint(1, 1));
        const std::string edited = Text();
        ASSERT_NE(edited, original);
        EXPECT_TRUE(ProjectModified);
        UndoAll();
        EXPECT_EQ(Difference(original, Text()), "");
        EXPECT_FALSE(ProjectModified);
        RedoAll();
        EXPECT_EQ(Difference(edited, Text()), "");
        EXPECT_TRUE(ProjectModified);
        // And back once more: the restored objects are as good as the first ones.
        UndoAll();
        EXPECT_EQ(Difference(original, Text()), "");
    }
}

TEST_F(UndoTest, TheRibbonButtonsFollowTheHistoryAndNewClearsIt) {
    EXPECT_FALSE(f->ButtonUndo->isEnabled());
    EXPECT_FALSE(f->ButtonRedo->isEnabled());
    TSKElement* e = Create("SKNUMERICDISP", "#1", 100, 100);
    Drag(e, QPoint(40, 30));
    EXPECT_EQ(e->pos(), QPoint(140, 130));
    EXPECT_TRUE(f->ButtonUndo->isEnabled());
    QTest::mouseClick(f->ButtonUndo, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(e->pos(), QPoint(100, 100)); // moved back in place, not made anew
    EXPECT_TRUE(f->ButtonRedo->isEnabled());
    QTest::mouseClick(f->ButtonRedo, Qt::LeftButton);
    EXPECT_EQ(e->pos(), QPoint(140, 130));
    FileHandling->NewProject();
    EXPECT_FALSE(f->ButtonUndo->isEnabled());
    EXPECT_FALSE(f->ButtonRedo->isEnabled());
    EXPECT_FALSE(ProjectModified);
}

TEST_F(UndoTest, ATextFieldKeepsItsOwnUndoKeys) {
    TSKElement* e = Create("SKNUMERICDISP", "#1", 100, 100);
    Drag(e, QPoint(40, 30));
    ClickOn(e);
    QLineEdit* name = nullptr;
    for (TEEEintrag* r : CurrentListing->Entries)
        if (auto* row = dynamic_cast<TEEEZeichenUAuswahl*>(r); row && !name)
            name = row->Edit;
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "abc");
    QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    // The field took back its typing; the instrument stayed where it was dragged.
    EXPECT_NE(name->text(), "abc");
    EXPECT_EQ(e->pos(), QPoint(140, 130));
}

// Undo and redo load the lines of entries that change only themselves (place, colours, name)
// alone. A step that also changes entries others depend on, or a line that comes or goes, must
// come back whole: a value left out at its default, curves and axes with their lines, a size
// that pushes the instrument back onto the worksheet, a shown name that sets the height.
TEST_F(UndoTest, AStepMixingLonePlaceAndColourWithDependentEntriesComesBackExactly) {
    struct TCase {
        const char* Set;
        std::function<void(TSKElement*)> Prepare, Change;
    };
    const auto xy = [](TSKElement* e) { return static_cast<TSKXYChart*>(e); };
    const TCase cases[] = {
        {"SKXYCHART", {}, [&](TSKElement* e) { xy(e)->SetPointLimit(5000); }},
        {"SKXYCHART", [&](TSKElement* e) { xy(e)->SetPointLimit(5000); },
         [&](TSKElement* e) { xy(e)->SetPointLimit(TSKXYChart::DefaultPointLimit); }},
        {"SKXYCHART", {}, [&](TSKElement* e) {
             xy(e)->SetCurveQty(3);
             xy(e)->SetAxisQty(2);
         }},
        {"SKXYCHART", [&](TSKElement* e) {
             xy(e)->SetCurveQty(3);
             xy(e)->SetAxisQty(2);
         },
         [&](TSKElement* e) {
             xy(e)->SetCurveQty(1);
             xy(e)->SetAxisQty(1);
         }},
        {"SKNUMERICDISP", [](TSKElement* e) { e->SetLeft(-150); },
         [](TSKElement* e) { e->SetWidth(60); }},
        // The name's line sets the bar's height: taken alone on undo it would grow the bar by
        // the line, though the height stayed.
        {"SKSWITCH",
         [](TSKElement* e) {
             static_cast<TSKSwitch*>(e)->SetShowSource(false);
             static_cast<TSKSwitch*>(e)->SetShowName(true);
         },
         [](TSKElement* e) {
             const int height = e->Height();
             static_cast<TSKSwitch*>(e)->SetShowName(false);
             e->SetHeight(height);
         }},
    };
    TSheet* sheet = AddSheet();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Set);
        Empty(sheet);
        TSKElement* e = Create(c.Set, "#1", 200, 120);
        ASSERT_NE(e, nullptr);
        if (c.Prepare)
            c.Prepare(e);
        UndoLog().Clear();
        const auto [s, pos] = TUndoLog::PlaceOf(e);
        const std::string before = TFileLoad::ElementText(e);
        {
            TChangeScope change;
            change.Touch(e);
            e->SetTop(e->Top() + 30);
            e->SetFrameColor(0x00FF00);
            e->SetDenom("Mix");
            c.Change(e);
        }
        const std::string after = TFileLoad::ElementText(e);
        ASSERT_NE(after, before);
        Activate();
        for (int round = 0; round < 2; ++round) {
            Key(Qt::Key_Z);
            ASSERT_NE(TUndoLog::ElementAt(s, pos), nullptr);
            EXPECT_EQ(Difference(TFileLoad::ElementText(TUndoLog::ElementAt(s, pos)), before), "");
            Key(Qt::Key_Y);
            ASSERT_NE(TUndoLog::ElementAt(s, pos), nullptr);
            EXPECT_EQ(Difference(TFileLoad::ElementText(TUndoLog::ElementAt(s, pos)), after), "");
        }
    }
    Empty(sheet);
    UndoLog().Clear();
}

TEST_F(UndoTest, InterfaceChangesAreUndone) {
    const std::string before = Text();
    MainHooks.AddInterface(*FindPortKind("SKUDPPORT"));
    QApplication::processEvents();
    Activate();
    ASSERT_NE(Text(), before);
    Key(Qt::Key_Z);
    EXPECT_EQ(Text(), before);
    Key(Qt::Key_Y);
    EXPECT_NE(Text(), before);
}

} // namespace
