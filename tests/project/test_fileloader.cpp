// Reading project files: which lines reach which set and entry, and what each set builds.
#include "TestProject.h"
#include "uComPort.h"
#include "uMQTTPort.h"
#include "uSKNumericDisp.h"
#include "uSettings.h"
#include "uUDPPort.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using namespace skopra;
using test::TProjectWorkspace;

namespace {

// The object the probe set loads into. Its defaults show whether an entry was read: "-" is neither
// an empty string nor a value used in the tests, and PicMode starts at 1 because "stretch" reads
// as 0.
struct TProbe {
    std::string Source = "-";
    std::string Source2 = "-";
    int Count = 0;
    int PicMode = 1;
    bool LoadingSeen = false;
};
TProbe Probe;

void RegisterProbeSet() {
    // The registry outlives a test while SetUp runs before each one, so a second registration has
    // to be prevented.
    if (FindFLSet("SKPROBE"))
        return;
    TFLSet& set = NewFLSet("SKPROBE");
    // Called when the loader needs an object for the set. It starts from defaults, so a later
    // SKPROBE in the same text forgets what an earlier one read.
    set.ObjectProvider = [] {
        Probe = TProbe{};
        // Must follow the reset, which would otherwise wipe the flag. It keeps the state of
        // ProjectLoading at the moment the object is handed out.
        Probe.LoadingSeen = ProjectLoading;
        return TFLObject::Of(&Probe);
    };
    TFLSetBuilder<TProbe> b(set);
    // "source" is the beginning of "source2" on purpose: a loader that compared only the start of
    // a line would give source2 lines to the wrong entry.
    b.String("source", [](TProbe& p) { return p.Source; }, [](TProbe& p, const std::string& v) { p.Source = v; });
    b.String("source2", [](TProbe& p) { return p.Source2; }, [](TProbe& p, const std::string& v) { p.Source2 = v; });
    b.Integer("count", [](TProbe& p) { return p.Count; }, [](TProbe& p, int v) { p.Count = v; });
    // The value is the position in the list, so "stretch" gives 0 and "fixWidth" gives 1.
    // Reordering the names would change what the expected numbers mean.
    b.Enum("picMode", {"stretch", "fixWidth"}, [](TProbe& p) { return p.PicMode; },
           [](TProbe& p, int v) { p.PicMode = v; });
}

class FileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterProbeSet(); }
    // Drops the TLoadResult, for tests that look only at the objects built. Tests about reported
    // troubles call LoadProjectText directly.
    void Load(std::string_view text) { TFileLoad::LoadProjectText(text); }
    TProjectWorkspace ws;
};

// One text and the state the probe must have after it. A field that expects "-", 0 for Count or 1
// for PicMode was left at its default.
struct TLinesCase {
    const char* Name;
    const char* Text;
    const char* Source;
    const char* Source2;
    int Count;
    int PicMode;
};

// Keys must match exactly, followed by a space: "Count 4" and "count3" change nothing. In the row
// with SKUNKNOWN, "count 2" belongs to the unknown set, so Count stays 1 from the line before it.
const TLinesCase LinesCases[] = {
    {"in entry order", "SKPROBE\nsource \"a\"\nsource2 \"b\"\ncount 3\npicMode stretch\n", "a", "b", 3, 0},
    {"reversed", "SKPROBE\npicMode stretch\ncount 3\nsource2 \"b\"\nsource \"a\"\n", "a", "b", 3, 0},
    {"CR LF line ends", "SKPROBE\r\nsource \"a\"\r\nsource2 \"b\"\r\ncount 3\r\npicMode stretch\r\n", "a", "b", 3, 0},
    {"no final line end", "SKPROBE\ncount 3", "-", "-", 3, 1},
    {"empty lines between", "SKPROBE\n\nsource \"a\"\n\n\ncount 3\n", "a", "-", 3, 1},
    {"key alone reads nothing", "SKPROBE\npicMode\ncount\nsource\n", "-", "-", 0, 1},
    {"key needs its space", "SKPROBE\nsource\"a\"\ncount3\nsource2x \"b\"\n", "-", "-", 0, 1},
    {"unknown keys ignored", "SKPROBE\nbogus 1\nsource \"a\"\nCount 4\n", "a", "-", 0, 1},
    {"lines before the first header", "count 9\nsource \"z\"\nSKPROBE\nsource2 \"b\"\n", "-", "b", 0, 1},
    {"an unknown set takes its lines along",
     "SKPROBE\ncount 1\nSKUNKNOWN\ncount 2\nsource \"x\"\n", "-", "-", 1, 1},
    {"the last of repeated lines wins", "SKPROBE\ncount 1\ncount 2\n", "-", "-", 2, 1},
};

