// 100 clocked outputs at 0.1 s each for 10 s over a real UDP interface to a receiver on
// 127.0.0.1: whether every command arrives, and how far each clock's intervals stray from
// 100 ms. The baseline, in the same run and measured the same way, is 100 bare timers of the
// user-interface thread that send a prepared command through the same terminal and interface:
// the clock's own cost is the formula evaluation, the number text, its labels and animation.
//
// Counters: sent, received, lost; dev_p50_ms ... dev_max_ms the distribution of |interval - 100
// ms| over every pair of successive commands of a clock; gap_p50_ms the median interval itself;
// cpu_ms_per_send the user-interface thread's CPU per command.
//
// SKOPRA_BENCH_CLOCK_MS shortens the run, for instruction counts under callgrind
// (--collect-atstart=no --toggle-collect='*RunEvents*').

#include "ULexer.h"
#include "uPorts.h"
#include "uSKClockedOutput.h"
#include "uSheetBase.h"
#include "uTerminal.h"
#include "uUDPPort.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Clocks = 100;
constexpr int IntervalMs = 100;
constexpr int FirstChannel = 100;

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The device: receives every datagram on its own thread and notes when it came.
class Receiver {
public:
    Receiver() {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int size = 8 << 20;
        ::setsockopt(fFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        fThread = std::thread([this] { Run(); });
    }
    ~Receiver() {
        fStop = true;
        fThread.join();
        ::close(fFd);
    }
    struct TArrival {
        int Channel;
        Clock::time_point At;
    };
    // Read once the sending has ended and the last datagrams are in.
    std::vector<TArrival> Take() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fStop = true;
        fThread.join();
        fStop = false;
        std::vector<TArrival> got;
        got.swap(fGot);
        fThread = std::thread([this] { Run(); });
        return got;
    }
    int Port = 0;

private:
    void Run() {
        char buf[512];
        while (!fStop) {
            pollfd p{fFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
            const auto at = Clock::now();
            if (n > 1 && buf[0] == '#')
                fGot.push_back({std::atoi(buf + 1), at});
        }
    }
    int fFd = -1;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    std::vector<TArrival> fGot;
};

// A terminal, one worksheet and a UDP interface to the receiver.
struct Rig {
    TTerminal Term;
    TSheetBase* Sheet = nullptr;
    explicit Rig(int peerPort) {
        Terminal = &Term;
        Term.Ports = &PortListHooks;
        Term.Instruments = &SKInstrumentHooks;
        Sheet = new TSheetBase;
        SheetList.push_back(Sheet);
        CurrentSheet = Sheet;
        TUDPPort* p = TUDPPort::AddUDPPort();
        p->SetLocalIP("127.0.0.1");
        p->SetLocalPort("0");
        p->SetPeerIP("127.0.0.1");
        p->SetPeerPort(std::to_string(peerPort));
        // The send animation as the program shows it.
        StartSendAnim = PlaySendAnim;
    }
    ~Rig() {
        Term.Disconnect();
        TSKPort::RemoveAll();
        while (!Sheet->ElementList.empty())
            delete Sheet->ElementList.back();
        delete Sheet;
        SheetList.clear();
        CurrentSheet = nullptr;
        Terminal = nullptr;
    }
};

int RunMs() {
    const int ms = qEnvironmentVariableIntValue("SKOPRA_BENCH_CLOCK_MS");
    return ms > 0 ? ms : 10000;
}

void RunEvents(int ms) {
    QEventLoop loop;
    // A coarse timer could end the run up to 5 % early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// The figures of one run from what arrived; sent: the commands handed to the interface.
void Report(benchmark::State& state, std::vector<Receiver::TArrival> got, long sent, double cpuMs) {
    std::map<int, std::vector<Clock::time_point>> byChannel;
    for (const auto& a : got)
        byChannel[a.Channel].push_back(a.At);
    std::vector<double> dev, gaps;
    for (auto& [channel, times] : byChannel)
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
            gaps.push_back(gap);
            dev.push_back(std::abs(gap - IntervalMs));
        }
    state.counters["sent"] = double(sent);
    state.counters["received"] = double(got.size());
    state.counters["lost"] = double(sent - long(got.size()));
    state.counters["clocks_heard"] = double(byChannel.size());
    state.counters["gap_p50_ms"] = Percentile(gaps, 0.5);
    state.counters["dev_p50_ms"] = Percentile(dev, 0.5);
    state.counters["dev_p90_ms"] = Percentile(dev, 0.9);
    state.counters["dev_p99_ms"] = Percentile(dev, 0.99);
    state.counters["dev_max_ms"] = dev.empty() ? 0 : *std::max_element(dev.begin(), dev.end());
    state.counters["cpu_ms_per_send"] = sent ? cpuMs / double(sent) : 0;
}

// state.range(0): 1 with the send animation (as the program shows it by default), 0 without.
void BM_ClockedOutputs(benchmark::State& state) {
    Receiver rx;
    Rig rig(rx.Port);
    std::vector<TSKClock*> clocks;
    for (int i = 0; i < Clocks; ++i) {
        auto* c = new TSKClock(rig.Sheet);
        c->SetValueSource("42");
        c->SetSource("#" + std::to_string(FirstChannel + i));
        c->SetInterval(IntervalMs / 1000.0);
        c->SetShowAnim(state.range(0) != 0);
        c->show();
        clocks.push_back(c);
    }
    // The commands sent, counted where the interface list reports them taken.
    struct TCountingPorts : TPortHooks {
        bool ConnectAll() override { return PortListHooks.ConnectAll(); }
        void DisconnectAll() override { PortListHooks.DisconnectAll(); }
        void StartAll() override { PortListHooks.StartAll(); }
        bool AnyLost() override { return PortListHooks.AnyLost(); }
        void HideLamps() override { PortListHooks.HideLamps(); }
        void SendAll(int channel, std::string_view text, bool& ok) override {
            PortListHooks.SendAll(channel, text, ok);
            Sent += ok;
        }
        long Sent = 0;
    } ports;
    rig.Term.Ports = &ports;
    CompileAll();
    for (auto _ : state) {
        const double cpu0 = ThreadCpuMs();
        rig.Term.Connect();
        RunEvents(RunMs());
        rig.Term.Disconnect();
        const double cpu = ThreadCpuMs() - cpu0;
        Report(state, rx.Take(), ports.Sent, cpu);
    }
    rig.Term.Ports = &PortListHooks;
}

void BM_BareTimersBaseline(benchmark::State& state) {
    Receiver rx;
    Rig rig(rx.Port);
    std::vector<std::unique_ptr<QTimer>> timers;
    long sent = 0;
    auto sendOne = [&](int channel, const std::string& command) {
        bool ok = false;
        rig.Term.Send(channel, command, ok);
        sent += ok;
    };
    for (int i = 0; i < Clocks; ++i) {
        auto t = std::make_unique<QTimer>();
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(IntervalMs);
        const int channel = FirstChannel + i;
        const std::string command = BuildCommand(channel, 'F', "42");
        QObject::connect(t.get(), &QTimer::timeout, [=] { sendOne(channel, command); });
        timers.push_back(std::move(t));
    }
    for (auto _ : state) {
        const double cpu0 = ThreadCpuMs();
        rig.Term.Connect();
        for (int i = 0; i < Clocks; ++i) {
            timers[std::size_t(i)]->start();
            sendOne(FirstChannel + i, BuildCommand(FirstChannel + i, 'F', "42"));
        }
        RunEvents(RunMs());
        for (auto& t : timers)
            t->stop();
        rig.Term.Disconnect();
        const double cpu = ThreadCpuMs() - cpu0;
        Report(state, rx.Take(), sent, cpu);
    }
}

BENCHMARK(BM_BareTimersBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockedOutputs)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildOperatorTable();
    BuildFunctionTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
