// The console page: splitting channel-0 texts into lines, the memo's line limit, recording with
// header lines and appending, and the way in through the decoder.

#include "uConsoleSheet.h"
#include "uTermSheet.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace skopra {
namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTerminal = std::make_unique<TTerminal>();
        // The global must point to this test's own terminal before anything is decoded; TearDown
        // clears it because the object dies with the fixture.
        Terminal = fTerminal.get();
        Cons.FileName = Dir.filePath("log.txt").toStdString();
    }
    void TearDown() override { Terminal = nullptr; }
    // Runs Update once after the whole batch, so texts in one list reach the memo together.
    // Whether a text was accepted is ignored here; tests that care call AddCommand themselves.
    void Receive(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) {
            bool accepted = false;
            Cons.AddCommand(t, accepted);
        }
        Cons.Update();
    }
    QString Memo() const { return Sheet.Memo1->toPlainText(); }
    // Opens the file anew on each call and reads it in binary, so line ends are seen as written. A
    // missing file gives an empty string.
    std::string File() const {
        std::ifstream f(Cons.FileName, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::unique_ptr<TTerminal> fTerminal;
    QTemporaryDir Dir;
    TConsoleSheet Sheet;
    // Declared after Sheet because it keeps a pointer to it: members are destroyed in reverse
    // order, so the sheet outlives it.
    TCons Cons{&Sheet};
};

TEST_F(ConsoleTest, TextsAreSplitIntoLines) {
    // The first character picks the kind: S and F are taken in either case, while X, a digit or an
    // empty text adds nothing. A backslash followed by n ends a line, as do CR and LF each on its
    // own, so "a\r\nb" gives an empty line between. Texts without a line end join up: "12,3" and
    // "4" become "12,34".
    struct Case {
        std::vector<std::string> texts;
        const char* memo;
    } cases[] = {
        {{"SEins\\n"}, "Eins\n"},
        {{"SEins\\n", "SZwei"}, "Eins\nZwei"},
        {{"F12,3", "F4"}, "12,34"},
        {{"Sa\r\nb"}, "a\n\nb"},
        {{"Sa\\nb\\n\\nc"}, "a\nb\n\nc"},
        {{"sx", "fy"}, "xy"},
        {{"Xnope", "", "5abc"}, ""},
        {{"S\\"}, "\\"},
        {{"Sback\\slash"}, "back\\slash"},
        {{"S25\xC2\xB0" "C"}, "25\u00B0C"}, // UTF-8 as devices send it
        {{"S\xE6\xB8\xA9\xE5\xBA\xA6\\n"}, "\u6E29\u5EA6\n"},
    };
    for (const Case& c : cases) {
        // Needed for every case, since a new text continues the memo's last line.
        Sheet.Memo1->clear();
        Receive(c.texts);
        EXPECT_EQ(Memo(), c.memo) << c.texts.front();
    }
}

TEST_F(ConsoleTest, MemoKeepsTheLast200Lines) {
    for (int i = 0; i < 300; ++i)
        Receive({"SLine " + std::to_string(i) + "\\n"});
    EXPECT_EQ(Sheet.Memo1->blockCount(), TCons::MaxLines);
    EXPECT_EQ(Sheet.Memo1->document()->firstBlock().text(), "Line 101");
    EXPECT_EQ(Sheet.Memo1->document()->lastBlock().previous().text(), "Line 299");
}

TEST_F(ConsoleTest, ALineThatNeverEndsIsBrokenInTheMemoOnly) {
    Cons.Recording = true;
    Cons.ConnectStarted();
    for (int i = 0; i < 100; ++i)
        Receive({"F" + std::string(100, '7')});
    Cons.ConnectEnded();
    for (QTextBlock b = Sheet.Memo1->document()->firstBlock(); b.isValid(); b = b.next())
        EXPECT_LE(b.text().size(), TCons::MaxLineLength);
    // 100 texts of 100 digits without a line end. Breaking them up may add line ends but must lose
    // no digit, and the file keeps all 10000 in one run.
    EXPECT_EQ(Memo().count('7'), 10000);
    const std::string file = File();
    EXPECT_NE(file.find(std::string(10000, '7')), std::string::npos);
}

TEST_F(ConsoleTest, ClearLeavesOneBlank) {
    Receive({"Sa\\nb"});
    Cons.ClearMemo();
    EXPECT_EQ(Memo(), " ");
}

TEST_F(ConsoleTest, NothingIsTakenWhenNeitherShownNorRecorded) {
    Cons.Active = false;
    // Preset to the opposite of the expected result, so the check fails if AddCommand leaves it
    // untouched.
    bool accepted = true;
    Cons.AddCommand("SEins", accepted);
    EXPECT_FALSE(accepted);
    // Recording alone is enough for a text to be accepted, even with the page inactive and no file
    // open yet.
    Cons.Recording = true;
    Cons.AddCommand("SEins", accepted);
    EXPECT_TRUE(accepted);
}

TEST_F(ConsoleTest, RecordingOnlyWritesTheFileNotTheMemo) {
    Cons.Active = false;
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    ASSERT_TRUE(Cons.FileOpen);
    Receive({"SEins\\n", "F12,3"});
    Cons.ConnectEnded();
    EXPECT_FALSE(Cons.FileOpen);
    EXPECT_EQ(Memo(), "");
    const QString file = QString::fromStdString(File());
    // The header ends in a time such as 12:34.56 before the closing dashes. "12,3" never got a
    // line end, yet it is in the file once the connection has ended.
    EXPECT_TRUE(QRegularExpression("^--- [^\n]+ \\d\\d:\\d\\d\\.\\d\\d ---\nEins\n12,3$").match(file).hasMatch())
        << file.toStdString();
}

TEST_F(ConsoleTest, SecondConnectionAppendsAfterAnEmptyLineAndANewHeader) {
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    Receive({"SEins\\n"});
    Cons.ConnectEnded();
    Cons.ConnectStarted();
    Receive({"SZwei\\n"});
    Cons.ConnectEnded();
    const QString file = QString::fromStdString(File());
    const QRegularExpression two("^--- [^\n]+ ---\nEins\n\n--- [^\n]+ ---\nZwei\n$");
    EXPECT_TRUE(two.match(file).hasMatch()) << file.toStdString();
    // Headers and the separating empty line go to the file only; the memo shows just the received
    // lines.
    EXPECT_EQ(Memo(), "Eins\nZwei\n");
}

TEST_F(ConsoleTest, ChoosingAnotherFileStartsItAnew) {
    {
        // The inner block closes the stream, so the old content is on disk before the console
        // opens the same file.
        std::ofstream old(Dir.filePath("other.txt").toStdString());
        old << "old content\n";
    }
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    Cons.ConnectEnded();
    // A finished recording makes the next one append. Choosing another file clears that flag, so
    // the next connection truncates it.
    EXPECT_TRUE(Cons.AppendNext);
    ASSERT_TRUE(Cons.SetChosenFile(Dir.filePath("other.txt").toStdString()));
    EXPECT_FALSE(Cons.AppendNext);
    Cons.ConnectStarted();
    EXPECT_FALSE(Cons.SetChosenFile("elsewhere.txt")); // not while the file is open
    Cons.ConnectEnded();
    // Read through Cons.FileName, so this also shows that the refused "elsewhere.txt" did not
    // replace the chosen name.
    EXPECT_EQ(File().rfind("--- ", 0), 0u); // truncated, no old content
}

// Regression: recording into a missing folder kept its lamp green and made no file.
TEST_F(ConsoleTest, AFileThatCannotBeOpenedShowsRedWithItsReason) {
    TColor rec = 0;
    QString tip;
    Cons.SetStatusFrameConsRec = [&](TColor c) { rec = c; };
    Cons.SetRecordTip = [&](const QString& t) { tip = t; };
    const std::string path = Dir.filePath("no-such-folder/log.txt").toStdString();
    Cons.FileName = path;
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    EXPECT_FALSE(Cons.FileOpen);
    const QString reason = QString::fromUtf8(urecordfile::snofolder.Text) + "\n" + QString::fromStdString(path);
    EXPECT_EQ(Cons.RecordFailure(), reason);
    EXPECT_EQ(rec, clRed);
    EXPECT_EQ(tip, reason);
    Receive({"SEins\\n"});
    Cons.ConnectEnded();
    EXPECT_EQ(rec, clRed);
    // The failure is shown in the memo as well, and received texts still follow it there, because
    // only the file is out of use.
    EXPECT_TRUE(Memo().contains(QString::fromUtf8(urecordfile::snofolder.Text))) << Memo().toStdString();
    EXPECT_TRUE(Memo().endsWith("Eins\n"));
    // Switching recording off takes the failure back; a usable file records again.
    Cons.SetRecording(false);
    EXPECT_EQ(rec, TCons::LampOff);
    EXPECT_TRUE(tip.isEmpty());
    ASSERT_TRUE(Cons.SetChosenFile(Dir.filePath("log.txt").toStdString()));
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    EXPECT_TRUE(Cons.FileOpen);
    Cons.ConnectEnded();
}

// Regression: a full disk cut the recording mid-line and the lamp stayed green.
TEST_F(ConsoleTest, AFailedWriteEndsAtAWholeLineAndStopsRecording) {
    TColor rec = 0;
    Cons.SetStatusFrameConsRec = [&](TColor c) { rec = c; };
    Cons.Active = false;
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    ASSERT_TRUE(Cons.FileOpen);
    for (int i = 0; i < 60; ++i)
        Receive({"SZeile " + std::to_string(i) + " " + std::string(40, 'x') + "\\n"});
    // The limit leaves 200 bytes above the size measured here. The nine lines sent next take 50
    // bytes each, 450 in all, so writing has to fail partway through them.
    const std::size_t limit = File().size() + 200;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. It holds for
    // the whole process, and a write beyond it also raises SIGXFSZ, whose default action ends the
    // process; the test needs that signal ignored.
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::string> texts;
    for (int i = 60; i < 69; ++i)
        texts.push_back("SZeile " + std::to_string(i) + " " + std::string(40, 'x') + "\\n");
    Receive(texts);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(Cons.FileOpen);
    // The user's wish to record stays on while the file is closed; the red lamp shows the
    // difference.
    EXPECT_TRUE(Cons.Recording);
    EXPECT_EQ(rec, clRed);
    EXPECT_TRUE(Cons.RecordFailure().startsWith(QString::fromUtf8(urecordfile::swriteerror.Text)));
    Receive({"Snoch\\n"});
    Cons.ConnectEnded();
    const std::string file = File();
    EXPECT_LE(file.size(), limit);
    // limit - 200 is the size before the failing batch, so at least part of that batch must have
    // been kept.
    EXPECT_GT(file.size(), limit - 200);
    EXPECT_EQ(file.back(), '\n');
    // The search starts before the final line end and so finds the one that closes the line
    // before; what follows it is the last whole line.
    const std::string last = file.substr(file.rfind('\n', file.size() - 2) + 1);
    EXPECT_TRUE(QRegularExpression("^Zeile \\d+ x{40}\n$").match(QString::fromStdString(last)).hasMatch()) << last;
}

// A device decides where its lines end (as the console splits them) but cannot put control
// characters into the recording: they are written escaped.
TEST_F(ConsoleTest, ControlCharactersAreEscapedInTheRecording) {
    Cons.SetRecording(true);
    Cons.ConnectStarted();
    // The NUL is added as a separate string because it would end a literal. The "\\n" and the CR
    // end lines; ESC, tab, DEL and NUL come out as \x1B, \x09, \x7F and \x00.
    Receive({std::string("Sa\x1B[2Jb\tc\x7F") + std::string(1, '\0') + "d\\n", "Se\rf"});
    Cons.ConnectEnded();
    const std::string file = File();
    EXPECT_NE(file.find("---\na\\x1B[2Jb\\x09c\\x7F\\x00d\ne\nf"), std::string::npos) << file;
}

TEST_F(ConsoleTest, RelativeNamesAreResolved) {
    Cons.FileName = "log.txt";
    Cons.ResolveName = [this](const std::string& n) { return Dir.filePath(QString::fromStdString(n)).toStdString(); };
    EXPECT_EQ(Cons.RecordPath(), Dir.filePath("log.txt").toStdString());
    Cons.FileName.clear();
    // An empty name falls back to record.dat instead of failing.
    EXPECT_TRUE(QString::fromStdString(Cons.RecordPath()).endsWith("/record.dat"));
}

TEST_F(ConsoleTest, ChannelZeroReachesTheMemoThroughTheDecoder) {
    TPageHub hub(nullptr, &Cons);
    Terminal->Pages = &hub;
    bool delivered = false;
    Terminal->Decode("#0SEins\\n;", nullptr, true, delivered);
    EXPECT_TRUE(delivered);
    Terminal->Decode("#0F12,3;", nullptr, true, delivered);
    // Decoding hands the texts to the hub; they are expected in the memo only after TakeOver.
    hub.TakeOver();
    EXPECT_EQ(Memo(), "Eins\n12,3");
    Cons.Active = false;
    Terminal->Decode("#0SZwei;", nullptr, true, delivered);
    EXPECT_FALSE(delivered);
    // The hub is local to this test while the terminal lives until the fixture goes, so the
    // pointer must be taken back first.
    Terminal->Pages = nullptr;
}

TEST_F(ConsoleTest, LampsFollowActiveRecordingAndConnection) {
    TColor active = 0, rec = 0;
    Cons.SetStatusFrame1 = [&](TColor c) { active = c; };
    Cons.SetStatusFrameConsRec = [&](TColor c) { rec = c; };
    Cons.SetActive(true);
    EXPECT_EQ(active, clYellow);
    EXPECT_EQ(rec, TCons::LampOff);
    Cons.SetRecording(true);
    EXPECT_EQ(rec, clYellow);
    Cons.SetActive(false);
    EXPECT_EQ(active, TCons::LampOff);
}

} // namespace
} // namespace skopra