TEST_F(FileLoaderTest, EntryLinesReachTheirEntryInAnyOrder) {
    for (const TLinesCase& c : LinesCases) {
        // Resets the global between rows. A text whose set was not recognised would otherwise show
        // the values of the row before and could pass by accident.
        Probe = TProbe{};
        Load(c.Text);
        EXPECT_EQ(Probe.Source, c.Source) << c.Name;
        EXPECT_EQ(Probe.Source2, c.Source2) << c.Name;
        EXPECT_EQ(Probe.Count, c.Count) << c.Name;
        EXPECT_EQ(Probe.PicMode, c.PicMode) << c.Name;
    }
}

TEST_F(FileLoaderTest, ProjectLoadingIsSetOnlyWhileReading) {
    Load("SKPROBE\ncount 1\n");
    // Taken by the object provider in the middle of the load, the one place from which the test
    // can see the flag set.
    EXPECT_TRUE(Probe.LoadingSeen);
    EXPECT_FALSE(ProjectLoading);
}

TEST_F(FileLoaderTest, InstrumentsLandOnTheWorksheetWhoseSetPrecedesThem) {
    // Instruments carry no reference to their worksheet. The order of the sets alone decides: "a"
    // follows "One", while "b" and "c" follow "Two".
    Load("SKSHEET\nname \"One\"\n"
         "SKNUMERICDISP\ndenom \"a\"\n"
         "SKSHEET\nname \"Two\"\npicMode orig\n"
         "SKNUMERICDISP\ndenom \"b\"\n"
         "SKNUMERICDISP\ndenom \"c\"\n");
    ASSERT_EQ(SheetList.size(), 2u);
    EXPECT_EQ(ws.Name(0), "One");
    EXPECT_EQ(ws.Name(1), "Two");
    // The mode name "orig" is held as the number 3.
    EXPECT_EQ(ws.Sheet(1)->Bckgnd()->PicMode(), 3);
    ASSERT_EQ(ws.Sheet(0)->ElementList.size(), 1u);
    ASSERT_EQ(ws.Sheet(1)->ElementList.size(), 2u);
    EXPECT_EQ(ws.Sheet(0)->ElementList[0]->Denom(), "a");
    EXPECT_EQ(ws.Sheet(1)->ElementList[1]->Denom(), "c");
    // Being in the sheet's list is not enough: the widget must also be a child of that sheet to be
    // shown and destroyed with it.
    EXPECT_EQ(ws.Sheet(1)->ElementList[1]->parentWidget(), ws.Sheet(1));
    // Each worksheet set made its worksheet the current one and selected its tab.
    EXPECT_EQ(CurrentSheet, ws.Sheet(1));
    EXPECT_EQ(TabLeiste->SelectedIndex(), 1);
}

