// The picture: which picture a value shows, when it hides, how it sizes itself to its picture,
// what an unreadable file does, its caption line and its set.
#include "TestWorkspace.h"
#include "uSKPicture.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace skopra;

namespace {

// Both go through the same choice as ordinary values: the cases below expect NaN to show the last
// picture, just like positive infinity.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

class PictureTest : public ::testing::Test {
protected:
    // The set is static and outlives a single test, so it is built once. It exists before the
    // instrument is created.
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        EditModeOn = false;
        if (!TSKPicture::FileSet)
            TSKPicture::BuildFileSet();
        ASSERT_TRUE(dir.isValid());
        // The function refers to this fixture object, which is gone after the test, so TearDown
        // has to take it away again.
        SKProjectDir = [this] { return dir.path().toStdString() + "/"; };
        SKAbsoluteName = nullptr;
        // Three of the pictures are twice as wide as high and p2 is twice as high as wide. The
        // size checks below are worked out from these proportions.
        Picture("p1.png", 40, 20, Qt::red);
        Picture("p2.png", 20, 40, Qt::green);
        Picture("p3.png", 300, 150, Qt::blue);
        Picture("wide.png", 400, 200, Qt::yellow);
        pic = static_cast<TSKPicture*>(TSKPicture::CreateInstance());
        pic->show();
    }
    void TearDown() override {
        SKProjectDir = nullptr;
        EditModeOn = false;
    }
    void Picture(const char* name, int w, int h, Qt::GlobalColor color) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(dir.filePath(name)));
    }
    // Sets the count to the number of names and fills the files from 1 upwards, as pictures are
    // numbered from 1.
    void Files(std::initializer_list<const char*> names) {
        pic->SetPictureCount(int(names.size()));
        int i = 1;
        for (const char* n : names)
            pic->SetPictureFile(i++, n);
    }
    // Receiving a number does not yet change the picture; the change comes with Refresh. Tests
    // that want to see the effect need both steps.
    void Show(double value) {
        pic->ReceiveNumberInLock(value);
        pic->Refresh();
    }
    QSize Shown(int index) const { return pic->Image(index)->Picture().size(); }

    // Members are destroyed in reverse order, so the workspace goes before the folder with its
    // picture files.
    QTemporaryDir dir;
    test::TWorkspace ws;
    TSKPicture* pic = nullptr;
};

TEST_F(PictureTest, ValueChoosesThePictureRoundingUpAndHidesAtZeroOrBelow) {
    Files({"p1.png", "p2.png", "p3.png"});
    // The index is the value rounded up, with a small tolerance: 1.0000005 still gives 1, but
    // 1.000002 gives 2. The same tolerance applies at zero, where 5e-7 hides and 2e-6 shows
    // picture 1. Values above the count, here 3, stay at the last picture.
    const struct {
        double Value;
        int Index; // 0: hidden
    } cases[] = {
        {1, 1},   {0.5, 1}, {1.0000005, 1}, {1.000002, 2}, {1.2, 2},  {2, 2},  {2.0000005, 2}, {2.5, 3},
        {3, 3},   {7, 3},   {1e300, 3},     {Inf, 3},      {NaN, 3},  {0, 0},  {-2, 0},        {-Inf, 0},
        {5e-7, 0}, {2e-6, 1},
    };
    for (const auto& c : cases) {
        // One instrument runs through all cases, so a visible value after a hidden one, such as
        // 2e-6 after 5e-7, also checks that it comes back.
        Show(c.Value);
        EXPECT_EQ(pic->isHidden(), c.Index == 0) << c.Value;
        EXPECT_EQ(pic->HiddenInRun, c.Index == 0) << c.Value;
        if (c.Index == 0)
            continue;
        EXPECT_EQ(pic->PictureIndex(), c.Index) << c.Value;
        // Goes over all possible images, not just the three in use, so exactly one may be visible.
        for (int i = 1; i <= TSKPicture::MaxPictures; ++i)
            EXPECT_EQ(pic->Image(i)->isHidden(), i != c.Index) << c.Value << " image " << i;
    }
    // Fewer pictures cap the index.
    pic->SetPictureCount(1);
    Show(5);
    EXPECT_EQ(pic->PictureIndex(), 1);
}

TEST_F(PictureTest, ReceivedCommandSelectsThePictureAtTheNextRefresh) {
    Files({"p1.png", "p2.png", "p3.png"});
    pic->SetSource("#5");
    // The formula has to be compiled before the command arrives, or "#5" would not be connected to
    // the picture.
    CompileAll();
    ws.Receive("#5F2,5;");
    // The value 2.5 has arrived and will round up to picture 3, but the old index stays until the
    // refresh.
    EXPECT_EQ(pic->PictureIndex(), 1);
    Terminal->RefreshAll();
    EXPECT_EQ(pic->PictureIndex(), 3);
    ws.Receive("#5F0;");
    Terminal->RefreshAll();
    EXPECT_TRUE(pic->isHidden());
    ws.Receive("#5F1;");
    Terminal->RefreshAll();
    EXPECT_FALSE(pic->isHidden());
    EXPECT_EQ(pic->PictureIndex(), 1);
}

