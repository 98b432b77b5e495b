// Project commands, names relative to the project directory and the window title.
#include "TestProject.h"
#include "uFileHandling.h"
#include "uLangUpdate.h"
#include "uModified.h"
#include "uSKNumericDisp.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace skopra;

namespace {

// One row pairs a path with the folder expected from it. The folder keeps its trailing separator,
// so a file name can be appended directly, and it is empty when the path has no separator at all.
struct TDirCase {
    const char* Path;
    const char* Dir;
};

// Regression: the folder was cut at the first dot of the whole path, so a project in a hidden,
// versioned or temporary folder had none and its files went to the working folder.
TEST(FileNames, TheFolderIsEverythingUpToTheLastSeparator) {
    // The row "/tmp/tmp.Ab12/plant.v2.skop" has dots in both folder and name and must still give
    // "/tmp/tmp.Ab12/". The backslash row expects that character to count as a separator on
    // whatever platform the test runs.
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
    // The folders differ in what could mislead a search for the extension or the name: a dot
    // inside a folder, a dot at its start, a version suffix, a space.
    for (const char* folder : {"/home/user/projects/", "/home/user/my.files/", "/home/user/.hidden/",
                               "/tmp/tmp.Ab12/", "/home/user/my projects/", "/srv/plant.v2/"}) {
        const std::string dir = folder;
        // ProjectDir is a global that RelativeName and AbsoluteName resolve against, so it has to
        // be set before the checks below.
        ProjectDir = ExtractDir(dir + "plant.skop");
        EXPECT_EQ(ProjectDir, dir);
        EXPECT_EQ(RelativeName(dir + "rec.csv"), "rec.csv") << folder;
        // Shortening stops at the folder itself: a file one level deeper keeps its full path,
        // although AbsoluteName does resolve a relative "sub/x.csv" when it is given one.
        EXPECT_EQ(RelativeName(dir + "sub/rec.csv"), dir + "sub/rec.csv") << folder;
        EXPECT_EQ(RelativeName("/tmp/logo.png"), "/tmp/logo.png") << folder;
        EXPECT_EQ(AbsoluteName("rec.csv"), dir + "rec.csv") << folder;
        EXPECT_EQ(AbsoluteName("sub/x.csv"), dir + "sub/x.csv") << folder;
        EXPECT_EQ(AbsoluteName("/tmp/logo.png"), "/tmp/logo.png") << folder;
        // Storing a name and reading it back must give the same file: "rec.csv" goes in with its
        // folder, loses it, and gets it back.
        EXPECT_EQ(AbsoluteName(RelativeName(dir + "rec.csv")), dir + "rec.csv") << folder;
        // An empty name means no file. Prefixing it would turn it into the project folder.
        EXPECT_EQ(AbsoluteName(""), "") << folder;
        // The title drops folder and extension, and dots in the folder must not cut it:
        // "/srv/plant.v2/plant.skop" gives "plant".
        EXPECT_EQ(TitleName(dir + "plant.skop"), "plant") << folder;
    }
    // A project never saved has no folder: its names stay as the user gave them.
    ProjectDir.clear();
    EXPECT_EQ(AbsoluteName("rec.csv"), "rec.csv");
    EXPECT_EQ(RelativeName("/tmp/rec.csv"), "/tmp/rec.csv");
    // This name has 31 characters, just under the 32 at which LongNamesAreCutInTheTitle expects a
    // cut, so it must come through whole.
    ProjectDir = ExtractDir("/home/user/a.b/a-rather-long-project-name-here.skop");
    EXPECT_EQ(TitleName("/home/user/a.b/a-rather-long-project-name-here.skop"), "a-rather-long-project-name-here");
}

// Stands in for the main window. File dialogs are answered from strings a test sets beforehand,
// and most calls leave a mark in Log in the order they arrive, so a test can compare the whole
// sequence as one string.
class TFakeWindow : public TFileHandlingHooks {
public:
    bool AskOpenFile(const TResString& title, std::string& path) override {
        // Logs the text built into the resource string, not its translation, so the expected logs
        // do not depend on the language in force.
        Log += std::string("open-dialog:") + title.Text + ";";
        path = OpenAnswer;
        // An empty answer plays the user who cancels. A test that sets nothing therefore cancels
        // every dialog.
        return !OpenAnswer.empty();
    }
    bool AskSaveFile(const TResString& title, std::string& path) override {
        Log += std::string("save-dialog:") + title.Text + ";";
        path = SaveAnswer;
        return !SaveAnswer.empty();
    }
    void ShowWarning(const QString& text) override {
        Log += "warning;";
        // Warnings are kept instead of shown, because a modal box would wait for a click that no
        // one makes.
        Warnings.push_back(text);
    }
    void SetWindowTitle(const std::string& title) override { Title = title; }
    // This mark is how a test sees that the open project was about to be emptied. A refused file
    // must leave no "clear;" in the log.
    void BeforeClear() override { Log += "clear;"; }
    // Has a real effect, unlike the hooks around it: without it the old instruments would still be
    // there after a new project or a load.
    void ClearWorksheets() override { TSheet::EmptyWorkspace(); }
    void ClosePropertyPanel() override {}
    void ShowLoadingCover(bool visible) override { Log += visible ? "cover;" : "uncover;"; }
    void SelectPage(int page) override { Page = page; }
    void SelectFirstSheetTab() override {}

