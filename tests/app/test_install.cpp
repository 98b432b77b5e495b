// The program as a package installs it: cmake --install into a staging folder, then the
// installed skopra started from there on the installed demo project, away from the build and the
// checkout, so that a program which looks for its resources in either fails here.
#include "SkopraProcess.h"

#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sys/stat.h>

using namespace skopra::test;

namespace {

const std::string ProjectType = "application/x-skopra-project";

// What the command prints on standard output, and its exit status.
std::pair<std::string, int> Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return {out, -1};
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dirTemplate[] = "/tmp/skopra-install-XXXXXX";
        Stage = ::mkdtemp(dirTemplate);
        Usr = Stage + "/usr";
        InstallLog = Output("DESTDIR=" + Quoted(Stage) + " " + Quoted(CMAKE_COMMAND) + " --install " +
                            Quoted(BUILD_DIR) + " --prefix /usr 2>&1");
        // Started from the staging folder: nothing of the build lies around it.
        ::chdir(Stage.c_str());
    }
    static void TearDownTestSuite() {
        ::chdir("/");
        std::system(("rm -rf " + Quoted(Stage)).c_str());
    }
    void SetUp() override { ASSERT_EQ(InstallLog.second, 0) << InstallLog.first; }

    static inline std::string Stage, Usr;
    static inline std::pair<std::string, int> InstallLog;
};

TEST_F(Installed, FilesLieInTheStandardFolders) {
    for (const char* program : {"bin/skopra", "bin/skopra-devsim"}) {
        struct stat st{};
        ASSERT_EQ(::stat((Usr + "/" + program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXOTH) << program;
    }
    for (const char* file :
         {"share/skopra/examples/demo.skop", "share/skopra/examples/demo-device.txt",
          "share/applications/org.skopra.Skopra.desktop", "share/metainfo/org.skopra.Skopra.metainfo.xml",
          "share/mime/packages/skopra.xml", "share/icons/hicolor/scalable/apps/skopra.svg",
          "share/man/man1/skopra.1.gz", "share/man/man1/skopra-devsim.1.gz", "share/doc/skopra/copyright",
          "share/doc/skopra/changelog.gz"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(Usr + "/" + file))) << file;
    // An icon theme takes a picture's size from its folder.
    for (int size : {48, 128}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const QImage icon(QString::fromStdString(Usr + "/share/icons/hicolor/" + dir + "/apps/skopra.png"));
        EXPECT_EQ(icon.size(), QSize(size, size)) << dir;
    }
    const std::string metainfo = ReadFile(Usr + "/share/metainfo/org.skopra.Skopra.metainfo.xml");
    EXPECT_NE(metainfo.find("<release version=\"" PROJECT_VERSION "\""), std::string::npos);
}

TEST_F(Installed, DesktopEntryOpensProjectFilesByTheirType) {
    const std::string entry = ReadFile(Usr + "/share/applications/org.skopra.Skopra.desktop");
    EXPECT_NE(entry.find("\nExec=skopra %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=" + ProjectType + ";\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=skopra\n"), std::string::npos) << entry;

    // The type as a desktop finds it once the package's trigger has built the database.
    const auto [log, status] = Output(Quoted(UPDATE_MIME_DATABASE) + " " + Quoted(Usr + "/share/mime") + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    ::setenv("XDG_DATA_DIRS", (Usr + "/share:/usr/share").c_str(), 1);
    QTemporaryDir dir;
    const QString named = dir.filePath("plant.skop"), unnamed = dir.filePath("plant");
    for (const QString& path : {named, unnamed}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SKGENERAL\nshowCompileState true\nSKSHEET\nname \"Blatt 1\"\n");
    }
    QMimeDatabase db;
    const QMimeType byName = db.mimeTypeForFile(named, QMimeDatabase::MatchExtension);
    EXPECT_EQ(byName.name().toStdString(), ProjectType);
    EXPECT_TRUE(byName.inherits("text/plain"));
    // Without the extension, the first set of a saved project tells.
    EXPECT_EQ(db.mimeTypeForFile(unnamed, QMimeDatabase::MatchContent).name().toStdString(), ProjectType);
    ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(Installed, ProgramLoadsEveryInstrumentOfTheInstalledDemo) {
    const std::string demo = Usr + "/share/skopra/examples/demo.skop";
    // The instruments the file holds: each instrument's set and the name it gives.
    std::vector<std::string> expected;
    const std::regex header("SK[A-Za-z]+");
    const std::vector<std::string> notInstruments{"SKGENERAL", "SKSHEET", "SKCOMPORT", "SKUDPPORT", "SKMQTTPORT"};
    bool instrument = false;
    std::istringstream lines(ReadFile(demo));
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, header))
            instrument = std::find(notInstruments.begin(), notInstruments.end(), line) == notInstruments.end();
        else if (instrument && line.rfind("denom \"", 0) == 0)
            expected.push_back(line.substr(7, line.size() - 8));
    }
    ASSERT_GE(expected.size(), 15u);

    std::ofstream(Stage + "/script.txt") << "report " << Stage << "/report.txt\nquit\n";
    ::setenv("SKOPRA_SCRIPT", (Stage + "/script.txt").c_str(), 1);
    SkopraProcess app(Usr + "/bin/skopra", {demo}, Stage + "/skopra.log");
    const int status = app.Wait(60000);
    ::unsetenv("SKOPRA_SCRIPT");
    const std::string log = ReadFile(Stage + "/skopra.log");
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(Complaints(log), "") << log;

    // Report lines of instruments: two blanks, the class, a blank, the name.
    std::vector<std::string> loaded;
    std::istringstream report(ReadFile(Stage + "/report.txt"));
    for (std::string line; std::getline(report, line);)
        if (line.rfind("  ", 0) == 0)
            loaded.push_back(line.substr(line.find(' ', 2) + 1));
    EXPECT_EQ(loaded, expected) << ReadFile(Stage + "/report.txt");
}

// Without a display: these print and end before any window is made.
TEST_F(Installed, VersionAndHelpNeedNoDisplayAndSpeakTheUsersLanguage) {
    const std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE QT_QPA_PLATFORM=xcb ";
    const std::string skopra = " " + Quoted(Usr + "/bin/skopra");
    const auto [version, versionStatus] = Output(program + "LC_ALL=C.UTF-8" + skopra + " --version");
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(version, "Skopra " PROJECT_VERSION "\n");

    const struct {
        const char* Locale;
        const char* Args;
        const char* Usage;
    } cases[] = {
        {"C.UTF-8", "--help", "Aufruf: skopra"},                  // the program's own language
        {"de_DE.UTF-8", "--help", "Aufruf: skopra"},
        {"en_GB.UTF-8", "--help", "Usage: skopra"},
        {"zh_CN.UTF-8", "--help", "用法：skopra"},
        {"fr_FR.UTF-8", "--help", "Aufruf: skopra"},              // not spoken: German
        {"zh_CN.UTF-8", "-lang=en --help", "Usage: skopra"},      // the option wins
        {"en_US.UTF-8", "--help -LANG=ZH", "用法：skopra"},
    };
    for (const auto& c : cases) {
        const auto [help, status] = Output(program + "LC_ALL=" + c.Locale + skopra + " " + c.Args);
        EXPECT_EQ(status, 0) << c.Locale << " " << c.Args;
        EXPECT_EQ(help.rfind(c.Usage, 0), 0u) << c.Locale << " " << c.Args << "\n" << help;
        for (const char* option : {"-lang=de|en|zh", "-fullscreen", "-fullwindow", "-runmode", "-connect",
                                   "--version", "--help"})
            EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option << "\n" << help;
    }
}

} // namespace
