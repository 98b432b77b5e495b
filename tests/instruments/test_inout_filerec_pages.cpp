// The property pages of the in/out channel and the file recorder as a user edits them.
#include "EditFixture.h"
#include "uSKFileRec.h"
#include "uSKInOut.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QLineEdit>

using namespace skopra;
using namespace skopra::test;

namespace {

class PagesTest : public EditFixture {
protected:
    // This function hides the one of the base class, so that one has to be called explicitly. The
    // listings are static and shared by all tests of the suite.
    static void SetUpTestSuite() {
        EditFixture::SetUpTestSuite();
        TSKInOut::BuildListing();
        TSKFileRec::BuildListing();
    }
    // Finds the first row that has both the type R and exactly this label, or nullptr if there is
    // none. The cast skips rows of another kind that carry the same text.
    template <class R> static R* Row(TEEListing* page, const QString& label) {
        for (TEEEintrag* e : page->Entries)
            if (auto* r = dynamic_cast<R*>(e); r && r->Label->text() == label)
                return r;
        return nullptr;
    }
    static QStringList ShownColumnRows() {
        QStringList shown;
        for (TEEEintrag* e : TSKFileRec::Listing->Entries)
            if (auto* r = dynamic_cast<TEEEEingang*>(e); r && r->Label->text().startsWith("Eingang Spalte"))
                if (!r->isHidden())
                    shown << r->Label->text();
        return shown;
    }
};

TEST_F(PagesTest, RecorderPageShowsColumnRowsUpToTheCount) {
    auto* rec = new TSKFileRec(Sheet);
    rec->show();
    ShowProperties(rec);
    // Column 1 has no row under this label: the numbering starts at "Eingang Spalte 2", so a new
    // recorder shows none and a count of 3 shows two.
    EXPECT_TRUE(ShownColumnRows().isEmpty());

    auto* count = Row<TEEEIntFeld>(TSKFileRec::Listing, QString::fromUtf8("Anzahl Kanäle"));
    ASSERT_NE(count, nullptr);
    count->Edit->setText("3");
    // Changing the text alone is not enough; WriteValue hands the edited text over to the
    // recorder.
    count->WriteValue(count->Edit);
    EXPECT_EQ(ShownColumnRows(), (QStringList{"Eingang Spalte 2", "Eingang Spalte 3"}));
    // The rows below move up to close the gap of the hidden ones.
    auto* third = Row<TEEEEingang>(TSKFileRec::Listing, "Eingang Spalte 3");
    auto* file = Row<TEEEDateiauswahl>(TSKFileRec::Listing, "Dateiname");
    ASSERT_NE(file, nullptr);
    EXPECT_LT(third->y(), file->y());
    // Were the rows for columns 4 to 10 still taking up space, the distance would be more than
    // four rows.
    EXPECT_LT(file->y() - third->y(), 4 * TEEEintrag::RowHeight);

    third->Edit->setText("#33");
    third->WriteValue(third->Edit);
    EXPECT_EQ(rec->ColumnSource(3), "#33");
    // The neighbouring column must stay empty, which proves that the row writes to its own column
    // number.
    EXPECT_EQ(rec->ColumnSource(2), "");

    // 15 is cut to 10 and the corrected number is written back into the edit. Ten columns give the
    // rows 2 to 10, which makes nine.
    count->Edit->setText("15");
    count->WriteValue(count->Edit);
    EXPECT_EQ(count->Edit->text(), "10");
    EXPECT_EQ(ShownColumnRows().size(), 9);
}

TEST_F(PagesTest, CheckBoxCaptionsAreNeverCut) {
    int boxes = 0;
    for (TEEEintrag* e : TSKFileRec::Listing->Entries)
        if (auto* r = dynamic_cast<TEEEAuswahlFeld*>(e)) {
            ++boxes;
            EXPECT_GE(r->Check->width(), r->Check->sizeHint().width()) << r->Check->text().toStdString();
            EXPECT_LE(r->Check->geometry().right(), TEEEintrag::RowWidth) << r->Check->text().toStdString();
        }
    // Without this count the test would also pass if the loop found no check box at all.
    EXPECT_EQ(boxes, 4);
}

TEST_F(PagesTest, RowButtonsAndTheBackBarAreRibbonControls) {
    auto* rec = new TSKFileRec(Sheet);
    rec->show();
    ShowProperties(rec);
    auto* file = Row<TEEEDateiauswahl>(TSKFileRec::Listing, "Dateiname");
    ASSERT_NE(file, nullptr);
    TRibbonButton* button = file->Button;
    EXPECT_EQ(button->geometry(), QRect(332, 7, 28, 28));
    EXPECT_FALSE(button->Picture().isNull()); // the right arrow
    // Clicking it opens the file dialog.
    int asked = 0;
    // Counts the call, then returns false as a cancelled dialog would. The hook refers to the
    // local asked, so it has to be cleared before the test ends.
    EEDialogs.File = [&](const QString&, const QString&, const QString&, bool, QString&) { return ++asked, false; };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EEDialogs.File = nullptr;
    delete rec;
}

// The user's own pick in the file dialog may lie outside the project folder: the recorder then
// writes there without asking, while the same name from the project file alone asks first.
TEST_F(PagesTest, AFilePickedInTheDialogIsRecordedWithoutAQuestion) {
    QTemporaryDir project, elsewhere;
    const std::string picked = elsewhere.filePath("picked.csv").toStdString();
    int asked = 0;
    // The project is placed in one temporary folder and both recorded files in another. Ask counts
    // the questions and refuses each, so a file that opens did so without consent from here.
    RecordConsent.ProjectFile = [&] { return project.filePath("p.skop").toStdString(); };
    RecordConsent.Ask = [&](const std::string&) { return ++asked, false; };
    auto* rec = new TSKFileRec(Sheet);
    rec->show();
    // A name set from code, not picked by the user: connecting asks once, gets the refusal and
    // leaves the file closed.
    rec->SetFileName(elsewhere.filePath("typed.csv").toStdString());
    rec->ConnectNotify();
    EXPECT_FALSE(rec->Opened());
    EXPECT_EQ(asked, 1);

    ShowProperties(rec);
    auto* file = Row<TEEEDateiauswahl>(TSKFileRec::Listing, "Dateiname");
    ASSERT_NE(file, nullptr);
    // Stands in for the user's choice: the path goes back through the reference, and true means
    // accepted. The recorder has to ask for a save dialog, not an open one.
    EEDialogs.File = [&](const QString&, const QString&, const QString&, bool save, QString& path) {
        EXPECT_TRUE(save);
        path = QString::fromStdString(picked);
        return true;
    };
    QTest::mouseClick(file->Button, Qt::LeftButton);
    EEDialogs.File = nullptr;
    EXPECT_EQ(rec->FileName(), picked);
    rec->ConnectNotify();
    EXPECT_TRUE(rec->Opened());
    // Still one question, the one for the typed name; the picked file opened without a second.
    EXPECT_EQ(asked, 1);
    rec->DisconnectNotify();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(picked)));
    // The hooks are global and refer to locals of this test, so they are reset before those go out
    // of scope.
    RecordConsent = {};
    ForgetRecordChoices();
    delete rec;
}

TEST_F(PagesTest, InOutShowNameWritesTheNewHeightIntoThePage) {
    auto* io = new TSKInOut(Sheet);
    io->show();
    ShowProperties(io);
    auto* name = Row<TEEEZeichenUAuswahl>(TSKInOut::Listing, "Name");
    TEEEIntPaar* size = nullptr;
    // This row is matched by its Title, while Row compares Label, hence the separate loop.
    for (TEEEintrag* e : TSKInOut::Listing->Entries)
        if (auto* r = dynamic_cast<TEEEIntPaar*>(e); r && r->Title->text() == QString::fromUtf8("Abmaße"))
            size = r;
    ASSERT_NE(name, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Edit2->text(), "60");
    name->Check->setChecked(false);
    name->WriteValue(name->Check);
    EXPECT_EQ(io->Height(), 40);
    // ShowProperties is not called again, so the page itself must have followed the change from 60
    // to 40.
    EXPECT_EQ(size->Edit2->text(), "40");
}

} // namespace