    test::TProjectWorkspace* Workspace = nullptr;
    std::string OpenAnswer, SaveAnswer, Title, Log;
    std::vector<QString> Warnings;
    // Starts outside the page numbers, so a check for page 1 fails if no page was selected.
    int Page = -1;
};

// Gives each test its own temporary folder, workspace and fake window, and a TFileHandling that
// talks to that window.
class FileHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window.Workspace = &ws;
        // Path and folder are globals and outlive a test. Left over, they would make the next save
        // go to the old name without a dialog.
        ProjectPath.clear();
        ProjectDir.clear();
    }
    // Puts back the delay that the cancelling test sets to 0. It stands here and not at the end of
    // that test because TearDown also runs after a failed ASSERT.
    void TearDown() override { OpenProgressDelayMs = 1000; }
    std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }
    std::string Write(const char* name, const std::string& text) const {
        const std::string path = PathOf(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps line ends and zero
        // bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A project open under a name, with a change not yet saved.
    void OpenSomething() {
        // The order matters: "Druck" is saved, "Neu" is added afterwards. The file then holds one
        // instrument and memory two, so simply reading keep.skop again cannot pass for an
        // untouched project.
        TSKNumericDisp::CreateInstance()->SetDenom("Druck");
        files.SaveProjectAsFile(PathOf("keep.skop"));
        TSKNumericDisp::CreateInstance()->SetDenom("Neu");
        MarkModified();
        // Drops what the save logged, so that later checks see just the calls of the open under
        // test.
        window.Log.clear();
    }
    void ExpectSomethingStillOpen(const std::string& what) {
        // Guards the two index accesses below. A failing ASSERT leaves this helper but not the
        // test that called it, which is why each message carries the case in question.
        ASSERT_EQ(CurrentSheet->ElementList.size(), 2u) << what;
        EXPECT_EQ(CurrentSheet->ElementList[0]->Denom(), "Druck") << what;
        EXPECT_EQ(CurrentSheet->ElementList[1]->Denom(), "Neu") << what;
        EXPECT_EQ(ProjectPath, PathOf("keep.skop")) << what;
        EXPECT_EQ(window.Title, "keep - Skopra") << what;
        EXPECT_TRUE(ProjectModified) << what;
    }

    QTemporaryDir dir;
    test::TProjectWorkspace ws;
    TFakeWindow window;
    // Declared after window because it is built with it: members are constructed in this order and
    // destroyed in reverse, so window outlives files.
    TFileHandling files{window};
};

TEST_F(FileHandlingTest, SavingANewProjectAsksForANameAndTitlesTheWindowWithIt) {
    TSKNumericDisp::CreateInstance()->SetDenom("Druck");
    window.SaveAnswer = PathOf("Anlage.skop");
    // SetUp cleared ProjectPath, so the project has no name yet and the save must ask for one.
    files.SaveCurrentProject();
    EXPECT_EQ(window.Log, "save-dialog:Speichern unter;");
    EXPECT_EQ(window.Title, "Anlage - Skopra");
    EXPECT_EQ(ProjectDir, dir.path().toStdString() + "/");

    window.Log.clear();
    files.SaveCurrentProject(); // a named project is saved without a dialog
    EXPECT_EQ(window.Log, "");

    // Starting a new project has to drop the name as well as the instruments. Otherwise the next
    // save would overwrite Anlage.skop with an empty project.
    files.NewProject();
    EXPECT_EQ(window.Title, "Skopra");
    EXPECT_TRUE(ProjectPath.empty());
    EXPECT_EQ(window.Page, 1);
    EXPECT_TRUE(CurrentSheet->ElementList.empty());

    window.Log.clear();
    window.OpenAnswer = PathOf("Anlage.skop");
    files.OpenProject();
    // The order is the point: the name is asked for first, the old project is cleared after that,
    // and the cover goes up and comes down again around the rest.
    EXPECT_EQ(window.Log, "open-dialog:Öffnen;clear;cover;uncover;");
    ASSERT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_EQ(CurrentSheet->ElementList[0]->Denom(), "Druck");
    EXPECT_EQ(window.Title, "Anlage - Skopra");
}

TEST_F(FileHandlingTest, CancellingTheOpenDialogLeavesTheProjectUntouched) {
    TSKNumericDisp::CreateInstance();
    ProjectPath = PathOf("keep.skop");
    // OpenAnswer is still empty, so the fake dialog reports a cancel.
    files.OpenProject();
    EXPECT_EQ(CurrentSheet->ElementList.size(), 1u);
    EXPECT_EQ(ProjectPath, PathOf("keep.skop"));
}

// Regression: garbage, or a text without a known set, opened as an empty project under the
// file's name, and the next save overwrote the file.
TEST_F(FileHandlingTest, ARefusedFileKeepsTheOpenProjectAndSaysWhy) {
    ::mkdir(PathOf("folder.skop").c_str(), 0755);
    ::mkfifo(PathOf("pipe.skop").c_str(), 0644);
    // Each row is a file that must be refused, with its reason. The garbage row needs its explicit
    // length of 18 because of the zero bytes, and although it contains SKSHEET it is refused as
    // binary. Its literal is split after \x7f because the E would otherwise be read as another hex
    // digit. The huge row is 8 bytes over the limit, the length of its header line.
    const struct {
        std::string Path;
        const char* Reason;
    } cases[] = {
        {Write("garbage.skop", std::string("\x7f" "ELF\x02\x01\x01\0\0\0SKSHEET\n", 18)),
         "Die Datei enthält Binärdaten; sie ist kein Skopra-Projekt."},
        {Write("notes.skop", "Einkaufsliste\nSalz\nSKLATER\nname \"x\"\n"),
         "Die Datei enthält keinen Abschnitt, den Skopra kennt; sie ist kein Skopra-Projekt."},
        {Write("huge.skop", "SKSHEET\n" + std::string(TFileLoad::MaxProjectBytes, ' ')),
         "Die Datei ist größer als 16 MB; so groß ist kein Skopra-Projekt."},
        {PathOf("absent.skop"), "Die Datei gibt es nicht."},
        {PathOf("folder.skop"), "Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."},
        // Opened without waiting for a writer: nothing waits on a pipe.
        {PathOf("pipe.skop"), "Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."},
    };
    // One open project serves all rows, so a refusal that damaged it would also show up in the
    // rows that follow.
    OpenSomething();
    for (const auto& c : cases) {
        window.Warnings.clear();
        EXPECT_FALSE(files.OpenProjectFile(c.Path));
        ASSERT_EQ(window.Warnings.size(), 1u) << c.Path;
        // The message has four parts: what failed, the path as given, the reason, and the
        // assurance that the open project is unchanged. ExpectSomethingStillOpen then checks that
        // the assurance holds.
        EXPECT_EQ(window.Warnings[0].toStdString(), "Fehler beim Öffnen der Datei.\n\n" + c.Path + "\n" + c.Reason +
                                                        "\n\nDas geöffnete Projekt bleibt unverändert.");
        ExpectSomethingStillOpen(c.Path);
    }
    EXPECT_EQ(window.Log.find("clear;"), std::string::npos); // nothing was emptied
}

TEST_F(FileHandlingTest, AnEmptyFileOpensAsANewProject) {
    OpenSomething();
    // An empty file is accepted, unlike a text without a known set. It replaces the open project,
    // takes over its file name for the title and clears the modified mark that OpenSomething left.
    EXPECT_TRUE(files.OpenProjectFile(Write("empty.skop", "")));
    EXPECT_TRUE(window.Warnings.empty());
    EXPECT_TRUE(CurrentSheet->ElementList.empty());
    EXPECT_EQ(window.Title, "empty - Skopra");
    EXPECT_FALSE(ProjectModified);
}

TEST_F(FileHandlingTest, WhatALoadLeftBehindIsListedOnceWithItsLines) {
    const std::string path = Write("damaged.skop", "\xEF\xBB\xBFSKGENERAL\nshowCompileState true\n"
                                                   "SKSHEET\nname \"Halle\"\n"
                                                   "SKLATER\nmode 3\n"
                                                   "SKNUMERICDISP\ndenom \"Druck\"\nsize x=12a y=3\n"
                                                   "source \"" + std::string(300, '1') + "\"\n"
                                                   "SKLATER\n"
                                                   "SKNUMERICDISP\ndenom \"Temp");
    EXPECT_TRUE(files.OpenProjectFile(path));
    EXPECT_EQ(test::TProjectWorkspace::Name(0), "Halle"); // the mark hid no set
    // The second instrument exists although its denom could not be read: a bad value costs the
    // entry, not the object.
    ASSERT_EQ(CurrentSheet->ElementList.size(), 2u);
    // All troubles go into a single warning. One box for each would make the user click through
    // them.
    ASSERT_EQ(window.Warnings.size(), 1u);
    EXPECT_EQ(window.Warnings[0].toStdString(),
              "Das Projekt wurde geöffnet, aber nicht alles in der Datei konnte übernommen werden:\n\n"
              "Unbekannte Abschnitte werden übergangen und beim nächsten Speichern nicht mitgespeichert: "
              "„SKLATER“ (Zeile 5)\n"
              "Zeile 9: der Wert von „size“ ist nicht lesbar und wurde übergangen.\n"
              "Zeile 10: die Formel von „source“ ist länger als 255 Zeichen; das Instrument bleibt ohne Formel.\n"
              "Zeile 13: der Wert von „denom“ ist nicht lesbar und wurde übergangen.\n"
              "Zeile 13: die Datei endet hier, im Abschnitt „SKNUMERICDISP“; sie ist wohl abgeschnitten und der "
              "Abschnitt unvollständig.");
}

TEST_F(FileHandlingTest, ALongListOfTroublesIsCut) {
    TLoadResult result;
    for (int line = 1; line <= 20; ++line)
        result.Issues.push_back({TLoadIssue::BadValue, line, "count"});
    const QStringList lines = LoadIssuesText(result).split('\n');
    // Twenty issues give two lines of introduction, the second of them blank, then the first 12
    // issues and one line that counts the rest: 20 - 12 = 8.
    EXPECT_EQ(lines.size(), 2 + 12 + 1);
    EXPECT_EQ(lines.back(), QString::fromUtf8("… und 8 weitere."));
    // A name from the file is shown as it stands, even where it looks like a placeholder.
    const TLoadResult odd{{{TLoadIssue::UnknownSet, 3, "SK%1%2"}}};
    // With chained QString::arg calls, the "%1%2" inside the name would itself be filled in by a
    // later argument.
    EXPECT_TRUE(LoadIssuesText(odd).endsWith(QString::fromUtf8("„SK%1%2“ (Zeile 3)"))) << LoadIssuesText(odd).toStdString();
}

TEST_F(FileHandlingTest, CancellingASlowOpenBringsBackTheProjectThatWasOpen) {
    std::string big = "SKSHEET\nname \"Viele\"\n";
    for (int i = 0; i < 50; ++i)
        big += "SKNUMERICDISP\ndenom \"N" + std::to_string(i) + "\"\n";
    const std::string path = Write("big.skop", big);
    OpenSomething();
    // The progress shows at once here, and the user cancels as soon as it does.
    OpenProgressDelayMs = 0;
    bool seen = false;
    QTimer user;
    // A zero interval fires whenever the event loop gets a turn. OpenProjectFile does not return
    // until it is done, so the click can happen only while the open itself lets events through.
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                // Records both that the dialog appeared and that it carried the right label. The
                // check after the open fails if either was missing.
                seen = d->labelText() == QString::fromUtf8("Projekt wird geöffnet …");
                if (auto* cancel = d->findChild<QPushButton*>())
                    QTest::mouseClick(cancel, Qt::LeftButton);
                // Stops after the first hit, so that the dialog is not clicked a second time while
                // it closes.
                user.stop();
            }
    });
    user.start();
    EXPECT_FALSE(files.OpenProjectFile(path));
    // Needed when the dialog never appeared and the timer is therefore still running.
    user.stop();
    EXPECT_TRUE(seen);
    // The project restored must include "Neu", which was never saved, so it cannot come from
    // keep.skop on disk.
    ExpectSomethingStillOpen("after cancelling");
    // Cancelling is the user's own choice and is not reported as an error.
    EXPECT_TRUE(window.Warnings.empty());
}

