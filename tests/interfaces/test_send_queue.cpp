// Sending never waits on a device. Each interface queues its commands and its own thread writes
// them when the device takes data; a device that stops reading fills the queue, the oldest
// commands are dropped and counted, the lamp says the device does not read, and once it reads
// again the newest commands go out. For a serial device nobody reads, a UDP peer that reads
// nothing and a broker that stops reading.
#include "HostileBroker.h"
#include "PortTestSupport.h"
#include "uMQTTPort.h"
#include "uSendQueue.h"

#include <sys/socket.h>

#include <atomic>
#include <thread>

using namespace skopra;
using namespace skopra::test;
using namespace std::chrono;

namespace {

// The device behind the queue alone: takes up to Room bytes per write (a datagram device all of
// a command or nothing).
struct ScriptedDevice {
    bool Datagram = false;
    std::size_t Room = 0;
    std::string Got;
    long operator()(const char* data, std::size_t size) {
        std::size_t n = std::min(size, Room);
        if (Datagram && n < size)
            n = 0;
        Got.append(data, n);
        Room -= n;
        return static_cast<long>(n);
    }
};

std::string Commands(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "#1F" + std::to_string(i) + ";";
    return s;
}

TEST(SendQueue, FullQueueDropsTheOldestAndTheNewestGoOutInOrder) {
    const struct {
        const char* Name;
        TSendQueue::TKind Kind;
        std::size_t MaxCommands, MaxBytes;
        int FirstKept; // of #1F0; to #1F9;, each 5 bytes
    } cases[] = {
        {"stream, by commands", TSendQueue::TKind::Stream, 4, 1 << 20, 6},
        {"datagram, by commands", TSendQueue::TKind::Datagram, 4, 1 << 20, 6},
        {"datagram, by bytes", TSendQueue::TKind::Datagram, 100, 15, 7},
    };
    for (const auto& c : cases) {
        TSendQueue q(c.Kind, c.MaxCommands, c.MaxBytes);
        ScriptedDevice device{c.Kind == TSendQueue::TKind::Datagram};
        std::size_t dropped = 0;
        for (int i = 0; i <= 9; ++i)
            dropped += q.Push("#1F" + std::to_string(i) + ";");
        int failures = 0;
        q.Serve(device, [&](int) { ++failures; });
        EXPECT_EQ(dropped, std::size_t(c.FirstKept)) << c.Name;
        EXPECT_TRUE(q.NotReading()) << c.Name;
        EXPECT_TRUE(q.WantsWrite()) << c.Name;

        device.Room = 1000; // the device reads again
        q.Serve(device, [&](int) { ++failures; });
        EXPECT_EQ(device.Got, Commands(c.FirstKept, 9)) << c.Name;
        EXPECT_FALSE(q.NotReading()) << c.Name;
        EXPECT_FALSE(q.WantsWrite()) << c.Name;
        EXPECT_EQ(failures, 0) << c.Name;
    }
}

// Dropping the rest of a command half written would leave the device a broken one that swallows
// the next: the command begun is finished, and the drops take the ones after it.
TEST(SendQueue, CommandBegunOnAStreamIsFinishedBeforeAnyIsDropped) {
    TSendQueue q(TSendQueue::TKind::Stream, 2);
    ScriptedDevice device;
    q.Push("#1F100;");
    device.Room = 3;
    q.Serve(device, [](int) {});
    EXPECT_EQ(device.Got, "#1F");
    EXPECT_EQ(q.Push("#1F2;") + q.Push("#1F3;") + q.Push("#1F4;"), 2u);
    device.Room = 1000;
    q.Serve(device, [](int) {});
    EXPECT_EQ(device.Got, "#1F100;#1F4;");
}

// A write is a system call that may take its time (a slow terminal, a loaded machine): senders
// hand in commands meanwhile without waiting for it, and the full queue's drops spare the
// commands being written, which go out whole.
TEST(SendQueue, SendersDoNotWaitForAWriteUnderWay) {
    for (const auto kind : {TSendQueue::TKind::Stream, TSendQueue::TKind::Datagram}) {
        TSendQueue q(kind, 3);
        std::string got;
        std::atomic<bool> writing{false}, release{false};
        q.Push("#1F0;");
        std::thread owner([&] {
            q.Serve(
                [&](const char* data, std::size_t size) {
                    // The first write hangs until the senders are done, or a second at most.
                    if (!writing.exchange(true))
                        for (int i = 0; i < 1000 && !release; ++i)
                            std::this_thread::sleep_for(milliseconds(1));
                    got.append(data, size);
                    return static_cast<long>(size);
                },
                [](int) {});
        });
        while (!writing)
            std::this_thread::sleep_for(milliseconds(1));
        const auto start = steady_clock::now();
        std::size_t dropped = 0;
        for (int i = 1; i <= 9; ++i)
            dropped += q.Push("#1F" + std::to_string(i) + ";");
        EXPECT_LT(steady_clock::now() - start, milliseconds(50)); // the write still hangs
        release = true;
        owner.join();
        // Three in the queue, the one being written among them.
        EXPECT_EQ(dropped, 7u);
        EXPECT_EQ(got, "#1F0;" + Commands(8, 9));
    }
}

// The lamp of each interface, as the interface page shows it.
struct Box : TPortBoxHooks {
    std::atomic<bool> NotReading{false};
    void UpdateLamp(bool, const TPortFailure&) override {}
    void HideLamp() override {}
    void ShowWaiting(const TPortFailure&) override {}
    void ShowNotReading(bool on) override { NotReading = on; }
};
struct Boxes : TPortPageHooks {
    std::vector<std::unique_ptr<Box>> List;
    TPortBoxHooks* CreateBox(TSKPort*) override {
        List.push_back(std::make_unique<Box>());
        return List.back().get();
    }
    void DestroyBox(TPortBoxHooks*) override {}
    void BeforeRemoveAll() override {}
    void Arrange() override {}
};

// A device that reads nothing until told to; Arrived tells whether a command came since.
class Device {
public:
    virtual ~Device() = default;
    virtual TSKPort* Add(TerminalFixture& f) = 0;
    virtual void SetReading(bool on) = 0;
    virtual bool Arrived(const std::string& command) = 0;
};

class SerialDevice : public Device {
public:
    TSKPort* Add(TerminalFixture&) override {
        TComPort* p = TComPort::AddComPort();
        p->SetPortName(fPty.SlaveName);
        return p;
    }
    void SetReading(bool) override {} // the test reads in Arrived only
    bool Arrived(const std::string& command) override {
        fGot += fPty.Read(SIZE_MAX, 20);
        return fGot.find(command) != std::string::npos;
    }

private:
    Pty fPty;
    std::string fGot;
};

// A UDP socket that reads nothing never holds the sender: the kernel drops what does not fit
// at the receiver, so nothing piles up in the interface.
class UdpDevice : public Device {
public:
    TSKPort* Add(TerminalFixture&) override {
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort(std::to_string(fPeer.Port));
        return p;
    }
    void SetReading(bool on) override {
        while (on && !fPeer.Receive(20).empty()) {
        }
    }
    bool Arrived(const std::string& command) override {
        for (std::string d; !(d = fPeer.Receive(20)).empty();)
            if (d == command)
                return true;
        return false;
    }

private:
    UdpPeer fPeer;
};

// A broker that takes the connection and the subscription, then reads only while told to; its
// socket holds little, so the client's way fills soon.
class MqttDevice : public Device {
public:
    MqttDevice()
        : fBroker(
              [this](HostileBroker::Peer& peer) {
                  if (!HostileBroker::Greet(peer))
                      return;
                  while (peer.Alive()) {
                      if (!fReading) {
                          peer.Pause(5);
                          continue;
                      }
                      const std::string packet = peer.ReadPacket(20);
                      if (packet.empty() || (packet[0] & 0xF0) != 0x30)
                          continue;
                      std::size_t at = 1;
                      while (at < packet.size() && (packet[at] & 0x80))
                          ++at;
                      ++at; // past the length
                      const std::size_t topic = (std::size_t(std::uint8_t(packet[at])) << 8) | std::uint8_t(packet[at + 1]);
                      std::lock_guard l(fLock);
                      fGot += packet.substr(at + 2 + topic);
                  }
              },
              4096) {}
    TSKPort* Add(TerminalFixture&) override {
        TMQTTPort* p = TMQTTPort::AddMQTTPort();
        p->SetHost("127.0.0.1");
        p->SetBrokerPort(fBroker.Port);
        return p;
    }
    void SetReading(bool on) override { fReading = on; }
    bool Arrived(const std::string& command) override {
        std::this_thread::sleep_for(milliseconds(5));
        std::lock_guard l(fLock);
        return fGot.find(command) != std::string::npos;
    }

private:
    std::atomic<bool> fReading{false};
    std::mutex fLock;
    std::string fGot;
    HostileBroker fBroker;
};

class StalledDeviceTest : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        TSKPort::Page = &fBoxes;
    }
    void TearDown() override {
        TerminalFixture::TearDown();
        TSKPort::Page = nullptr;
        TSKPort::OnSendFailed = nullptr;
    }
    Boxes fBoxes;
};

