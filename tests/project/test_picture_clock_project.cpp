// Pictures and clocked outputs in whole project files: their lines read and written back byte
// for byte, only the pictures in use written, and picture files found again when the project
// moves to another folder with them.
#include "TestProject.h"
#include "uFileHandling.h"
#include "uSKClockedOutput.h"
#include "uSKPicture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

class PictureClockProject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The project layer's own rule for stored names, as start-up installs it.
        SKAbsoluteName = [](std::string_view name) { return AbsoluteName(name); };
    }
    void TearDown() override {
        SKAbsoluteName = nullptr;
        ProjectDir.clear();
        ProjectPath.clear();
    }
    template <class T> std::vector<T*> All() {
        std::vector<T*> found;
        ForEachElement([&](TSKElement* e) {
            if (auto* t = dynamic_cast<T*>(e))
                found.push_back(t);
        });
        return found;
    }
    static void Picture(const QString& path, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(path));
    }

    QTemporaryDir dir;
    TProjectWorkspace ws;
};

// As the program writes them: every key in its order, defaults included.
const std::string ProjectLines = "SKGENERAL\n"
                                 "showCompileState true\n"
                                 "consoleActive true\n"
                                 "consoleRecActive false\n"
                                 "consoleRecFile \"\"\n"
                                 "consoleFont name=\"\" size=0 color=$20000000\n"
                                 "consoleBackColor $00FFFFFF\n"
                                 "SKSHEET\n"
                                 "name \"Anlage\"\n"
                                 "picMode fixWidth\n"
                                 "bckColor $00E9DCD1\n"
                                 "SKPICTURE\n"
                                 "denom \"Ventil\"\n"
                                 "source \"#5\"\n"
                                 "showDenom true\n"
                                 "showSource false\n"
                                 "viewMode orig\n"
                                 "position x=10 y=20\n"
                                 "size x=212 y=112\n"
                                 "picQty 2\n"
                                 "picFile1 \"zu.png\"\n"
                                 "picFile2 \"/opt/bilder/offen.png\"\n"
                                 "init 2,5\n"
                                 "font name=\"DejaVu Sans\" size=11 color=$0000FF00 style=bold\n"
                                 "frameColor $00C0C0C0\n"
                                 "framewidth 6\n"
                                 "SKCLOCK\n"
                                 "denom \"Puls\"\n"
                                 "inSource \"#5*2+time()\"\n"
                                 "outSource \"#3\"\n"
                                 "showDenom false\n"
                                 "showInSource true\n"
                                 "showOutSource false\n"
                                 "position x=300 y=40\n"
                                 "size x=140 y=40\n"
                                 "interval 0,25\n"
                                 "hideInRun true\n"
                                 "showAnim false\n";

TEST_F(PictureClockProject, LinesReadBackToTheSameBytes) {
    TFileLoad::LoadProjectText(ProjectLines);
    ASSERT_EQ(All<TSKPicture>().size(), 1u);
    ASSERT_EQ(All<TSKClock>().size(), 1u);
    const TSKPicture* pic = All<TSKPicture>()[0];
    EXPECT_EQ(pic->PictureFile(2), "/opt/bilder/offen.png");
    EXPECT_DOUBLE_EQ(pic->InitValue(), 2.5);
    const TSKClock* clock = All<TSKClock>()[0];
    EXPECT_DOUBLE_EQ(clock->Interval(), 0.25);
    EXPECT_EQ(clock->ValueSource(), "#5*2+time()");
    // The general and worksheet sets are the real window's, with all their keys: compare the
    // instruments' sets.
    const auto instruments = [](const std::string& text) { return text.substr(text.find("SKPICTURE")); };
    EXPECT_EQ(instruments(TFileLoad::ProjectText()), instruments(ProjectLines));

    // A clock read from a file that says less has the defaults; too short an interval is raised.
    ws.Empty();
    TFileLoad::LoadProjectText("SKSHEET\nSKCLOCK\ninterval 0,05\n");
    ASSERT_EQ(All<TSKClock>().size(), 1u);
    EXPECT_DOUBLE_EQ(All<TSKClock>()[0]->Interval(), 0.1);
    EXPECT_NE(TFileLoad::ProjectText().find("SKCLOCK\ndenom \"Taktausgabe\"\ninSource \"\"\noutSource \"\"\n"
                                            "showDenom true\nshowInSource true\nshowOutSource true\n"
                                            "position x=0 y=0\nsize x=120 y=60\ninterval 0,1\n"
                                            "hideInRun false\nshowAnim true\n"),
              std::string::npos)
        << TFileLoad::ProjectText();
}

