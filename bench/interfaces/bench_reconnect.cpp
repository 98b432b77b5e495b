// Automatic reconnection. The connected loop's lost-interface check runs every 10 ms: its cost
// with the option on (KeepConnected) against the plain check with the option off (AnyLost),
// both over the same eight open serial interfaces. And the time from plugging a serial device
// in again until its first value is decoded, against the same from a fresh connect. The device
// is plugged in at points spread over the retry second, so return_ms lies between the fresh
// connect and one retry interval more.
//
// Figures: ns per pass for each check; return_ms and connect_ms (mean), ratio_return_connect.

#include "uComPort.h"
#include "uPorts.h"
#include "uTerminal.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

struct Device {
    int Master = -1;
    std::string Name;
    Device() {
        int slave = -1;
        char name[256] = {};
        ::openpty(&Master, &slave, name, nullptr, nullptr);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        Name = name;
    }
    ~Device() {
        if (Master >= 0)
            ::close(Master);
    }
};

struct Seen : TChannelClient {
    std::atomic<long> Count{0};
    void Calculate() override { Count.fetch_add(1, std::memory_order_release); }
    void DeliverText() override {}
};

struct Setup {
    TTerminal terminal;
    std::vector<std::unique_ptr<Device>> devices;
    explicit Setup(int ports) {
        Terminal = &terminal;
        terminal.Ports = &PortListHooks;
        for (int i = 0; i < ports; ++i) {
            devices.push_back(std::make_unique<Device>());
            TComPort::AddComPort()->SetPortName(devices.back()->Name);
        }
    }
    ~Setup() {
        terminal.Disconnect();
        TSKPort::RemoveAll();
        Terminal = nullptr;
    }
};

void BM_LostCheckOptionOff(benchmark::State& state) {
    Setup s(8);
    s.terminal.Connect();
    bool any = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(any = TSKPort::AnyLost());
}
BENCHMARK(BM_LostCheckOptionOff);

void BM_LostCheckOptionOn(benchmark::State& state) {
    Setup s(8);
    s.terminal.Connect();
    for (auto _ : state)
        TSKPort::KeepConnected(Clock::now());
}
BENCHMARK(BM_LostCheckOptionOn);

// Drives the terminal's loop timer until the count grows; the milliseconds that took.
double MsUntilValue(const Device& d, Seen& seen, Clock::time_point from) {
    const long before = seen.Count.load();
    while (seen.Count.load() == before) {
        [[maybe_unused]] auto n = ::write(d.Master, "#5F1;", 5);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void BM_ReturnAfterPlugVsFreshConnect(benchmark::State& state) {
    const std::string link = "/tmp/skopra-bench-link-" + std::to_string(::getpid());
    double returnMs = 0, connectMs = 0;
    int round = 0;
    for (auto _ : state) {
        Setup s(0);
        Seen seen;
        s.terminal.AddListener(5, &seen);
        auto device = std::make_unique<Device>();
        ::unlink(link.c_str());
        ::symlink(device->Name.c_str(), link.c_str());
        TComPort::AddComPort()->SetPortName(link);
        AutoReconnectOption = true;
        const auto t0 = Clock::now();
        s.terminal.Connect();
        connectMs += MsUntilValue(*device, seen, t0);
        device.reset(); // unplugged
        ::unlink(link.c_str());
        while (!TSKPort::AnyLost())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Plugged in at a random point of the retry second, as a user would.
        const auto plugAt = Clock::now() + std::chrono::milliseconds(137 * ++round % 1000);
        while (Clock::now() < plugAt) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        device = std::make_unique<Device>();
        ::symlink(device->Name.c_str(), link.c_str());
        returnMs += MsUntilValue(*device, seen, Clock::now());
        AutoReconnectOption = false;
        ::unlink(link.c_str());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["return_ms"] = returnMs / n;
    state.counters["connect_ms"] = connectMs / n;
    state.counters["ratio_return_connect"] = returnMs / connectMs;
}
BENCHMARK(BM_ReturnAfterPlugVsFreshConnect)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
