// The clocked output: what it sends over a real UDP interface and when, when it stays silent,
// its interval limits, how it looks and how it is stored.
#include "PortTestSupport.h"
#include "TestWorkspace.h"
#include "uSKClockedOutput.h"

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace skopra;
using namespace skopra::test;
using namespace std::chrono;

namespace {

struct TArrival {
    std::string Command;
    double Ms; // after connecting
};

// Each test gets a fresh workspace, a clock on it and a UDP peer that plays the device. A test
// adds an interface, sets the formulas and interval with Set, connects, and then looks at what
// Collect returns.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKClock::FileSet)
            TSKClock::BuildFileSet();
        Terminal->Ports = &PortListHooks;
        clock = static_cast<TSKClock*>(TSKClock::CreateInstance());
    }
    void TearDown() override {
        // Disconnecting comes before the ports are removed. The animation hook is put back because
        // a test may have replaced it with a lambda that refers to its own local variables.
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        StartSendAnim = PlaySendAnim;
    }
    // A UDP interface on 127.0.0.1 whose peer is the device.
    TUDPPort* AddInterface() {
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        // Local port 0 lets the system pick a free port; a test that sends to the interface asks
        // its thread for the actual number.
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort(std::to_string(device.Port));
        return p;
    }
    // The formulas are compiled after both sources are set, so Connect finds them ready. The value
    // source is what gets sent, the other one names the output channel.
    void Set(const char* value, const char* out, double interval) {
        clock->SetValueSource(value);
        clock->SetSource(out);
        clock->SetInterval(interval);
        CompileAll();
    }
    void Connect() {
        // The time is taken before connecting, because the first command already goes out during
        // Connect and its delay is measured from here.
        connectedAt = steady_clock::now();
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());
    }
    // What the device receives in the next ms milliseconds while the program's events run.
    std::vector<TArrival> Collect(int ms) {
        std::vector<TArrival> got;
        const auto end = steady_clock::now() + milliseconds(ms);
        while (steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            for (std::string d; !(d = device.Receive(1)).empty();)
                got.push_back({d, duration<double, std::milli>(steady_clock::now() - connectedAt).count()});
        }
        return got;
    }
    static std::vector<double> Gaps(const std::vector<TArrival>& a) {
        std::vector<double> gaps;
        // Starting at 1 gives one gap fewer than there are arrivals, and none for an empty or
        // single-element list.
        for (std::size_t i = 1; i < a.size(); ++i)
            gaps.push_back(a[i].Ms - a[i - 1].Ms);
        return gaps;
    }
    // Takes its vector by value so that sorting leaves the caller's order alone. With an even
    // count it returns the upper of the two middle values, and with no values 0.
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }

    UdpPeer device;  // outlives the workspace
    TWorkspace ws;
    TSKClock* clock = nullptr;
    steady_clock::time_point connectedAt;
};

TEST_F(ClockTest, SendsAtConnectingAndThenEveryInterval) {
    AddInterface();
    Set("42", "#3", 0.1);
    Connect();
    const std::vector<TArrival> got = Collect(1050);
    ASSERT_FALSE(got.empty());
    // The first command goes out while connecting, not one interval later.
    EXPECT_LT(got.front().Ms, 50);
    for (const TArrival& a : got)
        EXPECT_EQ(a.Command, "#3F42;");
    // In 1050 ms at 0.1 s the sends fall at 0, 100 and so on up to 1000 ms, which is eleven; one
    // more or less is allowed for scheduling. The median keeps a single late event from spoiling
    // the check of the period.
    EXPECT_GE(got.size(), 10u);
    EXPECT_LE(got.size(), 12u);
    EXPECT_NEAR(Median(Gaps(got)), 100, 10);

    // Disconnecting stops the clock.
    Terminal->Disconnect();
    EXPECT_FALSE(clock->Timer()->isActive());
    EXPECT_TRUE(Collect(300).empty());
}

TEST_F(ClockTest, EvaluatesItsFormulaAtEachSendWithTheChannelsOfThatMoment) {
    TUDPPort* port = AddInterface();
    Set("#5*2+1", "#3", 0.1);
    Connect();
    const int appPort = port->Thread()->LocalPort();
    device.SendTo(appPort, "#5F4;");
    // The channel is written while the port receives, so it is read under the terminal's lock.
    // Waiting for the value makes sure that the next sends are computed from it: 4 * 2 + 1 = 9,
    // and later 2.25 * 2 + 1 = 5.5, sent as 5,5.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard g(Terminal->Lock);
        return Terminal->Kanal[5].Value == 4;
    }));
    Collect(20); // a send that was already on its way
    std::vector<TArrival> got = Collect(250);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Command, "#3F9;");
    device.SendTo(appPort, "#5F2,25;");
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard g(Terminal->Lock);
        return Terminal->Kanal[5].Value == 2.25;
    }));
    Collect(20);
    got = Collect(250);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().Command, "#3F5,5;");
}