// The window sends as fast as it can; no single send may wait for the device.
struct Flood {
    int Sent = 0;
    nanoseconds Longest{};
    // Until stop holds (checked every 100 commands) or limit commands went out.
    void Run(int limit, const std::function<bool()>& stop) {
        for (int i = 0; i < limit && !(i % 100 == 0 && stop()); ++i) {
            bool sent = false;
            const auto t0 = steady_clock::now();
            Terminal->Send(1, "#1F" + std::to_string(++Sent) + ";", sent);
            Longest = std::max(Longest, nanoseconds(steady_clock::now() - t0));
        }
    }
    std::string Last() const { return "#1F" + std::to_string(Sent) + ";"; }
};

TEST_F(StalledDeviceTest, DeviceThatStopsReadingHoldsUpNoSenderAndGetsTheNewestWhenItReadsAgain) {
    const struct {
        const char* Name;
        std::function<std::unique_ptr<Device>()> Make;
        bool Stalls; // the interface's way fills up (a stream), rather than the kernel dropping
    } cases[] = {
        {"serial", [] { return std::make_unique<SerialDevice>(); }, true},
        {"UDP", [] { return std::make_unique<UdpDevice>(); }, false},
        {"MQTT", [] { return std::make_unique<MqttDevice>(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto device = c.Make();
        TSKPort* port = device->Add(*this);
        auto* box = fBoxes.List.back().get();
        std::vector<std::pair<unsigned, const TResString*>> told;
        TSKPort::OnSendFailed = [&](const TSKPort&, unsigned count, const TPortFailure& reason) {
            told.emplace_back(count, reason.Reason);
        };
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());

        Flood flood;
        // A peer that reads nothing lets the queue empty as fast as it fills; fewer commands than
        // it holds keep a slow machine from filling it anyway.
        flood.Run(c.Stalls ? 300000 : 500, [&] { return Stalled(*port); });
        EXPECT_LT(flood.Longest, milliseconds(50));
        EXPECT_EQ(port->NotReading(), c.Stalls);
        const auto now = steady_clock::now();
        TSKPort::ReportSendFailures(true, now);
        if (c.Stalls) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].first, port->SendFailures());
            EXPECT_EQ(told[0].second, &uports::sreasonfull);
            EXPECT_TRUE(box->NotReading);
            // Dropping goes on; it is told again only a second later.
            flood.Run(2000, [] { return false; });
            TSKPort::ReportSendFailures(true, now + milliseconds(500));
            EXPECT_EQ(told.size(), 1u);
            TSKPort::ReportSendFailures(true, now + milliseconds(1000));
            ASSERT_EQ(told.size(), 2u);
            EXPECT_EQ(told[0].first + told[1].first, port->SendFailures());
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_FALSE(box->NotReading);
        }

        device->SetReading(true);
        if (c.Stalls)
            EXPECT_TRUE(WaitFor([&] { return device->Arrived(flood.Last()); }, 10000)) << "the newest command";
        bool sent = false;
        Terminal->Send(2, "#2F1;", sent);
        EXPECT_TRUE(WaitFor([&] { return device->Arrived("#2F1;"); }, 10000));
        EXPECT_FALSE(port->NotReading());
        TSKPort::ReportSendFailures();
        EXPECT_FALSE(box->NotReading);

        // Stalled again: closing does not wait for the device either.
        device->SetReading(false);
        flood.Run(c.Stalls ? 300000 : 500, [&] { return Stalled(*port); });
        const auto t0 = steady_clock::now();
        Terminal->Disconnect();
        EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
        EXPECT_FALSE(Terminal->IsConnected());
        TSKPort::RemoveAll();
        fBoxes.List.clear();
    }
}

} // namespace
