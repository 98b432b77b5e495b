// Forwarding while a device stops reading. A UDP device sends values that are forwarded, as an
// in/out channel does (from the reader thread, inside the terminal's lock), to the UDP device
// and to a serial device. Measured in turns within one run: the serial device reads everything
// ("none" stalled), and it reads nothing, its line full and its queue dropping ("stalled").
// The device keeps Window values on their way, so the rate is that of the forwarding path.
//
// Figures: none_per_s and stalled_per_s (values forwarded back to the UDP device per second),
// ratio_stalled_none (target >= 0.9), serial_dropped (commands the full queue dropped).

#include "uComPort.h"
#include "uPorts.h"
#include "uTerminal.h"
#include "uUDPPort.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Values = 4000; // per turn
constexpr int Window = 32;

struct Forwarder : TChannelClient {
    void Calculate() override {
        bool sent = false;
        const std::string value = std::to_string(static_cast<long>(Terminal->Kanal[60].Value));
        Terminal->SendInLock(61, BuildCommand(61, 'F', value), sent);
    }
    void DeliverText() override {}
};

// A serial device whose reading is switched on and off; a thread of its own reads.
class Board {
public:
    Board() {
        int slave = -1;
        char name[256] = {};
        ::openpty(&fMaster, &slave, name, nullptr, nullptr);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        Name = name;
        fReader = std::thread([this] {
            char buf[65536];
            while (!fStop) {
                pollfd p{fMaster, static_cast<short>(Reading ? POLLIN : 0), 0};
                if (::poll(&p, 1, 5) > 0 && Reading)
                    [[maybe_unused]] const auto n = ::read(fMaster, buf, sizeof buf);
            }
        });
    }
    ~Board() {
        fStop = true;
        fReader.join();
        ::close(fMaster);
    }
    std::string Name;
    std::atomic<bool> Reading{true};

private:
    int fMaster = -1;
    std::atomic<bool> fStop{false};
    std::thread fReader;
};

class UdpDevice {
public:
    UdpDevice() {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~UdpDevice() { ::close(fFd); }
    void Target(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Sends count values, keeping Window on their way; seconds until all came back.
    double Forward(long& next, int count) {
        const auto t0 = Clock::now();
        int sent = 0, back = 0;
        char buf[512];
        while (back < count) {
            while (sent < count && sent - back < Window) {
                const std::string cmd = "#60F" + std::to_string(next++) + ";";
                ::send(fFd, cmd.data(), cmd.size(), 0);
                ++sent;
            }
            pollfd p{fFd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                back = sent; // a lost datagram would stall the window; count on
                continue;
            }
            while (::recv(fFd, buf, sizeof buf, MSG_DONTWAIT) > 0)
                ++back;
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    int Port = 0;

private:
    int fFd = -1;
};

void BM_ForwardingStalledVsNone(benchmark::State& state) {
    TTerminal terminal;
    Terminal = &terminal;
    terminal.Ports = &PortListHooks;
    Forwarder forwarder;
    terminal.AddListener(60, &forwarder);
    Board board;
    UdpDevice device;
    TComPort* com = TComPort::AddComPort();
    com->SetPortName(board.Name);
    TUDPPort* udp = TUDPPort::AddUDPPort();
    udp->SetLocalIP("127.0.0.1");
    udp->SetLocalPort("0");
    udp->SetPeerIP("127.0.0.1");
    udp->SetPeerPort(std::to_string(device.Port));
    terminal.Connect();
    if (!terminal.IsConnected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    device.Target(udp->Thread()->LocalPort());
    long next = 0;
    double none = 0, stalled = 0;
    for (auto _ : state) {
        board.Reading = true;
        while (com->SendQueue().Count() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        none += device.Forward(next, Values);
        // The line fills and the queue drops before the stalled turn is timed.
        board.Reading = false;
        while (!com->NotReading())
            device.Forward(next, Window);
        stalled += device.Forward(next, Values);
    }
    const double dropped = com->SendFailures();
    terminal.Disconnect();
    TSKPort::RemoveAll();
    Terminal = nullptr;
    const double n = static_cast<double>(state.iterations()) * Values;
    state.counters["none_per_s"] = n / none;
    state.counters["stalled_per_s"] = n / stalled;
    state.counters["ratio_stalled_none"] = none / stalled;
    state.counters["serial_dropped"] = dropped;
}
BENCHMARK(BM_ForwardingStalledVsNone)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
