// The in/out channel: what it forwards, when it stays silent, and how it looks and is stored.
#include "TestWorkspace.h"
#include "uSKInOut.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <vector>

using namespace skopra;

namespace {

// Interfaces that take every command and remember it.
class RecordingPorts : public TPortHooks {
public:
    // Success here lets Terminal->Connect() go through with no device attached.
    bool ConnectAll() override { return true; }
    void DisconnectAll() override {}
    void StartAll() override {}
    bool AnyLost() override { return false; }
    void HideLamps() override {}
    // A command is kept as "channel:text", so "#7F8;" on channel 7 is recorded as "7:#7F8;".
    // Setting sent reports to the caller that the command went out.
    void SendAll(int channel, std::string_view text, bool& sent) override {
        Sent.emplace_back(std::to_string(channel) + ":" + std::string(text));
        sent = true;
    }
    std::vector<std::string> Sent;
};

class InOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts, such as "#7F0,5;", are written with a comma, so the separator is
        // fixed before any value is formatted.
        FormatSettings.DecimalSeparator = ',';
        // FileSet is static and outlives a single test, so it is built just once.
        if (!TSKInOut::FileSet)
            TSKInOut::BuildFileSet();
        Terminal->Ports = &ports;
        io = static_cast<TSKInOut*>(TSKInOut::CreateInstance());
    }
    // Disconnects first, so a test that expects something to be sent has to call
    // Terminal->Connect() after each Compile.
    void Compile(const char* in, const char* out) {
        Terminal->Disconnect();
        io->SetSource(in);
        io->SetOutSource(out);
        CompileAll();
    }
    // Returns only what this one command caused, because the record is emptied first. No refresh
    // runs in between, so whatever is returned was sent while the command was being received.
    std::vector<std::string> Forwarded(const char* command) {
        ports.Sent.clear();
        ws.Receive(command);
        return ports.Sent;
    }

    RecordingPorts ports; // outlives the workspace, which disconnects
    test::TWorkspace ws;
    TSKInOut* io = nullptr;
};

using Sent = std::vector<std::string>;

TEST_F(InOutTest, ForwardsResultsAndTextsAtOnceOnTheOutputChannel) {
    Compile("#5*2", "#7");
    Terminal->Connect();
    EXPECT_EQ(Forwarded("#5F4;"), Sent{"7:#7F8;"});
    EXPECT_EQ(Forwarded("#5F0,25;"), Sent{"7:#7F0,5;"});
    // A text passes only a single channel reference.
    EXPECT_EQ(Forwarded("#5SHallo;"), Sent{});

    // The bare reference "#5" replaces the product "#5*2", and now the text goes through with its
    // channel number changed from 5 to 7.
    Compile("#5", "#7");
    Terminal->Connect();
    EXPECT_EQ(Forwarded("#5SHallo;"), Sent{"7:#7SHallo;"});
    EXPECT_EQ(Forwarded("#5F-3;"), Sent{"7:#7F-3;"});
    // Passive commands notify nobody.
    EXPECT_EQ(Forwarded("/#5F9;"), Sent{});
}

// Expected is empty where silence is wanted. Two of the cases do send: without a usable output
// channel the result 4 * 2 = 8 goes to channel 0.
struct TSilentCase {
    const char* In;
    const char* Out;
    bool Connect;
    const char* Command;
    Sent Expected;
};

TEST_F(InOutTest, SendsOnlyWhenConnectedWithAValidInput) {
    const TSilentCase cases[] = {
        {"#5*2", "#7", false, "#5F4;", {}},         // not connected
        {"#5*", "#7", true, "#5F4;", {}},           // invalid input
        {"#5*2", "", true, "#5F4;", {"0:#0F8;"}},   // no output: channel 0
        {"#5*2", "#7+1", true, "#5F4;", {"0:#0F8;"}}, // output not one channel: channel 0
        {"#5*2", "#7", true, "#6F4;", {}},          // another channel
    };
    // Compile drops the connection, so the Connect flag of one case cannot carry over into the
    // next.
    for (const TSilentCase& c : cases) {
        Compile(c.In, c.Out);
        if (c.Connect)
            Terminal->Connect();
        EXPECT_EQ(Forwarded(c.Command), c.Expected) << c.In << " -> " << c.Out;
    }
}

