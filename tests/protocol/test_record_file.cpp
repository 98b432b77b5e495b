// Recording files: only regular files of their own are opened (never through a link, never a
// FIFO or device, never waiting), places outside the project folder only with the user's
// agreement, and a failed write leaves the file ending at a whole line.
#include "uRecordFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

using namespace skopra;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/skopra-recfile-XXXXXX";
        Root = ::mkdtemp(dirTemplate);
        Project = Root + "/plant.v2";
        Outside = Root + "/outside";
        ::mkdir(Project.c_str(), 0755);
        ::mkdir(Outside.c_str(), 0755);
        ForgetRecordChoices();
        RecordConsent = {};
        RecordConsent.ProjectFile = [this] { return ProjectFile; };
        RecordConsent.Ask = [this](const std::string& path) {
            Asked.push_back(path);
            return Answer;
        };
        RecordConsent.Remembered = [this](const std::string& project, const std::string& path) {
            return Kept.count(project + "|" + path) > 0;
        };
        RecordConsent.Remember = [this](const std::string& project, const std::string& path) {
            Kept.insert(project + "|" + path);
        };
    }
    void TearDown() override {
        RecordConsent = {};
        ForgetRecordChoices();
        std::system(("rm -rf '" + Root + "'").c_str());
    }

    std::string Root, Project, Outside;
    std::string ProjectFile = "";
    std::vector<std::string> Asked;
    bool Answer = false;
    std::set<std::string> Kept;
};

TEST_F(RecordFileTest, OnlyARegularFileOfItsOwnIsOpenedAndNothingElseIsTouched) {
    ProjectFile = Project + "/p.skop";
    Write(Outside + "/precious.txt", "precious\n");
    ::symlink((Outside + "/precious.txt").c_str(), (Project + "/planted.csv").c_str());
    ::symlink((Outside + "/none.txt").c_str(), (Project + "/dangling.csv").c_str());
    ::link((Outside + "/precious.txt").c_str(), (Project + "/hardlink.csv").c_str());
    ::mkfifo((Project + "/fifo.csv").c_str(), 0644);
    ::mkdir((Project + "/folder.csv").c_str(), 0755);
    struct Case {
        std::string path;
        const TResString* why;
    } cases[] = {
        {Project + "/planted.csv", &urecordfile::snotregular},
        {Project + "/dangling.csv", &urecordfile::snotregular},
        {Project + "/hardlink.csv", &urecordfile::snotregular},
        {Project + "/fifo.csv", &urecordfile::snotregular},
        {Project + "/folder.csv", &urecordfile::snotregular},
        {Project + "/missing/rec.csv", &urecordfile::snofolder},
        {Project + "/../outside/rec.csv", &urecordfile::soutside},
        {Outside + "/rec.csv", &urecordfile::soutside},
        {"/dev/full", &urecordfile::soutside},
    };
    for (const bool fresh : {true, false})
        for (const Case& c : cases) {
            TRecordFile f;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(f.Open(c.path, fresh)) << c.path;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
            EXPECT_EQ(f.Failure(), c.why) << c.path << ": " << (f.Failure() ? f.Failure()->Key : "none");
            EXPECT_FALSE(f.IsOpen());
        }
    EXPECT_EQ(Read(Outside + "/precious.txt"), "precious\n");
    EXPECT_FALSE(std::ifstream(Outside + "/none.txt").good());
    EXPECT_FALSE(std::ifstream(Outside + "/rec.csv").good());

    // Devices are refused as such where writing anywhere is the user's own choice.
    ProjectFile.clear();
    TRecordFile device;
    EXPECT_FALSE(device.Open("/dev/full", true));
    EXPECT_EQ(device.Failure(), &urecordfile::snotregular);
}

TEST_F(RecordFileTest, AFifoWithAReaderIsRefusedWithoutWaiting) {
    const std::string fifo = Project + "/fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TRecordFile f;
    EXPECT_FALSE(f.Open(fifo, true));
    EXPECT_EQ(f.Failure(), &urecordfile::snotregular);
    ::close(reader);
}

