// A whole project written to a file and read back: equal objects, the same bytes, and an
// interrupted save that leaves the previous file as it was.
#include "TestProject.h"
#include "uComPort.h"
#include "uSKNumericDisp.h"
#include "uSettings.h"
#include "uUDPPort.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

// Exercises project saving and loading against the program's global state: ProjectPath names the
// file, while PortList, SheetList and Settings hold the content. BuildProject fills that
// workspace, Describe gives its text in memory and ReadFile gives the bytes on disk, so a test can
// compare objects, text and file with one another. The round trips save or write a file, call
// ws.Empty() and then load, so that what is found afterwards has come from the file. Pointers to
// ports and displays are fetched again from the lists after each such load.
std::string ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives a marker text, not an empty string, so a failed
    // comparison shows the reason.
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll().toStdString();
}

// Replaces any earlier content, since WriteOnly truncates. The ASSERT needs a void function and
// ends just this helper, not the calling test. The file is flushed and closed when f goes out of
// scope, so it can be loaded right after the call.
void WriteFile(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

class ProjectRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set again for every test, because the path is global and a test may point it elsewhere.
        // ProjectDir carries a trailing slash.
        ProjectPath = dir.filePath("plant.skop").toStdString();
        ProjectDir = dir.path().toStdString() + "/";
    }

    // Two worksheets, a serial and a UDP interface and numeric displays with varied settings.
    void BuildProject(int displaysPerSheet = 3) {
        // The serial interface is added before the UDP one; tests rely on finding them at
        // PortList[0] and PortList[1]. The UDP filter is left untouched, so its default bounds 50
        // to 999 appear in the expected text.
        auto* com = TComPort::AddComPort();
        com->SetPortName("/dev/ttyUSB0");
        com->SetBaud(57600);
        com->SetParity('O');
        com->SetFilterActive(true);
        com->SetFilterBounds(100, 200);
        auto* udp = TUDPPort::AddUDPPort();
        udp->SetLocalIP("127.0.0.1");
        udp->SetLocalPort("0");
        udp->SetPeerIP("127.0.0.1");
        udp->SetPeerPort("40001");
        TabLeiste->SetCaption(0, "Kessel");
        for (int s = 0; s < 2; ++s) {
            // The first pass uses the worksheet that already exists. CreateInstance takes no
            // worksheet and places the display on the current one, so the new tab must be selected
            // before the inner loop runs.
            if (s == 1) {
                // A new worksheet from the tab strip, made current as a user selects its tab.
                TabLeiste->AddTab();
                TabLeiste->Select(1);
                ws.Sheet(1)->Bckgnd()->SetPicMode(3);
                ws.Sheet(1)->Bckgnd()->SetBckColor(0x010203);
            }
            // Settings are derived from s and i so that mixed-up displays or keys show. For s=1,
            // i=2: name "Temp 1.2", source "#7*1,5+1", left 10+60=70, top 20+14=34, width 152,
            // height 41, font size 12, font colour 0x82, frame width 3.
            for (int i = 0; i < displaysPerSheet; ++i) {
                auto* d = static_cast<TSKNumericDisp*>(TSKNumericDisp::CreateInstance());
                d->SetDenom("Temp " + std::to_string(s) + "." + std::to_string(i));
                d->SetSource("#" + std::to_string(5 + i) + "*1,5+" + std::to_string(s));
                d->SetUnit(i % 2 ? "°C" : "bar");
                d->SetLeft(10 + 30 * i);
                d->SetTop(20 + 7 * i);
                d->SetWidth(150 + i);
                d->SetHeight(40 + s);
                d->SetShowName(i % 2);
                d->SetShowSource(i % 3 == 0);
                d->SetShowUnit(true);
                d->SetDecimals(i);
                d->SetFixedDecimals(i % 2 == 0);
                // The remainder keeps the last font field within 0 to 15 even with 50 displays:
                // i=17 gives 1.
                d->SetFont(TFLFont{"DejaVu Sans", 10 + i, static_cast<TColor>(0x000080 + i), i % 16});
                d->SetBackColor(0xFFFFFF - static_cast<TColor>(i));
                d->SetFrameColor(0xC0C0C0 + static_cast<TColor>(s));
                d->SetFrameWidth(i + 1);
            }
        }
    }

    // Every stored value of the workspace, in the words of the sets themselves.
    static std::string Describe() { return TFileLoad::ProjectText(); }

    // Declared before ws, so the folder is still there while ws is being destroyed.
    QTemporaryDir dir;
    TProjectWorkspace ws;
};

