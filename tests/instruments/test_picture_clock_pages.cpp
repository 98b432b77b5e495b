// The property pages of the picture and the clocked output as a user edits them.
#include "EditFixture.h"
#include "uSKClockedOutput.h"
#include "uSKPicture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace skopra;
using namespace skopra::test;

namespace {

class PicClockPagesTest : public EditFixture {
protected:
    // Runs once for the whole suite. The sets may already exist from another suite and are built
    // just when missing, and the pages are built after them.
    static void SetUpTestSuite() {
        EditFixture::SetUpTestSuite();
        FormatSettings.DecimalSeparator = ',';
        if (!TSKPicture::FileSet)
            TSKPicture::BuildFileSet();
        if (!TSKClock::FileSet)
            TSKClock::BuildFileSet();
        TSKPicture::BuildListing();
        TSKClock::BuildListing();
    }
    // Finds a row by class and label, so the tests do not depend on its index. It returns null
    // when there is none, and callers assert on that before they use the row.
    template <class R> static R* Row(TEEListing* page, const QString& label) {
        for (TEEEintrag* e : page->Entries)
            if (auto* r = dynamic_cast<R*>(e); r && r->Label->text() == label)
                return r;
        return nullptr;
    }
    // Needs its own search because this row keeps its caption in Title, while Row looks at Label.
    static TEEEIntPaar* SizeRow(TEEListing* page) {
        for (TEEEintrag* e : page->Entries)
            if (auto* r = dynamic_cast<TEEEIntPaar*>(e); r && r->Title->text() == QString::fromUtf8("Abmaße"))
                return r;
        return nullptr;
    }
    // Types the text into the edit as a user does and ends with Return.
    static void Type(QLineEdit* edit, const QString& text) {
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static QStringList ShownFileRows() {
        QStringList shown;
        for (TEEEintrag* e : TSKPicture::Listing->Entries)
            if (auto* r = dynamic_cast<TEEEBildDatei*>(e); r && !r->isHidden())
                shown << r->Label->text();
        return shown;
    }
};

TEST_F(PicClockPagesTest, PicturePageShowsFileRowsUpToTheCountAndLoadsAChosenFile) {
    QTemporaryDir dir;
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.filePath("tank.png")));
    EEProjectFolder = [&] { return dir.path(); };
    SKProjectDir = [&] { return dir.path().toStdString() + "/"; };
    // Stands in for the file dialog: it checks what the page asks for, hands back a full path and
    // returns true as if the user had confirmed.
    EEDialogs.File = [&](const QString&, const QString& folder, const QString& filter, bool save, QString& path) {
        EXPECT_FALSE(save);
        EXPECT_EQ(folder, dir.path());
        EXPECT_TRUE(filter.contains("*.png"));
        path = dir.filePath("tank.png");
        return true;
    };

    auto* pic = new TSKPicture(Sheet);
    pic->show();
    ShowProperties(pic);
    EXPECT_EQ(ShownFileRows(), QStringList{"Bilddatei (=1)"});
    auto* count = Row<TEEEIntFeld>(TSKPicture::Listing, "Anzahl Bilder");
    ASSERT_NE(count, nullptr);
    Type(count->Edit, "3");
    EXPECT_EQ(ShownFileRows(), (QStringList{"Bilddatei (=1)", "Bilddatei (=2)", "Bilddatei (=3)"}));
    Type(count->Edit, "0");
    // Zero is raised to 1, and the edit shows the corrected number instead of the typed one.
    EXPECT_EQ(count->Edit->text(), "1");
    Type(count->Edit, "2");

    // A file chosen in the project folder is kept by its name and shown at once.
    auto* second = Row<TEEEBildDatei>(TSKPicture::Listing, "Bilddatei (=2)");
    ASSERT_NE(second, nullptr);
    auto* size = SizeRow(TSKPicture::Listing);
    ASSERT_NE(size, nullptr);
    // The click runs the dialog function above. The full path lies in the project folder, so just
    // "tank.png" remains.
    QTest::mouseClick(second->Button, Qt::LeftButton);
    EXPECT_EQ(second->Edit->text(), "tank.png");
    EXPECT_EQ(pic->PictureFile(2), "tank.png");
    EXPECT_EQ(pic->Image(2)->Picture().size(), QSize(400, 200));
    // The initial value takes effect without a refresh and selects picture 2, the one that has a
    // file. This is what lets the height follow it.
    pic->SetInitValue(2);
    EXPECT_EQ(pic->PictureIndex(), 2);
    // Fixed width: the height follows the picture and only the width can be typed.
    EXPECT_EQ(pic->Height(), 106);
    EXPECT_EQ(size->Edit2->text(), "106");
    EXPECT_TRUE(size->Edit1->isEnabled());
    EXPECT_FALSE(size->Edit2->isEnabled());