TEST_F(RecordFileTest, FreshEmptiesAndAppendKeepsAFileInsideTheProject) {
    ProjectFile = Project + "/p.skop";
    const std::string path = Project + "/sub/../rec.csv";
    Write(Project + "/rec.csv", "old\n");
    ::mkdir((Project + "/sub").c_str(), 0755);
    TRecordFile f;
    ASSERT_TRUE(f.Open(path, false));
    EXPECT_EQ(f.Path(), Project + "/rec.csv");
    EXPECT_TRUE(f.Write("more\n"));
    f.Close();
    EXPECT_EQ(Read(Project + "/rec.csv"), "old\nmore\n");
    ASSERT_TRUE(f.Open(path, true));
    EXPECT_TRUE(f.Write("new\n"));
    f.Close();
    EXPECT_EQ(Read(Project + "/rec.csv"), "new\n");
    EXPECT_TRUE(Asked.empty());
}

TEST_F(RecordFileTest, OutsideTheProjectFolderOnlyWithTheUsersAgreement) {
    ProjectFile = Project + "/p.skop";
    const std::string target = Outside + "/rec.csv";
    Write(target, "precious\n");

    // "No" is asked once, naming the resolved path, and the file stays as it was.
    TRecordFile f;
    EXPECT_FALSE(f.Open(Project + "/../outside/rec.csv", true));
    EXPECT_FALSE(f.Open(target, true));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], target);
    EXPECT_EQ(Read(target), "precious\n");
    EXPECT_NE(f.FailureText(nullptr).indexOf(QString::fromStdString(target)), -1);

    // Another project asks on its own; a "yes" is remembered for that project.
    ProjectFile = Project + "/other.skop";
    Answer = true;
    EXPECT_TRUE(f.Open(target, false));
    f.Close();
    EXPECT_TRUE(f.Open(target, false));
    f.Close();
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Kept.count(ProjectFile + "|" + target), 1u);

    // A file the user picked in a dialog needs no question.
    ProjectFile = Project + "/third.skop";
    NoteChosenRecordFile(Outside + "/picked.csv");
    EXPECT_TRUE(f.Open(Outside + "/picked.csv", true));
    EXPECT_EQ(Asked.size(), 2u);
    f.Close();

    // Without a question installed the answer is "no"; a project never saved asks nothing.
    RecordConsent.Ask = nullptr;
    EXPECT_FALSE(f.Open(Outside + "/x.csv", true));
    ProjectFile.clear();
    EXPECT_TRUE(f.Open(Outside + "/x.csv", true));
}

TEST_F(RecordFileTest, AFailedWriteEndsTheFileAtItsLastWholeLine) {
    const std::string path = Project + "/rec.csv";
    TRecordFile f;
    ASSERT_TRUE(f.Open(path, true));
    ASSERT_TRUE(f.Write("head\n"));
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += "row " + std::to_string(i) + " with some text\n";
    // A file-size limit makes the write stop part way, as a full disk does.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 10000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool written = f.Write(rows);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(f.Failure(), &urecordfile::swriteerror);
    EXPECT_FALSE(f.IsOpen());
    const std::string file = Read(path);
    ASSERT_GT(file.size(), 5000u);
    EXPECT_LE(file.size(), 10000u);
    EXPECT_EQ(file.back(), '\n');
    EXPECT_EQ(file, "head\n" + rows.substr(0, file.size() - 5));
    EXPECT_EQ(f.Kept(), file.size() - 5);

    // Rows that hold a line break of their own are cut at a row's end.
    ASSERT_TRUE(f.Open(path, true));
    const std::string quoted = "1;\"a\nb\"\n2;\"c\nd\"\n";
    small.rlim_cur = 15; // within the second row, after its quoted line break
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::size_t ends[] = {8, 16};
    EXPECT_FALSE(f.Write(quoted, ends));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(Read(path), "1;\"a\nb\"\n");
}

} // namespace
