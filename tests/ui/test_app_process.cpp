// The program started as a process: the command line is applied at the first idle moment and
// the start-up report shows the state it left.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The defaults are values no test expects, so a field absent from the report fails its check
// instead of passing as 0.
struct Report {
    int page = -2;
    int connected = -1;
    QString title;
};

// The program has to exit by itself within 30 seconds; otherwise it is killed and the untouched
// defaults come back.
Report Start(const QStringList& args, const QString& workDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SKOPRA_STARTUP_REPORT", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(SKOPRA_APP_PATH, args);
    Report r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Lets the killed process finish before p is destroyed.
        p.waitForFinished();
        return r;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    for (const QString& field : out.split(' ')) {
        if (field.startsWith("page="))
            r.page = field.mid(5).toInt();
        else if (field.startsWith("connected="))
            r.connected = field.mid(10).toInt();
    }
    // The title may hold spaces, so it is cut from the whole output and has to come last:
    // "title=demo - Skopra" would split into three fields above.
    const auto t = out.indexOf("title=");
    if (t >= 0)
        r.title = out.mid(t + 6);
    return r;
}

class AppProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // f closes at the end of SetUp, which flushes the text before a test starts the program.
        QFile f(dir.filePath("demo.skop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SKSHEET\nname \"Motor\"\n");
    }
    QTemporaryDir dir;
};

TEST_F(AppProcess, FreshStartIsTheEditPageWithoutAFileName) {
    const Report r = Start({}, dir.path());
    EXPECT_EQ(r.page, 1);
    EXPECT_EQ(r.connected, 0);
    EXPECT_EQ(r.title, "Skopra");
}

TEST_F(AppProcess, ProjectFromTheWorkingFolderThenRunMode) {
    const Report r = Start({"demo.skop", "-RUNMODE"}, dir.path());
    EXPECT_EQ(r.page, 0);
    EXPECT_EQ(r.title, "demo - Skopra");
}

// The working folder differs from the project's here, so only the full path can find the file.
TEST_F(AppProcess, ProjectByPathOpensInEditMode) {
    const Report r = Start({dir.filePath("demo.skop")}, QDir::tempPath());
    EXPECT_EQ(r.page, 1);
    EXPECT_EQ(r.title, "demo - Skopra");
}

TEST_F(AppProcess, ConnectAloneIsIgnored) {
    const Report r = Start({"-connect"}, dir.path());
    EXPECT_EQ(r.page, 1);
    EXPECT_EQ(r.connected, 0);
}

} // namespace
