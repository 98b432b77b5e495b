// Project commands, names relative to the project directory and the window title.
#include "TestProject.h"
#include "uFileHandling.h"
#include "uSKNumericDisp.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace skopra;

namespace {

struct TDirCase {
    const char* Path;
    const char* Dir;
};

// Regression: the folder was cut at the first dot of the whole path, so a project in a hidden,
// versioned or temporary folder had none and its files went to the working folder.
TEST(FileNames, TheFolderIsEverythingUpToTheLastSeparator) {
    const TDirCase cases[] = {
        {"/home/user/projects/plant.skop", "/home/user/projects/"},
        {"/home/user/my.files/plant.skop", "/home/user/my.files/"},
        {"/home/user/.config/plant.skop", "/home/user/.config/"},
        {"/tmp/tmp.Ab12/plant.v2.skop", "/tmp/tmp.Ab12/"},
        {"/home/user/my projects/plant.skop", "/home/user/my projects/"},
        {"/home/user/projects/plant", "/home/user/projects/"},
        {"sub/plant.skop", "sub/"},
        {"plant.skop", ""},
        {"C:\\data\\plant.skop", "C:\\data\\"},
        {"", ""},
    };
    for (const TDirCase& c : cases)
        EXPECT_EQ(ExtractDir(c.Path), c.Dir) << c.Path;
}

// Every relative name is seen from the project file's folder, whatever that folder is called;
// names directly in it are stored without it, as they always were.
TEST(FileNames, RelativeNamesResolveAgainstTheProjectFolder) {
    for (const char* folder : {"/home/user/projects/", "/home/user/my.files/", "/home/user/.hidden/",
                               "/tmp/tmp.Ab12/", "/home/user/my projects/", "/srv/plant.v2/"}) {
        const std::string dir = folder;
        ProjectDir = ExtractDir(dir + "plant.skop");
        EXPECT_EQ(ProjectDir, dir);
        EXPECT_EQ(RelativeName(dir + "rec.csv"), "rec.csv") << folder;
        EXPECT_EQ(RelativeName(dir + "sub/rec.csv"), dir + "sub/rec.csv") << folder;
        EXPECT_EQ(RelativeName("/tmp/logo.png"), "/tmp/logo.png") << folder;
        EXPECT_EQ(AbsoluteName("rec.csv"), dir + "rec.csv") << folder;
        EXPECT_EQ(AbsoluteName("sub/x.csv"), dir + "sub/x.csv") << folder;
        EXPECT_EQ(AbsoluteName("/tmp/logo.png"), "/tmp/logo.png") << folder;
        EXPECT_EQ(AbsoluteName(RelativeName(dir + "rec.csv")), dir + "rec.csv") << folder;
        EXPECT_EQ(AbsoluteName(""), "") << folder;
        EXPECT_EQ(TitleName(dir + "plant.skop"), "plant") << folder;
    }
    // A project never saved has no folder: its names stay as the user gave them.
    ProjectDir.clear();
    EXPECT_EQ(AbsoluteName("rec.csv"), "rec.csv");
    EXPECT_EQ(RelativeName("/tmp/rec.csv"), "/tmp/rec.csv");
    ProjectDir = ExtractDir("/home/user/a.b/a-rather-long-project-name-here.skop");
    EXPECT_EQ(TitleName("/home/user/a.b/a-rather-long-project-name-here.skop"), "a-rather-long-project-name-here");
}

class TFakeWindow : public TFileHandlingHooks {
public:
    bool AskOpenFile(const TResString& title, std::string& path) override {
        Log += std::string("open-dialog:") + title.Text + ";";
        path = OpenAnswer;
        return !OpenAnswer.empty();
    }
    bool AskSaveFile(const TResString& title, std::string& path) override {
        Log += std::string("save-dialog:") + title.Text + ";";
        path = SaveAnswer;
        return !SaveAnswer.empty();
    }
    void ShowMessage(const TResString& text) override { Log += std::string("message:") + text.Text + ";"; }
    void SetWindowTitle(const std::string& title) override { Title = title; }
    void BeforeClear() override { Log += "clear;"; }
    void ClearWorksheets() override { TSheet::EmptyWorkspace(); }
    void ClosePropertyPanel() override {}
    void ShowLoadingCover(bool visible) override { Log += visible ? "cover;" : "uncover;"; }
    void SelectPage(int page) override { Page = page; }
    void SelectFirstSheetTab() override {}

    test::TProjectWorkspace* Workspace = nullptr;
    std::string OpenAnswer, SaveAnswer, Title, Log;
    int Page = -1;
};

class FileHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window.Workspace = &ws;
        ProjectPath.clear();
        ProjectDir.clear();
    }
    std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    test::TProjectWorkspace ws;
    TFakeWindow window;
    TFileHandling files{window};
};

TEST_F(FileHandlingTest, SavingANewProjectAsksForANameAndTitlesTheWindowWithIt) {
    TSKNumericDisp::CreateInstance()->SetDenom("Druck");
    window.SaveAnswer = PathOf("Anlage.skop");
    files.SaveCurrentProject();
    EXPECT_EQ(window.Log, "save-dialog:Speichern unter;");
    EXPECT_EQ(window.Title, "Anlage - Skopra");
    EXPECT_EQ(ProjectDir, dir.path().toStdString() + "/");

    window.Log.clear();
    files.SaveCurrentProject(); // a named project is saved without a dialog
    EXPECT_EQ(window.Log, "");

    files.NewProject();
    EXPECT_EQ(window.Title, "Skopra");
    EXPECT_TRUE(ProjectPath.empty());
    EXPECT_EQ(window.Page, 1);
    EXPECT_TRUE(CurrentSheet->ElementList.empty());

    window.Log.clear();
    window.OpenAnswer = PathOf("Anlage.skop");
    files.OpenProject();
    EXPECT_EQ(window.Log, "open-dialog:Öffnen;clear;cover;uncover;");
    ASSERT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_EQ(CurrentSheet->ElementList[0]->Denom(), "Druck");
    EXPECT_EQ(window.Title, "Anlage - Skopra");
}

TEST_F(FileHandlingTest, CancellingTheOpenDialogLeavesTheProjectUntouched) {
    TSKNumericDisp::CreateInstance();
    ProjectPath = PathOf("keep.skop");
    files.OpenProject();
    EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_EQ(ProjectPath, PathOf("keep.skop"));
}

TEST_F(FileHandlingTest, OpenAndSaveFailuresShowTheirMessages) {
    window.OpenAnswer = PathOf("absent.skop");
    files.OpenProject();
    EXPECT_NE(window.Log.find("message:Fehler beim Öffnen der Datei.;"), std::string::npos);
    EXPECT_EQ(ProjectPath, PathOf("absent.skop")); // kept for the next attempt

    window.Log.clear();
    ProjectPath = PathOf("no/such/dir/x.skop");
    files.SaveCurrentProject();
    EXPECT_EQ(window.Log, "message:Fehler beim Speichern: Datei kann nicht geöffnet werden.;");
    EXPECT_EQ(ProjectPath, PathOf("no/such/dir/x.skop"));
}

TEST_F(FileHandlingTest, LongNamesAreCutInTheTitle) {
    const std::string name = std::string(40, 'n') + ".skop";
    window.SaveAnswer = PathOf(name.c_str());
    files.SaveProjectAs();
    EXPECT_EQ(window.Title, std::string(32, 'n') + " - Skopra");
}

} // namespace
