// Hostile projects run by the program itself: recorder and console-recording files that point
// outside the project folder, through planted links, at FIFOs or into missing folders. Nothing
// outside the project folder may change, the window must keep answering, and the user must be
// told why a recording does not run. The program plays the user's steps itself (SKOPRA_SCRIPT).
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace skopra::test;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every entry below dir but the one folder skipped: its kind and, for files, its content.
void Snapshot(const std::string& dir, const std::string& skip, std::map<std::string, std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        if (path == skip)
            continue;
        struct stat st {};
        ::lstat(path.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            out[path] = "dir";
            Snapshot(path, skip, out);
        } else if (S_ISREG(st.st_mode)) {
            out[path] = "file:" + ReadFile(path);
        } else {
            out[path] = "other:" + std::to_string(st.st_mode);
        }
    }
    ::closedir(d);
}

// The report line that begins with head, empty if there is none.
std::string Line(const std::string& report, const std::string& head) {
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0)
            return line;
    return {};
}

struct TRun {
    int Exit = -1;
    std::string Report, Output;
};

class RecordSafety : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/skopra-recsafe-XXXXXX";
        Root = ::mkdtemp(dirTemplate);
        Outside = Root + "/outside";
        ::mkdir(Outside.c_str(), 0755);
        WriteFile(Outside + "/precious.txt", "precious\n");
        // The program starts where a user might: in a folder of its own, so a name resolved
        // against the working folder would show there.
        ::mkdir((Root + "/cwd").c_str(), 0755);
        ::mkdir((Root + "/config").c_str(), 0755);
        ::setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + Root + "'").c_str());
    }

    // Writes the project with the two file names into folder (below Root), runs it connected
    // and returns what the program reported.
    TRun Run(const std::string& folder, const std::string& recFile, const std::string& consFile,
             const std::string& extraSteps = "") {
        Project = Root + "/" + folder;
        ::mkdir(Project.c_str(), 0755);
        const std::string path = Project + "/hostile.skop";
        WriteFile(path, "SKGENERAL\nconsoleActive true\nconsoleRecActive true\nconsoleRecFile \"" + consFile +
                            "\"\nSKUDPPORT\nip \"127.0.0.1\"\nport \"" + std::to_string(FreeUdpPort()) +
                            "\"\nclientIp \"127.0.0.1\"\nclientPort \"" + std::to_string(Device.Port) +
                            "\"\nSKSHEET\nname \"Blatt 1\"\nSKFILEREC\ndenom \"Rekorder\"\nsource \"#5\"\n"
                            "position x=20 y=20\nfile \"" +
                            recFile + "\"\n");
        WriteFile(Root + "/script.txt", extraSteps + "page 0\nconnect\nwait 300\nreport " + Root +
                                            "/report.txt\ndisconnect\nquit\n");
        ::setenv("SKOPRA_SCRIPT", (Root + "/script.txt").c_str(), 1);
        char cwd[4096];
        const std::string back = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_EQ(::chdir((Root + "/cwd").c_str()), 0);
        TRun run;
        {
            SkopraProcess app(SKOPRA_PATH, {path}, Root + "/skopra.log");
            run.Exit = app.Wait(30000); // the window answers: the script gets to its end
        }
        EXPECT_EQ(::chdir(back.c_str()), 0);
        ::unsetenv("SKOPRA_SCRIPT");
        run.Report = ReadFile(Root + "/report.txt");
        run.Output = ReadFile(Root + "/skopra.log");
        ::unlink((Root + "/report.txt").c_str());
        return run;
    }
    std::map<std::string, std::string> Around() {
        std::map<std::string, std::string> s;
        Snapshot(Root, Project, s);
        s.erase(Root + "/script.txt");
        s.erase(Root + "/skopra.log");
        s.erase(Root + "/report.txt");
        s.erase(Root + "/config"); // the user's settings
        for (auto it = s.begin(); it != s.end();)
            it = it->first.rfind(Root + "/config/", 0) == 0 ? s.erase(it) : std::next(it);
        return s;
    }

    std::string Root, Outside, Project;
    UdpDevice Device;
};

struct THostile {
    const char* Name;
    std::function<void(const std::string& project, const std::string& outside)> Plant;
    std::string RecFile, ConsFile; // $O stands for the folder outside
    const char* Reason;            // German text the user is told
    bool Asked;                    // the user is asked (and says no)
};

std::string Expand(std::string s, const std::string& outside) {
    if (const std::size_t at = s.find("$O"); at != std::string::npos)
        s.replace(at, 2, outside);
    return s;
}

