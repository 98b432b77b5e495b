// The MQTT interface through a local mosquitto broker, against the bare command-line client
// mosquitto_sub on the same stream in the same run:
//  - BM_MqttFullSpeed: 200 000 messages of one command each, published at full speed with QoS 0;
//    the rate at which the interface decodes them and the rate at which mosquitto_sub prints
//    them (each from the first publish to its last message), their ratio and each one's loss.
//  - BM_MqttManyPublishers: 50 publishers at 1 000 commands a second each for 30 s (set
//    SKOPRA_MQTT_BENCH_SECONDS for another time); the loss, the rate really reached and the
//    share of one core the interface's reader thread used, against mosquitto_sub's share on the
//    same stream.
#include "../common/uMeasure.h"
#include "MosquittoBroker.h"
#include "uMQTTPort.h"
#include "uTerminal.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <spawn.h>
#include <sstream>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace skopra;
using namespace skopra::test;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the commands decoded for one channel and notes when the last one came.
struct TCounter : TChannelClient {
    std::atomic<long> Count{0};
    std::atomic<Clock::rep> Last{0};
    void Calculate() override {
        Count.fetch_add(1, std::memory_order_relaxed);
        Last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    void DeliverText() override {}
};

// utime + stime of a /proc stat line, in seconds.
double StatSeconds(const std::string& stat) {
    if (stat.empty())
        return 0;
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && in >> field; ++i) {
        if (i == 12)
            utime = std::stoul(field);
        if (i == 13)
            stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// mosquitto_sub on the same topic, its output counted line by line as it comes.
class TBareSubscriber {
public:
    explicit TBareSubscriber(int port) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::string portText = std::to_string(port);
        std::vector<std::string> args{"mosquitto_sub", "-h", "127.0.0.1", "-p", portText, "-t", "skopra/in/#",
                                      "-q", "0"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawnp(&fPid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        fFd = out[0];
        fReader = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(fFd, buf, sizeof buf);
                if (n <= 0)
                    return;
                long lines = 0;
                for (ssize_t i = 0; i < n; ++i)
                    lines += buf[i] == '\n';
                if (lines) {
                    Count.fetch_add(lines, std::memory_order_relaxed);
                    Last.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
                }
            }
        });
    }
    ~TBareSubscriber() {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            int status;
            ::waitpid(fPid, &status, 0);
        }
        if (fReader.joinable())
            fReader.join();
        if (fFd >= 0)
            ::close(fFd);
    }
    std::atomic<long> Count{0};
    std::atomic<Clock::rep> Last{0};
    // Its processor time so far, in seconds.
    double CpuSeconds() const {
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(fPid) + "/stat"), stat);
        return StatSeconds(stat);
    }

private:
    pid_t fPid = 0;
    int fFd = -1;
    std::thread fReader;
};

// Processor time of the interface's reader thread so far, in seconds.
double ReaderThreadSeconds() {
    double total = 0;
    DIR* d = ::opendir("/proc/self/task");
    if (!d)
        return 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != TMQTTThread::ThreadName)
            continue;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        total += StatSeconds(stat);
    }
    ::closedir(d);
    return total;
}

// A broker, a terminal and a connected, receiving interface counting channel 5.
struct TSetup {
    MosquittoBroker Broker;
    std::unique_ptr<TTerminal> Term;
    TCounter Counter;
    TMQTTPort* Port = nullptr;
    bool Ok = false;
    TSetup() {
        if (MosquittoBroker::Program().empty() || !Broker.Start())
            return;
        Term = std::make_unique<TTerminal>();
        Terminal = Term.get();
        Terminal->Ports = &PortListHooks;
        Terminal->AddListener(5, &Counter);
        Port = TMQTTPort::AddMQTTPort();
        Port->SetHost("127.0.0.1");
        Port->SetBrokerPort(Broker.Port);
        Port->Connect();
        Port->StartReceiving();
        Ok = Port->Connected();
    }
    ~TSetup() {
        TSKPort::RemoveAll();
        Terminal = nullptr;
    }
};

// Waits until count stops growing for quiet or reaches want.
template <class C> void Settle(const C& count, long want, std::chrono::milliseconds quiet) {
    bench::Settle(count, want, quiet, std::chrono::milliseconds(5));
}

double Seconds(Clock::rep from, Clock::rep to) {
    return std::chrono::duration<double>(Clock::duration(to - from)).count();
}