TEST_F(ProjectRoundTrip, LoadsBackToEqualObjectsAndSavesBackByteForByte) {
    BuildProject();
    bool ok = false;
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    const std::string first = ReadFile(dir.filePath("plant.skop"));
    EXPECT_NE(first.find("SKCOMPORT\nport \"/dev/ttyUSB0\"\nbaudrate 57600\n"), std::string::npos);
    EXPECT_NE(first.find("filterBounds x=100 y=200\n"), std::string::npos);
    // This is the display with s=0, i=1: channel 5+1=6, left 10+30=40, top 20+7=27, width 151. The
    // literal also fixes the order of the keys and the decimal comma.
    EXPECT_NE(first.find("SKNUMERICDISP\ndenom \"Temp 0.1\"\nsource \"#6*1,5+0\"\nunit \"°C\"\n"
                         "position x=40 y=27\nsize x=151 y=40\n"),
              std::string::npos)
        << first;

    ws.Empty();
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(SheetList.size(), 2u);
    ASSERT_EQ(TSKPort::PortList.size(), 2u);
    EXPECT_EQ(ws.Name(0), "Kessel");
    // BuildProject does not name the second worksheet; this is the name AddTab gave it.
    EXPECT_EQ(ws.Name(1), "Blatt 2");
    EXPECT_EQ(ws.Sheet(1)->Bckgnd()->PicMode(), 3);
    EXPECT_EQ(ws.Sheet(1)->Bckgnd()->BckColor(), 0x010203u);
    ASSERT_EQ(ws.Sheet(1)->ElementList.size(), 3u);
    // The unchecked cast holds because BuildProject places nothing but numeric displays.
    auto* d = static_cast<TSKNumericDisp*>(ws.Sheet(1)->ElementList[2]);
    EXPECT_EQ(d->Denom(), "Temp 1.2");
    EXPECT_EQ(d->Decimals(), 2);
    EXPECT_TRUE(d->FixedDecimals());
    EXPECT_EQ(d->Font(), (TFLFont{"DejaVu Sans", 12, 0x82, 2}));
    EXPECT_EQ(d->geometry(), QRect(70, 34, 152, 41));
    EXPECT_EQ(d->FrameWidth(), 3);

    // Saving over the same path compares every stored key, including those the object checks above
    // leave out.
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFile(dir.filePath("plant.skop")), first);
}

TEST_F(ProjectRoundTrip, AutoReconnectIsSavedLastAndAFileWithoutItLoadsWithItOff) {
    BuildProject(1);
    Settings->SetAutoReconnect(true);
    bool ok = false;
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    const std::string withOption = ReadFile(dir.filePath("plant.skop"));
    const std::string line = "autoReconnect true\n";
    const std::size_t at = withOption.find("consoleBackColor ");
    ASSERT_NE(at, std::string::npos);
    // Start of the line after consoleBackColor. The comparison spans the option line plus the 9
    // characters of "SKCOMPORT", which proves the option is the last key before the first
    // interface.
    const std::size_t next = withOption.find('\n', at) + 1;
    EXPECT_EQ(withOption.compare(next, line.size() + 9, line + "SKCOMPORT"), 0) << withOption;

    ws.Empty();
    // Switched off so that the file alone can switch it on again.
    Settings->SetAutoReconnect(false);
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(AutoReconnectOption);
    ASSERT_NE(MainForm->CheckBoxAutoReconnect, nullptr);
    EXPECT_TRUE(MainForm->CheckBoxAutoReconnect->isChecked());

    // A file from before the option, opened while the previous project had it on.
    std::string old = withOption;
    old.erase(next, line.size());
    WriteFile(dir.filePath("plant.skop"), old);
    ws.Empty();
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(AutoReconnectOption);
    EXPECT_FALSE(MainForm->CheckBoxAutoReconnect->isChecked());
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    std::string expected = old;
    // Saving writes the line even when the option is off. The offset still fits, as the text
    // before it is unchanged.
    expected.insert(next, "autoReconnect false\n");
    EXPECT_EQ(ReadFile(dir.filePath("plant.skop")), expected);
}