TEST_F(ClockTest, TimeFunctionSendsTheTimeOfSending) {
    AddInterface();
    Set("time()", "#4", 0.1);
    Connect();
    const std::vector<TArrival> got = Collect(120);
    ASSERT_FALSE(got.empty());
    const std::string& cmd = got.back().Command;
    ASSERT_TRUE(cmd.starts_with("#4F") && cmd.ends_with(";")) << cmd;
    // Cuts the three characters "#4F" from the front and the semicolon from the end. The number
    // has no leading zero in the morning, so 9:05:07 arrives as 90507.
    const int hhmmss = std::stoi(cmd.substr(3, cmd.size() - 4));
    // For 90507 the parts are 9 * 3600, 5 * 60 and 7, together 32707 seconds since midnight.
    const int sent = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
    const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    // Adding a day before the modulo keeps the difference right across midnight: sent at 86399 and
    // checked at 0 gives 1, not a negative number.
    EXPECT_LE((now - sent + 86400) % 86400, 2) << cmd;
}

// One pair of formulas that must not send, with the frame color its compile state shows. Two empty
// formulas count as empty, while one empty formula beside a filled one counts as invalid.
struct TSilentCase {
    const char* Value;
    const char* Out;
    TColor Pen;
};

TEST_F(ClockTest, WithoutTwoValidFormulasTheTimerDoesNotStartAndNothingIsSent) {
    AddInterface();
    const TSilentCase cases[] = {
        {"42", "", clCompileInvalid},      // no output channel
        {"2+", "#3", clCompileInvalid},    // invalid value formula
        {"", "#3", clCompileInvalid},      // empty value formula
        {"42", "#3+1", clCompileInvalid},  // output not one channel
        {"", "", clCompileEmpty},
    };
    for (const TSilentCase& c : cases) {
        // The previous case has left the terminal connected, and the timer is only decided on at
        // the next Connect.
        Terminal->Disconnect();
        Set(c.Value, c.Out, 0.1);
        clock->ShowCompileState();
        EXPECT_EQ(clock->Frame->PenColor, c.Pen) << c.Value << " -> " << c.Out;
        Connect();
        EXPECT_FALSE(clock->Timer()->isActive()) << c.Value << " -> " << c.Out;
        EXPECT_TRUE(Collect(150).empty()) << c.Value << " -> " << c.Out;
    }
    // The counter-check: with two valid formulas the same clock shows the valid color, and hiding
    // the compile state brings back the silver frame.
    Terminal->Disconnect();
    Set("42", "#3", 0.1);
    clock->ShowCompileState();
    EXPECT_EQ(clock->Frame->PenColor, clCompileValid);
    clock->HideCompileState();
    EXPECT_EQ(clock->Frame->PenColor, clSilver);
}

TEST_F(ClockTest, IntervalIsKeptWithinItsLimitsAndSetsTheTimer) {
    // The rows run in order on one clock. The last one depends on the row before it: NaN leaves
    // the interval as it is, so the 2592000 set by infinity must still be there.
    const struct {
        double In;
        double Interval;
        long long TimerMs; // one timer period times the periods it takes
    } cases[] = {
        {0.05, 0.1, 100},
        {-3, 0.1, 100},
        {0.25, 0.25, 250},
        {2, 2, 2000},
        {0.0004 + 1, 1.0004, 1000},
        {2592000, 2592000, 2592000000LL},
        {1e12, 2592000, 2592000000LL},
        {std::numeric_limits<double>::infinity(), 2592000, 2592000000LL},
        {std::numeric_limits<double>::quiet_NaN(), 2592000, 2592000000LL}, // ignored
    };
    AddInterface();
    Set("1", "#3", 1);
    for (const auto& c : cases) {
        clock->SetInterval(c.In);
        EXPECT_DOUBLE_EQ(clock->Interval(), c.Interval) << c.In;
        // A period the toolkit's timer can hold, which the whole interval is a multiple of.
        const long long period = clock->Timer()->interval();
        ASSERT_GT(period, 0) << c.In;
        EXPECT_EQ(c.TimerMs % period, 0) << c.In;
        EXPECT_LE(c.TimerMs / period, 3) << c.In;
    }
    // While connected the running timer keeps its interval.
    clock->SetInterval(0.5);
    Connect();
    EXPECT_EQ(clock->Timer()->interval(), 500);
    // A change made while connected is stored at once but reaches the timer only at the next
    // Connect, which is why 500 is still expected here and 3000 after reconnecting.
    clock->SetInterval(3);
    EXPECT_EQ(clock->Timer()->interval(), 500);
    Terminal->Disconnect();
    Connect();
    EXPECT_EQ(clock->Timer()->interval(), 3000);
}

