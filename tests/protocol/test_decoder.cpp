/*
 * Feeds command texts to the terminal's decoder and checks the result code, the value or text
 * stored in the channel, and who was told. A frame runs from '#' through channel, type letter and
 * content to ';'. Numbers and texts go to the channel and then to its listeners, while channel 0
 * goes to the console instead. Storing and delivering are separate outcomes: a command can be
 * accepted and stored with delivered still false.
 */
#include "uConvert.h"
#include "uTerminal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace skopra;

namespace {

// Counts numbers and texts separately, so a command that notifies through the wrong method shows
// up.
struct Listener : TChannelClient {
    int numbers = 0, texts = 0;
    void Calculate() override { ++numbers; }
    void DeliverText() override { ++texts; }
};

// Records the text before answering, so received also holds what the console turned down.
struct Console : TPageHooks {
    bool accepts = false;
    std::vector<std::string> received;
    void ConnectionStarts() override {}
    void ConnectionFailed() override {}
    void ConnectionEnded() override {}
    void TakeOver() override {}
    void AddCommand(std::string_view text, bool& accepted) override {
        received.emplace_back(text);
        accepted = accepts;
    }
};

class Decoder : public ::testing::Test {
protected:
    // Also called by the table test before each row, so it must stay repeatable. Adding the same
    // listener again has no effect; otherwise the notification counts would grow from row to row.
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        terminal.Pages = &console;
        for (int ch : {5, 7, 25, 42, 60})
            terminal.AddListener(ch, &listener);
        // A value no rejected command in the table carries, so finding -1 afterwards proves that
        // the channel was left alone.
        terminal.Kanal[5].Value = -1;
        terminal.Kanal[25].Text = "old";
    }
    void TearDown() override { FormatSettings.DecimalSeparator = '.'; }

    // Passes the result out through the member delivered, which holds the outcome of the latest
    // call only; check it before decoding again.
    int Decode(const std::string& cmd, bool active = true, const TChannelFilter* filter = nullptr) {
        return terminal.Decode(cmd, filter, active, delivered);
    }

    TTerminal terminal;
    Listener listener;
    Console console;
    bool delivered = false;
};

} // namespace

