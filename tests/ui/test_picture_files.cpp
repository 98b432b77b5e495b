// The picture files a project names, for the picture instrument and the worksheet background,
// in the real main window: written relative to the project folder once it is saved, reported
// when they give no picture, never read from a FIFO or a device, bounded in memory however far
// they are stretched, and a background chosen while editing shows at once.
#include "TestProject.h"
#include "uFileHandling.h"
#include "uEditMode.h"
#include "uMainHooks.h"
#include "uPropertyEditor.h"
#include "uSKPicture.h"
#include "uTabBar.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace skopra;

namespace {

// What the program writes to standard error meanwhile.
class TStderrCapture {
public:
    explicit TStderrCapture(const QString& file) : fFile(file.toStdString()) {
        std::fflush(stderr);
        fSaved = ::dup(2);
        const int fd = ::open(fFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    std::string Stop() {
        std::fflush(stderr);
        ::dup2(fSaved, 2);
        ::close(fSaved);
        std::ifstream in(fFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string fFile;
    int fSaved;
};

// Ends the program with a message if a step does not come back in time: a read that waits on a
// FIFO never would.
class TWatchdog {
public:
    explicit TWatchdog(const char* what) {
        fThread = std::thread([this, what] {
            for (int i = 0; i < 200 && !fDone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!fDone) {
                std::fprintf(stderr, "hangs: %s\n", what);
                std::_Exit(3);
            }
        });
    }
    ~TWatchdog() {
        fDone = true;
        fThread.join();
    }

private:
    std::atomic<bool> fDone{false};
    std::thread fThread;
};

// The peak resident memory since the last reset, in MB.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return -1;
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(dir.path().contains('.')) << "the project folder rule needs a folder without a dot";
        ProjectPath.clear();
        ProjectDir.clear();
        ws.Empty();
        MainForm->TabBar->Select(1);
    }
    void TearDown() override {
        EEDialogs.File = nullptr;
        WarningShown = nullptr;
        ProjectPath.clear();
        ProjectDir.clear();
        ws.Empty();
    }
    static QString Png(const QString& path, int w, int h, QColor color) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static TSKPicture* AddPicture() {
        MainHooks.CreateInstance.at("TSKPicture")();
        return static_cast<TSKPicture*>(TSheet::Current()->ElementList.back());
    }
    template <class Row> static Row* FindRow(TEEListing* listing) {
        for (TEEEintrag* e : listing->Entries)
            if (auto* r = dynamic_cast<Row*>(e))
                return r;
        return nullptr;
    }
    // The file row's button, with the dialog answering path.
    static void ChooseFile(TEEListing* listing, const QString& path) {
        EEDialogs.File = [path](const QString&, const QString&, const QString&, bool, QString& chosen) {
            chosen = path;
            return true;
        };
        auto* row = FindRow<TEEEBildDatei>(listing);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->Button, Qt::LeftButton);
        QApplication::processEvents();
    }
    static std::string Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().toStdString();
    }
    // What the screen shows of the main window.
    static QImage Screen() {
        QApplication::processEvents();
        return MainForm->screen()->grabWindow(MainForm->winId()).toImage();
    }
    static QPoint OnScreen(QWidget* w, QPoint p) { return w->mapTo(MainForm, p); }

