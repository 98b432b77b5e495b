// Decoded commands per second through the serial and UDP interfaces, each against a bare read
// loop on the same kind of device measured in the same run (no framing, no decode), and the
// reader's CPU cost at a low rate and when idle.
//
// Figures are counters: *_per_s rates, ratio_* port/bare ratios, cpu_* fractions of one core.
// CPU of a reader = process CPU - CPU of the load thread - CPU of the main thread.

#include "uComPort.h"
#include "uPorts.h"
#include "uTerminal.h"
#include "uUDPPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ProcessCpu() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpu() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts the commands decoded on one channel. The waiting thread sleeps until the count is
// reached: polling it would wake a CPU thousands of times a second.
struct Counter : TChannelClient {
    std::atomic<long> Count{0};
    std::atomic<long> Target{-1};
    std::mutex M;
    std::condition_variable Reached;
    void Calculate() override {
        if (Count.fetch_add(1, std::memory_order_release) + 1 == Target.load(std::memory_order_relaxed)) {
            std::lock_guard l(M);
            Reached.notify_all();
        }
    }
    void DeliverText() override {}
    bool WaitFor(long n, Clock::duration timeout) {
        std::unique_lock l(M);
        Target.store(n, std::memory_order_relaxed);
        Reached.wait_for(l, timeout, [&] { return Count.load(std::memory_order_acquire) >= n; });
        Target.store(-1, std::memory_order_relaxed);
        return Count.load() >= n;
    }
};

// A terminal with the interface list; the ports are freed at the end.
struct Rig {
    TTerminal Term;
    Counter C;
    Rig() {
        Terminal = &Term;
        Term.Ports = &PortListHooks;
        Term.AddListener(5, &C);
    }
    ~Rig() {
        TSKPort::DisconnectAll();
        TSKPort::RemoveAll();
        Terminal = nullptr;
    }
};