// The code tells how far a command got: without '#' or ';' there is no frame, then the channel and
// its type letter are judged, then the number. "#5f1;" and "#5;" thus fail as bad channel, "#5F;"
// as bad number. Channel 1000 is refused, while leading zeros as in "#007F1;" are fine.
TEST_F(Decoder, CodesAndRouting) {
    const struct {
        std::string cmd;
        bool active;
        int code;
        bool delivered;
        int channel;      // channel whose value is checked, or -1
        double value;     // expected value of that channel
        int calculations; // listener notifications for numbers
    } cases[] = {
        {"#5F12,3;", true, drAccepted, true, 5, 12.3, 1},
        {"#5F12.3;", true, drAccepted, true, 5, 12.3, 1},
        {"/x", true, drNoFrame, false, 5, -1, 0},
        {"#5F7;", false, drAccepted, false, 5, 7, 0}, // passive: stored, nobody notified
        {"#007F1;", true, drAccepted, true, 7, 1, 1},
        {"#1000F1;", true, drBadChannel, false, -1, 0, 0},
        {"#5f1;", true, drBadChannel, false, 5, -1, 0},
        {"#-5F1;", true, drBadChannel, false, 5, -1, 0},
        {"#-F1;", true, drBadChannel, false, -1, 0, 0},
        {"#F1;", true, drBadChannel, false, -1, 0, 0},
        {"#5;", true, drBadChannel, false, 5, -1, 0},
        {"#5F;", true, drBadNumber, false, 5, -1, 0},
        {"#5F1,2,3;", true, drBadNumber, false, 5, -1, 0},
        {"#5F1.234,5;", true, drBadNumber, false, 5, -1, 0},
        {"#5Fabc;", true, drBadNumber, false, 5, -1, 0},
        {"#5F-4;", true, drAccepted, true, 5, -4, 1},
        {"#5F1E3;", true, drAccepted, true, 5, 1000, 1},
        {"5F1;", true, drNoFrame, false, 5, -1, 0},
        {"#5F1", true, drNoFrame, false, 5, -1, 0},
        {"#9F2;", true, drAccepted, false, 9, 2, 0}, // no listeners: stored, not delivered
        {"#42F3;", true, drAccepted, true, 42, 3, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        // Resets the counters in place. The object keeps its address, so the pointers registered
        // with the terminal stay valid.
        listener = {};
        EXPECT_EQ(Decode(c.cmd, c.active), c.code) << c.cmd;
        EXPECT_EQ(delivered, c.delivered) << c.cmd;
        EXPECT_EQ(listener.numbers, c.calculations) << c.cmd;
        if (c.channel >= 0)
            EXPECT_DOUBLE_EQ(terminal.Kanal[c.channel].Value, c.value) << c.cmd;
    }
}

TEST_F(Decoder, TextsAreStoredUnchangedAndNotifyListeners) {
    EXPECT_EQ(Decode("#25STest;"), drAccepted);
    EXPECT_EQ(terminal.Kanal[25].Text, "Test");
    EXPECT_EQ(listener.texts, 1);
    EXPECT_TRUE(delivered);

    EXPECT_EQ(Decode("#25S;"), drAccepted); // an empty text is stored and delivered too
    EXPECT_EQ(terminal.Kanal[25].Text, "");
    EXPECT_EQ(listener.texts, 2);

    // Passive input stores the text, including the carriage return inside it, but the listener
    // count stays at 2.
    EXPECT_EQ(Decode("#25SA\rB;", false), drAccepted);
    EXPECT_EQ(terminal.Kanal[25].Text, "A\rB");
    EXPECT_EQ(listener.texts, 2);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(listener.numbers, 0);
}

TEST_F(Decoder, LongestFramesCarryTheirText) {
    // With "#25S" in front and ";" behind, 4 + 251 + 1 makes a frame of 256 characters.
    const std::string text(251, 'x');
    EXPECT_EQ(Decode("#25S" + text + ";"), drAccepted);
    EXPECT_EQ(terminal.Kanal[25].Text, text);
}

TEST_F(Decoder, ChannelZeroGoesToTheConsoleUnfiltered) {
    // Channel 0 lies outside 60 to 69 and still gets through.
    const TChannelFilter filter{true, 60, 69};
    EXPECT_EQ(Decode("#0SHallo;", true, &filter), drAccepted);
    EXPECT_FALSE(delivered); // console neither active nor recording
    console.accepts = true;
    EXPECT_EQ(Decode("#000F1,5;"), drAccepted);
    EXPECT_TRUE(delivered);
    // The console gets the type letter and the raw content without frame or channel, and "1,5" is
    // not converted. The first text was recorded although it was not accepted.
    EXPECT_EQ(console.received, (std::vector<std::string>{"SHallo", "F1,5"}));
    EXPECT_EQ(terminal.Kanal[0].Value, 0);
    EXPECT_EQ(terminal.Kanal[0].Text, "");
}

// With the range 50 to 59, channel 60 is dropped and nothing stored, 55 passes as part of the
// range, and 42 passes because it is below 50. A filter whose first field is false blocks nothing,
// even channel 999.
TEST_F(Decoder, InterfaceFilterBlocksOnlyChannelsFromFifty) {
    const TChannelFilter filter{true, 50, 59};
    EXPECT_EQ(Decode("#60F1;", true, &filter), drFiltered);
    EXPECT_EQ(terminal.Kanal[60].Value, 0);
    EXPECT_EQ(Decode("#42F1;", true, &filter), drAccepted);
    EXPECT_EQ(Decode("#55F1;", true, &filter), drAccepted);
    EXPECT_EQ(Decode("#60F1;", true, nullptr), drAccepted); // simulated input: never filtered
    const TChannelFilter off{false, 50, 59};
    EXPECT_EQ(Decode("#999F1;", true, &off), drAccepted);
}

TEST_F(Decoder, ListenersAreCalledInListOrder) {
    struct Ordered : TChannelClient {
        std::vector<int>* log;
        int id;
        Ordered(std::vector<int>* l, int i) : log(l), id(i) {}
        void Calculate() override { log->push_back(id); }
        // The negative id tells text calls from number calls in the same log.
        void DeliverText() override { log->push_back(-id); }
    };
    std::vector<int> log;
    Ordered a(&log, 1), b(&log, 2);
    terminal.AddListener(8, &a);
    terminal.AddListener(8, &b);
    terminal.AddListener(8, &a); // registered once only
    Decode("#8F1;");
    Decode("#8Sx;");
    EXPECT_EQ(log, (std::vector<int>{1, 2, -1, -2}));
    // Drops the pointers to a and b, which end with this test while the terminal lives on in the
    // fixture. The next command must also turn delivered from true back to false.
    terminal.ClearAllListeners();
    Decode("#8F1;");
    EXPECT_FALSE(delivered);
}

// Runs without the fixture and so sets the separator itself. The number is written as FloatToStr
// does it, so an exponent has no plus sign.
TEST(BuildCommand, WritesChannelWithoutLeadingZeros) {
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(BuildNumberCommand(7, 12.5), "#7F12,5;");
    EXPECT_EQ(BuildNumberCommand(999, -2.5e20), "#999F-2,5E20;");
    EXPECT_EQ(BuildCommand(25, 'S', "Test"), "#25STest;");
    FormatSettings.DecimalSeparator = '.';
}
