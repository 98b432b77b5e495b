// The interface list: connecting all or none, the send path with its channel filters, the
// terminal choice, the lamps, the connection test and removing every interface.
#include "uPorts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

using namespace skopra;

namespace {

// Remembers only the last hook call, so a test can ask what a box shows now. The failure passed to
// the hooks is ignored; tests read the reason from the interface itself.
struct Lamp : TPortBoxHooks {
    enum { Hidden, Green, Red, Waiting } State = Hidden;
    void UpdateLamp(bool connected, const TPortFailure&) override { State = connected ? Green : Red; }
    void HideLamp() override { State = Hidden; }
    void ShowWaiting(const TPortFailure&) override { State = Waiting; }
};

// Owns the lamps for as long as the fixture lives. DestroyBox only lowers Live and frees nothing,
// so Live is boxes created minus boxes destroyed, and a leaked box shows up as a count above the
// expected one.
struct Page : TPortPageHooks {
    std::vector<std::unique_ptr<Lamp>> Boxes;
    int Live = 0, Removals = 0, Arranged = 0;
    TPortBoxHooks* CreateBox(TSKPort*) override {
        ++Live;
        Boxes.push_back(std::make_unique<Lamp>());
        return Boxes.back().get();
    }
    void DestroyBox(TPortBoxHooks*) override { --Live; }
    void BeforeRemoveAll() override { ++Removals; }
    void Arrange() override { ++Arranged; }
};

// An interface that opens if told so and records what it is asked to send.
struct FakePort : TSKPort {
    // The box is requested here, so the page hooks must already be in place for the interface to
    // get a lamp.
    explicit FakePort(bool opens = true) : Opens(opens) { CreateBox(); }
    // The outcome and its reason are settled before the base Connect runs, so the base sees the
    // final state. A plain failure leaves the reason empty; only WrongSetting together with a
    // closed Opens gives a lasting one.
    void Connect() override {
        SetConnected(Opens);
        // Drops the reason of an earlier attempt, as the same object may be connected more than
        // once in a test.
        fFailure.Clear();
        if (!Opens && WrongSetting)
            fFailure.SetLasting(uports::sreasonport, {}, "99999");
        TSKPort::Connect();
    }
    void Disconnect() override { SetConnected(false); }
    void StartReceiving() override { ++Started; }
    bool IsLost() const override { return Lost; }
    bool DeviceGone() const override { return Lost; }
    // Counts each attempt, failed ones too, so tests can check when retries happen. Success clears
    // Lost, or the next check would find the interface lost again, and adds to Started as a fresh
    // start of receiving.
    bool Reopen() override {
        ++Reopens;
        if (!Opens)
            return false;
        Lost = false;
        SetConnected(true);
        ++Started;
        return true;
    }
    // Asked counts calls even while closed, whereas Sent keeps only text that would have gone out.
    // Comparing the two tells a filtered command from one that reached a closed interface.
    void Send(std::string_view text) override {
        if (Connected())
            Sent.emplace_back(text);
        ++Asked;
    }
    const char* FileSetName() const override { return "SKFAKE"; }
    bool Opens;
    bool WrongSetting = false;
    bool Lost = false;
    int Started = 0, Asked = 0, Reopens = 0;
    std::vector<std::string> Sent;
};

class PortListTest : public ::testing::Test {
protected:
    void SetUp() override { TSKPort::Page = &fPage; }
    // Interfaces go first, while the page is still set, because removal calls its hooks. The
    // pointer is then cleared since fPage dies with the fixture.
    void TearDown() override {
        TSKPort::RemoveAll();
        TSKPort::Page = nullptr;
    }
    // The raw pointer is not the test's to free: the interface is in TSKPort's list, and RemoveAll
    // in TearDown deletes it.
    FakePort* Add(bool opens = true) { return new FakePort(opens); }
    // The cast holds because Page::CreateBox makes nothing but Lamps.
    static Lamp& LampOf(const TSKPort* p) { return *static_cast<Lamp*>(p->PortBox); }
    Page fPage;
};

TEST_F(PortListTest, NoInterfacesConnectsAndSendsNothing) {
    EXPECT_TRUE(TSKPort::ConnectAll());
    EXPECT_TRUE(TSKPort::AllConnected);
    // Starts as the opposite of the expected result, so the check fails if SendAll leaves the flag
    // untouched.
    bool sent = true;
    TSKPort::SendAll(5, "#5F1;", sent);
    EXPECT_FALSE(sent);
    EXPECT_FALSE(TSKPort::AnyLost());
}

TEST_F(PortListTest, OneFailureClosesAllAndLampsShowWhichFailed) {
    FakePort* a = Add(true);
    FakePort* b = Add(false);
    FakePort* c = Add(true);
    // The failure of b does not stop the round: c is still tried, which its green lamp proves.
    // Closing a and c afterwards leaves their lamps green, so the lamps tell each one's own
    // result.
    EXPECT_FALSE(TSKPort::ConnectAll());
    EXPECT_FALSE(TSKPort::AllConnected);
    for (FakePort* p : {a, b, c})
        EXPECT_FALSE(p->Connected());
    EXPECT_EQ(LampOf(a).State, Lamp::Green);
    EXPECT_EQ(LampOf(b).State, Lamp::Red);
    EXPECT_EQ(LampOf(c).State, Lamp::Green);
    TSKPort::HideLamps();
    EXPECT_EQ(LampOf(b).State, Lamp::Hidden);
}

// With automatic reconnection, what is present connects and the rest waits for its device;
// a wrong setting cannot come right by waiting, so it fails the whole connection as before.
TEST_F(PortListTest, WithReconnectionAbsentInterfacesWaitUnlessASettingIsWrong) {
    using namespace std::chrono_literals;
    FakePort* a = Add(true);
    FakePort* absent = Add(false);
    FakePort* c = Add(true);
    EXPECT_TRUE(TSKPort::ConnectAll(true));
    EXPECT_TRUE(a->Connected());
    EXPECT_TRUE(c->Connected());
    EXPECT_FALSE(absent->Connected());
    EXPECT_TRUE(absent->Waiting());
    EXPECT_EQ(TSKPort::WaitingCount(), 1);
    EXPECT_EQ(LampOf(absent).State, Lamp::Waiting);
    // FakePort set no reason of its own for this failure, so the general one is filled in by the
    // connecting code.
    EXPECT_EQ(absent->Failure().Reason, &uports::sreasonother);
    absent->Opens = true; // the device appears; it is tried within a second
    // The clock is read after ConnectAll has returned, so adding one second is enough to make the
    // retry due without sleeping.
    TSKPort::KeepConnected(std::chrono::steady_clock::now() + 1s);
    EXPECT_TRUE(absent->Connected());
    EXPECT_EQ(TSKPort::WaitingCount(), 0);
    EXPECT_FALSE(absent->Failure());
    TSKPort::DisconnectAll();

    // FakePort reports the wrong setting only when it also fails to open, so both flags are
    // needed. The lasting reason then closes a and c, though they could open.
    absent->Opens = false;
    absent->WrongSetting = true;
    EXPECT_FALSE(TSKPort::ConnectAll(true));
    for (FakePort* p : {a, absent, c})
        EXPECT_FALSE(p->Connected());
    EXPECT_EQ(TSKPort::WaitingCount(), 0);
    EXPECT_EQ(LampOf(absent).State, Lamp::Red);
}

// Without reconnection a lost interface keeps why it was lost and is told of, before the
// connection ends.
TEST_F(PortListTest, MarkLostGivesTheLostInterfaceItsReason) {
    TTerminal terminal;
    // The global points at a local object and is reset at the end, because TearDown runs after
    // that object is gone. OnLost captures a local by reference and is reset for the same reason.
    Terminal = &terminal;
    terminal.Ports = &PortListHooks;
    FakePort* lost = Add();
    FakePort* other = Add();
    std::vector<const TSKPort*> told;
    TSKPort::OnLost = [&](const TSKPort& p) { told.push_back(&p); };
    terminal.Connect();
    ASSERT_TRUE(terminal.IsConnected());
    lost->Lost = true;
    // A single step both notices the loss and ends the connection for the two interfaces, yet only
    // the lost one gets a reason.
    terminal.LoopStep();
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_EQ(told, (std::vector<const TSKPort*>{lost}));
    EXPECT_EQ(lost->Failure().Reason, &uports::slost);
    EXPECT_EQ(LampOf(lost).State, Lamp::Red);
    EXPECT_FALSE(other->Failure());
    TSKPort::OnLost = nullptr;
    Terminal = nullptr;
}

// Send failures are counted on the sending thread and told on the user-interface thread,
// once per batch, with the reason of the last one.
TEST_F(PortListTest, SendFailuresAreToldOnceWithTheirCount) {
    FakePort* p = Add();
    std::vector<std::pair<unsigned, const TResString*>> told;
    TSKPort::OnSendFailed = [&](const TSKPort& port, unsigned count, const TPortFailure& reason) {
        EXPECT_EQ(&port, p);
        told.emplace_back(count, reason.Reason);
    };
    // With nothing noted there is no call at all, not one with a count of zero.
    TSKPort::ReportSendFailures();
    EXPECT_TRUE(told.empty());
    std::thread sender([p] {
        p->NoteSendFailure(ENETUNREACH);
        p->NoteSendFailure(EMSGSIZE);
    });
    // Joining first makes the batch certain to hold both failures.
    sender.join();
    TSKPort::ReportSendFailures();
    // The first report emptied the batch, so this repeat must add nothing to told.
    TSKPort::ReportSendFailures();
    p->NoteSendFailure(EWOULDBLOCK);
    TSKPort::ReportSendFailures();
    // The first batch counts 2 and carries the EMSGSIZE reason, which replaced that of
    // ENETUNREACH; the later single failure forms a batch of its own.
    EXPECT_EQ(told, (std::vector<std::pair<unsigned, const TResString*>>{{2, &uports::sreasontoolong},
                                                                        {1, &uports::sreasonfull}}));
    TSKPort::OnSendFailed = nullptr;
}

// Every errno reason is one of ours; one without a text of its own names its constant, which
// reads the same in every language.
TEST(PortFailureReasons, ErrnoBecomesOurOwnReason) {
    const struct {
        int err;
        const TResString* reason;
    } cases[] = {{ENOENT, &uports::sreasonmissing},  {EACCES, &uports::sreasonaccess},
                 {EADDRINUSE, &uports::sreasoninuse}, {EIO, &uports::sreasonio},
                 {ENETUNREACH, &uports::sreasonunreachable}, {ECONNRESET, &uports::sreasonclosed},
                 {EPROTO, &uports::sreasonsystem}};
    for (const auto& c : cases) {
        TPortFailure f;
        f.SetErrno(c.err, "/dev/ttyUSB0");
        EXPECT_EQ(f.Reason, c.reason) << c.err;
        EXPECT_EQ(f.Detail, "/dev/ttyUSB0");
        // An errno reason is not lasting, unlike a wrong setting.
        EXPECT_FALSE(f.Lasting);
    }
    TPortFailure f;
    f.SetErrno(EPROTO);
    EXPECT_EQ(f.Arg1, "EPROTO");
}

TEST_F(PortListTest, SendAllFollowsTheOutputFilters) {
    FakePort* low = Add();
    FakePort* high = Add();
    low->SetFilterActive(true);
    low->SetFilterBounds(50, 59);
    high->SetFilterActive(true);
    high->SetFilterBounds(60, 69);
    ASSERT_TRUE(TSKPort::ConnectAll());
    // Channels below 50 (0, 12, 49) reach both interfaces whatever their bounds. From 50 on the
    // bounds decide, both ends included: 50 and 59 go to low only, 65 to high only. 70 and 999 fit
    // neither, so sent comes back false.
    const struct {
        int channel;
        bool toLow, toHigh, sent;
    } cases[] = {
        {65, false, true, true}, {12, true, true, true}, {0, true, true, true}, {49, true, true, true},
        {50, true, false, true}, {59, true, false, true}, {70, false, false, false}, {999, false, false, false},
    };
    for (const auto& c : cases) {
        low->Sent.clear();
        high->Sent.clear();
        bool sent = !c.sent;
        const std::string cmd = BuildCommand(c.channel, 'F', "1");
        TSKPort::SendAll(c.channel, cmd, sent);
        EXPECT_EQ(sent, c.sent) << c.channel;
        EXPECT_EQ(low->Sent.size(), c.toLow ? 1u : 0u) << c.channel;
        EXPECT_EQ(high->Sent.size(), c.toHigh ? 1u : 0u) << c.channel;
        if (c.toLow)
            EXPECT_EQ(low->Sent.front(), cmd);
    }
    // With its filter off, high takes channel 70 too. Low still refuses it, so one taker is enough
    // to make sent true.
    high->SetFilterActive(false);
    bool sent = false;
    TSKPort::SendAll(70, "#70F1;", sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(high->Sent.size(), 1u);
}

TEST_F(PortListTest, ClosedInterfaceStillCountsAsSent) {
    FakePort* p = Add();
    bool sent = false;
    // The interface was never connected. The flag means that a filter let the command through, not
    // that it was delivered.
    TSKPort::SendAll(5, "#5F1;", sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(p->Asked, 1);
    EXPECT_TRUE(p->Sent.empty());
}

TEST_F(PortListTest, TerminalSendsOnlyWhileConnected) {
    TTerminal terminal;
    Terminal = &terminal;
    terminal.Ports = &PortListHooks;
    FakePort* p = Add();
    bool sent = true;
    terminal.Send(1, "#1F1;", sent);
    EXPECT_FALSE(sent);
    terminal.Connect();
    ASSERT_TRUE(terminal.IsConnected());
    EXPECT_EQ(p->Started, 1);
    terminal.Send(1, "#1F2;", sent);
    EXPECT_TRUE(sent);
    {
        // SendInLock is for a caller that already holds Lock; the braces release it before the
        // loop step below.
        std::lock_guard g(terminal.Lock);
        terminal.SendInLock(2, "#2F3;", sent);
    }
    EXPECT_EQ(p->Sent, (std::vector<std::string>{"#1F2;", "#2F3;"}));
    p->Lost = true;
    terminal.LoopStep();
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_FALSE(p->Connected());
    Terminal = nullptr;
}

// Automatic reconnection as the connected loop drives it, with the clock given: a lost
// interface is closed at once and tried every second; the others are left alone.
TEST_F(PortListTest, LostInterfaceWaitsAndIsRetriedEverySecond) {
    using namespace std::chrono_literals;
    FakePort* lost = Add();
    FakePort* other = Add();
    std::vector<std::string> notes;
    TSKPort::OnLost = [&](const TSKPort& p) { notes.push_back(&p == lost ? "lost" : "lost other"); };
    TSKPort::OnReturned = [&](const TSKPort& p) { notes.push_back(&p == lost ? "back" : "back other"); };
    ASSERT_TRUE(TSKPort::ConnectAll());
    TSKPort::StartAll();
    // Starts both lamps from Hidden, so a later Hidden on the other interface shows that it was
    // not touched.
    TSKPort::HideLamps();
    // A made-up start time keeps the steps exact and independent of how fast the test runs.
    const auto t0 = std::chrono::steady_clock::time_point{} + 100s;

    TSKPort::KeepConnected(t0);
    EXPECT_TRUE(notes.empty());
    lost->Lost = true;
    lost->Opens = false; // the device is still away
    // The loss is noticed at t0, which puts the first retry at t0 + 1000 ms.
    TSKPort::KeepConnected(t0);
    EXPECT_FALSE(lost->Connected());
    EXPECT_TRUE(lost->Waiting());
    EXPECT_TRUE(TSKPort::AnyLost()); // with the option off, a waiting interface ends the connection
    EXPECT_EQ(LampOf(lost).State, Lamp::Waiting);
    TSKPort::HideLamps(); // a page switch keeps the waiting lamp
    EXPECT_EQ(LampOf(lost).State, Lamp::Waiting);
    EXPECT_TRUE(other->Connected());
    EXPECT_EQ(LampOf(other).State, Lamp::Hidden);

    // At 999 ms nothing is tried; at 1000 ms the first attempt fails and moves the next to 2000
    // ms. The device is back at 1500 ms but has to wait for that moment. Once reopened, the
    // interface is not tried again at 3000 ms.
    const struct {
        std::chrono::milliseconds at;
        bool opens;
        int reopens;
        bool waiting;
    } steps[] = {
        {999ms, false, 0, true},  {1000ms, false, 1, true}, {1500ms, true, 1, true},
        {1999ms, true, 1, true},  {2000ms, true, 2, false}, {3000ms, true, 2, false},
    };
    for (const auto& step : steps) {
        lost->Opens = step.opens;
        TSKPort::KeepConnected(t0 + step.at);
        EXPECT_EQ(lost->Reopens, step.reopens) << step.at.count();
        EXPECT_EQ(lost->Waiting(), step.waiting) << step.at.count();
    }
    EXPECT_TRUE(lost->Connected());
    // One start came from StartAll and one from Reopen, so the reconnecting code must not start
    // receiving a second time.
    EXPECT_EQ(lost->Started, 2);
    EXPECT_EQ(LampOf(lost).State, Lamp::Green);
    EXPECT_FALSE(TSKPort::AnyLost());
    EXPECT_EQ(notes, (std::vector<std::string>{"lost", "back"}));
    EXPECT_EQ(other->Started, 1);

    // Disconnecting while one waits ends the waiting and its lamp.
    lost->Lost = true;
    // The device could open now, but the first retry is a second away, so the interface is still
    // waiting when DisconnectAll runs.
    TSKPort::KeepConnected(t0 + 4s);
    ASSERT_TRUE(lost->Waiting());
    TSKPort::DisconnectAll();
    EXPECT_FALSE(lost->Waiting());
    EXPECT_EQ(LampOf(lost).State, Lamp::Hidden);
    TSKPort::OnLost = nullptr;
    TSKPort::OnReturned = nullptr;
}

TEST_F(PortListTest, SetTerminalPortShowsOneOrNone) {
    FakePort* ports[] = {Add(), Add(), Add()};
    // The number counts from one: 2 picks ports[1], 0 picks none, and 4, past the end of three,
    // clears them all as well.
    TSKPort::SetTerminalPort(2);
    EXPECT_FALSE(ports[0]->ShowInTerminal);
    EXPECT_TRUE(ports[1]->ShowInTerminal);
    EXPECT_FALSE(ports[2]->ShowInTerminal);
    TSKPort::SetTerminalPort(0);
    for (FakePort* p : ports)
        EXPECT_FALSE(p->ShowInTerminal);
    TSKPort::SetTerminalPort(4);
    for (FakePort* p : ports)
        EXPECT_FALSE(p->ShowInTerminal);
}

TEST_F(PortListTest, TestAllOpensAndClosesAndLeavesTheLamps) {
    FakePort* a = Add(true);
    FakePort* b = Add(false);
    // The lamps keep each result after the interfaces are closed again, so a stays green while
    // disconnected.
    TSKPort::TestAll();
    EXPECT_FALSE(TSKPort::Testing);
    EXPECT_FALSE(a->Connected());
    EXPECT_EQ(LampOf(a).State, Lamp::Green);
    EXPECT_EQ(LampOf(b).State, Lamp::Red);
}

TEST_F(PortListTest, RemoveAllFreesInterfacesAndTheirBoxes) {
    Add();
    // Deleting an interface directly also takes it off the list and destroys its box, which leaves
    // two of each.
    delete Add(); // one removed on its own
    Add();
    EXPECT_EQ(TSKPort::PortList.size(), 2u);
    EXPECT_EQ(fPage.Live, 2);
    TSKPort::RemoveAll();
    EXPECT_TRUE(TSKPort::PortList.empty());
    EXPECT_EQ(fPage.Live, 0);
    // The page is told once for the whole removal, not once per interface, and it is arranged once
    // afterwards.
    EXPECT_EQ(fPage.Removals, 1);
    EXPECT_EQ(fPage.Arranged, 1);
}

TEST(PortFilterDefaults, NewInterfaceHasFilterOffFrom50To999) {
    // No fixture is used here, so the interface is built without the test setting a page, and it
    // lives on the stack.
    FakePort p;
    EXPECT_FALSE(p.FilterActive());
    EXPECT_EQ(p.FilterLow(), 50);
    EXPECT_EQ(p.FilterHigh(), 999);
    EXPECT_FALSE(p.ShowInTerminal);
    EXPECT_FALSE(p.Connected());
}

} // namespace
