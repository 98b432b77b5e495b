// Framing and decoding throughput over an in-memory stream of random number commands,
// against a memchr scan (the floor of any framer) and minimal hand-written decoders.
//
// For instruction counts: bench_decoder --once=<skopra|listeners|minimal|strtod> runs one
// pass, so that `valgrind --tool=callgrind --toggle-collect='*Run*'` counts just the decoding.

#include "uConvert.h"
#include "uFramer.h"
#include "uTerminal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

using namespace skopra;

namespace {

// Built on the first call and kept, so every benchmark reads the same bytes; the fixed seed gives
// the same stream in each run with the same size. The size is 64 MiB unless BENCH_STREAM_MB gives
// another number of MiB.
const std::string& Stream() {
    static const std::string s = [] {
        std::size_t bytes = 64u << 20;
        if (const char* mb = std::getenv("BENCH_STREAM_MB"))
            bytes = std::size_t(std::atoi(mb)) << 20;
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> channel(1, 999), whole(0, 99), frac(0, 999);
        std::string out;
        out.reserve(bytes + 32);
        char buf[32];
        while (out.size() < bytes) {
            // Commands look like "#12F3,045;". The fraction is padded to three digits, so 45 means
            // 0.045 and not 0.45. The longest, "#999F99,999;", has 12 characters, so the last one
            // overshoots the target by at most 11 bytes, within the 32 reserved.
            int n = std::snprintf(buf, sizeof buf, "#%dF%d,%03d;", channel(rng), whole(rng), frac(rng));
            out.append(buf, n);
        }
        return out;
    }();
    return s;
}

std::size_t CommandCount() {
    static const std::size_t n = [] {
        std::size_t c = 0;
        // Each command holds exactly one ';', so this count is also the number of frames BM_Skopra
        // expects to be accepted.
        for (char ch : Stream())
            c += ch == ';';
        return c;
    }();
    return n;
}

// The cheapest listener: it copies the channel's value through source, which must be set before
// Calculate runs.
struct Storing : TChannelClient {
    double value = 0;
    const double* source = nullptr;
    void Calculate() override { value = *source; }
    void DeliverText() override {}
};

// Kept out of line, like the other Run functions, so that each stays a symbol of its own that
// callgrind's '*Run*' pattern can match.
__attribute__((noinline)) std::size_t RunMemchr(const std::string& s) {
    std::size_t n = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, ';', end - p)))) {
        ++n;
        ++p;
    }
    return n;
}

// The least a framer and decoder must do: find "#", kind and ";", read channel and number.
template <bool UseStrtod> __attribute__((noinline)) double RunMinimal(const std::string& s, double* channels) {
    char frame[256];
    std::size_t len = 0;
    for (char c : s) {
        if (c == '#') {
            frame[0] = c;
            len = 1;
            continue;
        }
        if (len == 0)
            continue;
        frame[len++] = c;
        if (c != ';')
            continue;
        // For "#12F3,045;" len is 10 and k stops at 3: the channel is read from positions 1 to 2,
        // first is 4 and last is 9, the place of the ';'.
        std::size_t k = 2;
        while (k < len && frame[k] != 'F')
            ++k;
        int ch = 0;
        std::from_chars(frame + 1, frame + k, ch);
        char* first = frame + k + 1;
        char* last = frame + len - 1;
        // Both parsers expect a point; with the comma left in, "3,045" would be read as 3.
        for (char* q = first; q < last; ++q)
            if (*q == ',')
                *q = '.';
        double v;
        if constexpr (UseStrtod) {
            *last = 0;
            v = std::strtod(first, nullptr);
        } else {
            std::from_chars(first, last, v);
        }
        channels[ch] = v;
        len = 0;
    }
    return channels[1];
}

// As a serial reader does it: 4 KB reads, the terminal locked once per read.
__attribute__((noinline)) std::size_t RunSkopra(const std::string& s, TTerminal& terminal) {
    constexpr std::size_t ReadSize = 4096;
    // Lives across the reads, because a 4096-byte block can end in the middle of a command whose
    // rest comes with the next block.
    TFramer framer;
    std::size_t accepted = 0;
    bool delivered;
    for (std::size_t at = 0; at < s.size(); at += ReadSize) {
        std::lock_guard guard(terminal.Lock);
        framer.PutBlock(s.data() + at, std::min(ReadSize, s.size() - at), [&] {
            accepted += terminal.DecodeLocked(framer.Frame(), nullptr, framer.Active(), delivered) == drAccepted;
        });
    }
    return accepted;
}

struct Fixture {
    TTerminal terminal;
    // The braces make ChannelCount elements, as a Storing cannot be made from a number. The
    // terminal is handed pointers to them, so the vector must not be resized afterwards.
    std::vector<Storing> listeners{ChannelCount};
    explicit Fixture(bool withListeners) {
        // Set before the early return, so runs with and without listeners use the same separator.
        FormatSettings.DecimalSeparator = '.';
        if (!withListeners)
            return;
        for (int ch = 1; ch < ChannelCount; ++ch) {
            listeners[ch].source = &terminal.Kanal[ch].Value;
            terminal.AddListener(ch, &listeners[ch]);
        }
    }
};

void Finish(benchmark::State& state) {
    // One iteration is one pass over the whole stream, so this belongs after the timing loop, when
    // the iteration count is final.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * CommandCount());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * Stream().size());
}

void BM_MemchrScan(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(RunMemchr(Stream()));
    Finish(state);
}

template <bool UseStrtod> void BM_Minimal(benchmark::State& state) {
    std::vector<double> channels(ChannelCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunMinimal<UseStrtod>(Stream(), channels.data()));
    Finish(state);
}

void BM_Skopra(benchmark::State& state) {
    // The argument is 0 or 1 from the registration below: without or with one listener on each
    // channel from 1 up.
    Fixture f(state.range(0) != 0);
    for (auto _ : state)
        if (RunSkopra(Stream(), f.terminal) != CommandCount())
            state.SkipWithError("a command was not accepted");
    Finish(state);
}

} // namespace

BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimal<false>)->Name("BM_MinimalFromChars")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimal<true>)->Name("BM_MinimalStrtod")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Skopra)->Arg(0)->Arg(1)->ArgName("listeners")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
        const std::string what = argv[1] + 7;
        // Built here, outside any Run function, so that making the stream stays out of the
        // instruction count.
        Stream();
        std::vector<double> channels(ChannelCount);
        // Only "listeners" attaches them; "skopra" and any unknown word end in the last branch
        // with a bare terminal.
        Fixture f(what == "listeners");
        if (what == "minimal")
            RunMinimal<false>(Stream(), channels.data());
        else if (what == "strtod")
            RunMinimal<true>(Stream(), channels.data());
        else
            RunSkopra(Stream(), f.terminal);
        std::printf("%zu commands\n", CommandCount());
        return 0;
    }
    CommandCount(); // build the stream before timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