struct Pty {
    int Master = -1, Slave = -1;
    std::string Name;
    Pty() {
        char name[256] = {};
        ::openpty(&Master, &Slave, name, nullptr, nullptr);
        Name = name;
        termios t{};
        ::tcgetattr(Slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(Slave, TCSANOW, &t);
    }
    ~Pty() {
        ::close(Master);
        if (Slave >= 0)
            ::close(Slave);
    }
    void Write(const char* p, std::size_t n) const {
        while (n > 0) {
            const ssize_t w = ::write(Master, p, n);
            if (w <= 0)
                return;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
};

std::string Stream(int commands) {
    std::string s;
    s.reserve(static_cast<std::size_t>(commands) * 12);
    for (int i = 1; i <= commands; ++i)
        s += BuildCommand(5, 'F', std::to_string(i));
    return s;
}

// The figure for a pty is given for 4 KB writes.
constexpr std::size_t WriteChunk = 4096;

// Returns the writer thread's CPU seconds.
double WriteInChunks(const Pty& pty, const std::string& s) {
    const double c0 = ThreadCpu();
    for (std::size_t at = 0; at < s.size(); at += WriteChunk)
        pty.Write(s.data() + at, std::min<std::size_t>(WriteChunk, s.size() - at));
    return ThreadCpu() - c0;
}

struct PtyRun {
    double Secs = 0;
    double ReaderCpu = 0; // CPU seconds of the reading side
};

// Bare loop: poll and read the slave in blocks, count bytes.
PtyRun BarePty(const std::string& s) {
    Pty pty;
    std::vector<char> buf(16384);
    const double c0 = ThreadCpu();
    const auto t0 = Clock::now();
    std::thread writer([&] { WriteInChunks(pty, s); });
    std::size_t got = 0;
    pollfd p{pty.Slave, POLLIN, 0};
    while (got < s.size()) {
        ::poll(&p, 1, 1000);
        const ssize_t n = ::read(pty.Slave, buf.data(), buf.size());
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    PtyRun run{Seconds(Clock::now() - t0), ThreadCpu() - c0};
    writer.join();
    return run;
}

PtyRun ComPort(const std::string& s, int commands, long& decoded) {
    Rig rig;
    Pty pty;
    TComPort* port = TComPort::AddComPort();
    port->SetPortName(pty.Name);
    port->Connect();
    port->StartReceiving();
    const double p0 = ProcessCpu(), m0 = ThreadCpu();
    const auto t0 = Clock::now();
    double writerCpu = 0;
    std::thread writer([&] { writerCpu = WriteInChunks(pty, s); });
    rig.C.WaitFor(commands, std::chrono::seconds(30));
    const double secs = Seconds(Clock::now() - t0);
    const double mainCpu = ThreadCpu() - m0;
    writer.join();
    decoded = rig.C.Count;
    return {secs, ProcessCpu() - p0 - writerCpu - mainCpu};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Alternating runs of each side; the medians make the figure. A pty's throughput swings widely
// from run to run with where the scheduler puts the writer, the reader and the kernel's flush
// worker, and how soon an idle CPU wakes. The reading side's CPU includes the thread that takes
// over decoding while the writer is ahead.
void BM_SerialDecodeVsBareRead(benchmark::State& state) {
    constexpr int N = 1'000'000;
    const std::string s = Stream(N);
    std::vector<double> bare, port, bareCpu, portCpu;
    long lost = 0;
    for (auto _ : state) {
        const PtyRun b = BarePty(s);
        long decoded = 0;
        const PtyRun p = ComPort(s, N, decoded);
        bare.push_back(b.Secs);
        port.push_back(p.Secs);
        bareCpu.push_back(b.ReaderCpu);
        portCpu.push_back(p.ReaderCpu);
        lost += N - decoded;
    }
    state.counters["bare_cmd_per_s"] = N / Median(bare);
    state.counters["port_cmd_per_s"] = N / Median(port);
    state.counters["ratio_port_bare"] = Median(bare) / Median(port);
    // What the reading side itself spends per command, in the kernel and in the program.
    state.counters["bare_reader_ns_per_cmd"] = Median(bareCpu) * 1e9 / N;
    state.counters["port_reader_ns_per_cmd"] = Median(portCpu) * 1e9 / N;
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_SerialDecodeVsBareRead)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// UDP: a device paced at `rate` datagrams per second (one command each) for `secs`.
struct UdpLoad {
    int Fd = -1;
    double SenderCpu = 0;
    long Sent = 0;
    UdpLoad(int toPort) {
        Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        a.sin_port = htons(static_cast<uint16_t>(toPort));
        ::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~UdpLoad() { ::close(Fd); }
    int Port() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    void Run(int rate, double secs) {
        const double c0 = ThreadCpu();
        constexpr int PerTick = 100; // datagrams per tick; ticks every PerTick/rate seconds
        const auto tick = std::chrono::duration<double>(static_cast<double>(PerTick) / rate);
        const long total = static_cast<long>(rate * secs);
        std::vector<std::string> text(PerTick);
        std::vector<mmsghdr> msgs(PerTick);
        std::vector<iovec> iov(PerTick);
        auto next = Clock::now();
        while (Sent < total) {
            int n = 0;
            for (; n < PerTick && Sent + n < total; ++n) {
                text[n] = BuildCommand(5, 'F', std::to_string(Sent + n + 1));
                iov[n] = {text[n].data(), text[n].size()};
                msgs[n] = {};
                msgs[n].msg_hdr.msg_iov = &iov[n];
                msgs[n].msg_hdr.msg_iovlen = 1;
            }
            for (int done = 0; done < n;) {
                const int r = ::sendmmsg(Fd, msgs.data() + done, static_cast<unsigned>(n - done), 0);
                if (r > 0)
                    done += r;
            }
            Sent += n;
            next += std::chrono::duration_cast<Clock::duration>(tick);
            std::this_thread::sleep_until(next);
        }
        SenderCpu = ThreadCpu() - c0;
    }
};

struct UdpResult {
    long Sent = 0, Received = 0;
    double ReaderCpu = 0;
};

// Bare loop: the same poll and batched receive as the interface, counting datagrams.
UdpResult BareUdp(int rate, double secs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    UdpLoad load(ntohs(a.sin_port));
    std::atomic<bool> stop{false};
    std::atomic<long> received{0};
    double readerCpu = 0;
    std::thread reader([&] {
        const double c0 = ThreadCpu();
        constexpr unsigned Batch = 16;
        std::vector<char> storage(Batch * 65536);
        mmsghdr msgs[Batch]{};
        iovec iov[Batch];
        for (unsigned i = 0; i < Batch; ++i) {
            iov[i] = {storage.data() + i * 65536, 65536};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        pollfd p{fd, POLLIN, 0};
        while (!stop) {
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int n = ::recvmmsg(fd, msgs, Batch, MSG_DONTWAIT, nullptr);
            if (n > 0)
                received += n;
        }
        readerCpu = ThreadCpu() - c0;
    });
    load.Run(rate, secs);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    reader.join();
    ::close(fd);
    return {load.Sent, received, readerCpu};
}

UdpResult PortUdp(int rate, double secs) {
    Rig rig;
    UdpLoad load(0);
    TUDPPort* port = TUDPPort::AddUDPPort();
    port->SetLocalIP("127.0.0.1");
    port->SetLocalPort("0");
    port->SetPeerIP("127.0.0.1");
    port->SetPeerPort(std::to_string(load.Port()));
    port->Connect();
    port->StartReceiving();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port->Thread()->LocalPort()));
    ::connect(load.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const double p0 = ProcessCpu();
    const double m0 = ThreadCpu();
    std::thread sender([&] { load.Run(rate, secs); });
    sender.join();
    rig.C.WaitFor(load.Sent, std::chrono::milliseconds(200));
    const double readerCpu = (ProcessCpu() - p0) - (ThreadCpu() - m0) - load.SenderCpu;
    return {load.Sent, rig.C.Count, readerCpu};
}

void BM_UdpNoLossAt100k(benchmark::State& state) {
    constexpr int Rate = 100'000;
    UdpResult bare, port;
    for (auto _ : state) {
        bare = BareUdp(Rate, 3);
        port = PortUdp(Rate, 10);
    }
    state.counters["port_sent"] = static_cast<double>(port.Sent);
    state.counters["port_lost"] = static_cast<double>(port.Sent - port.Received);
    state.counters["bare_lost"] = static_cast<double>(bare.Sent - bare.Received);
    const double bareUs = 1e6 * bare.ReaderCpu / static_cast<double>(bare.Received);
    const double portUs = 1e6 * port.ReaderCpu / static_cast<double>(port.Received);
    state.counters["bare_cpu_us_per_dgram"] = bareUs;
    state.counters["port_cpu_us_per_dgram"] = portUs;
    state.counters["ratio_cpu_port_bare"] = portUs / bareUs;
}
BENCHMARK(BM_UdpNoLossAt100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 1 k commands/s for 3 s into a serial interface: whole commands (0), byte by byte spread over
// each millisecond (1, the worst pattern for a reader that wakes per byte), or 4 KB bursts at
// the same average rate (2, full reads, which hand decoding to a second thread).
void BM_SerialCpuAt1k(benchmark::State& state) {
    const bool byteWise = state.range(0) == 1;
    const bool bursts = state.range(0) == 2;
    constexpr int Rate = 1000;
    constexpr double Secs = 3;
    double cpu = 0;
    long decoded = 0;
    for (auto _ : state) {
        Rig rig;
        Pty pty;
        TComPort* port = TComPort::AddComPort();
        port->SetPortName(pty.Name);
        port->Connect();
        port->StartReceiving();
        double writerCpu = 0;
        const double p0 = ProcessCpu(), m0 = ThreadCpu();
        const auto t0 = Clock::now();
        std::thread writer([&] {
            const double c0 = ThreadCpu();
            auto next = Clock::now();
            std::string burst;
            for (int i = 1; i <= Rate * Secs; ++i) {
                const std::string cmd = BuildCommand(5, 'F', std::to_string(i));
                if (bursts) {
                    burst += cmd;
                    next += std::chrono::microseconds(1000);
                    if (burst.size() >= WriteChunk || i == Rate * Secs) {
                        pty.Write(burst.data(), burst.size());
                        burst.clear();
                        std::this_thread::sleep_until(next);
                    }
                    continue;
                }
                if (!byteWise) {
                    pty.Write(cmd.data(), cmd.size());
                    next += std::chrono::microseconds(1000);
                    std::this_thread::sleep_until(next);
                    continue;
                }
                const auto step = std::chrono::microseconds(1000) / static_cast<int>(cmd.size());
                for (char c : cmd) {
                    pty.Write(&c, 1);
                    next += step;
                    std::this_thread::sleep_until(next);
                }
            }
            writerCpu = ThreadCpu() - c0;
        });
        writer.join();
        rig.C.WaitFor(static_cast<long>(Rate * Secs), std::chrono::seconds(1));
        const double wall = Seconds(Clock::now() - t0);
        cpu = ((ProcessCpu() - p0) - (ThreadCpu() - m0) - writerCpu) / wall;
        decoded = rig.C.Count;
    }
    state.counters["cpu_of_core"] = cpu;
    state.counters["decoded"] = static_cast<double>(decoded);
}
BENCHMARK(BM_SerialCpuAt1k)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A serial and a UDP interface connected through the terminal, no traffic, the user-interface
// thread running its connected loop and refresh timer: the whole process's CPU over 30 s.
void BM_IdleConnected(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        Rig rig;
        Pty pty;
        TComPort* com = TComPort::AddComPort();
        com->SetPortName(pty.Name);
        TUDPPort* udp = TUDPPort::AddUDPPort();
        udp->SetLocalIP("127.0.0.1");
        udp->SetLocalPort("0");
        udp->SetPeerIP("127.0.0.1");
        udp->SetPeerPort("9"); // nothing is sent
        rig.Term.Connect();
        if (!rig.Term.IsConnected()) {
            state.SkipWithError("connect failed");
            return;
        }
        const double p0 = ProcessCpu();
        const auto t0 = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = (ProcessCpu() - p0) / Seconds(Clock::now() - t0);
        rig.Term.Disconnect();
    }
    state.counters["cpu_of_core"] = cpu;
}
BENCHMARK(BM_IdleConnected)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
