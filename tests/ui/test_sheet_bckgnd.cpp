// A worksheet's background picture: its display size in the four modes, the limits of the
// stored sizes, and what the worksheet paints.
#include "uSheet.h"
#include "uUiColor.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace skopra;

namespace {

// Drives the background of a real worksheet, built in a bare container instead of the main window,
// and checks the sizes it derives and the pixels it paints. SetUp points the global SheetContainer
// at the container before creating the first sheet, and TearDown clears it again. The tests store
// a width, height, mode and picture file, then read back the display size or grab the sheet. The
// sheet and its background are borrowed pointers that the fixture does not delete itself.
class SheetBckgndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        container = std::make_unique<QWidget>();
        container->resize(500, 400);
        SheetContainer = container.get();
        sheet = TSheet::CreateFirstSheet();
        ASSERT_NE(sheet, nullptr);
        b = sheet->Bckgnd();
    }
    void TearDown() override {
        container.reset();
        SheetContainer = nullptr;
    }
    // The file name holds only the size, so a second picture of the same size overwrites the
    // first, whatever its colour.
    QString Picture(int w, int h, QColor color = Qt::red) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString path = dir.filePath(QString("pic%1x%2.png").arg(w).arg(h));
        img.save(path);
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> container;
    TSheet* sheet = nullptr;
    TSheetBckgnd* b = nullptr;
};

TEST_F(SheetBckgndTest, DisplaySizeByMode) {
    struct Row {
        int mode, setW, setH, picW, picH, wantW, wantH;
    };
    // With a fixed width the height follows the picture's ratio: 800 * 300 / 400 = 600, and the
    // stored height of 1 plays no part. pmOrig ignores both stored sizes.
    const Row rows[] = {
        {pmFixWidth, 800, 1, 400, 300, 800, 600}, {pmFixHeight, 1, 300, 400, 300, 400, 300},
        {pmStretch, 123, 45, 400, 300, 123, 45},  {pmOrig, 800, 900, 400, 300, 400, 300},
        {pmFixWidth, 5, 1, 2, 1, 5, 2},  // 2.5 rounds to the even 2
        {pmFixWidth, 7, 1, 2, 1, 7, 4},  // 3.5 rounds to the even 4
        {pmFixHeight, 1, 5, 1, 2, 2, 5}, // 2.5 again
    };
    for (const Row& r : rows) {
        b->SetPicWidth(r.setW);
        b->SetPicHeight(r.setH);
        b->SetPicFile(Picture(r.picW, r.picH));
        // Set last, so the display size has to follow a change of mode after the picture is
        // loaded.
        b->SetPicMode(r.mode);
        EXPECT_EQ(QSize(b->DisplayWidth(), b->DisplayHeight()), QSize(r.wantW, r.wantH)) << "mode " << r.mode;
        EXPECT_TRUE(b->HasPicture()) << "mode " << r.mode;
    }
}

TEST_F(SheetBckgndTest, SizeFieldsFollowTheMode) {
    b->SetPicWidth(800);
    b->SetPicHeight(700);
    b->SetPicFile(Picture(400, 300));
    struct Row {
        int mode;
        bool wEnabled, hEnabled;
        int wShown, hShown;
    };
    // A disabled field shows the derived size: 800 * 300 / 400 = 600, and 700 * 400 / 300 = 933.3,
    // shown as 933. The stored 800 and 700 outlast the mode changes, as the third row still starts
    // from 700.
    const Row rows[] = {{pmStretch, true, true, 800, 700},
                        {pmFixWidth, true, false, 800, 600},
                        {pmFixHeight, false, true, 933, 700},
                        {pmOrig, false, false, 400, 300}};
    for (const Row& r : rows) {
        b->SetPicMode(r.mode);
        EXPECT_EQ(b->WidthFieldEnabled(), r.wEnabled) << r.mode;
        EXPECT_EQ(b->HeightFieldEnabled(), r.hEnabled) << r.mode;
        EXPECT_EQ(b->WidthFieldValue(), r.wShown) << r.mode;
        EXPECT_EQ(b->HeightFieldValue(), r.hShown) << r.mode;
    }
}

TEST_F(SheetBckgndTest, SizesAbove9000AreIgnored) {
    b->SetPicWidth(9000);
    EXPECT_EQ(b->PicWidth(), 9000);
    b->SetPicWidth(9001);
    EXPECT_EQ(b->PicWidth(), 9000);
    b->SetPicHeight(9001);
    // An excessive value is dropped, not cut to the limit: the height keeps its default, where
    // cutting would give 9000.
    EXPECT_EQ(b->PicHeight(), TSheetBckgnd::ScreenHeight());
}

TEST_F(SheetBckgndTest, UnreadablePictureLeavesNoPictureAndResetRestoresDefaults) {
    b->SetPicFile(Picture(40, 30));
    ASSERT_TRUE(b->HasPicture());
    // A failed load must also drop the picture loaded before, not leave it on show.
    b->SetPicFile(dir.filePath("missing.png"));
    EXPECT_TRUE(b->Picture().isNull());
    EXPECT_FALSE(b->HasPicture());
    b->SetPicFile(Picture(40, 30));
    b->SetBckColor(0x112233);
    b->SetPicMode(pmOrig);
    b->Reset();
    EXPECT_FALSE(b->HasPicture());
    EXPECT_EQ(b->PicFile(), "");
    EXPECT_EQ(b->PicMode(), pmFixWidth);
    EXPECT_EQ(b->BckColor(), TSheetBckgnd::DefaultRunColor);
    // The edit colour and the width were not touched above; these lines check that Reset leaves
    // them at their defaults.
    EXPECT_EQ(b->EditColor(), TSheetBckgnd::DefaultEditColor);
    EXPECT_EQ(b->PicWidth(), TSheetBckgnd::ScreenWidth());
}

TEST_F(SheetBckgndTest, ASmallerWorksheetShowsTheTopLeftOfItsPicture) {
    // The last check expects the run colour, so the worksheet has to paint as in run mode.
    TSheet::EditMode = false;
    // The worksheet fills its scroll box when no instrument lies beyond it.
    SheetContainer->show();
    sheet->Box()->resize(100, 80);
    ASSERT_EQ(sheet->size(), QSize(100, 80));
    b->SetBckColor(0x00FF00);
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The red square marks the picture's top left; a centred picture would show blue at (2, 2).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            img.setPixelColor(x, y, Qt::red);
    const QString path = dir.filePath("corner.png");
    img.save(path);
    b->SetPicMode(pmOrig);
    b->SetPicFile(path);
    const QImage shot = sheet->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(100, 80));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    // The last pixel of the sheet is still covered, as the 300 x 200 picture is larger both ways
    // and is cut off, not tiled.
    EXPECT_EQ(shot.pixelColor(99, 79), QColor(Qt::blue));
    // Without a picture the run colour fills the worksheet.
    b->SetPicFile("");
    // This spot was blue while the picture was there.
    EXPECT_EQ(FromQColor(sheet->grab().toImage().pixelColor(50, 40)), 0x00FF00u);
}

} // namespace