TEST_F(PictureTest, ZeroInEditModeKeepsItVisibleWithPictureOne) {
    Files({"p1.png", "p2.png"});
    // Starts from picture 2, so that index 1 further down is a real change and not what was there
    // before.
    Show(2);
    EditModeOn = true;
    Show(0);
    EXPECT_FALSE(pic->isHidden());
    EXPECT_EQ(pic->PictureIndex(), 1);
    // The mark is set although the picture is visible. Edit mode overrides the hiding but does not
    // forget it.
    EXPECT_TRUE(pic->HiddenInRun);
    // Connecting hides it as every element hidden in run mode.
    SetRunHiddenVisible(false);
    EXPECT_TRUE(pic->isHidden());
}

TEST_F(PictureTest, ModesSizeTheInstrumentAndThePictureToItsProportions) {
    // Fixed width (the default): the height follows the picture.
    pic->SetWidth(212);
    Files({"wide.png"});
    EXPECT_EQ(pic->Height(), 112);
    EXPECT_EQ(pic->PictureArea()->geometry(), QRect(6, 6, 200, 100));
    EXPECT_EQ(pic->Image(1)->geometry(), QRect(0, 0, 200, 100));

    pic->SetPictureMode(TSKPicture::pmOrig);
    pic->SetPictureFile(1, "p3.png");
    // The picture's own 300 by 150 plus 12 for the frame.
    EXPECT_EQ(pic->size(), QSize(312, 162));

    pic->SetPictureMode(TSKPicture::pmFixHeight);
    pic->SetPictureFile(1, "wide.png");
    // A height of 62 leaves 50 inside, the picture needs 100 in width for that, and the frame
    // makes it 112.
    pic->SetHeight(62);
    EXPECT_EQ(pic->Width(), 112);

    // Fit: the picture covers the area; what does not fit is cut off on the right or bottom.
    pic->SetPictureMode(TSKPicture::pmFit);
    pic->SetWidth(312);
    pic->SetHeight(112);
    EXPECT_EQ(pic->size(), QSize(312, 112));
    // The area is 300 by 100, so its proportion 3 is above the picture's 2. The full width is
    // taken, and 50 of the 150 pixels in height are cut off at the bottom.
    EXPECT_EQ(pic->Image(1)->geometry(), QRect(0, 0, 300, 150));
    pic->SetPictureFile(1, "p2.png");
    EXPECT_EQ(pic->Image(1)->geometry(), QRect(0, 0, 300, 600));
    pic->SetWidth(106);
    EXPECT_EQ(pic->Image(1)->geometry(), QRect(0, 0, 94, 188)); // r 0.5 below q 0.94: the full width

    pic->SetPictureMode(TSKPicture::pmStretch);
    // Stretching drops the proportions: the image simply takes the size of the area, 94 by 100
    // here.
    EXPECT_EQ(pic->Image(1)->geometry(), QRect(QPoint(0, 0), pic->PictureArea()->size()));
    EXPECT_TRUE(pic->Image(1)->Stretch);

    // A frame width change lays the area out again.
    pic->SetFrameWidth(10);
    // The outer size stays 106 by 112, and the area loses 10 on each side.
    EXPECT_EQ(pic->PictureArea()->geometry(), QRect(10, 10, 86, 92));
}

TEST_F(PictureTest, UnreadableFilesLeaveTheirImageEmptyAndKeepTheName) {
    QFile damaged(dir.filePath("damaged.png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The data starts with the signature of a PNG file and goes on with nonsense, so the file
    // looks right at first and fails when it is decoded.
    damaged.write("\x89PNG\r\n\x1a\n this is no picture at all");
    damaged.close();
    Files({"damaged.png", "missing.png", "p2.png"});
    // Number 4 lies above the count of 3, and number 11 below lies outside the ten possible files,
    // where the name is empty.
    pic->SetPictureFile(4, "x");
    for (int i : {1, 2})
        EXPECT_TRUE(pic->Image(i)->Picture().isNull()) << i;
    EXPECT_EQ(Shown(3), QSize(20, 40));
    EXPECT_EQ(pic->PictureFile(1), "damaged.png");
    EXPECT_EQ(pic->PictureFile(2), "missing.png");
    EXPECT_EQ(pic->PictureFile(11), "");
    pic->SetPictureFile(1, dir.path().toStdString()); // a folder
    EXPECT_TRUE(pic->Image(1)->Picture().isNull());
    // The instrument keeps working with the pictures it has.
    const int height = pic->Height();
    Show(1);
    // Picture 1 is empty now, so there are no proportions to follow and the height has to stay as
    // it was.
    EXPECT_EQ(pic->Height(), height);
    Show(3);
    EXPECT_EQ(pic->PictureIndex(), 3);
    // grab() paints the widget into an image at once, so the drawing code runs within the test.
    pic->grab(); // draws without trouble
}

TEST_F(PictureTest, CountIsKeptBetweenOneAndTen) {
    // The first pair names its type because the type of the whole list is taken from it; the plain
    // braces after it follow.
    for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {4, 4}, {10, 10}, {11, 10}, {1000, 10}}) {
        pic->SetPictureCount(in);
        EXPECT_EQ(pic->PictureCount(), out) << in;
    }
}

