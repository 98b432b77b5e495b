/*
 * Drives a TTerminal through connecting, losing an interface, waiting for it, refreshing and
 * sending, with one recorder standing in for ports, pages, instruments and window. The fixture
 * hooks the recorder in before each test. Most hook calls then land in one shared log, so
 * comparing it with a list of strings checks which steps ran and also their order across
 * collaborators. Flags in the recorder steer the terminal's path, and tests that depend on timers
 * must pump the Qt event loop themselves.
 */
#include "uTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace skopra;

namespace {

// Records what the terminal asks of its collaborators, in order.
struct Recorder : TPortHooks, TPageHooks, TInstrumentHooks, TWindowHooks {
    // One log for all four roles; separate logs could not show, for example, that StartAll comes
    // after PagesStart.
    std::vector<std::string> log;
    bool connectOk = true, lost = false;
    int waiting = 0;
    std::vector<std::pair<int, std::string>> sent;
    std::function<void()> onProcessEvents; // what the user did meanwhile

    int WaitingCount() override { return waiting; }
    void MarkLost() override { log.push_back("MarkLost"); }

    // The comma operator logs the attempt first and then returns connectOk, so a refused
    // connection still leaves its "ConnectAll" entry.
    bool ConnectAll() override { return log.push_back("ConnectAll"), connectOk; }
    void DisconnectAll() override { log.push_back("DisconnectAll"); }
    void StartAll() override { log.push_back("StartAll"); }
    bool AnyLost() override { return lost; }
    void HideLamps() override { log.push_back("HideLamps"); }
    void SendAll(int channel, std::string_view text, bool& s) override {
        sent.emplace_back(channel, std::string(text));
        // Reports success without condition, so a false result seen by a test must have come from
        // the terminal and not from here.
        s = true;
    }
    void ConnectionStarts() override { log.push_back("PagesStart"); }
    void ConnectionFailed() override { log.push_back("PagesFailed"); }
    void ConnectionEnded() override { log.push_back("PagesEnded"); }
    void TakeOver() override {}
    void AddCommand(std::string_view, bool&) override {}
    void HideCompileStateAll() override { log.push_back("HideCompileState"); }
    void ConnectNotifyAll() override { log.push_back("ConnectNotify"); }
    void DisconnectNotifyAll() override { log.push_back("DisconnectNotify"); }
    void ShowConnectStatus(TColor lamp, const TResString& caption) override {
        log.push_back("Status " + IntToHexStr(lamp) + " " + caption.Text);
    }
    void ShowAlive(bool visible) override { log.push_back(visible ? "AliveOn" : "AliveOff"); }
    void SetAliveColor(TColor c) override { aliveColor = c; }
    void ProcessEvents() override {
        // The callback is taken out of the member before it runs. A Connect nested inside it may
        // reach ProcessEvents again, finds the member empty and does not call itself without end.
        if (onProcessEvents)
            std::exchange(onProcessEvents, nullptr)();
    }
    void ShowInterfacePage() override { log.push_back("InterfacePage"); }
    // Starts as neither white nor black, so the first colour check proves that a tick has set it.
    TColor aliveColor = 0x123456;
};

// Counts its redraws. Refresh clears pending, so a second pass without new data must leave the
// count unchanged.
struct Display : TRefreshable {
    bool pending = false;
    int refreshed = 0;
    bool Pending() const override { return pending; }
    void Refresh() override {
        ++refreshed;
        pending = false;
    }
};

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        terminal.Ports = &rec;
        terminal.Pages = &rec;
        terminal.Instruments = &rec;
        terminal.Window = &rec;
    }
    // Polls the event loop until ms have passed. Timers of this thread fire only while events are
    // processed, so a plain sleep would let no tick through.
    void RunEventsFor(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Declared before rec and therefore destroyed after it: the recorder is already gone when the
    // terminal's destructor runs. Each test here ends with the terminal disconnected; keep it so
    // in new ones.
    TTerminal terminal;
    Recorder rec;
};

} // namespace

