// CSV lines against Skopra commands that carry the same values, both read through the real
// framer into the terminal's channels with a listener on every channel, as a serial reader does
// it (4 KB reads, the terminal locked once per read). Items are values; the CSV figure is to
// reach at least 0.8 of the commands' rate, printed as "ratio" after the run.
//
// For instruction counts: bench_line_framer --once=<csv|commands|namevalue> runs one pass, so
// that `valgrind --tool=callgrind --toggle-collect='*Run*'` counts just the decoding.

#include "uConvert.h"
#include "uFramer.h"
#include "uLineFramer.h"
#include "uTerminal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace skopra;

namespace {

constexpr int Columns = 8;
constexpr std::size_t ReadSize = 4096;

struct TStreams {
    std::string Csv, Commands, NameValue;
    std::size_t Values = 0;
};

// Row after row of Columns values such as 12.345 or -3.2, each stream carrying the same values
// to channels 1..Columns.
const TStreams& Streams() {
    static const TStreams s = [] {
        std::size_t rows = 400000;
        if (const char* r = std::getenv("BENCH_ROWS"))
            rows = std::size_t(std::atol(r));
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> whole(-99, 999), frac(0, 999);
        TStreams out;
        char value[32];
        static const char* const Names[Columns] = {"temp", "hum", "p", "ax", "ay", "az", "volt", "amp"};
        for (std::size_t r = 0; r < rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                std::snprintf(value, sizeof value, "%d.%03d", whole(rng), frac(rng));
                if (c) {
                    out.Csv += ',';
                    out.NameValue += ',';
                }
                out.Csv += value;
                out.NameValue += Names[c];
                out.NameValue += ':';
                out.NameValue += value;
                out.Commands += '#';
                out.Commands += std::to_string(c + 1);
                out.Commands += 'F';
                out.Commands += value;
                out.Commands += ';';
            }
            out.Csv += '\n';
            out.NameValue += '\n';
        }
        out.Values = rows * Columns;
        return out;
    }();
    return s;
}

struct Storing : TChannelClient {
    double value = 0;
    const double* source = nullptr;
    void Calculate() override { value = *source; }
    void DeliverText() override {}
};

struct Fixture {
    TTerminal terminal;
    std::vector<Storing> listeners{ChannelCount};
    Fixture() {
        FormatSettings.DecimalSeparator = '.';
        for (int ch = 1; ch < ChannelCount; ++ch) {
            listeners[ch].source = &terminal.Kanal[ch].Value;
            terminal.AddListener(ch, &listeners[ch]);
        }
    }
};

__attribute__((noinline)) void RunCommands(const std::string& s, TTerminal& terminal) {
    TFramer framer;
    bool delivered;
    for (std::size_t at = 0; at < s.size(); at += ReadSize) {
        std::lock_guard guard(terminal.Lock);
        framer.PutBlock(s.data() + at, std::min(ReadSize, s.size() - at),
                        [&] { terminal.DecodeLocked(framer.Frame(), nullptr, framer.Active(), delivered); });
    }
}

__attribute__((noinline)) void RunLines(const std::string& s, TTerminal& terminal, TLineFramer& framer) {
    TStoreSink sink(terminal, nullptr);
    for (std::size_t at = 0; at < s.size(); at += ReadSize) {
        std::lock_guard guard(terminal.Lock);
        framer.Put(s.data() + at, std::min(ReadSize, s.size() - at), sink);
    }
}

void Finish(benchmark::State& state, const std::string& stream) {
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(Streams().Values));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}

// Every listener of the columns was told: the values did arrive.
bool Arrived(const Fixture& f) {
    for (int ch = 1; ch <= Columns; ++ch)
        if (f.listeners[ch].value == 0 && f.terminal.Kanal[ch].Value == 0)
            return false;
    return f.terminal.Kanal[Columns + 1].Value == 0;
}

void BM_Commands(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        RunCommands(Streams().Commands, f.terminal);
    if (!Arrived(f))
        state.SkipWithError("no value arrived");
    Finish(state, Streams().Commands);
}

void BM_CsvLines(benchmark::State& state) {
    Fixture f;
    TCsvFramer framer;
    framer.SetSeparator(TFieldSeparator::Automatic);
    for (auto _ : state)
        RunLines(Streams().Csv, f.terminal, framer);
    if (!Arrived(f) || framer.DroppedLines() != 0)
        state.SkipWithError("values were lost");
    Finish(state, Streams().Csv);
}

void BM_NameValueLines(benchmark::State& state) {
    Fixture f;
    TNameValueFramer framer;
    for (auto _ : state)
        RunLines(Streams().NameValue, f.terminal, framer);
    if (!Arrived(f) || framer.DroppedLines() != 0)
        state.SkipWithError("values were lost");
    Finish(state, Streams().NameValue);
}

// The ratio from one run of both, repeated a few times back to back so a busy neighbour on the
// machine weighs on both alike; the best of each.
void PrintRatio() {
    Fixture f;
    using Clock = std::chrono::steady_clock;
    double best[3] = {1e99, 1e99, 1e99};
    for (int round = 0; round < 5; ++round) {
        for (int which = 0; which < 3; ++which) {
            TCsvFramer csv;
            TNameValueFramer pairs;
            const auto t0 = Clock::now();
            if (which == 0)
                RunCommands(Streams().Commands, f.terminal);
            else if (which == 1)
                RunLines(Streams().Csv, f.terminal, csv);
            else
                RunLines(Streams().NameValue, f.terminal, pairs);
            best[which] = std::min(best[which], std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    const double values = double(Streams().Values);
    std::printf("values/s: commands %.3g  csv %.3g  name:value %.3g\n", values / best[0], values / best[1],
                values / best[2]);
    std::printf("ratio csv/commands %.2f (target >= 0.8), name:value/commands %.2f\n", best[0] / best[1],
                best[0] / best[2]);
}

} // namespace

BENCHMARK(BM_Commands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameValueLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
        const std::string what = argv[1] + 7;
        Streams();
        Fixture f;
        TCsvFramer csv;
        TNameValueFramer pairs;
        if (what == "csv")
            RunLines(Streams().Csv, f.terminal, csv);
        else if (what == "namevalue")
            RunLines(Streams().NameValue, f.terminal, pairs);
        else
            RunCommands(Streams().Commands, f.terminal);
        std::printf("%zu values\n", Streams().Values);
        return 0;
    }
    Streams(); // build the streams before timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintRatio();
    return 0;
}