TEST_F(ClockTest, AnimationShowsWhetherTheCommandWasSent) {
    std::vector<int> kinds;
    // Replaces the animation with a recorder of its kind: 1 stands for a command that was sent, 3
    // for one that no interface took.
    StartSendAnim = [&](TSKElement& e, int kind) {
        EXPECT_EQ(&e, clock);
        kinds.push_back(kind);
    };
    // An interface that admits channels 50 to 99 only: channel 100 is sent nowhere.
    TUDPPort* port = AddInterface();
    port->SetFilterActive(true);
    port->SetFilterBounds(50, 99);
    // An interval of 10 s leaves just the send made while connecting within the test's time, so
    // each Connect accounts for exactly one command.
    Set("1", "#60", 10);
    Connect();
    EXPECT_EQ(kinds, std::vector<int>{1});
    EXPECT_EQ(Collect(50).size(), 1u);
    Terminal->Disconnect();
    Set("1", "#100", 10);
    Connect();
    EXPECT_EQ(kinds, (std::vector<int>{1, 3}));
    EXPECT_TRUE(Collect(50).empty());

    Terminal->Disconnect();
    Set("1", "#60", 10);
    clock->SetShowAnim(false);
    Connect();
    Terminal->Disconnect();
    clock->SetShowAnim(true);
    clock->SetHideInRun(true);
    Connect();
    // Neither connection adds an animation, the first because it is switched off and the second
    // because the clock is hidden in run mode. Both still send, so two commands are waiting at the
    // device.
    EXPECT_EQ(kinds.size(), 2u);
    EXPECT_EQ(Collect(100).size(), 2u);
}

TEST_F(ClockTest, LinesFollowTheFlagsAndTheValueIsShownWithItsDecimals) {
    clock->SetValueSource("1/3");
    clock->SetSource("#3");
    // Each text line takes 20 pixels, so three lines make 60. Hiding the name moves the two
    // formula lines up by one line.
    EXPECT_EQ(clock->Height(), 60);
    EXPECT_EQ(clock->NameLabel()->text(), "Taktausgabe");
    EXPECT_EQ(clock->ValueSourceLabel()->text(), "1/3");
    EXPECT_EQ(clock->OutSourceLabel()->text(), "=> #3");
    EXPECT_EQ(clock->ValueSourceLabel()->y(), 20);
    EXPECT_EQ(clock->OutSourceLabel()->y(), 40);

    clock->SetShowName(false);
    EXPECT_EQ(clock->Height(), 40);
    EXPECT_EQ(clock->NameLabel()->text(), " ");
    EXPECT_EQ(clock->ValueSourceLabel()->y(), 0);
    EXPECT_EQ(clock->OutSourceLabel()->y(), 20);
    clock->SetShowName(true);

    clock->SetShowValueSource(false);
    EXPECT_EQ(clock->Height(), 40);
    EXPECT_EQ(clock->ValueSourceLabel()->text(), "");
    EXPECT_EQ(clock->OutSourceLabel()->y(), 20);
    clock->SetShowOutSource(false);
    EXPECT_EQ(clock->OutSourceLabel()->text(), "");
    // The height does not shrink below two lines here: it stays at 40 although only the name is
    // left.
    EXPECT_EQ(clock->Height(), 40);
    clock->SetShowValueSource(true);
    clock->SetShowOutSource(true);
    EXPECT_EQ(clock->Height(), 60);

    // The value appears after a send, cut (not rounded) to the decimals.
    AddInterface();
    CompileAll();
    clock->SetShowValue(true);
    EXPECT_EQ(clock->ValueSourceLabel()->text(), "1/3=");
    clock->SetDecimals(25);
    EXPECT_EQ(clock->Decimals(), 20);
    clock->SetDecimals(2);
    // The send during Connect supplies the value, so the label can be checked without waiting for
    // the timer. The later changes of the decimals reformat that same value, as no events are
    // processed in between.
    Connect();
    EXPECT_EQ(clock->ValueLabel()->text(), "0,33");
    EXPECT_EQ(clock->ValueLabel()->x(), clock->ValueSourceLabel()->width() + 5);
    // A negative number of decimals shows the whole part only, without a separator.
    clock->SetDecimals(-1);
    EXPECT_EQ(clock->ValueLabel()->text(), "0");
    clock->SetDecimals(3);
    clock->SetFixedDecimals(true);
    EXPECT_EQ(clock->ValueLabel()->text(), "0,333");
    clock->SetShowValue(false);
    EXPECT_EQ(clock->ValueLabel()->text(), "");
}

