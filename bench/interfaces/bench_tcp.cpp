// The TCP interface on 127.0.0.1, and CSV lines over UDP, each against what it is compared with
// in the same run:
//  - BM_TcpDecode / BM_TcpBareRead: the same 40 MB of commands over a loopback connection, read
//    and decoded by a client interface, and only read by a bare loop on a connection of the same
//    kind; their rates and ratio (decode/read). The instructions per command of the decoding
//    are counted by callgrind too (times swing on a shared machine).
//  - BM_TcpMillionPerSecond: a device sends 1 000 000 commands a second for a few seconds; the
//    rate really reached and every command counted in the channel store (0 lost).
//  - BM_TcpServer100Devices: 100 devices at 1 000 commands a second each to one server
//    interface; the processor time of the receiving side (this process; the devices run in a
//    child process), as a share of one core, and the rate really reached.
//  - BM_UdpCsvMillionValues: a device sends CSV lines over UDP, 1 000 000 values a second, to a
//    UDP interface reading CSV; the rate reached and every value counted in its channel.
// Set SKOPRA_TCP_BENCH_SECONDS for another length of the load tests (default 5 s).
#include "../common/uMeasure.h"
#include "uTCPPort.h"
#include "uTerminal.h"
#include "uUDPPort.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Channel = 5;