    auto* mode = Row<TEEEAuswahlbox>(TSKPicture::Listing, "Bildmodus");
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->Box->count(), 5);
    EXPECT_EQ(mode->Box->itemText(4), QString::fromUtf8("Originalgröße"));
    mode->Box->setCurrentIndex(4);
    // The signal is emitted by hand, since setting the index alone does not count as a choice by
    // the user.
    emit mode->Box->activated(4);
    // The original size is 400 by 200 plus 12 for the frame. The picture now decides both numbers,
    // so both edits are locked.
    EXPECT_EQ(pic->size(), QSize(412, 212));
    EXPECT_EQ(size->Edit1->text(), "412");
    EXPECT_FALSE(size->Edit1->isEnabled());
    EXPECT_FALSE(size->Edit2->isEnabled());
    // The second mode in the list ties neither side to the picture, so both edits open again.
    mode->Box->setCurrentIndex(1);
    emit mode->Box->activated(1);
    EXPECT_TRUE(size->Edit1->isEnabled());
    EXPECT_TRUE(size->Edit2->isEnabled());
    // The function refers to the local folder object, which ends with this test, so it must not
    // stay behind.
    SKProjectDir = nullptr;
}

TEST_F(PicClockPagesTest, ClockPageKeepsTheIntervalAndShowsDecimalRowsOnlyWithTheValue) {
    auto* clock = new TSKClock(Sheet);
    clock->show();
    ShowProperties(clock);
    auto* interval = Row<TEEERealFeld>(TSKClock::Listing, "Takt in Sekunden");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->Edit->text(), "1");
    Type(interval->Edit, "0,05");
    // The shortest interval is 0.1 seconds. The typed 0,05 is raised to it, and the edit is
    // rewritten to match.
    EXPECT_DOUBLE_EQ(clock->Interval(), 0.1);
    EXPECT_EQ(interval->Edit->text(), "0,1");
    // A point is accepted as well, although the separator is set to a comma.
    Type(interval->Edit, "2.5");
    EXPECT_DOUBLE_EQ(clock->Interval(), 2.5);

    auto* decimals = Row<TEEEIntFeld>(TSKClock::Listing, "Nachkommastellen");
    auto* fixed = Row<TEEEAuswahlFeld>(TSKClock::Listing, "Feste Kommastellen");
    auto* value = Row<TEEEAuswahlFeld>(TSKClock::Listing, "Ausgabewert");
    ASSERT_TRUE(decimals && fixed && value);
    EXPECT_TRUE(decimals->isHidden());
    EXPECT_TRUE(fixed->isHidden());
    // A real click on the check box goes the whole way from the page to the clock and back to the
    // rows that depend on it.
    QTest::mouseClick(value->Check, Qt::LeftButton);
    EXPECT_TRUE(clock->ShowValue());
    EXPECT_FALSE(decimals->isHidden());
    EXPECT_FALSE(fixed->isHidden());
    // The two rows that appear must also be laid out one below the other.
    EXPECT_GT(fixed->y(), decimals->y());
    Type(decimals->Edit, "25");
    // More than 20 decimals are cut to 20, and the edit shows that.
    EXPECT_EQ(decimals->Edit->text(), "20");

    // Another clock's page has its own state.
    auto* other = new TSKClock(Sheet);
    other->show();
    ShowProperties(other);
    // All clocks share the rows of the static page, so the pointers stay valid while the rows
    // follow the clock that is shown. Going back to the first clock must bring its rows back.
    EXPECT_TRUE(decimals->isHidden());
    ShowProperties(clock);
    EXPECT_FALSE(decimals->isHidden());

    // The value formula row is labelled "Wert"; switching off the name line shows the new height.
    EXPECT_NE(Row<TEEEEingangUAuswahl>(TSKClock::Listing, "Wert"), nullptr);
    auto* name = Row<TEEEZeichenUAuswahl>(TSKClock::Listing, "Name");
    auto* size = SizeRow(TSKClock::Listing);
    ASSERT_TRUE(name && size);
    EXPECT_EQ(size->Edit2->text(), "60");
    QTest::mouseClick(name->Check, Qt::LeftButton);
    EXPECT_FALSE(clock->ShowName());
    // The name line takes 20 pixels, so switching it off brings the height from 60 to 40, and the
    // open page must show it at once.
    EXPECT_EQ(clock->Height(), 40);
    EXPECT_EQ(size->Edit2->text(), "40");
}

} // namespace