TEST_F(Connection, ConnectRunsItsStepsInOrder) {
    terminal.Connect();
    EXPECT_TRUE(terminal.IsConnected());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"HideCompileState", "Status $0000FFFF Verbinden...", "ConnectAll",
                                                 "HideLamps", "PagesStart", "StartAll", "ConnectNotify",
                                                 "Status $0000FF00 Verbunden", "AliveOn"}));
    EXPECT_TRUE(terminal.RefreshTimer()->isActive());
    rec.log.clear();
    terminal.Connect(); // already connected: nothing
    EXPECT_TRUE(rec.log.empty());

    // The interfaces close before anyone is notified, and the pages hear of the end last.
    terminal.Disconnect();
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_FALSE(terminal.RefreshTimer()->isActive());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"DisconnectAll", "DisconnectNotify", "Status $00C0C0C0 Getrennt",
                                                 "AliveOff", "PagesEnded"}));
    rec.log.clear();
    terminal.Disconnect(); // already disconnected: nothing
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Connection, FailedConnectStaysDisconnectedAndShowsInterfacePage) {
    rec.connectOk = false;
    terminal.Connect();
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_FALSE(terminal.RefreshTimer()->isActive());
    // Compared with a normal end, PagesFailed replaces PagesEnded, no DisconnectAll follows the
    // refused ConnectAll, and the interface page comes up last.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"HideCompileState", "Status $0000FFFF Verbinden...", "ConnectAll",
                                                 "PagesFailed", "DisconnectNotify", "Status $00C0C0C0 Getrennt",
                                                 "AliveOff", "InterfacePage"}));
    // Preset to the opposite of what is expected, so the check fails if Send leaves the flag
    // untouched.
    bool sent = true;
    terminal.Send(5, "#5F1;", sent);
    EXPECT_FALSE(sent);
    EXPECT_TRUE(rec.sent.empty());
}

TEST_F(Connection, NoInterfacesConfiguredStillConnects) {
    // Without a port list there is nothing that could fail, so Connect succeeds, but Send has no
    // way out and must report false.
    terminal.Ports = nullptr;
    terminal.Connect();
    EXPECT_TRUE(terminal.IsConnected());
    bool sent = true;
    terminal.Send(5, "#5F1;", sent);
    EXPECT_FALSE(sent);
    terminal.Disconnect();
}

// Without automatic reconnection a loss ends the connection, and the status says it was lost
// rather than a plain "Getrennt"; the lost interfaces keep why.
TEST_F(Connection, LostInterfaceEndsTheLoopAndSaysSo) {
    terminal.Connect();
    // A first run with lost still false shows that ordinary passes do not end the connection.
    RunEventsFor(30);
    EXPECT_TRUE(terminal.IsConnected());
    rec.log.clear();
    // The loss is noticed by the running event loop, not by a call from the test. MarkLost has to
    // come before DisconnectAll, and the "Verbindung verloren" status after the plain "Getrennt",
    // which would otherwise overwrite it.
    rec.lost = true;
    RunEventsFor(50);
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"MarkLost", "DisconnectAll", "DisconnectNotify",
                                                 "Status $00C0C0C0 Getrennt", "AliveOff", "PagesEnded",
                                                 "Status $000000FF Verbindung verloren"}));
}

// With automatic reconnection the connection goes on while interfaces wait, and the status
// shows the waiting until the last one is back.
TEST_F(Connection, WaitingInterfacesShowInTheStatusUntilTheyReturn) {
    // A global option that outlives the test. It is reset near the end, and the body uses EXPECT
    // rather than ASSERT, so a failed check does not skip the reset.
    AutoReconnectOption = true;
    rec.waiting = 1;
    terminal.Connect();
    EXPECT_TRUE(terminal.IsConnected());
    EXPECT_EQ(rec.log.back(), "AliveOn");
    // The waiting status takes the place of "Verbunden" already within Connect, just before the
    // alive lamp is shown.
    EXPECT_EQ(rec.log[rec.log.size() - 2], "Status $0000A5FF Wartet auf Gerät");
    rec.log.clear();
    RunEventsFor(30);
    EXPECT_TRUE(rec.log.empty()) << "the status is shown once, not on every pass";
    // Going from 1 to 0 waiting interfaces must write exactly one status line, although several
    // passes may run in these 30 ms.
    rec.waiting = 0;
    RunEventsFor(30);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"Status $0000FF00 Verbunden"}));
    rec.waiting = 2;
    rec.lost = true; // waiting is not lost while the option is on
    RunEventsFor(30);
    EXPECT_TRUE(terminal.IsConnected());
    EXPECT_EQ(rec.log.back(), "Status $0000A5FF Wartet auf Gerät");
    AutoReconnectOption = false;
    terminal.Disconnect();
}