TEST_F(ProjectRoundTrip, LineFormatsAreStoredOnlyWhereChosenAndLoadBack) {
    BuildProject(1);
    const std::string commandsOnly = Describe();
    EXPECT_EQ(commandsOnly.find("inputFormat"), std::string::npos);
    EXPECT_EQ(commandsOnly.find("names0"), std::string::npos);

    auto* com = static_cast<TComPort*>(TSKPort::PortList[0]);
    auto* udp = static_cast<TUDPPort*>(TSKPort::PortList[1]);
    udp->Input.SetFormat(TInputFormat::Csv);
    udp->Input.SetSeparator(TFieldSeparator::Semicolon);
    udp->Input.SetFirstChannel(20);
    com->Input.SetFormat(TInputFormat::NameValue);
    com->Input.SetFirstChannel(300);
    com->Input.SetSendPlain(true);
    ASSERT_TRUE(com->Input.Pairs.Names().Pin("hum", 350));
    // Called for its effect: an unknown name is given a channel, counting from the first channel.
    // So "temp" gets 300 and the first sensor 301, while the pinned "hum" keeps 350 and is stored
    // with an exclamation mark.
    com->Input.Pairs.Names().ChannelOf("temp");
    // A name table too long for one text goes into several.
    for (int i = 0; i < 200; ++i)
        com->Input.Pairs.Names().ChannelOf("sensor_with_a_long_name_" + std::to_string(i));
    const std::string text = Describe();
    EXPECT_NE(text.find("filterBounds x=100 y=200\ninputFormat namevalue\nseparator auto\nfirstChannel 300\n"
                        "sendPlain true\nnames0 \"hum=350!,temp=300,sensor_with_a_long_name_0=301,"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nnames1 \"sensor_with_a_long_name_"), std::string::npos);
    EXPECT_NE(text.find("clientPort \"40001\"\nfilterActive false\nfilterBounds x=50 y=999\ninputFormat csv\n"
                        "separator semicolon\nfirstChannel 20\nsendPlain false\nSKSHEET"),
              std::string::npos)
        << text;
    const auto tableBefore = com->Input.Pairs.Names().Entries();

    bool ok = false;
    TFileLoad::SaveProject(ok);
    ASSERT_TRUE(ok);
    ws.Empty();
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(TSKPort::PortList.size(), 2u);
    const TPortInput& c = TSKPort::PortList[0]->Input;
    EXPECT_EQ(c.Format(), TInputFormat::NameValue);
    EXPECT_EQ(c.FirstChannel(), 300);
    EXPECT_TRUE(c.SendPlain());
    EXPECT_EQ(c.Pairs.Names().Entries(), tableBefore);
    const TPortInput& u = TSKPort::PortList[1]->Input;
    EXPECT_EQ(u.Format(), TInputFormat::Csv);
    EXPECT_EQ(u.Separator(), TFieldSeparator::Semicolon);
    EXPECT_EQ(u.FirstChannel(), 20);
    EXPECT_EQ(Describe(), text);

    // Back to commands both ways: the file is as if no other format had ever been chosen.
    for (TSKPort* p : TSKPort::PortList) {
        // Separator, first channel and name table stay as they were set, yet the text must equal
        // the baseline: those keys are left out once the format is Commands and plain sending is
        // off.
        p->Input.SetFormat(TInputFormat::Commands);
        p->Input.SetSendPlain(false);
    }
    EXPECT_EQ(Describe(), commandsOnly);
}

TEST_F(ProjectRoundTrip, CrLfFilesLoadLikeLfFiles) {
    BuildProject(1);
    const std::string text = Describe();
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(dir.filePath("plant.skop"), crlf);
    ws.Empty();
    bool ok;
    TFileLoad::LoadProject(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Describe(), text);
}

TEST_F(ProjectRoundTrip, AFileThatCannotBeOpenedReportsFailureAndChangesNothing) {
    bool ok = true;
    // The parent folder does not exist, so opening fails for reading and for writing, and saving
    // must not create the folder.
    ProjectPath = dir.filePath("missing/plant.skop").toStdString();
    TFileLoad::LoadProject(ok);
    EXPECT_FALSE(ok);
    TFileLoad::SaveProject(ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST_F(ProjectRoundTrip, AnInterruptedSaveLeavesThePreviousFileIntact) {
    const std::string previous = "SKGENERAL\nshowCompileState true\n";
    WriteFile(dir.filePath("plant.skop"), previous);
    BuildProject(50);
    // The text must be far larger than the limit set below, or the save would not be interrupted.
    ASSERT_GT(Describe().size(), 20000u);

    // The file system refuses to let any file grow past 4 KiB while we save.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
    // error that SaveProject can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowering just the soft limit allows it to be raised again afterwards without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = true;
    TFileLoad::SaveProject(ok);
    // The limit applies to the whole process, so it is lifted before the checks, which may write
    // output themselves.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(dir.filePath("plant.skop")), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plant.skop"}); // no leftovers

    TFileLoad::SaveProject(ok); // the next save of the same file succeeds
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(dir.filePath("plant.skop")), Describe());
}

} // namespace