    QTemporaryDir dir;
    test::TProjectWorkspace ws;
};

TEST_F(PictureFiles, ChosenBeforeTheFirstSaveAreWrittenRelativeAndFoundAfterTheFolderMoved) {
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    ASSERT_TRUE(QDir().mkpath(a));
    Png(a + "/logo.png", 60, 30, Qt::red);
    Png(a + "/back.png", 40, 40, Qt::blue);
    const QString elsewhere = Png(dir.filePath("plan.png"), 20, 20, Qt::green);

    // A new project, never saved: the dialogs give full paths, kept as they are.
    TSKPicture* pic = AddPicture();
    ShowProperties(pic);
    ChooseFile(TSKPicture::Listing, a + "/logo.png");
    pic->SetPictureCount(2);
    pic->SetPictureFile(2, elsewhere.toStdString());
    QTest::mouseClick(MainForm->ButtonHintergrund, Qt::LeftButton);
    ChooseFile(TSheetBckgnd::Listing, a + "/back.png");
    ASSERT_EQ(pic->PictureFile(1), (a + "/logo.png").toStdString());
    ASSERT_EQ(TSheet::Current()->Bckgnd()->PicFile(), a + "/back.png");

    FileHandling->SaveProjectAsFile((a + "/plant.skop").toStdString());
    const std::string text = Read(a + "/plant.skop");
    EXPECT_NE(text.find("picFile \"back.png\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("picFile1 \"logo.png\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("picFile2 \"" + elsewhere.toStdString() + "\"\n"), std::string::npos) << text;

    // The folder moves; the project opens from its new place with its pictures.
    ASSERT_TRUE(QDir().rename(a, b));
    FileHandling->OpenProjectFile((b + "/plant.skop").toStdString());
    TSheet* sheet = TSheet::Current();
    ASSERT_EQ(sheet->ElementList.size(), 1u);
    auto* loaded = static_cast<TSKPicture*>(sheet->ElementList.front());
    EXPECT_EQ(loaded->Image(1)->Picture().size(), QSize(60, 30));
    EXPECT_TRUE(loaded->Image(1)->Problem().isEmpty());
    EXPECT_EQ(loaded->Image(2)->Picture().size(), QSize(20, 20));
    EXPECT_TRUE(sheet->Bckgnd()->HasPicture());
    EXPECT_TRUE(sheet->Bckgnd()->Problem().isEmpty());
}

// A named file that gives no picture, whatever it is, is reported on the console and shown in
// the instrument's box and on the worksheet; none of them holds the window.
TEST_F(PictureFiles, FilesThatGiveNoPictureAreReportedAndNeverHoldTheWindow) {
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile damaged(dir.filePath("damaged.png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\n no picture");
    damaged.close();
    struct Row {
        QString file;
        const TResString& reason;
    };
    const Row rows[] = {
        {dir.filePath("gone.png"), uskpicture::spicmissing},
        {fifo, uskpicture::spicnotfile},
        {"/dev/zero", uskpicture::spicnotfile}, // a device that never ends
        {dir.path(), uskpicture::spicnotfile},  // a folder
        {dir.filePath("damaged.png"), uskpicture::spicunreadable},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file.toStdString());
        const QString project = dir.filePath("broken.skop");
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QString("SKSHEET\nname \"Anlage\"\npicFile \"%1\"\nSKPICTURE\nviewMode stretch\nposition 10,10\n"
                        "size 300,200\npicQty 1\npicFile1 \"%1\"\n")
                    .arg(r.file)
                    .toUtf8());
        f.close();

        // The loader's list of unreadable values would wait in a box; the pictures are what is
        // checked here.
        WarningShown = [](const QString&) {};
        TStderrCapture console(dir.filePath("stderr.txt"));
        const auto start = std::chrono::steady_clock::now();
        {
            TWatchdog guard("opening a project whose pictures are not plain files");
            FileHandling->OpenProjectFile(project.toStdString());
            QApplication::processEvents();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string lines = console.Stop();
        EXPECT_LT(took, std::chrono::seconds(2));

        const std::string line = PictureProblemText(r.reason, r.file).toStdString() + "\n";
        // Once for the background, once for the picture.
        const std::size_t first = lines.find(line);
        ASSERT_NE(first, std::string::npos) << lines;
        EXPECT_NE(lines.find(line, first + 1), std::string::npos) << lines;

        TSheet* sheet = TSheet::Current();
        EXPECT_EQ(sheet->Bckgnd()->Problem(), PictureProblemText(r.reason, r.file));
        ASSERT_EQ(sheet->ElementList.size(), 1u);
        auto* pic = static_cast<TSKPicture*>(sheet->ElementList.front());
        EXPECT_TRUE(pic->Image(1)->Picture().isNull());
        EXPECT_EQ(pic->Image(1)->Problem(), PictureProblemText(r.reason, r.file));
        // In its box: crossed out in red, over the grey picture area, in run and in edit mode.
        for (int page : {0, 1}) {
            MainForm->TabBar->Select(page);
            const QImage shot = Screen();
            const QPoint corner = OnScreen(pic->PictureArea(), QPoint(12, 12));
            const QColor seen = shot.pixelColor(corner);
            EXPECT_GT(seen.red(), 150) << "page " << page << " " << seen.name().toStdString();
            EXPECT_LT(seen.green(), 100) << "page " << page;
        }
    }
}

// A tiny picture stretched to 9000 x 9000 on ten worksheets, and a picture instrument of that
// size, are shown without their stretched copies held in memory.
TEST_F(PictureFiles, PicturesStretchedLargeStayWithinAMemoryBound) {
    const QString tiny = Png(dir.filePath("tiny.png"), 2, 2, Qt::darkCyan);
    ASSERT_LE(QFileInfo(tiny).size(), 100);
    ResetPeakMemory();
    const double before = PeakMemoryMb();
    ASSERT_GT(before, 0);
    for (int s = 0; s < 10; ++s) {
        if (s > 0) {
            TabLeiste->AddTab();
            TabLeiste->Select(TabLeiste->Count() - 1);
        }
        TSheetBckgnd* b = TSheet::Current()->Bckgnd();
        b->SetPicMode(pmStretch);
        b->SetPicWidth(9000);
        b->SetPicHeight(9000);
        b->SetPicFile(tiny);
    }
    TSKPicture* pic = AddPicture();
    pic->SetPictureMode(TSKPicture::pmStretch);
    pic->SetPictureFile(1, tiny.toStdString());
    pic->SetWidth(9000);
    pic->SetHeight(9000);
    // Every worksheet shown and painted, in edit and in run mode.
    for (int page : {1, 0})
        for (int s = 0; s < 10; ++s) {
            MainForm->TabBar->Select(page);
            TabLeiste->Select(s);
            const QImage shot = Screen();
            EXPECT_EQ(shot.pixelColor(OnScreen(TSheet::Current(), QPoint(30, 30))), QColor(Qt::darkCyan))
                << "page " << page << " sheet " << s;
        }
    // One stretched copy would take 309 MB.
    EXPECT_LT(PeakMemoryMb() - before, 150);
}

TEST_F(PictureFiles, BackgroundChosenInEditModeShowsAtOnce) {
    const QString back = Png(dir.filePath("back.png"), 300, 200, Qt::magenta);
    ASSERT_EQ(MainForm->TabBar->SelectedIndex(), 1);
    TSheet* sheet = TSheet::Current();
    const QPoint spot = OnScreen(sheet, QPoint(40, 40));
    ASSERT_NE(Screen().pixelColor(spot), QColor(Qt::magenta));
    QTest::mouseClick(MainForm->ButtonHintergrund, Qt::LeftButton);
    ChooseFile(TSheetBckgnd::Listing, back);
    EXPECT_EQ(Screen().pixelColor(spot), QColor(Qt::magenta));
}

} // namespace
