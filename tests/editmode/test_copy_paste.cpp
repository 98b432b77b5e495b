// Copy and paste of instruments in the whole main window: the context menus, Ctrl+C and Ctrl+V
// on a worksheet, and a duplicate of every registered instrument class.
#include "MainWindowFixture.h"
#include "uCopyPaste.h"
#include "uFileHandling.h"
#include "uPropertyEditor.h"
#include "uSKNumericDisp.h"

#include <QLineEdit>
#include <QMimeData>

#include <typeinfo>

using namespace skopra;

namespace {

using TValues = std::vector<std::pair<std::string, std::string>>;

// Every stored value of the instrument as the project file writes it, the place left out.
TValues StoredValues(TSKElement* e) {
    // Save() is given no instrument, and a copy shares its entry set with its source, so
    // CurrentObject decides whose values are read.
    TValues v;
    CurrentObject = TFLObject::Of<TSKElement>(e);
    // The index goes into the name so that entries with the same key stay apart. The place is left
    // out because a pasted copy lands at (0, 0), wherever its source is.
    for (const auto& entry : e->SKFileLoadSet->Entries)
        if (entry->Key != "position")
            v.emplace_back(entry->Key + "/" + std::to_string(entry->Index), entry->Save());
    // Cleared so that nothing keeps pointing at an instrument the tests delete soon after.
    CurrentObject = {};
    return v;
}

// Moves every stored value away from its default, as far as the setters accept it.
void ChangeEverything(TSKElement* e) {
    // Load() finds its target as Save() does in StoredValues, through CurrentObject.
    CurrentObject = TFLObject::Of<TSKElement>(e);
    for (const auto& entry : e->SKFileLoadSet->Entries) {
        TFLEintrag* x = entry.get();
        // The new value is derived from the current one where a fixed text could equal it: an
        // integer 7 becomes 10, and a bool flips. An entry of a type not listed below keeps its
        // value.
        const std::string now = x->Save();
        if (dynamic_cast<TFLEInteger*>(x))
            x->Load(std::to_string(std::atoi(now.c_str()) + 3));
        else if (dynamic_cast<TFLEReal*>(x))
            x->Load("2,5");
        else if (dynamic_cast<TFLEBool*>(x))
            x->Load(now == "true" ? "false" : "true");
        else if (dynamic_cast<TFLEColor*>(x))
            x->Load("$00123456");
        else if (dynamic_cast<TFLEIntXY*>(x))
            x->Load("x=137 y=41");
        else if (dynamic_cast<TFLEString*>(x))
            x->Load("#12");
        else if (dynamic_cast<TFLEFont*>(x))
            x->Load("name=\"DejaVu Serif\" size=13 color=$00123456 style=bold,italic");
        else if (auto* en = dynamic_cast<TFLEEnum*>(x); en && !en->Names.empty()) {
            // Takes the name after the current one and wraps round: with names a, b, c, the value
            // b becomes c and c becomes a. A value not in the list also goes to the first name.
            auto it = std::find(en->Names.begin(), en->Names.end(), now);
            x->Load(it == en->Names.end() || it + 1 == en->Names.end() ? en->Names.front() : *(it + 1));
        }
    }
    // Same reset as in StoredValues.
    CurrentObject = {};
}

class CopyPasteTest : public test::MainWindowFixture {
protected:
    // The name is stored with the instrument, so a test can recognise a copy by Denom().
    static TSKElement* AddDisplay(const char* name, int left, int top) {
        TSKElement* e = Create("SKNUMERICDISP", "", left, top);
        e->SetDenom(name);
        return e;
    }
    static void BackgroundPaste(QPoint at) { BackgroundMenu(at, QString::fromUtf8("Einfügen")); }
};

TEST_F(CopyPasteTest, TheMenuEntriesCanBeChosen) {
    for (QMenu* m : {f->RunSheet->PopupMenu1, f->RunSheet->PopupMenu2})
        for (QAction* a : m->actions())
            EXPECT_TRUE(a->isSeparator() || a->isEnabled()) << a->text().toStdString();
}

// The clipboard carries a reference to the instrument and not its values, so a change made between
// copy and paste shows up in the copy.
TEST_F(CopyPasteTest, ThePasteTakesTheSettingsAtPasteTime) {
    TSKElement* a = AddDisplay("Quelle", 200, 120);
    a->SetSource("#5+1");
    InstrumentMenu(a, "Kopieren");
    // Renamed on its property page.
    ClickOn(a);
    // The page belongs to the class and not to one instrument. Its first row of this type is the
    // name row, and the check on nameRow keeps later ones from replacing it.
    TEEEZeichenUAuswahl* nameRow = nullptr;
    for (TEEEintrag* row : TSKNumericDisp::Listing->Entries)
        if (!nameRow)
            nameRow = dynamic_cast<TEEEZeichenUAuswahl*>(row);
    ASSERT_NE(nameRow, nullptr);
    nameRow->Edit->setFocus();
    // With the old name selected, the typed text replaces it; Return hands it to the instrument.
    nameRow->Edit->selectAll();
    QTest::keyClicks(nameRow->Edit, "Neu");
    QTest::keyClick(nameRow->Edit, Qt::Key_Return);
    ASSERT_EQ(a->Denom(), "Neu");
    // The rename has touched the project too, so the flag is reset here; otherwise the check
    // further down would prove nothing about the paste.
    ProjectModified = false;
    // A click on an empty spot leaves the name field, where Ctrl+V would paste text into the field
    // instead of an instrument on the sheet.
    QTest::mouseClick(EditPanelOf(TSheet::Current()), Qt::LeftButton, {}, QPoint(700, 500));
    Key(Qt::Key_V);
    // The source was there first, so the copy is the second element.
    const auto own = Own(TSheet::Current());
    ASSERT_EQ(own.size(), 2u);
    TSKElement* copy = own[1];
    EXPECT_NE(copy, a);
    EXPECT_EQ(typeid(*copy), typeid(TSKNumericDisp));
    EXPECT_EQ(copy->Denom(), "Neu");
    EXPECT_EQ(copy->Source(), "#5+1");
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    EXPECT_EQ(a->pos(), QPoint(200, 120));
    EXPECT_TRUE(copy->isVisible());
    ASSERT_NE(copy->EditComp, nullptr);
    // The edit picture must follow the copy to the corner and have the size of the source.
    EXPECT_EQ(copy->EditComp->geometry(), QRect(0, 0, a->width(), a->height()));
    EXPECT_TRUE(ProjectModified);
    // What the user sees: the picture of the copy in the corner, showing the new name.
    EXPECT_EQ(test::PictureAt(TSheet::Current(), QPoint(3, 3)), copy->EditComp);
}

// The reference outlives the instrument it names, so a paste has to notice that the target is
// gone. Key and menu are both tried, and the one instrument left at the end is the new one.
TEST_F(CopyPasteTest, ACopiedInstrumentDeletedSincePastesNothing) {
    TSKElement* a = AddDisplay("weg", 200, 120);
    ClickOn(a);
    Key(Qt::Key_C);
    Key(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(Own(TSheet::Current()).empty());
    // A new instrument may well get the freed memory; it is still not the copied one.
    AddDisplay("andere", 300, 300);
    Key(Qt::Key_V);
    BackgroundPaste(QPoint(600, 400));
    EXPECT_EQ(Own(TSheet::Current()).size(), 1u);
}

// The paste goes to the sheet that is current when pasting, not to the source's sheet. One copy
// allows several pastes, here one by menu and one by key.
TEST_F(CopyPasteTest, PasteLandsOnTheCurrentWorksheetAndTwiceGivesTwo) {
    TSKElement* a = AddDisplay("eins", 200, 120);
    ClickOn(a);
    Key(Qt::Key_C);
    AddSheet();
    ASSERT_EQ(TabLeiste->Count(), 2);
    TSheet* second = TSheet::Current();
    ASSERT_EQ(TSheet::IndexOf(second), 1);
    BackgroundPaste(QPoint(400, 300));
    Key(Qt::Key_V);
    const auto pasted = Own(second);
    ASSERT_EQ(pasted.size(), 2u);
    for (TSKElement* e : pasted) {
        EXPECT_EQ(e->Denom(), "eins");
        // The second paste does not step aside: both copies lie in the same corner.
        EXPECT_EQ(e->pos(), QPoint(0, 0));
        EXPECT_EQ(e->parentWidget(), second);
        ASSERT_NE(e->EditComp, nullptr);
        EXPECT_EQ(e->EditComp->Panel()->Sheet(), second);
    }
    EXPECT_NE(pasted[0], pasted[1]);
    EXPECT_EQ(Own(TSheet::At(0)).size(), 1u);
}

TEST_F(CopyPasteTest, ForeignOrShortOrOtherProgramsClipboardPastesNothing) {
    TSKElement* a = AddDisplay("hier", 200, 120);
    // A genuine reference is the starting point; the variants below each spoil one thing about it.
    const TElementRef mine = TCopyPaste::RefOf(*a);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto offer = [](const QString& format, const QByteArray& bytes) {
        auto* d = new QMimeData;
        d->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(d);
    };
    // QByteArray copies the bytes, so the result stays valid after the parameter r is gone.
    auto refBytes = [](TElementRef r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); };
    TElementRef otherProcess = mine;
    otherProcess.Process += 1;
    TElementRef otherStart = mine;
    otherStart.Token ^= 1;
    // Kept as functions because each one replaces the clipboard's content; the loop fills it just
    // before the paste it belongs to.
    const std::vector<std::function<void()>> clipboards{
        [] { QGuiApplication::clipboard()->setText("#5F12,3;"); },
        [] { QGuiApplication::clipboard()->clear(); },
        [&] { offer("CF_SKELEMENT", refBytes(mine).left(4)); },
        [&] { offer("CF_SKELEMENT", {}); },
        [&] { offer("CF_SKELEMENT", refBytes(otherProcess)); },
        [&] { offer("CF_SKELEMENT", refBytes(otherStart)); },
        [&] { offer("text/plain", refBytes(mine)); },
    };
    for (std::size_t i = 0; i < clipboards.size(); ++i) {
        clipboards[i]();
        Key(Qt::Key_V);
        BackgroundPaste(QPoint(600, 400));
        EXPECT_EQ(Own(TSheet::Current()).size(), 1u) << "clipboard " << i;
    }
    // The same bytes under the program's own format do paste.
    offer("CF_SKELEMENT", refBytes(mine));
    // The counter-check: without it, a paste that did nothing at all would pass the loop above.
    Key(Qt::Key_V);
    EXPECT_EQ(Own(TSheet::Current()).size(), 2u);
}

TEST_F(CopyPasteTest, TheMenuCopiesOnlyFromTheCurrentWorksheet) {
    TSKElement* a = AddDisplay("eins", 200, 120);
    InstrumentMenu(a, "Kopieren");
    TElementRef ref;
    ASSERT_TRUE(CopyPaste().Paste(ref));
    EXPECT_EQ(ref, TCopyPaste::RefOf(*a));
    // The stream holds the bare reference and nothing of the instrument's settings.
    EXPECT_EQ(CopyPaste().Stream.size(), TCopyPaste::RefSize);
    // The right-clicked picture of another worksheet is not copied by the menu.
    AddSheet();
    // Emptied first, or the reference from the copy above would still be there and Paste would
    // succeed without CopyClick having done anything.
    QGuiApplication::clipboard()->clear();
    CopyClick();
    EXPECT_FALSE(CopyPaste().Paste(ref));
}

// Every class registered now, whatever kinds join later: the paste equals its source in every
// stored value but the place, both for changed settings and for those of a real project.
TEST_F(CopyPasteTest, ADuplicateOfEveryKindEqualsItsSource) {
    // Guards the loop below, which would pass without a single check if no class were registered.
    ASSERT_GE(SKClasses().size(), 7u);
    for (const TSKClass& cls : SKClasses()) {
        SCOPED_TRACE(cls.SetName);
        TSKElement* src = cls.CreateInstance();
        ASSERT_NE(src, nullptr);
        src->show();
        ChangeEverything(src);
        // Set after ChangeEverything, which may have moved the instrument through its stored
        // entries, so that the source's place is known for the check below.
        src->SetLeft(250);
        src->SetTop(200);
        CopyPaste().Copy(*src);
        TSKElement* copy = PasteClick();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, src);
        EXPECT_EQ(typeid(*copy), typeid(*src));
        EXPECT_EQ(copy->SKFileLoadSet, src->SKFileLoadSet);
        EXPECT_EQ(StoredValues(copy), StoredValues(src));
        EXPECT_EQ(copy->pos(), QPoint(0, 0));
        EXPECT_EQ(src->pos(), QPoint(250, 200));
        // Removes source and copy, so that the next class starts on an empty sheet.
        Empty(TSheet::Current());
    }

    FileHandling->OpenProjectFile(SKOPRA_DATA "/lifecycle.skop");
    f->TabBar->Select(1);
    int checked = 0;
    for (int i = 0; i < TabLeiste->Count(); ++i) {
        TabLeiste->Select(i);
        for (TSKElement* src : Own(TSheet::Current())) {
            SCOPED_TRACE(src->Denom());
            CopyPaste().Copy(*src);
            TSKElement* copy = PasteClick();
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(typeid(*copy), typeid(*src));
            EXPECT_EQ(StoredValues(copy), StoredValues(src));
            // Removed at once, so that the sheet holds just the project's own instruments when the
            // next one is copied.
            delete copy;
            ++checked;
        }
    }
    // Keeps the walk from passing on a project that loaded empty or nearly so.
    EXPECT_GE(checked, 10);
    FileHandling->NewProject();
}

} // namespace