// Nothing is connected here, so the recorder stays empty, yet 4 * 2 = 8 must be found in LastValue
// after the refresh.
TEST_F(InOutTest, ValueIsStoredEvenWhenNothingIsSent) {
    Compile("#5*2", "#7");
    ws.Receive("#5F4;");
    EXPECT_TRUE(ports.Sent.empty());
    io->Refresh();
    EXPECT_DOUBLE_EQ(io->LastValue, 8);
}

// The frame judges both formulas together: empty needs both to be empty, and an output without an
// input is invalid. "#7+1" is shown as invalid although sending with such an output falls back to
// channel 0.
TEST_F(InOutTest, FrameShowsTheStateOfBothFormulas) {
    struct {
        const char* In;
        const char* Out;
        TColor Pen;
    } cases[] = {
        {"", "", clCompileEmpty},        {"#5*2", "", clCompileValid},   {"#5*2", "#7", clCompileValid},
        {"#5*", "#7", clCompileInvalid}, {"#5", "#7+1", clCompileInvalid}, {"", "#7", clCompileInvalid},
    };
    for (const auto& c : cases) {
        Compile(c.In, c.Out);
        io->ShowCompileState();
        EXPECT_EQ(io->Frame->PenColor, c.Pen) << c.In << " -> " << c.Out;
    }
    io->HideCompileState();
    EXPECT_EQ(io->Frame->PenColor, clSilver);
}

TEST_F(InOutTest, ShowNameOffShrinksToTwoLines) {
    io->SetSource("#5*2");
    io->SetOutSource("#7");
    EXPECT_EQ(io->Height(), 60);
    EXPECT_EQ(io->NameLabel()->text(), "E/A-Kanal");
    EXPECT_EQ(io->InputLabel()->text(), "#5*2");
    EXPECT_EQ(io->OutputLabel()->text(), "#7");
    EXPECT_EQ(io->InputLabel()->y(), 20);

    io->SetShowName(false);
    // Each line is 20 high. Without the name two remain, 2 * 20 = 40, and the input moves from 20
    // to 0 and the output from 40 to 20.
    EXPECT_EQ(io->Height(), 40);
    EXPECT_TRUE(io->NameLabel()->isHidden());
    EXPECT_EQ(io->InputLabel()->y(), 0);
    EXPECT_EQ(io->OutputLabel()->y(), 20);
    EXPECT_EQ(io->Picture()->y(), 7);

    io->SetShowName(true);
    EXPECT_EQ(io->Height(), 60);
    EXPECT_EQ(io->OutputLabel()->y(), 40);
    io->SetWidth(200);
    EXPECT_EQ(io->OutputLabel()->width(), 197);
}

TEST_F(InOutTest, StoredSetReadsBackAndHideInRunFalseStaysVisible) {
    TFLSet& set = *TSKInOut::FileSet;
    std::vector<std::string> keys;
    for (const auto& e : set.Entries)
        keys.push_back(e->Key);
    // The keys are compared in order, so an entry that is added, renamed or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"denom", "inSource", "outSource", "showDenom", "position", "size",
                                              "hideInRun"}));

    // Load and Save take no object; they work on CurrentObject, which must therefore point to io
    // before the entries are used. Strings are stored with their quotes: "\"#9\"" loads as #9.
    CurrentObject = TFLObject::Of<TSKElement>(io);
    set.Find("outSource")->Load("\"#9\"");
    set.Find("hideInRun")->Load("false");
    EXPECT_EQ(io->OutSource(), "#9");
    EXPECT_EQ(set.Find("outSource")->Save(), "\"#9\"");

    auto* copy = static_cast<TSKInOut*>(io->Duplicate());
    EXPECT_EQ(copy->OutSource(), "#9");
    EXPECT_FALSE(copy->HiddenInRun);
    // Both are shown first, so that isHidden() afterwards tells what SetRunHiddenVisible(false)
    // did: the copy, with its flag off, stays, and io goes once its flag is on.
    io->show();
    copy->show();
    SetRunHiddenVisible(false);
    EXPECT_FALSE(copy->isHidden());
    io->SetHideInRun(true);
    SetRunHiddenVisible(false);
    EXPECT_TRUE(io->isHidden());
    delete copy;
}

// The sheet lists the element and its output as two entries. The sheet pointer is taken before the
// delete, and io dangles after it, so nothing later may use it.
TEST_F(InOutTest, DeletingItTakesItsOutputElementAlong) {
    TSheetBase* sheet = CurrentSheet;
    ASSERT_EQ(sheet->ElementList.size(), 2u);
    EXPECT_EQ(sheet->ElementList[1], io->Output());
    delete io;
    EXPECT_TRUE(sheet->ElementList.empty());
}

} // namespace
