// The replay interface with the real terminal: a recording's rows reach the channels through the
// decoder at their recorded pace (or faster), pause, jump and loop, a raw capture goes in as
// bytes, and a file that goes bad halfway stops the replay with its reason and nothing else.
#include "PortTestSupport.h"
#include "uRecordFile.h"
#include "uReplayFile.h"
#include "uReplayPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>

using namespace skopra;
using namespace skopra::test;
using Clock = std::chrono::steady_clock;

namespace {

// What arrived on one channel and when, taken on the replay thread inside the decode.
struct Arrivals : TChannelClient {
    // The channel is used as index into Terminal->Kanal and has to be the one the object is
    // registered for with AddListener.
    explicit Arrivals(int channel) : Channel(channel) {}
    void Calculate() override {
        std::lock_guard g(M);
        // The value is taken here, inside the call, because the next row on this channel
        // overwrites it.
        Got.push_back({Clock::now(), Terminal->Kanal[Channel].Value});
    }
    void DeliverText() override {}
    std::size_t Count() {
        std::lock_guard g(M);
        return Got.size();
    }
    // Hands out a snapshot, so a test can index it without the lock while further rows arrive.
    std::vector<std::pair<Clock::time_point, double>> Copy() {
        std::lock_guard g(M);
        return Got;
    }
    int Channel;
    std::mutex M;
    // Guarded by M while a replay runs. The case loops clear it without the lock, after the
    // previous port is disconnected and before the next one starts.
    std::vector<std::pair<Clock::time_point, double>> Got;
};

class ReplayPortTest : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        char t[] = "/tmp/skopra-replayport-XXXXXX";
        fDir = ::mkdtemp(t);
    }
    void TearDown() override {
        // The base goes down first, so the recordings are still in place while it does.
        TerminalFixture::TearDown();
        std::system(("rm -rf '" + fDir + "'").c_str());
    }
    // A recorder file with the values 1..n on one column at the given times.
    std::string Recording(const std::vector<double>& times, const std::string& extra = {}) {
        std::string text = "sep=;\n--- 14.12.2026 10:47.24 ---\n";
        for (std::size_t i = 0; i < times.size(); ++i) {
            char t[32];
            std::snprintf(t, sizeof t, "%.2f", times[i]);
            // Number, time, value, text: the third row at 0.06 s is "3;0.06;3;x3". With the
            // channels "5;25" the value goes to channel 5 and the text to channel 25. Times are
            // rounded to hundredths.
            text += std::to_string(i + 1) + ";" + t + ";" + std::to_string(i + 1) + ";x" + std::to_string(i + 1) + "\n";
        }
        return Write("rec.csv", text + extra);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(fDir + "/" + name, std::ios::binary) << text;
        return fDir + "/" + name;
    }
    // Connects and starts a replay of the file. The listener is added before reading starts, so
    // the first row is not missed. A test that calls this in a loop disconnects and deletes the
    // port and clears the listeners before the next call.
    TReplayPort* Start(const std::string& path, int speed = TReplayPort::rs1, const std::string& channels = "5;25") {
        TReplayPort* p = TReplayPort::AddReplayPort();
        p->SetFileName(path);
        p->SetSpeed(speed);
        p->SetChannels(channels);
        p->ShowInTerminal = true;
        Terminal->AddListener(5, &fArrivals);
        p->Connect();
        // EXPECT and not ASSERT, since an ASSERT can only be used in a function returning void.
        EXPECT_TRUE(p->Connected()) << (p->Failure() ? p->Failure().Reason->Text : "");
        p->StartReceiving();
        return p;
    }
    std::string fDir;
    Arrivals fArrivals{5};
};

TEST_F(ReplayPortTest, RowsArriveInOrderAtTheirRecordedTimes) {
    const std::vector<double> times{0.00, 0.05, 0.06, 0.25, 0.40, 0.41, 0.70};
    const auto start = Clock::now();
    TReplayPort* p = Start(Recording(times));
    ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() == times.size(); }, 3000));
    const auto got = fArrivals.Copy();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].second, double(i + 1));
        // Measured from the first arrival, so the time the thread takes to start does not count
        // against the rows.
        const double at = std::chrono::duration<double>(got[i].first - got[0].first).count();
        EXPECT_NEAR(at, times[i], 0.010) << "row " << i;
    }
    EXPECT_LT(got[0].first - start, std::chrono::milliseconds(200)) << "the first row plays at once";
    EXPECT_EQ(Text(25), "x7") << "the text column reaches its channel too";
    EXPECT_TRUE(WaitFor([&] { return p->State() == TReplayPort::psEnded; }));
    EXPECT_DOUBLE_EQ(p->Position(), 0.70);
    // The 13 characters are the first row's two commands, 5 and 7 long, and the "#" that begins
    // the second row.
    EXPECT_EQ(Feed.CharsSeen().substr(0, 13), "#5F1;#25Sx1;#") << "the terminal page sees the commands";
}