TEST_F(FileLoaderTest, InterfaceSetsCreateInterfacesInFileOrder) {
    // The list must follow the text, UDP first and serial second. In filterBounds, x is the lower
    // bound and y the upper one.
    Load("SKUDPPORT\nip \"127.0.0.1\"\nport \"0\"\nclientIp \"::1\"\nclientPort \"4000\"\n"
         "filterActive true\nfilterBounds x=60 y=70\n"
         "SKCOMPORT\nport \"/dev/pts/9\"\nbaudrate 9600\ndatabit 7\nparity \"E\"\nstopbit 2\n");
    ASSERT_EQ(TSKPort::PortList.size(), 2u);
    auto* udp = dynamic_cast<TUDPPort*>(TSKPort::PortList[0]);
    auto* com = dynamic_cast<TComPort*>(TSKPort::PortList[1]);
    // The casts give null for any other kind of interface, so this stops the test before the
    // pointers are used.
    ASSERT_TRUE(udp && com);
    EXPECT_EQ(udp->LocalIP(), "127.0.0.1");
    EXPECT_EQ(udp->PeerIP(), "::1");
    EXPECT_EQ(udp->PeerPort(), "4000");
    EXPECT_TRUE(udp->FilterActive());
    EXPECT_EQ(udp->FilterLow(), 60);
    EXPECT_EQ(udp->FilterHigh(), 70);
    EXPECT_EQ(com->PortName(), "/dev/pts/9");
    EXPECT_EQ(com->Baud(), 9600);
    EXPECT_EQ(com->DataBits(), 7);
    EXPECT_EQ(com->Parity(), 'E');
    EXPECT_EQ(com->StopBits(), 2);
    // The serial set has no filter lines, so its filter must stay off even though the UDP set
    // before it switched its own on.
    EXPECT_FALSE(com->FilterActive());
}

// Spelled exactly as the saver writes it, in entry order and formatting, because the saved text is
// searched for this block as a whole. A new or moved entry in the set has to be changed here too.
constexpr std::string_view MqttSet = "SKMQTTPORT\nhost \"broker.lan\"\nport 8883\nclientId \"hall-2\"\n"
                                     "topicIn \"plant/+/cmd\"\ntopicOut \"plant/out\"\nqos 1\nkeepAlive 30\n"
                                     "user \"ops\"\ntls true\ncaFile \"ca.crt\"\ncertFile \"hall-2.crt\"\n"
                                     "keyFile \"hall-2.key\"\nfilterActive true\n"
                                     "filterBounds x=60 y=70\n";

