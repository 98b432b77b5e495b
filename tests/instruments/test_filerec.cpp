// The file recorder: the rows in its file for the columns' values, separators, numbering and
// time stamps, the rewrite at the first connection and the append afterwards, and its set.
#include "TestWorkspace.h"
#include "uSKFileRec.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace skopra;

namespace {

// Line ends are dropped, so this cannot tell whether the last row was finished with one; ReadAll
// keeps the bytes for that check.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Matches a line such as "--- <date> 10:15.30 ---", with a point before the seconds. The date part
// is left open because it depends on the locale.
bool IsHeader(const std::string& line) {
    static const std::regex header(R"(--- .+ \d\d:\d\d\.\d\d ---)");
    return std::regex_match(line, header);
}

// Every test records into its own temporary folder and with a clock it moves by hand, so both the
// path and the time stamps are predictable.
class FileRecTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKFileRec::FileSet)
            TSKFileRec::BuildFileSet();
        ASSERT_TRUE(dir.isValid());
        // The project folder and the tick count are hooks that the recorder asks. They are set
        // before it is created, and the path ends in a slash because the file name is appended to
        // it.
        SKProjectDir = [this] { return dir.path().toStdString() + "/"; };
        SKAbsoluteName = nullptr;
        TSKFileRec::TickCount = [this] { return now; };
        rec = static_cast<TSKFileRec*>(TSKFileRec::CreateInstance());
        rec->SetFileName("");
    }
    void TearDown() override {
        // The terminal is disconnected while the hooks are still in place, so the recorder can
        // close its file with them. They are cleared afterwards because they capture this fixture.
        Terminal->Disconnect();
        TSKFileRec::TickCount = nullptr;
        SKProjectDir = nullptr;
    }
    // Columns are numbered from 1, and an empty string leaves a column without a formula. The
    // sources must be compiled before the next connection.
    void Columns(std::initializer_list<const char*> sources) {
        rec->SetChannelQty(int(sources.size()));
        int i = 1;
        for (const char* s : sources)
            rec->SetColumnSource(i++, s);
        CompileAll();
    }
    // Connects, receives the commands (moving the clock on by step ms before each), writes at
    // one tick and disconnects.
    std::vector<std::string> Record(std::initializer_list<const char*> commands, int step = 0) {
        Terminal->Connect();
        for (const char* c : commands) {
            now += step;
            ws.Receive(c);
        }
        Terminal->RefreshAll();
        now += step;
        Terminal->Disconnect();
        return Lines(Path());
    }
    std::string Path() const { return dir.path().toStdString() + "/record.dat"; }

    QTemporaryDir dir;
    std::int64_t now = 1000;
    test::TWorkspace ws;
    TSKFileRec* rec = nullptr;
};

TEST_F(FileRecTest, CsvRowsWithNumbersTimeStampsEmptyAndTextColumns) {
    Columns({"#5", "", "#7", "#8*2"});
    rec->SetCsvFormat(true);
    rec->SetTimeStamp(true);
    ws.Receive("#7Son;");
    ws.Receive("#8F1,5;"); // before the connection: columns keep their last value
    // The step of 260 ms comes before each of the four commands, so the three for channel 5 arrive
    // at 260, 780 and 1040 ms and are stamped 0,26, 0,78 and 1,04. The one for channel 8 at 520 ms
    // makes no row, but turns the last column from 1.5 * 2 = 3 into -2 * 2 = -4.
    const auto lines = Record({"#5F12,5;", "#8F-2;", "#5F12,6;", "#5SText mit Leer;"}, 260);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "sep=;");
    EXPECT_TRUE(IsHeader(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "1;0,26;12,5;;on;3");
    EXPECT_EQ(lines[3], "2;0,78;12,6;;on;-4");
    EXPECT_EQ(lines[4], "3;1,04;Text mit Leer;;on;-4");
}