// Lines of a project file and what the clock reads from them and writes back.
TEST_F(ClockTest, StoredSetReadsEveryLineAndWritesItBack) {
    TFLSet& set = *TSKClock::FileSet;
    std::vector<std::string> keys;
    for (const auto& e : set.Entries)
        keys.push_back(e->Key);
    EXPECT_EQ(keys, (std::vector<std::string>{"denom", "inSource", "outSource", "showDenom", "showInSource",
                                              "showOutSource", "position", "size", "interval", "hideInRun",
                                              "showAnim"}));
    // The rows are loaded one after the other into the same clock, so the "abc" row shows that
    // unreadable text keeps the 2592000 from the row before. Both a comma and a point are read as
    // decimal separators, but a comma is written.
    const struct {
        const char* Key;
        const char* Line;
        const char* Saved;
    } cases[] = {
        {"denom", "\"Puls\"", "\"Puls\""},
        {"inSource", "\"#5*2\"", "\"#5*2\""},
        {"outSource", "\"#3\"", "\"#3\""},
        {"showDenom", "false", "false"},
        {"showInSource", "false", "false"},
        {"showOutSource", "false", "false"},
        {"position", "x=30 y=40", "x=30 y=40"},
        {"size", "x=150 y=60", "x=150 y=60"},
        {"interval", "2,5", "2,5"},
        {"interval", "0,05", "0,1"},
        {"interval", "0.3", "0,3"},
        {"interval", "3000000", "2592000"},
        {"interval", "abc", "2592000"},
        {"hideInRun", "true", "true"},
        {"showAnim", "false", "false"},
    };
    // The entries carry no reference to a clock themselves; they load into and save from the
    // current object, which must be set first.
    CurrentObject = TFLObject::Of<TSKElement>(clock);
    for (const auto& c : cases) {
        TFLEintrag* e = set.Find(c.Key);
        ASSERT_NE(e, nullptr) << c.Key;
        e->Load(c.Line);
        EXPECT_EQ(e->Save(), c.Saved) << c.Key << " " << c.Line;
    }
    EXPECT_EQ(clock->Denom(), "Puls");
    EXPECT_EQ(clock->ValueSource(), "#5*2");
    EXPECT_EQ(clock->geometry(), QRect(30, 40, 150, 60));
    EXPECT_TRUE(clock->HiddenInRun);
    EXPECT_FALSE(clock->ShowAnim());

    // The copy takes over the values left by the last row of each key, which is why its interval
    // is 2592000.
    auto* copy = static_cast<TSKClock*>(clock->Duplicate());
    EXPECT_EQ(copy->ValueSource(), "#5*2");
    EXPECT_EQ(copy->Source(), "#3");
    EXPECT_DOUBLE_EQ(copy->Interval(), 2592000);
    EXPECT_FALSE(copy->ShowName());
    EXPECT_EQ(copy->Width(), 150);
    delete copy;
}

TEST_F(ClockTest, DeletingItTakesItsFormulaElementAlong) {
    // The sheet is fetched first because it is still examined after the clock is gone. The clock
    // has put two elements on it, itself and its formula element, and deleting the clock has to
    // clear both.
    TSheetBase* sheet = CurrentSheet;
    ASSERT_EQ(sheet->ElementList.size(), 2u);
    EXPECT_EQ(sheet->ElementList[1], clock->Formula());
    EXPECT_FALSE(clock->Formula()->RegisterChannels);
    delete clock;
    EXPECT_TRUE(sheet->ElementList.empty());
}

} // namespace