TEST_F(PictureTest, CaptionLineShowsNameAndFormulaAsChosen) {
    pic->SetDenom("Ventil");
    pic->SetSource("#5");
    const struct {
        bool Name, Source;
        const char* Text;
    } cases[] = {{false, false, ""}, {true, false, "Ventil"}, {false, true, "=#5"}, {true, true, "Ventil=#5"}};
    for (const auto& c : cases) {
        pic->SetShowName(c.Name);
        pic->SetShowSource(c.Source);
        EXPECT_EQ(pic->CaptionLabel()->text(), c.Text);
    }
    EXPECT_EQ(pic->CaptionLabel()->pos(), QPoint(4, 2));
    EXPECT_EQ(pic->Font().Color, 0x00FF00u);
    EXPECT_GT(pic->CaptionLabel()->width(), 0);
}

TEST_F(PictureTest, StoredSetReadsEveryLineAndWritesItBack) {
    TFLSet& set = *TSKPicture::FileSet;
    std::vector<std::string> keys;
    for (const auto& e : set.Entries)
        keys.push_back(e->Key);
    // The order of the entries is also the order of the lines in a project. All ten file entries
    // are in the set, whatever the count.
    std::vector<std::string> expected{"denom", "source", "showDenom", "showSource", "viewMode", "position", "size",
                                      "picQty"};
    for (int i = 1; i <= 10; ++i)
        expected.push_back("picFile" + std::to_string(i));
    expected.insert(expected.end(), {"init", "font", "frameColor", "framewidth"});
    EXPECT_EQ(keys, expected);

    // The cases run in order on one picture. "FIT" shows that case does not matter, and "other"
    // comes right after it and still saves fit. Counts outside 1 to 10 are saved as the nearest
    // limit.
    const struct {
        const char* Key;
        const char* Line;
        const char* Saved;
    } cases[] = {
        {"viewMode", "fixWidth", "fixWidth"}, {"viewMode", "orig", "orig"},     {"viewMode", "FIT", "fit"},
        {"viewMode", "other", "fit"},         {"picQty", "3", "3"},             {"picQty", "12", "10"},
        {"picQty", "0", "1"},                 {"picFile1", "\"p1.png\"", "\"p1.png\""},
        {"picFile7", "\"/tmp/a b.png\"", "\"/tmp/a b.png\""},
        {"init", "2,5", "2,5"},               {"init", "0", "0"},               {"frameColor", "$00112233", "$00112233"},
        {"framewidth", "3", "3"},             {"showDenom", "true", "true"},    {"showSource", "true", "true"},
        {"font", "name=\"DejaVu Sans\" size=12 color=$000000FF style=bold", "name=\"DejaVu Sans\" size=12 color=$000000FF style=bold"},
    };
    // Load and Save take no object; the entries work on CurrentObject, so it has to point to the
    // picture before the first call.
    CurrentObject = TFLObject::Of<TSKElement>(pic);
    for (const auto& c : cases) {
        TFLEintrag* e = set.Find(c.Key);
        ASSERT_NE(e, nullptr) << c.Key;
        e->Load(c.Line);
        EXPECT_EQ(e->Save(), c.Saved) << c.Key << " " << c.Line;
    }
    // The last count loaded was 0, which became 1, and yet the name of file 7 is kept.
    EXPECT_EQ(pic->PictureFile(7), "/tmp/a b.png");
    EXPECT_DOUBLE_EQ(pic->InitValue(), 0);
    // The initial value 0 hides it, as the value 0 does.
    EXPECT_TRUE(pic->HiddenInRun);

    // Gives the picture a visible value, a real file and a mode that follows its proportions, so
    // that the size compared with the copy depends on the picture.
    set.Find("init")->Load("1");
    set.Find("picFile1")->Load("\"wide.png\"");
    set.Find("viewMode")->Load("fixWidth");
    auto* copy = static_cast<TSKPicture*>(pic->Duplicate());
    EXPECT_EQ(copy->PictureFile(1), "wide.png");
    EXPECT_EQ(copy->PictureFile(7), "/tmp/a b.png");
    EXPECT_EQ(copy->PictureMode(), TSKPicture::pmFixWidth);
    EXPECT_EQ(copy->size(), pic->size());
    EXPECT_EQ(copy->Font(), pic->Font());
    // The copy takes over files, mode, size and font but lies at the origin, and the test has to
    // delete it itself.
    EXPECT_EQ(copy->pos(), QPoint(0, 0));
    delete copy;
}

} // namespace