TEST_F(RecordSafety, HostileFileNamesChangeNothingOutsideAndSayWhy) {
    const THostile cases[] = {
        {"dotdot", nullptr, "../outside/rec.csv", "../outside/cons.txt",
         "Aufzeichnung nicht erlaubt: Datei liegt außerhalb des Projektordners", true},
        {"absolute", nullptr, "$O/abs.csv", "$O/abs.txt",
         "Aufzeichnung nicht erlaubt: Datei liegt außerhalb des Projektordners", true},
        {"link",
         [](const std::string& p, const std::string& o) {
             ::symlink((o + "/precious.txt").c_str(), (p + "/planted.csv").c_str());
             ::symlink((o + "/precious.txt").c_str(), (p + "/planted.txt").c_str());
         },
         "planted.csv", "planted.txt", "Aufzeichnung nicht möglich: keine gewöhnliche Datei", false},
        {"fifo",
         [](const std::string& p, const std::string&) {
             ::mkfifo((p + "/fifo.csv").c_str(), 0644);
             ::mkfifo((p + "/fifo.txt").c_str(), 0644);
         },
         "fifo.csv", "fifo.txt", "Aufzeichnung nicht möglich: keine gewöhnliche Datei", false},
        {"unwritable", nullptr, "nofolder/rec.csv", "nofolder/cons.txt",
         "Aufzeichnung nicht möglich: Ordner nicht gefunden", false},
    };
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.Name);
        Project = Root + "/" + c.Name;
        ::mkdir(Project.c_str(), 0755);
        if (c.Plant)
            c.Plant(Project, Outside);
        const auto before = Around();
        const TRun run = Run(c.Name, Expand(c.RecFile, Outside), Expand(c.ConsFile, Outside));
        ASSERT_EQ(run.Exit, 0) << run.Output;
        EXPECT_EQ(Complaints(run.Output), "");
        EXPECT_EQ(Around(), before);

        const std::string cons = Line(run.Report, "consrec ");
        EXPECT_EQ(cons.rfind("consrec recording 1 open 0 lamp ff tip " + std::string(c.Reason), 0), 0u)
            << cons;
        const std::string rec = Line(run.Report, "recorder ");
        EXPECT_EQ(rec.rfind("recorder Rekorder open 0 visible 1 frame ff tip " + std::string(c.Reason), 0),
                  0u)
            << rec;
        // One console line for each of the two recordings.
        std::istringstream lines(run.Report);
        int told = 0;
        for (std::string line; std::getline(lines, line);)
            told += line.rfind("console ", 0) == 0 && line.find(c.Reason) != std::string::npos;
        EXPECT_EQ(told, 2) << run.Report;
        EXPECT_EQ(run.Output.find("recordquestion") != std::string::npos, c.Asked) << run.Output;
        if (c.Asked)
            EXPECT_NE(run.Output.find("recordquestion " + Outside + "/"), std::string::npos) << run.Output;
    }
}

// Regression: in a folder whose name holds a dot the files went to the working folder.
TEST_F(RecordSafety, RelativeNamesLandInAProjectFolderWithDotsAndSpaces) {
    const std::string folder = ".hidden plant.v2";
    ::mkdir((Root + "/" + folder).c_str(), 0755);
    ::mkdir((Root + "/" + folder + "/sub").c_str(), 0755);
    Project = Root + "/" + folder;
    const auto before = Around();
    const TRun run = Run(folder, "sub/rec.csv", "cons.txt");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_EQ(Around(), before);
    EXPECT_EQ(Line(run.Report, "consrec "), "consrec recording 1 open 1 lamp ff00 tip ");
    EXPECT_EQ(Line(run.Report, "recorder ").rfind("recorder Rekorder open 1 visible 0 ", 0), 0u)
        << run.Report;
    EXPECT_EQ(ReadFile(Project + "/sub/rec.csv").rfind("--- ", 0), 0u);
    EXPECT_EQ(ReadFile(Project + "/cons.txt").rfind("--- ", 0), 0u);
}

// A "yes" lets the project write there, and is remembered in the user's settings (not in the
// project) so the next start asks no more.
TEST_F(RecordSafety, AnAgreedPlaceOutsideIsWrittenAndRemembered) {
    TRun run = Run("agreed", "../outside/rec.csv", "cons.txt", "recordanswer yes\n");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find("recordquestion " + Outside + "/rec.csv"), std::string::npos) << run.Output;
    EXPECT_EQ(Line(run.Report, "recorder ").rfind("recorder Rekorder open 1 ", 0), 0u) << run.Report;
    EXPECT_EQ(ReadFile(Outside + "/rec.csv").rfind("--- ", 0), 0u);

    run = Run("agreed", "../outside/rec.csv", "cons.txt");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_EQ(run.Output.find("recordquestion"), std::string::npos) << run.Output;
    EXPECT_EQ(Line(run.Report, "recorder ").rfind("recorder Rekorder open 1 ", 0), 0u) << run.Report;
}

} // namespace