// Connect lets pending events through once to show "Verbinden...": a second click on Connect
// or a Disconnect (the edit page, closing the window) arriving then must not nest a second
// connection or be lost.
TEST_F(Connection, EventsLetThroughWhileConnectingDoNotReenterIt) {
    // The nested call arrives while the outer Connect is still at work. A count of 1 for each step
    // below shows that the inner call did nothing of its own.
    rec.onProcessEvents = [&] { terminal.Connect(); };
    terminal.Connect();
    EXPECT_TRUE(terminal.IsConnected());
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "ConnectAll"), 1);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "ConnectNotify"), 1);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "StartAll"), 1);
    terminal.Disconnect();

    rec.log.clear();
    // A Disconnect at this moment is remembered rather than carried out on the spot: ConnectAll
    // still appears in the log and DisconnectAll directly after it, so nothing stays open.
    // InterfacePage is absent, unlike after a refused connection.
    rec.onProcessEvents = [&] { terminal.Disconnect(); };
    terminal.Connect();
    EXPECT_FALSE(terminal.IsConnected());
    EXPECT_FALSE(terminal.RefreshTimer()->isActive());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"HideCompileState", "Status $0000FFFF Verbinden...", "ConnectAll",
                                                 "DisconnectAll", "PagesFailed", "DisconnectNotify",
                                                 "Status $00C0C0C0 Getrennt", "AliveOff"}));
    rec.log.clear();
    // The remembered Disconnect is used up by the attempt it stopped and must not cancel this one.
    terminal.Connect(); // the next click connects again
    EXPECT_TRUE(terminal.IsConnected());
    terminal.Disconnect();
}

TEST_F(Connection, RefreshDrawsPendingValuesAndBlinksAlive) {
    Display a, b;
    // The list holds bare pointers to locals of the test. Disconnect refreshes once more, so it
    // has to run while both displays still exist.
    terminal.RefreshList = {&a, &b};
    a.pending = true;
    terminal.Connect();
    // Called directly instead of waiting for the timer. No events are processed in between, so no
    // timer tick can disturb the counts or the blink phase.
    terminal.RefreshAll();
    EXPECT_EQ(a.refreshed, 1);
    EXPECT_EQ(b.refreshed, 0);
    EXPECT_EQ(rec.aliveColor, clWhite); // first tick after start: white
    terminal.RefreshAll();
    EXPECT_EQ(rec.aliveColor, clBlack);
    EXPECT_EQ(a.refreshed, 1);

    b.pending = true; // arrived just before the end: drawn by the final refresh
    terminal.Disconnect();
    EXPECT_EQ(b.refreshed, 1);
}

TEST_F(Connection, RefreshTimerTicksEvery400ms) {
    Display a;
    terminal.RefreshList = {&a};
    terminal.Connect();
    a.pending = true;
    // 450 ms leaves room for the first tick at 400 ms but not for a second at 800 ms.
    RunEventsFor(450);
    EXPECT_EQ(a.refreshed, 1);
    terminal.Disconnect();
}

TEST_F(Connection, SendGoesThroughTheInterfaceListOnlyWhileConnected) {
    terminal.Connect();
    bool sent = false;
    terminal.Send(12, "#12F1;", sent);
    EXPECT_TRUE(sent);
    {
        std::lock_guard g(terminal.Lock); // a send from inside a decode must not block
        // The flag is still true from the Send above, so the proof for this call is the second
        // pair in rec.sent.
        terminal.SendInLock(13, "#13F1;", sent);
    }
    EXPECT_EQ(rec.sent, (std::vector<std::pair<int, std::string>>{{12, "#12F1;"}, {13, "#13F1;"}}));
    terminal.Disconnect();
}
