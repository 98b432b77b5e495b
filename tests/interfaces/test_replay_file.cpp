// Reading recordings back: the recorder's rows in every layout it writes, the files a replay
// refuses and why, and the page's channel list.
#include "uReplayFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace skopra;

namespace {

// Scratch folder that lives as long as its object: the destructor removes it with everything in
// it, also when an ASSERT leaves the test early.
struct TempDir {
    std::string Path;
    TempDir() {
        // mkdtemp overwrites the six X in place, so the template has to be a writable array, not a
        // string literal.
        char t[] = "/tmp/skopra-replay-XXXXXX";
        Path = ::mkdtemp(t);
    }
    ~TempDir() { std::system(("rm -rf '" + Path + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is returned. A name used again replaces the earlier file, which the case
        // loops rely on.
        std::ofstream(Path + "/" + name, std::ios::binary) << text;
        return Path + "/" + name;
    }
};

struct Parsed {
    std::vector<TReplayRow> Rows;
    // Null means the file was read to its end. When it is set, Rows still holds the rows read
    // before the failure.
    const TResString* Reason = nullptr;
    std::string Line; // of the failure
    std::vector<int> Named;
};

// Every row of a file through the real source and parser, as the replay thread reads it.
Parsed ParseFile(const std::string& path) {
    Parsed out;
    TReplaySource src;
    TPortFailure f;
    if (!src.Open(path, f)) {
        out.Reason = f.Reason;
        return out;
    }
    TReplayParser parser;
    std::string_view line;
    for (;;) {
        const TReplaySource::TRead r = src.NextLine(line);
        if (r == TReplaySource::TRead::End)
            break;
        // The parser was not given the line that failed, so its number is one past the parser's
        // count: a file that fails on its first line gives 0 + 1, "1".
        if (r != TReplaySource::TRead::Line) {
            out.Reason = &ureplayport::sbroken;
            out.Line = std::to_string(parser.Line() + 1);
            break;
        }
        // A line can also give neither a row nor a failure, as headings do; the loop then simply
        // reads on.
        const TReplayParser::TResult res = parser.Feed(line);
        if (res == TReplayParser::TResult::Row)
            out.Rows.push_back(parser.Row());
        if (res == TReplayParser::TResult::Bad) {
            out.Reason = parser.Failure().Reason;
            out.Line = parser.Failure().Arg1;
            break;
        }
    }
    out.Named = parser.NamedChannels();
    return out;
}

TEST(ReplayFile, ReadsEveryLayoutTheRecorderWrites) {
    TempDir dir;
    // Times and Fields run in parallel, one entry per row. Row number and time are not part of
    // Fields: "1;0,52;12,5;on" gives the time 0.52 and the fields "12,5" and "on", with the
    // decimal comma left in the text. Two rows with the same time are both kept.
    struct Case {
        const char* Name;
        const char* Text;
        std::vector<double> Times;
        std::vector<std::vector<std::string>> Fields;
    } cases[] = {
        {"csv, numbered, appended once, CR LF, a quoted text over two lines",
         "sep=;\n--- 14.12.2026 10:47.24 ---\n1;0,52;12,5;on\r\n2;1,02;12,6;\"two\nlines \"\"q\"\"\"\n"
         "--- 14.12.2026 11:00.00 ---\n3;1,50;-3E-5;off",
         {0.52, 1.02, 1.50},
         {{"12,5", "on"}, {"12,6", "two\nlines \"q\""}, {"-3E-5", "off"}}},
        {"csv, time only, an empty column", "sep=;\n--- x ---\n0.00;1;;3\n0.25;2;;4\n",
         {0.0, 0.25},
         {{"1", "", "3"}, {"2", "", "4"}}},
        {"blanks between the columns", "--- 1.1.2026 1:00.00 ---\n1 0,10 7\n2 0,10 8\n",
         {0.10, 0.10},
         {{"7"}, {"8"}}},
    };
    for (const Case& c : cases) {
        const Parsed p = ParseFile(dir.Write("rec.csv", c.Text));
        EXPECT_EQ(p.Reason, nullptr) << c.Name << ": " << (p.Reason ? p.Reason->Text : "");
        ASSERT_EQ(p.Rows.size(), c.Times.size()) << c.Name;
        for (std::size_t i = 0; i < p.Rows.size(); ++i) {
            EXPECT_DOUBLE_EQ(p.Rows[i].Time, c.Times[i]) << c.Name << " row " << i;
            EXPECT_EQ(p.Rows[i].Fields, c.Fields[i]) << c.Name << " row " << i;
        }
    }
}

TEST(ReplayFile, ARowOfNamesGivesTheChannelsOfPlainChannelFormulas) {
    TempDir dir;
    // Number and time take no place in the result, so #5 is column 0. "#6*2" is a formula and
    // "#1000" is out of range, both giving -1; the blanks around "#12" do not matter.
    const Parsed p = ParseFile(dir.Write("n.csv", "sep=;\nNr;Zeit;#5;#6*2; #12 ;#1000\n1;0,00;1;2;3;4\n"));
    ASSERT_EQ(p.Reason, nullptr);
    EXPECT_EQ(p.Named, (std::vector<int>{5, -1, 12, -1}));
    // The page's list goes first, "-" and gaps leave a column to its name.
    EXPECT_EQ(ReplayChannels("7;-;;#8", p.Named, 4), (std::vector<int>{7, -1, 12, 8}));
    // Blanks separate too, but a run of them counts once, unlike ";;", which leaves a gap. The
    // third column has neither entry nor name and gets -1.
    EXPECT_EQ(ReplayChannels("7  9", {}, 3), (std::vector<int>{7, 9, -1}));
    EXPECT_EQ(ReplayChannels("", p.Named, 4), p.Named);
    // With no names to fall back on, an entry that is no valid channel gives -1. Channel 0 is
    // valid.
    EXPECT_EQ(ReplayChannels("1000;x;0", {}, 3), (std::vector<int>{-1, -1, 0}));
}

TEST(ReplayFile, BadFilesNameTheirReasonAndLine) {
    TempDir dir;
    struct Case {
        const char* Name;
        std::string Text;
        const TResString* Reason;
        const char* Line;
        std::size_t RowsBefore;
    } cases[] = {
        {"no time stamps", "sep=;\n--- x ---\n1;12,5\n", &ureplayport::snotime, "3", 0},
        {"a time and nothing else", "0,10\n", &ureplayport::snovalues, "1", 0},
        {"names twice, no data", "a;b\nc;d\n", &ureplayport::snotime, "2", 0},
        {"a column more", "sep=;\n1;0,10;5\n2;0,20;6;7\n", &ureplayport::scolumns, "3", 1},
        {"time goes back", "1;0,50;5\n2;0,40;6\n", &ureplayport::sbackwards, "2", 1},
        {"time no number", "1;0,50;5\n2;abc;6\n", &ureplayport::snotime, "2", 1},
        {"quote closed inside a field", "0,1;\"ab\"c;5\n", &ureplayport::sbroken, "1", 0},
        {"a line beyond the buffer", "0,1;5\n0,2;" + std::string(TReplaySource::MaxLine + 10, 'x') + "\n",
         &ureplayport::sbroken, "2", 1},
    };
    for (const Case& c : cases) {
        const Parsed p = ParseFile(dir.Write("bad.csv", c.Text));
        // Reasons are compared by address, so the same text in another resource string would not
        // pass.
        EXPECT_EQ(p.Reason, c.Reason) << c.Name << ": " << (p.Reason ? p.Reason->Text : "none");
        EXPECT_EQ(p.Line, c.Line) << c.Name;
        EXPECT_EQ(p.Rows.size(), c.RowsBefore) << c.Name;
    }
}

TEST(ReplayFile, OnlyARegularFileIsOpenedAndNeverReadWhole) {
    TempDir dir;
    const std::string fifo = dir.Path + "/fifo.csv";
    // Nothing opens the other end, so a plain blocking open for reading would wait here forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string Path;
        const TResString* Reason;
    } cases[] = {{fifo, &ureplayport::snotfile},
                 {dir.Path, &ureplayport::snotfile},
                 {dir.Path + "/none.csv", &ureplayport::smissing},
                 {"", &ureplayport::snofile},
                 {"/dev/null", &ureplayport::snotfile}};
    for (const Case& c : cases) {
        TReplaySource src;
        TPortFailure f;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(src.Open(c.Path, f)) << c.Path;
        EXPECT_EQ(f.Reason, c.Reason) << c.Path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "a FIFO is not waited on";
    }
    // 2 GB without a line end (a sparse file: no disk taken): refused at the first line, at once.
    const std::string big = dir.Path + "/big.csv";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole that reads as zero bytes. The cast comes before
    // the shift because 2 << 30 is 2147483648, one more than a 32-bit int holds.
    ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
    ::close(fd);
    const auto start = std::chrono::steady_clock::now();
    const Parsed p = ParseFile(big);
    EXPECT_EQ(p.Reason, &ureplayport::sbroken);
    EXPECT_EQ(p.Line, "1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A field that is a number as a whole becomes an F command, other text an S command: "12,5" is a
// number, "12,5 V" is not. An empty field or the channel -1 appends nothing.
TEST(ReplayFile, CommandsAreWhatADeviceSends) {
    struct Case {
        int Channel;
        const char* Field;
        const char* Command;
    } cases[] = {{5, "12,5", "#5F12,5;"}, {5, "-1.5e3", "#5F-1.5e3;"}, {25, "Test", "#25STest;"},
                 {25, "12,5 V", "#25S12,5 V;"}, {7, "", ""}, {-1, "3", ""}, {0, "Hallo", "#0SHallo;"}};
    for (const Case& c : cases) {
        std::string out;
        AppendReplayCommand(out, c.Channel, c.Field);
        EXPECT_EQ(out, c.Command) << c.Field;
    }
}

} // namespace