TEST_F(PictureClockProject, OnlyThePicturesInUseAreWritten) {
    auto* pic = static_cast<TSKPicture*>(TSKPicture::CreateInstance());
    pic->SetPictureCount(4);
    for (int i = 1; i <= 4; ++i)
        pic->SetPictureFile(i, "bild" + std::to_string(i) + ".png");
    pic->SetPictureCount(2);
    const std::string text = TFileLoad::ProjectText();
    EXPECT_NE(text.find("picQty 2\npicFile1 \"bild1.png\"\npicFile2 \"bild2.png\"\ninit 1\n"), std::string::npos)
        << text;
    // The entries stay with the instrument: a larger count writes them again.
    pic->SetPictureCount(3);
    EXPECT_NE(TFileLoad::ProjectText().find("picFile3 \"bild3.png\"\ninit"), std::string::npos);
}

TEST_F(PictureClockProject, PictureFilesAreFoundAfterTheProjectMovedWithThem) {
    // A project in folder a with a picture beside it and one elsewhere, named absolutely.
    const QString a = dir.filePath("a"), b = dir.filePath("b"), elsewhere = dir.filePath("elsewhere");
    for (const QString& d : {a, b, elsewhere})
        ASSERT_TRUE(QDir().mkpath(d));
    Picture(a + "/logo.png", 300, 150);
    Picture(elsewhere + "/plan.png", 80, 40);
    ProjectPath = (a + "/plant.skop").toStdString();
    ProjectDir = ExtractDir(ProjectPath);

    auto* pic = static_cast<TSKPicture*>(TSKPicture::CreateInstance());
    pic->SetPictureCount(2);
    pic->SetPictureMode(TSKPicture::pmOrig);
    // The names as the file rows keep them: inside the project folder without it.
    pic->SetPictureFile(1, RelativeName((a + "/logo.png").toStdString()));
    pic->SetPictureFile(2, RelativeName((elsewhere + "/plan.png").toStdString()));
    EXPECT_EQ(pic->PictureFile(1), "logo.png");
    EXPECT_EQ(pic->PictureFile(2), (elsewhere + "/plan.png").toStdString());
    EXPECT_EQ(pic->size(), QSize(312, 162));
    bool ok = false;
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);

    // Moved to b with its picture; read with another working folder.
    ASSERT_TRUE(QFile::copy(a + "/plant.skop", b + "/plant.skop"));
    ASSERT_TRUE(QFile::copy(a + "/logo.png", b + "/logo.png"));
    ASSERT_TRUE(QDir(a).removeRecursively());
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    ws.Empty();
    ProjectPath = (b + "/plant.skop").toStdString();
    ProjectDir = ExtractDir(ProjectPath);
    TFileLoad::LoadProject(ok);
    QDir::setCurrent(oldCwd);
    ASSERT_TRUE(ok);
    ASSERT_EQ(All<TSKPicture>().size(), 1u);
    TSKPicture* loaded = All<TSKPicture>()[0];
    EXPECT_EQ(loaded->PictureFile(1), "logo.png");
    EXPECT_EQ(loaded->Image(1)->Picture().size(), QSize(300, 150));
    EXPECT_EQ(loaded->Image(2)->Picture().size(), QSize(80, 40));
    EXPECT_EQ(loaded->size(), QSize(312, 162));
}

} // namespace