TEST_F(ReplayPortTest, SpeedsShortenTheGapsByTheirFactor) {
    // 0 to 2 s of recording: 1 s at 2x, 0.2 s at 10x, no waiting at all as fast as possible.
    const std::vector<double> times{0.0, 1.0, 2.0};
    // Seconds is the expected distance from the first to the third row, the recorded 2 s divided
    // by the speed.
    struct Case {
        int Speed;
        double Seconds;
    } cases[] = {{TReplayPort::rs2, 1.0}, {TReplayPort::rs10, 0.2}, {TReplayPort::rsMax, 0.0}};
    for (const Case& c : cases) {
        fArrivals.Got.clear();
        TReplayPort* p = Start(Recording(times), c.Speed);
        ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() == 3; }, 4000)) << c.Speed;
        const auto got = fArrivals.Copy();
        EXPECT_NEAR(std::chrono::duration<double>(got[2].first - got[0].first).count(), c.Seconds, 0.015) << c.Speed;
        // Everything is taken down before the next pass, because Start adds a new port and
        // registers fArrivals again.
        p->Disconnect();
        delete p;
        Terminal->ClearAllListeners();
    }
}

TEST_F(ReplayPortTest, PauseHoldsJumpSkipsAndLoopStartsAgain) {
    std::vector<double> times;
    for (int i = 0; i < 40; ++i)
        times.push_back(i * 0.05); // 0 to 1.95 s
    TReplayPort* p = Start(Recording(times));
    ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() >= 4; }));
    p->SetPaused(true);
    // The count is taken once the state says paused, so a row still under way when the pause was
    // asked for is included in held.
    ASSERT_TRUE(WaitFor([&] { return p->State() == TReplayPort::psPaused; }));
    const std::size_t held = fArrivals.Count();
    // At 0.05 s between rows, about four would have played in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fArrivals.Count(), held) << "nothing plays while paused";

    // A jump while paused lands there and waits; on resume the row at 1.50 s comes first.
    p->JumpTo(1.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fArrivals.Count(), held);
    p->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() > held; }));
    // The row at 1.50 s has index 1.50 / 0.05 = 30, and values count from 1, hence 31.
    EXPECT_EQ(fArrivals.Copy()[held].second, 31.0);
    ASSERT_TRUE(WaitFor([&] { return p->State() == TReplayPort::psEnded; }));
    // Rows 31 to 40 are left after the jump, ten in all.
    EXPECT_EQ(fArrivals.Count(), held + 10);

    // Back to an earlier time after the end; then looping plays the file again from its start.
    p->SetLoop(true);
    // The jump restarts a replay that has ended, without another StartReceiving. The row at 1.80 s
    // has the value 37, so four rows play to the end and the next three come from the start.
    // Looping is set first, so that it holds when the end is reached.
    p->JumpTo(1.8);
    ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() >= held + 10 + 4 + 3; }, 3000));
    const auto got = fArrivals.Copy();
    const std::vector<double> expect{37, 38, 39, 40, 1, 2, 3};
    for (std::size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ(got[held + 10 + i].second, expect[i]) << i;
}

TEST_F(ReplayPortTest, ARawCaptureGoesInAsBytesAtLineSpeed) {
    // A terminal capture: noise and CR LF between commands, one command cut across two reads.
    std::string capture = "--- 14.12.2026 10:47.24 ---\r\n";
    for (int i = 1; i <= 100; ++i)
        capture += "#5F" + std::to_string(i) + ";\r\n";
    // Set up by hand because Start is made for rows. No channel list is given: the commands in the
    // capture carry their channel themselves.
    TReplayPort* p = TReplayPort::AddReplayPort();
    p->SetFileName(Write("capture.txt", capture));
    p->SetMode(TReplayPort::rmRaw);
    Terminal->AddListener(5, &fArrivals);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    const auto start = Clock::now();
    p->StartReceiving();
    ASSERT_TRUE(WaitFor([&] { return fArrivals.Count() == 100; }, 3000));
    // About 900 bytes at 11520 bytes per second.
    const double took = std::chrono::duration<double>(fArrivals.Copy().back().first - start).count();
    // The heading has 29 bytes and the hundred commands with their line ends 792, so 821 bytes at
    // 11520 per second take about 0.071 s.
    EXPECT_NEAR(took, double(capture.size()) / TReplayPort::RawBytesPerSecond, 0.03);
    const auto got = fArrivals.Copy();
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].second, double(i + 1));
}