TEST_F(FileRecTest, TheHeaderDatesInTheUsersLocaleAndNeverInEnglishWordsWithoutOne) {
    const QDate today = QDate::currentDate();
    struct Case {
        QLocale Locale;
        QString Date;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), today.toString("dd.MM.yy")},
        {QLocale(QLocale::English, QLocale::UnitedStates), today.toString("M/d/yy")},
        // No locale chosen: the C locale would name the month in English.
        {QLocale::c(), today.toString("yyyy-MM-dd")},
    };
    Columns({"#5"});
    for (const Case& c : cases) {
        QLocale::setDefault(c.Locale);
        rec->ResetValue(); // the next connection writes the file anew
        const auto lines = Record({"#5F1;"});
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with("--- " + c.Date.toStdString() + " ")) << lines[0];
        EXPECT_TRUE(IsHeader(lines[0])) << lines[0];
    }
    // The default locale applies to the whole process, so it is set back for the tests that
    // follow.
    QLocale::setDefault(QLocale::system());
}

TEST_F(FileRecTest, SpaceSeparatedWithoutNumbering) {
    Columns({"#5+1", "#6"});
    rec->SetNumberRows(false);
    // Only the two commands for channel 5 make rows, and each takes channel 6 as it stands then:
    // first 1 + 1 beside 2, then 0.000001 + 1 beside 1E20.
    const auto lines = Record({"#6F2;", "#5F1;", "#6F1E20;", "#5F0,000001;"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(IsHeader(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "2 2");
    EXPECT_EQ(lines[2], "1,000001 1E20");
}

TEST_F(FileRecTest, TextWithLineBreaksStaysInItsRow) {
    Columns({"#5", "#6"});
    rec->SetCsvFormat(true);
    ws.Receive("#6F1;");
    Terminal->Connect();
    ws.Receive("#5Sa\r\"b\";");
    ws.Receive("#5Sc\nd;");
    ws.Receive("#5S\"plain\";");
    Terminal->RefreshAll();
    Terminal->Disconnect();
    // The file is read as one string because a quoted text may contain a line feed, which Lines
    // would take for the end of a row.
    std::ifstream in(Path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text with a carriage return or line feed is put in quotes and its own quotes are doubled.
    // Text that only contains quotes, as in row 3, is written unchanged.
    EXPECT_NE(text.find("\n1;\"a\r\"\"b\"\"\";1\n2;\"c\nd\";1\n3;\"plain\";1\n"), std::string::npos) << text;
}

TEST_F(FileRecTest, OnlyColumnOneMakesRows) {
    Columns({"#5", "#6"});
    // Channel 6 feeds column 2, so its three commands change that column's value but leave just
    // the header in the file.
    const auto lines = Record({"#6F1;", "#6F2;", "#6SX;"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsHeader(lines[0]));
}

TEST_F(FileRecTest, ReconnectingAppendsAndContinuesNumbersAndTimeUntilReset) {
    Columns({"#5"});
    rec->SetTimeStamp(true);
    Record({"#5F1;", "#5F2;"}, 500);
    now += 60000; // disconnected time does not count
    // The first recording ran for 1500 ms, two commands and the closing step of 500 ms each. The
    // minute in between is left out, so the next row is stamped 1500 + 500 = 2000 ms, and its
    // number goes on with 3.
    const auto lines = Record({"#5F3;"}, 500);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(IsHeader(lines[0]));
    EXPECT_EQ(lines[1], "1 0,50 1");
    EXPECT_EQ(lines[2], "2 1,00 2");
    EXPECT_TRUE(IsHeader(lines[3]));
    EXPECT_EQ(lines[4], "3 2,00 3");

    // Resetting the values makes the next connection write the file anew, with numbers and time
    // from the start.
    ResetAllValues();
    const auto fresh = Record({"#5F4;"}, 100);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[1], "1 0,10 4");
}

TEST_F(FileRecTest, InvalidColumnRecordsNothing) {
    Columns({"#5", "#6+"});
    // The file is still opened and gets its header, but a formula that does not compile in any
    // column keeps all rows out.
    const auto lines = Record({"#5F1;"});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(rec->AllValid());
    rec->ShowCompileState();
    EXPECT_EQ(rec->Frame->PenColor, clCompileInvalid);
}

TEST_F(FileRecTest, FileNameRules) {
    Columns({"#5"});
    EXPECT_EQ(rec->FilePath(), Path());
    rec->SetFileName("other.csv");
    EXPECT_EQ(rec->FilePath(), dir.path().toStdString() + "/other.csv");
    EXPECT_EQ(rec->FileLabel()->text(), "other.csv");
}

// Regression: a recorder pointed at a missing folder kept quiet and looked as if it recorded.
TEST_F(FileRecTest, AFileThatCannotBeOpenedIsShownRedWithItsReason) {
    QStringList notices;
    // The hook refers to the local list, so it must be cleared before the test ends.
    RecordNotice = [&](const QString& line) { notices << line; };
    Columns({"#5"});
    const std::string path = dir.path().toStdString() + "/missing/dir/x.dat";
    rec->SetFileName(path);
    // A recorder hidden in run mode would hide its failure too, so the failed opening has to make
    // it visible again.
    rec->hide(); // hidden in run mode
    Terminal->Connect();
    EXPECT_FALSE(rec->Opened());
    ws.Receive("#5F1;");
    Terminal->RefreshAll();
    Terminal->Disconnect();
    EXPECT_FALSE(rec->Started());
    EXPECT_EQ(rec->Frame->PenColor, clRed);
    EXPECT_FALSE(rec->isHidden());
    const QString reason = QString::fromUtf8(urecordfile::snofolder.Text) + "\n" + QString::fromStdString(path);
    EXPECT_EQ(rec->RecordFailure(), reason);
    EXPECT_EQ(rec->toolTip(), reason);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Rekorder: ")) << notices[0].toStdString();

    // Once the file can be written the recorder records, and stops showing the failure.
    rec->SetFileName("");
    Terminal->Connect();
    EXPECT_TRUE(rec->Opened());
    EXPECT_TRUE(rec->RecordFailure().isEmpty());
    EXPECT_NE(rec->Frame->PenColor, clRed);
    Terminal->Disconnect();
    RecordNotice = nullptr;
}

// Regression: a full disk stopped the file mid-row and the recorder went on as if it recorded.
TEST_F(FileRecTest, AFailedWriteEndsAtAWholeRowStopsAndNumbersOnFromThere) {
    QStringList notices;
    RecordNotice = [&](const QString& line) { notices << line; };
    Columns({"#5", "#6"});
    ws.Receive("#6SText;");
    Terminal->Connect();
    // All 20000 rows wait in the buffer until one RefreshAll, so the write runs into the limit
    // partway through them.
    for (int i = 0; i < 20000; ++i)
        ws.Receive(("#5F" + std::to_string(i) + ";").c_str());
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit on the file size is lowered, so the old value can be restored right
    // after the tick and the later connection can write again. 50000 bytes hold roughly 3,500 of
    // these rows, well inside the bounds checked below.
    small.rlim_cur = 50000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Terminal->RefreshAll();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(rec->Opened());
    EXPECT_EQ(rec->Frame->PenColor, clRed);
    EXPECT_TRUE(rec->RecordFailure().startsWith(QString::fromUtf8(urecordfile::swriteerror.Text)));
    EXPECT_EQ(notices.size(), 1);
    ws.Receive("#5F1;"); // after the failure nothing more is collected
    Terminal->RefreshAll();
    Terminal->Disconnect();

    auto lines = Lines(Path());
    ASSERT_GT(lines.size(), 1000u);
    ASSERT_LT(lines.size(), 20000u);
    // The header is not a row. Row n holds the value n - 1, so the last line must be complete and
    // match its own number.
    const std::size_t rows = lines.size() - 1;
    EXPECT_EQ(lines.back(), std::to_string(rows) + " " + std::to_string(rows - 1) + " Text");
    EXPECT_EQ(ReadAll(Path()).back(), '\n');

    // The next connection appends and numbers on from the last row in the file.
    Terminal->Connect();
    ws.Receive("#5F7;");
    Terminal->RefreshAll();
    Terminal->Disconnect();
    lines = Lines(Path());
    EXPECT_TRUE(IsHeader(lines[lines.size() - 2]));
    // The rows that did not reach the file use up no numbers, so the count goes on from the last
    // one written and not from 20000.
    EXPECT_EQ(lines.back(), std::to_string(rows + 1) + " 7 Text");
    RecordNotice = nullptr;
}

TEST_F(FileRecTest, ManyRowsBetweenTwoTicksAllReachTheFile) {
    Columns({"#5", "#6", "#7", "#8", "#9", "#10", "#11", "#12", "#13", "#14"});
    for (int c = 6; c <= 14; ++c)
        ws.Receive(("#" + std::to_string(c) + "F7;").c_str());
    Terminal->Connect();
    for (int tick = 0; tick < 3; ++tick) {
        for (int i = 0; i < 5000; ++i)
            ws.Receive(("#5F" + std::to_string(tick * 5000 + i) + ";").c_str());
        Terminal->RefreshAll();
    }
    Terminal->Disconnect();
    const auto lines = Lines(Path());
    // Three ticks of 5000 rows and the header make 15001 lines. The last value is 2 * 5000 + 4999
    // = 14999, followed by the nine channels that were filled before connecting.
    ASSERT_EQ(lines.size(), 15001u);
    EXPECT_EQ(lines[15000], "15000 14999 7 7 7 7 7 7 7 7 7");
}

// Rows beyond what the buffer holds between two ticks are not silently lost: the file says how
// many are missing, and the numbering goes on after the gap.
TEST_F(FileRecTest, RowsBeyondTheBufferLimitAreNamedInTheFile) {
    const int limit = TSKFileRec::RowBufferLimit;
    TSKFileRec::RowBufferLimit = 50;
    // The limit is taken when a recorder is created, so the fixture's one is replaced while the
    // small limit is set. The old limit can then be restored before any row is recorded.
    delete rec;
    rec = static_cast<TSKFileRec*>(TSKFileRec::CreateInstance());
    rec->SetFileName("");
    TSKFileRec::RowBufferLimit = limit;
    Columns({"#5"});
    Terminal->Connect();
    for (int i = 0; i < 80; ++i)
        ws.Receive(("#5F" + std::to_string(i) + ";").c_str());
    Terminal->RefreshAll();
    ws.Receive("#5F80;");
    Terminal->RefreshAll();
    Terminal->Disconnect();
    const auto lines = Lines(Path());
    // Of the 80 rows 50 fit and 30 are lost, so the file has the header, 50 rows, the note and the
    // row of the second tick. That row is number 81, as lost rows keep their numbers.
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[1], "1 0");
    EXPECT_EQ(lines[50], "50 49");
    EXPECT_EQ(lines[51], "--- 30 Zeilen verloren ---");
    EXPECT_EQ(lines[52], "81 80");
}

TEST_F(FileRecTest, CountIsLimitedAndOnlyUsedColumnsAreStored) {
    TFLSet& set = *TSKFileRec::FileSet;
    CurrentObject = TFLObject::Of<TSKElement>(rec);
    set.Find("channelQty")->Load("15");
    EXPECT_EQ(rec->ChannelQty(), 10);
    set.Find("channelQty")->Load("0");
    EXPECT_EQ(rec->ChannelQty(), 1);

    // Written as the project file writes a set: the flags are read entry by entry.
    auto saved = [&set](TSKFileRec* r) {
        CurrentObject = TFLObject::Of<TSKElement>(r);
        std::string keys;
        for (const auto& e : set.Entries) {
            if (!e->SaveFlag)
                continue;
            CurrentIndex = e->Index;
            e->Save();
            keys += e->Key + " ";
        }
        return keys;
    };
    auto* second = static_cast<TSKFileRec*>(TSKFileRec::CreateInstance());
    rec->SetChannelQty(2);
    second->SetChannelQty(4);
    const std::string tail = "showDenom showSource position size file ordinal timestamp csvfile hideInRun ";
    // Both recorders share one set, so the second save must bring back source3 and source4, which
    // the first one left out.
    EXPECT_EQ(saved(rec), "denom channelQty source source2 " + tail);
    EXPECT_EQ(saved(second), "denom channelQty source source2 source3 source4 " + tail);

    second->SetColumnSource(4, "#44");
    second->SetShowName(false);
    auto* copy = static_cast<TSKFileRec*>(second->Duplicate());
    EXPECT_EQ(copy->ColumnSource(4), "#44");
    EXPECT_EQ(copy->ChannelQty(), 4);
    EXPECT_FALSE(copy->ShowName());
}

TEST_F(FileRecTest, CaptionShowsNameAndFormulaAsChosen) {
    rec->SetSource("#5");
    EXPECT_EQ(rec->NameLabel()->text(), "Rekorder=#5");
    rec->SetShowSource(false);
    EXPECT_EQ(rec->NameLabel()->text(), "Rekorder");
    rec->SetShowName(false);
    // With the name off, the equals sign stays in front of the formula; without a formula the
    // caption is empty and has no lone equals sign.
    rec->SetShowSource(true);
    EXPECT_EQ(rec->NameLabel()->text(), "=#5");
    rec->SetSource("");
    EXPECT_EQ(rec->NameLabel()->text(), "");
}

} // namespace