TEST_F(FileLoaderTest, BrokerInterfaceIsSavedBackAsReadAndNeverWithAPassword) {
    ::setenv(TMQTTPort::PasswordVariable, "secret", 1);
    // The password variable is set around this load, so if a password picked up here were saved,
    // the search for "secret" further down would find it.
    Load(std::string(MqttSet));
    ::unsetenv(TMQTTPort::PasswordVariable);
    ASSERT_EQ(TSKPort::PortList.size(), 1u);
    auto* mqtt = dynamic_cast<TMQTTPort*>(TSKPort::PortList[0]);
    ASSERT_TRUE(mqtt);
    EXPECT_EQ(mqtt->Host(), "broker.lan");
    EXPECT_EQ(mqtt->BrokerPort(), 8883);
    EXPECT_EQ(mqtt->QoS(), 1);
    EXPECT_TRUE(mqtt->UseTLS());
    EXPECT_EQ(mqtt->KeyFile(), "hall-2.key");
    EXPECT_EQ(mqtt->FilterLow(), 60);
    const std::string text = TFileLoad::ProjectText();
    EXPECT_NE(text.find(MqttSet), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// An older program knows no broker interfaces: the set and its lines are passed over, and the
// interfaces after it load as before.
TEST_F(FileLoaderTest, ALoaderWithoutTheBrokerSetSkipsIt) {
    auto& registry = FLRegistry();
    const auto it = std::find_if(registry.begin(), registry.end(),
                                 [](const auto& set) { return set->Name == TMQTTPort::SetName; });
    ASSERT_NE(it, registry.end());
    // Takes the set out of the registry and keeps it alive here. The erase below then removes just
    // the empty pointer that is left.
    std::unique_ptr<TFLSet> mqtt = std::move(*it);
    // erase returns the position of the following element, so inserting there puts the set back in
    // its old place and the order of the registry is unchanged.
    const auto at = registry.erase(it);
    Load("SKUDPPORT\nclientPort \"4000\"\n" + std::string(MqttSet) + "SKUDPPORT\nclientPort \"4001\"\n");
    // Has to come before the assertions: a failing ASSERT returns at once and would leave all
    // later tests without broker interfaces.
    registry.insert(at, std::move(mqtt));
    ASSERT_EQ(TSKPort::PortList.size(), 2u);
    auto* first = dynamic_cast<TUDPPort*>(TSKPort::PortList[0]);
    auto* second = dynamic_cast<TUDPPort*>(TSKPort::PortList[1]);
    ASSERT_TRUE(first && second);
    // The broker set's "port" and filter lines did not reach the UDP interface before them.
    EXPECT_EQ(first->LocalPort(), TUDPPort::DefaultPort);
    EXPECT_FALSE(first->FilterActive());
    EXPECT_EQ(second->PeerPort(), "4001");
}

TEST_F(FileLoaderTest, GeneralSettingsAreReadIntoTheOneSettingsObject) {
    const std::string fresh = TFileLoad::ProjectText();
    // rfind with position 0 tests whether the text begins with this block. Settings come first in
    // a saved project, here with their defaults.
    EXPECT_EQ(fresh.rfind("SKGENERAL\nshowCompileState true\nconsoleActive true\n", 0), 0u) << fresh;
    Load("SKGENERAL\nshowCompileState false\nconsoleRecFile \"rec.txt\"\nconsoleBackColor 255\n"
         "consoleFont name=\"Mono\" size=9 color=$00000010 style=bold\n");
    EXPECT_FALSE(ShowCompileStateOption);
    EXPECT_EQ(Settings->Hooks()->ConsoleRecFile(), "rec.txt");
    EXPECT_EQ(Settings->Hooks()->ConsoleBackColor(), 255u);
    // The dollar sign marks a hexadecimal colour: $00000010 is 0x10, or 16, whereas
    // consoleBackColor above is written in decimal.
    EXPECT_EQ(Settings->Hooks()->ConsoleFont(), (TFLFont{"Mono", 9, 0x10, fsBold}));
    // A second load that names one key. Unlike the probe, the settings are a single lasting
    // object, so entries it does not mention keep the values of the first load.
    Load("SKGENERAL\nshowCompileState true\n");
    EXPECT_TRUE(ShowCompileStateOption);
    EXPECT_EQ(Settings->Hooks()->ConsoleRecFile(), "rec.txt"); // missing keys keep their values
}

TEST_F(FileLoaderTest, LoadedSettingsReachTheControlsThatShowThem) {
    // Loaded before the pages that show them exist: the pages show them when built.
    Load("SKGENERAL\nshowCompileState false\nconsoleActive false\nconsoleRecActive true\n");
    // The load came first, so the check boxes must take their initial state from the settings when
    // they are created.
    MainForm->BuildPages();
    ASSERT_NE(MainForm->CheckBoxCompileState, nullptr);
    EXPECT_FALSE(MainForm->CheckBoxCompileState->isChecked());
    EXPECT_FALSE(MainForm->CheckBoxConsActive->isChecked());
    EXPECT_TRUE(MainForm->CheckBoxConsRec->isChecked());
    // And once they exist, every load reaches them.
    Load("SKGENERAL\nshowCompileState true\nconsoleActive true\nconsoleRecActive false\n");
    EXPECT_TRUE(MainForm->CheckBoxCompileState->isChecked());
    EXPECT_TRUE(ShowCompileStateOption);
    EXPECT_TRUE(MainForm->CheckBoxConsActive->isChecked());
    EXPECT_FALSE(MainForm->CheckBoxConsRec->isChecked());
}

TEST_F(FileLoaderTest, AnInstrumentWithoutSetIsReportedAndSkipped) {
    std::string message;
    // The callback refers to a local variable. It is cleared at the end of the test, since a later
    // message would otherwise write to a string that is gone.
    TFileLoad::ShowMessage = [&](const std::string& m) { message = m; };
    // A bare TSKElement has no load set, so the saver finds nothing to write it with. It is placed
    // before the numeric display to show that saving goes on past it.
    auto* plain = new TSKElement(CurrentSheet);
    TSKNumericDisp::CreateInstance();
    const std::string text = TFileLoad::ProjectText();
    EXPECT_EQ(message, "SKFileLoadSet not assigned in Unit uInit!");
    EXPECT_NE(text.find("SKNUMERICDISP\n"), std::string::npos);
    TFileLoad::ShowMessage = nullptr;
    delete plain;
}

// What the loader reports: kind, line and key (or set) of each line it could not take.
std::string Issues(const TLoadResult& r) {
    // Indexed by the kind of the issue, so the order must match the values of that enum.
    static const char* const kinds[] = {"bad", "long", "formula", "line", "unknown", "cut"};
    std::string out;
    for (const TLoadIssue& i : r.Issues)
        out += std::string(kinds[i.Kind]) + " " + std::to_string(i.Line) + " " + i.Name + ";";
    return out;
}

TEST_F(FileLoaderTest, LinesThatCannotBeTakenAreReportedWithTheirLine) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Issues;
    } cases[] = {
        {"clean", "SKPROBE\ncount 3\n", ""},
        {"unreadable values", "SKPROBE\n\ncount 12a\npicMode bogus\nsource abc\ncount 4\n",
         "bad 3 count;bad 4 picMode;bad 5 source;"},
        {"unknown keys stay silent", "SKPROBE\nbogus 1\ncount\n", ""},
        {"unknown sets, each where it stands", "SKPROBE\ncount 1\nSKLATER\nx 1\nSKLATER\nSKPROBE\ncount 2\n",
         "unknown 3 SKLATER;unknown 5 SKLATER;"},
        {"cut inside a line", "SKPROBE\ncount 1\nsour", "cut 3 SKPROBE;"},
        {"cut after a header", "SKPROBE\ncount 1\nSKPROBE\n", "cut 3 SKPROBE;"},
        {"an over-long line", "SKPROBE\nsource \"" + std::string(TFileLoad::MaxLineBytes, 'x') + "\"\ncount 2\n",
         "line 2 ;"},
        {"an over-long header still ends its set",
         "SKPROBE\ncount 1\nS" + std::string(TFileLoad::MaxLineBytes, 'x') + "\ncount 2\n", "unknown 3 S" +
             std::string(39, 'x') + ";"},
        {"an over-long formula", "SKPROBE\nsource2 \"" + std::string(MaxStoredText + 1, 'x') + "\"\n",
         "formula 2 source2;"},
    };
    for (const auto& c : cases) {
        Probe = TProbe{};
        EXPECT_EQ(Issues(TFileLoad::LoadProjectText(c.Text)), c.Issues) << c.Name;
    }
    // The lines after an over-long one are read.
    Probe = TProbe{};
    // The line is over the limit by its key and quotes alone. It must be skipped as a whole,
    // leaving "count 2" behind it readable.
    TFileLoad::LoadProjectText("SKPROBE\nsource \"" + std::string(TFileLoad::MaxLineBytes, 'x') + "\"\ncount 2\n");
    EXPECT_EQ(Probe.Count, 2);
}