TEST_F(FileHandlingTest, AFailedSaveNamesThePathAndTheReason) {
    ::mkdir(PathOf("folder.skop").c_str(), 0755);
    const struct {
        std::string Path;
        const char* Reason;
    } cases[] = {
        {PathOf("no/such/dir/x.skop"), "Den Ordner gibt es nicht."},
        {PathOf("folder.skop"), "Unter diesem Namen steht ein Ordner."},
    };
    for (const auto& c : cases) {
        window.Warnings.clear();
        // Setting the path by hand skips the dialog, so the save goes straight to a place that
        // cannot be written.
        ProjectPath = c.Path;
        MarkModified();
        files.SaveCurrentProject();
        ASSERT_EQ(window.Warnings.size(), 1u);
        EXPECT_EQ(window.Warnings[0].toStdString(), "Das Projekt wurde nicht gespeichert.\n\n" + c.Path + "\n" + c.Reason);
        EXPECT_EQ(ProjectPath, c.Path); // the next save tries the same file again
        // The mark must survive a failed save, or the changes would count as stored.
        EXPECT_TRUE(ProjectModified);
    }
}

// Regression: the save error showed an information icon, no path and no reason.
TEST_F(FileHandlingTest, TheWarningBoxHasAWarningIconAndTheReasonInTheUsersLanguage) {
    // The language is global. It goes back to "de" further down, because the other tests compare
    // German texts.
    TLanguage::SetLanguage("en");
    // Built while English is in force and shown after the switch back to German, so the box must
    // display the text it is handed and not make its own.
    const QString text = SaveErrorText("/media/stick/plant.skop", ENOSPC);
    EXPECT_EQ(text.toStdString(), "The project was not saved.\n\n/media/stick/plant.skop\nThere is no space left on the disk.");
    // ENOSPC has a sentence of its own. EIO falls back to a general one with the number of the
    // system error, which is 5.
    EXPECT_EQ(OpenRefusalText("/x.skop", {TFileRefusal::CannotOpen, EIO}).toStdString(),
              "Error while opening the file.\n\n/x.skop\nThe file cannot be read (system error 5).\n\n"
              "The open project stays as it was.");
    TLanguage::SetLanguage("zh");
    EXPECT_TRUE(SaveErrorText("/p.skop", EROFS).contains(QString::fromUtf8("只读")));
    TLanguage::SetLanguage("de");

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString shown;
    // ShowWarningBox blocks in the event loop of its box, so the inspection has to be queued
    // before the call. It runs once that loop starts, and accept() ends the box; without it the
    // test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            icon = box->icon();
            shown = box->text();
            box->accept();
        }
    });
    ShowWarningBox(nullptr, text);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(shown, text);
}

TEST_F(FileHandlingTest, LongNamesAreCutInTheTitle) {
    const std::string name = std::string(40, 'n') + ".skop";
    window.SaveAnswer = PathOf(name.c_str());
    files.SaveProjectAs();
    // The name of 40 letters is cut to 32 before " - Skopra" is added. The extension does not
    // count, and the file itself keeps its full name.
    EXPECT_EQ(window.Title, std::string(32, 'n') + " - Skopra");
}

} // namespace