TEST_F(ReplayPortTest, AFileGoingBadHalfwayStopsWithItsReason) {
    struct Case {
        const char* Name;
        // Appended after rows that end at 0.02 s and have four columns: 0,01 goes back in time,
        // and "4;0,50;9" is one column short.
        std::string Tail;
        const TResString* Reason;
        const char* Line;
    } cases[] = {
        {"time back", "4;0,01;9;x\n", &ureplayport::sbackwards, "6"},
        {"column lost", "4;0,50;9\n", &ureplayport::scolumns, "6"},
        {"quote never closed", "4;0,50;9;\"open\n", &ureplayport::sbroken, "6"},
    };
    for (const Case& c : cases) {
        fArrivals.Got.clear();
        TReplayPort* p = Start(Recording({0.0, 0.01, 0.02}, c.Tail), TReplayPort::rsMax);
        ASSERT_TRUE(WaitFor([&] { return p->State() == TReplayPort::psFailed; })) << c.Name;
        EXPECT_EQ(fArrivals.Count(), 3u) << c.Name << ": the good rows played";
        // PlayFailure holds what went wrong while playing; Failure, used for Connect, is separate.
        // The port stays connected after a play failure.
        const TPortFailure f = p->PlayFailure();
        EXPECT_EQ(f.Reason, c.Reason) << c.Name;
        EXPECT_EQ(f.Arg1, c.Line) << c.Name;
        EXPECT_NE(f.Detail.find("rec.csv"), std::string::npos);
        EXPECT_TRUE(p->Connected()) << "the other interfaces keep running";
        p->Disconnect();
        delete p;
        Terminal->ClearAllListeners();
    }
}

TEST_F(ReplayPortTest, ConnectFailsOnWhatCannotBePlayedAndTheRestFailsOnItsThread) {
    const std::string fifo = fDir + "/fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One port serves all the cases below, after a failed Connect as well as after a Disconnect.
    TReplayPort* p = TReplayPort::AddReplayPort();
    p->SetFileName(fifo);
    p->Connect();
    EXPECT_FALSE(p->Connected());
    EXPECT_EQ(p->Failure().Reason, &ureplayport::snotfile);
    EXPECT_TRUE(p->Failure().Lasting) << "trying again every second cannot help";
    // Empty file and no channel for any column: found once reading starts.
    struct Case {
        std::string Text, Channels;
        const TResString* Reason;
    } cases[] = {{"sep=;\n--- x ---\n", "5", &ureplayport::sempty},
                 {"1;0,00;4\n", "", &ureplayport::snochannel}};
    for (const Case& c : cases) {
        p->SetFileName(Write("c.csv", c.Text));
        p->SetChannels(c.Channels);
        p->Connect();
        // Connect succeeds here because both faults lie in the contents or the channel list, which
        // are looked at on the replay thread.
        ASSERT_TRUE(p->Connected());
        p->StartReceiving();
        ASSERT_TRUE(WaitFor([&] { return p->State() == TReplayPort::psFailed; }));
        EXPECT_EQ(p->PlayFailure().Reason, c.Reason);
        p->Disconnect();
    }
}

TEST_F(ReplayPortTest, RelativeNameIsTakenInTheProjectFolder) {
    const std::string project = fDir + "/p.skop";
    // The hook is global and refers to a local string, so it has to be reset before the test
    // returns.
    RecordConsent.ProjectFile = [&] { return project; };
    // A port on the stack, not added to the terminal's ports and not connected: names can be
    // worked out without opening a file.
    TReplayPort p;
    p.SetFileName("rec.csv");
    EXPECT_EQ(p.FilePath(), fDir + "/rec.csv");
    p.SetFileName("/abs/rec.csv");
    EXPECT_EQ(p.FilePath(), "/abs/rec.csv");
    RecordConsent.ProjectFile = nullptr;
    std::string d;
    p.GetDescription(d);
    // The description shows the last part of the name only, although the full path was set.
    EXPECT_EQ(d, "Replay rec.csv");
    EXPECT_STREQ(p.FileSetName(), "SKREPLAYPORT");
}

} // namespace