void BM_MqttFullSpeed(benchmark::State& state) {
    constexpr long N = 200000;
    for (auto _ : state) {
        TSetup s;
        if (!s.Ok) {
            state.SkipWithError("no broker");
            return;
        }
        TBareSubscriber bare(s.Broker.Port);
        MqttClient pub;
        pub.Connect(s.Broker.Port);
        // Both subscribers are in place once a probe reached both.
        while (s.Counter.Count == 0 || bare.Count == 0) {
            pub.Publish("skopra/in/probe", "#5F0;");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long skopraBefore = s.Counter.Count, bareBefore = bare.Count;
        const Clock::rep start = Clock::now().time_since_epoch().count();
        for (long i = 1; i <= N; ++i) {
            const std::string cmd = "#5F" + std::to_string(i) + ";";
            while (!pub.Publish("skopra/in/dev", cmd))
                std::this_thread::yield();
        }
        Settle([&] { return s.Counter.Count - skopraBefore; }, N, std::chrono::milliseconds(2000));
        Settle([&] { return bare.Count - bareBefore; }, N, std::chrono::milliseconds(2000));
        const long got = s.Counter.Count - skopraBefore, bareGot = bare.Count - bareBefore;
        const double rate = static_cast<double>(got) / Seconds(start, s.Counter.Last);
        const double bareRate = static_cast<double>(bareGot) / Seconds(start, bare.Last);
        state.SetIterationTime(Seconds(start, s.Counter.Last));
        state.counters["skopra_per_s"] = rate;
        state.counters["mosquitto_sub_per_s"] = bareRate;
        state.counters["ratio"] = rate / bareRate;
        state.counters["skopra_lost"] = static_cast<double>(N - got);
        state.counters["mosquitto_sub_lost"] = static_cast<double>(N - bareGot);
    }
}
BENCHMARK(BM_MqttFullSpeed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MqttManyPublishers(benchmark::State& state) {
    constexpr int Publishers = 50;
    constexpr int PerSecond = 1000;
    const char* env = std::getenv("SKOPRA_MQTT_BENCH_SECONDS");
    const int seconds = env ? std::atoi(env) : 30;
    for (auto _ : state) {
        TSetup s;
        if (!s.Ok) {
            state.SkipWithError("no broker");
            return;
        }
        TBareSubscriber bare(s.Broker.Port);
        std::vector<std::unique_ptr<MqttClient>> pubs;
        for (int i = 0; i < Publishers; ++i) {
            pubs.push_back(std::make_unique<MqttClient>());
            pubs.back()->Connect(s.Broker.Port);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const long before = s.Counter.Count, bareBefore = bare.Count;
        const double cpuBefore = ReaderThreadSeconds(), bareCpuBefore = bare.CpuSeconds();
        rusage ru0{};
        ::getrusage(RUSAGE_SELF, &ru0);
        // One pacing thread: every millisecond each publisher sends the commands due by then.
        const auto start = Clock::now();
        long sent = 0;
        const long total = static_cast<long>(Publishers) * PerSecond * seconds;
        while (sent < total) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const long due = std::min(total / Publishers, static_cast<long>(elapsed * PerSecond) + 1);
            for (long tick = sent / Publishers; tick < due && sent < total; ++tick)
                for (int p = 0; p < Publishers; ++p, ++sent)
                    while (!pubs[static_cast<std::size_t>(p)]->Publish("skopra/in/p" + std::to_string(p),
                                                                      "#5F" + std::to_string(tick) + ";"))
                        std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        Settle([&] { return s.Counter.Count - before; }, total, std::chrono::milliseconds(3000));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        Settle([&] { return bare.Count - bareBefore; }, total, std::chrono::milliseconds(3000));
        const double cpu = ReaderThreadSeconds() - cpuBefore;
        const double bareCpu = bare.CpuSeconds() - bareCpuBefore;
        const long got = s.Counter.Count - before;
        state.SetIterationTime(wall);
        state.counters["sent"] = static_cast<double>(total);
        state.counters["sent_per_s"] = static_cast<double>(total) / sendSeconds;
        state.counters["lost"] = static_cast<double>(total - got);
        state.counters["reader_core_share"] = cpu / sendSeconds;
        state.counters["mosquitto_sub_lost"] = static_cast<double>(total - (bare.Count - bareBefore));
        state.counters["mosquitto_sub_core_share"] = bareCpu / sendSeconds;
        state.counters["cpu_ratio"] = cpu / bareCpu;
    }
}
BENCHMARK(BM_MqttManyPublishers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