TEST_F(FileLoaderTest, AByteOrderMarkDoesNotHideTheFirstSet) {
    const TLoadResult r = TFileLoad::LoadProjectText("\xEF\xBB\xBFSKGENERAL\nshowCompileState false\n");
    EXPECT_TRUE(r.Issues.empty());
    EXPECT_FALSE(ShowCompileStateOption);
    // Sets the global option back to true, so that the value loaded above does not reach other
    // tests.
    TFileLoad::LoadProjectText("SKGENERAL\nshowCompileState true\n");
}

// Regression: a formula over 255 characters was cut when stored, so the instrument ran another
// formula than the file held ("...+#12" became "...+#1").
TEST_F(FileLoaderTest, AnInstrumentWithAnOverLongFormulaIsLeftWithoutOne) {
    // The tail "+#12" has 4 characters, so the formula is exactly one over the limit. Cutting that
    // one off would leave "+#1", which is still valid but reads another channel.
    const std::string formula = std::string(MaxStoredFormula - 3, '1') + "+#12";
    const TLoadResult r = TFileLoad::LoadProjectText("SKSHEET\nSKNUMERICDISP\ndenom \"Lang\"\nsource \"" + formula +
                                                     "\"\nSKNUMERICDISP\ndenom \"Kurz\"\nsource \"#12\"\n");
    EXPECT_EQ(Issues(r), "formula 4 source;");
    ASSERT_EQ(CurrentSheet->ElementList.size(), 2u);
    TSKElement* tooLong = CurrentSheet->ElementList[0];
    // Empty and not shortened: an instrument without a formula is visibly idle, whereas one with a
    // cut formula would show a wrong value.
    EXPECT_EQ(tooLong->Source(), "");
    CompileAll();
    // Compiling must find nothing to attach for the instrument without a formula.
    EXPECT_TRUE(tooLong->Channels.empty());
    EXPECT_EQ(CurrentSheet->ElementList[1]->Source(), "#12");
}