int LoadSeconds() {
    const char* env = std::getenv("SKOPRA_TCP_BENCH_SECONDS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 5;
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Counts what is decoded for the channels it listens to.
struct TCounter : TChannelClient {
    std::atomic<long> Count{0};
    void Calculate() override { Count.fetch_add(1, std::memory_order_relaxed); }
    void DeliverText() override {}
};

// A terminal with the interface list, and counters on the channels asked for.
struct TSetup {
    std::unique_ptr<TTerminal> Term = std::make_unique<TTerminal>();
    std::vector<std::unique_ptr<TCounter>> Counters;
    explicit TSetup(int firstChannel = Channel, int channels = 1) {
        Terminal = Term.get();
        Terminal->Ports = &PortListHooks;
        for (int c = 0; c < channels; ++c) {
            Counters.push_back(std::make_unique<TCounter>());
            Terminal->AddListener(firstChannel + c, Counters.back().get());
        }
    }
    ~TSetup() {
        TSKPort::RemoveAll();
        Terminal = nullptr;
    }
    long Count() const {
        long n = 0;
        for (const auto& c : Counters)
            n += c->Count.load(std::memory_order_relaxed);
        return n;
    }
};

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

int Listener(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 128);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Waits until count reaches want or stops growing for a second.
template <class C> void Settle(C&& count, long want) {
    bench::Settle(count, want, std::chrono::seconds(1));
}

// Commands "#5F<i>;" for i from 1 on, joined, about the given number of bytes; count: how many.
std::string CommandStream(std::size_t bytes, long& count) {
    std::string s;
    s.reserve(bytes + 32);
    count = 0;
    while (s.size() < bytes) {
        s += "#5F";
        s += std::to_string(++count);
        s += ';';
    }
    return s;
}

// The rates of every repetition, for the ratio of the medians.
std::vector<double> DecodeRates, BareRates;

double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const std::string& Stream40MB(long& count) {
    static long n = 0;
    static const std::string s = CommandStream(40u << 20, n);
    count = n;
    return s;
}

// A client interface connected to a listener of the benchmark, receiving; Device is the
// benchmark's end.
struct TClientPair {
    TTCPPort* Port = nullptr;
    int Device = -1;
    bool Open() {
        int port = 0;
        const int listener = Listener(port);
        Port = new TTCPPort;
        Port->SetMode(TTCPPort::Client);
        Port->SetAddress("127.0.0.1");
        Port->SetPort(std::to_string(port));
        Port->Connect();
        Device = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        while (Port->Opening())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Port->StartReceiving();
        return Port->Connected() && !Port->DeviceGone() && Device >= 0;
    }
    // Open, or the benchmark is skipped with the reason.
    bool Open(benchmark::State& state) {
        if (Open())
            return true;
        state.SkipWithError("no connection");
        return false;
    }
    ~TClientPair() {
        if (Device >= 0)
            ::close(Device);
    }
};

void BM_TcpDecode(benchmark::State& state) {
    long n = 0;
    const std::string& stream = Stream40MB(n);
    for (auto _ : state) {
        TSetup s;
        TClientPair pair;
        if (!pair.Open(state))
            return;
        const auto start = Clock::now();
        std::thread writer([&] { WriteAll(pair.Device, stream.data(), stream.size()); });
        Settle([&] { return s.Count(); }, n);
        const double seconds = Since(start);
        writer.join();
        state.SetIterationTime(seconds);
        state.counters["lost"] = double(n - s.Count());
        state.counters["MB_per_s"] = double(stream.size()) / seconds / 1e6;
        state.counters["commands_per_s"] = double(n) / seconds;
        DecodeRates.push_back(double(stream.size()) / seconds);
    }
}

// The baseline: the same bytes over a loopback connection, read in the interface's read size
// and thrown away.
void BM_TcpBareRead(benchmark::State& state) {
    long n = 0;
    const std::string& stream = Stream40MB(n);
    for (auto _ : state) {
        int port = 0;
        const int listener = Listener(port);
        const int device = ConnectTo(port);
        const int reader = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        const auto start = Clock::now();
        std::thread writer([&] { WriteAll(device, stream.data(), stream.size()); });
        std::vector<char> buf(64 * 1024);
        std::size_t got = 0;
        while (got < stream.size()) {
            pollfd p{reader, POLLIN, 0};
            ::poll(&p, 1, -1);
            const ssize_t r = ::recv(reader, buf.data(), buf.size(), MSG_DONTWAIT);
            if (r == 0)
                break;
            if (r > 0)
                got += std::size_t(r);
        }
        const double seconds = Since(start);
        writer.join();
        ::close(device);
        ::close(reader);
        state.SetIterationTime(seconds);
        state.counters["MB_per_s"] = double(got) / seconds / 1e6;
        BareRates.push_back(double(got) / seconds);
    }
}
BENCHMARK(BM_TcpDecode)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpBareRead)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Paces a stream device: every millisecond it writes the commands due by then (perMs a
// millisecond, each "#<channel>F<i>;"), until total are sent. Answers the seconds it took.
double PacedSend(const std::vector<int>& fds, long perMsEach, long totalEach, int channel = Channel) {
    const auto start = Clock::now();
    std::string chunk;
    for (long sent = 0; sent < totalEach;) {
        const long due = std::min(totalEach, long(Since(start) * 1000.0 * double(perMsEach)) + perMsEach);
        if (due > sent) {
            chunk.clear();
            for (long i = sent; i < due; ++i) {
                chunk += '#';
                chunk += std::to_string(channel);
                chunk += 'F';
                chunk += std::to_string(i + 1);
                chunk += ';';
            }
            for (int fd : fds)
                if (!WriteAll(fd, chunk.data(), chunk.size()))
                    return -1;
            sent = due;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return Since(start);
}

// Runs body in a child process (the devices), so that what this process uses is the
// receiving side alone. The child starts once go() has run here.
struct TChild {
    pid_t Pid = -1;
    int Go[2] = {-1, -1};
    explicit TChild(const std::function<int()>& body) {
        if (::pipe(Go) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(Go[1]);
            char c;
            if (::read(Go[0], &c, 1) != 1)
                std::_Exit(3);
            std::_Exit(body());
        }
        ::close(Go[0]);
    }
    void Start() {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(Go[1], &c, 1);
        ::close(Go[1]);
    }
    int Wait() {
        int status = 0;
        ::waitpid(Pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

void BM_TcpMillionPerSecond(benchmark::State& state) {
    const long total = 1000000L * LoadSeconds();
    for (auto _ : state) {
        TSetup s;
        TClientPair pair;
        if (!pair.Open(state))
            return;
        double sendSeconds = 0;
        std::thread device([&] { sendSeconds = PacedSend({pair.Device}, 1000, total); });
        const auto start = Clock::now();
        device.join();
        Settle([&] { return s.Count(); }, total);
        state.SetIterationTime(Since(start));
        state.counters["sent"] = double(total);
        state.counters["sent_per_s"] = sendSeconds > 0 ? double(total) / sendSeconds : 0;
        state.counters["received"] = double(s.Count());
        state.counters["lost"] = double(total - s.Count());
    }
}
BENCHMARK(BM_TcpMillionPerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TcpServer100Devices(benchmark::State& state) {
    constexpr int Devices = 100;
    const long each = 1000L * LoadSeconds();
    for (auto _ : state) {
        TSetup s;
        auto* port = new TTCPPort;
        port->SetMode(TTCPPort::Server);
        port->SetAddress("127.0.0.1");
        port->SetPort("0");
        port->Connect();
        if (!port->Connected()) {
            state.SkipWithError("no listener");
            return;
        }
        const int listenPort = port->Thread()->LocalPort();
        // Forked before any thread runs here; the child reports the rate it reached through a pipe.
        int report[2];
        if (::pipe(report) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        TChild devices([&] {
            std::vector<int> fds;
            for (int i = 0; i < Devices; ++i)
                if (const int fd = ConnectTo(listenPort); fd >= 0)
                    fds.push_back(fd);
            if (fds.size() != Devices)
                return 4;
            // Every device at 1 000 a second: one command each per millisecond.
            const double seconds = PacedSend(fds, 1, each);
            [[maybe_unused]] const auto n = ::write(report[1], &seconds, sizeof seconds);
            for (int fd : fds)
                ::close(fd);
            return seconds > 0 ? 0 : 5;
        });
        ::close(report[1]);
        port->StartReceiving();
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        devices.Start();
        double sendSeconds = 0;
        const bool reported = ::read(report[0], &sendSeconds, sizeof sendSeconds) == sizeof sendSeconds;
        ::close(report[0]);
        const long total = long(Devices) * each;
        Settle([&] { return s.Count(); }, total);
        ::getrusage(RUSAGE_SELF, &after);
        const double wall = Since(start);
        const int rc = devices.Wait();
        if (!reported || rc != 0) {
            state.SkipWithError("devices failed");
            return;
        }
        auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        const double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
        state.SetIterationTime(wall);
        state.counters["sent_per_s"] = double(total) / sendSeconds;
        state.counters["lost"] = double(total - s.Count());
        state.counters["receiver_core_share"] = cpu / wall;
    }
}
BENCHMARK(BM_TcpServer100Devices)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UdpCsvMillionValues(benchmark::State& state) {
    constexpr int Columns = 10;
    constexpr int LinesPerDatagram = 10;
    constexpr int FirstChannel = 100;
    // 1 000 000 values a second: 100 datagrams of 100 values each per millisecond.
    constexpr long DatagramsPerMs = 1000000 / 1000 / (Columns * LinesPerDatagram);
    const long datagrams = DatagramsPerMs * 1000 * LoadSeconds();
    for (auto _ : state) {
        TSetup s(FirstChannel, Columns);
        const int device = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        ::bind(device, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(device, reinterpret_cast<sockaddr*>(&a), &len);
        TUDPPort* port = TUDPPort::AddUDPPort();
        port->SetLocalIP("127.0.0.1");
        port->SetLocalPort("0");
        port->SetPeerIP("127.0.0.1");
        port->SetPeerPort(std::to_string(ntohs(a.sin_port)));
        port->Input.SetFormat(TInputFormat::Csv);
        port->Input.SetSeparator(TFieldSeparator::Comma);
        port->Input.SetFirstChannel(FirstChannel);
        port->Connect();
        port->StartReceiving();
        if (!port->Connected()) {
            state.SkipWithError("no socket");
            ::close(device);
            return;
        }
        sockaddr_in to = Loopback(port->Thread()->LocalPort());
        ::connect(device, reinterpret_cast<sockaddr*>(&to), sizeof to);
        auto datagram = [&](long i) {
            std::string d;
            for (int l = 0; l < LinesPerDatagram; ++l) {
                for (int c = 0; c < Columns; ++c) {
                    d += std::to_string(i % 1000) + "." + std::to_string(c);
                    d += c + 1 < Columns ? ',' : '\n';
                }
            }
            return d;
        };
        const auto start = Clock::now();
        long sent = 0;
        while (sent < datagrams) {
            const long due = std::min(datagrams, long(Since(start) * 1000.0 * DatagramsPerMs) + DatagramsPerMs);
            for (; sent < due; ++sent) {
                const std::string d = datagram(sent);
                // A full socket buffer here is the sender's, not a loss of the receiver.
                while (::send(device, d.data(), d.size(), 0) < 0 && errno == ENOBUFS)
                    std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double sendSeconds = Since(start);
        const long total = datagrams * Columns * LinesPerDatagram;
        Settle([&] { return s.Count(); }, total);
        state.SetIterationTime(Since(start));
        state.counters["values_sent"] = double(total);
        state.counters["values_per_s"] = double(total) / sendSeconds;
        state.counters["values_received"] = double(s.Count());
        state.counters["lost"] = double(total - s.Count());
        ::close(device);
    }
}
BENCHMARK(BM_UdpCsvMillionValues)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// For the instruction counter: decoding the stream's commands as the interface's thread does
// (its framing and decoding under the lock, no socket).
const skopra::bench::TBodies& Bodies() {
    static const skopra::bench::TBodies bodies{{"decode", [](long n) {
                                                    TSetup s;
                                                    auto* port = new TTCPPort;
                                                    TFramer framer;
                                                    long commands = 0;
                                                    const std::string stream = CommandStream(64 * 1024, commands);
                                                    // n blocks of 64 KB, as the thread reads them.
                                                    for (long i = 0; i < n; ++i)
                                                        port->DecodeBlock(framer, stream.data(), stream.size());
                                                }}};
    return bodies;
}

} // namespace

int main(int argc, char** argv) {
    skopra::bench::RunCountedBody(argc, argv, Bodies());
    const bool counting = skopra::bench::CountingWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double decode = Median(DecodeRates), bare = Median(BareRates);
    if (decode > 0 && bare > 0)
        std::printf("TCP decode rate / bare read rate (medians, bytes/s): %.0f / %.0f = %.2f (at least 0.8 wanted)\n",
                    decode, bare, decode / bare);
    if (counting) {
        long commands = 0;
        CommandStream(64 * 1024, commands);
        const double perBlock = skopra::bench::InstructionsPerIteration("decode", 20, 220);
        if (perBlock > 0)
            std::printf("instructions per decoded command (callgrind): %.1f\n", perBlock / double(commands));
    }
    benchmark::Shutdown();
    return 0;
}