TEST_F(FileLoaderTest, OnlyATextWithAKnownSetIsAProject) {
    // Blank texts count as new projects. One known header at the start of a line is enough, even
    // after foreign lines, but a leading space spoils it. The binary row needs its length of 11
    // because a zero byte would end the literal, and the last row is one byte over the limit.
    const struct {
        std::string Text;
        TFileRefusal Refusal;
    } cases[] = {
        {"", TFileRefusal::None}, // an empty file opens as a new project
        {" \n\n\t\n", TFileRefusal::None},
        {"\xEF\xBB\xBF", TFileRefusal::None},
        {"\xEF\xBB\xBFSKSHEET\nname \"A\"\n", TFileRefusal::None},
        {"notes\nSKSHEET\n", TFileRefusal::None},
        {"Hallo Welt\nSo nicht\n", TFileRefusal::NoKnownSet},
        {"SKLATER\nname \"A\"\n", TFileRefusal::NoKnownSet},
        {" SKSHEET\n", TFileRefusal::NoKnownSet},
        {std::string("SKSHEET\n\0\x01\xff", 11), TFileRefusal::NotText},
        {std::string(TFileLoad::MaxProjectBytes + 1, '\n'), TFileRefusal::TooBig},
    };
    // Shows just the first 20 characters on failure, since one text is longer than the size limit.
    for (const auto& c : cases)
        EXPECT_EQ(TFileLoad::CheckProjectText(c.Text), c.Refusal) << c.Text.substr(0, 20);
}

TEST_F(FileLoaderTest, ArbitraryBytesNeverBreakTheReader) {
    // Texts that break off in the middle of a header, a quoted string or a key=value list. The
    // first has an explicit length of 8 to keep its zero bytes.
    const std::string junk[] = {std::string("S\0S\0\n\n\r\r", 8), "SKSHEET", "SKNUMERICDISP\nsize x=", "\"\"\"",
                                "SKNUMERICDISP\nfont name=\"\nsize x=1 y", "SKGENERAL\nconsoleFont style="};
    for (const std::string& j : junk)
        Load(j);
    // What the loads build is not checked. They must return, and the flag must be down again, or
    // the program would go on believing that a load is running.
    EXPECT_FALSE(ProjectLoading);
}

} // namespace
