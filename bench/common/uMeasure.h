#pragma once
// What the benchmarks share: a body run either as a benchmark's timed loop or a given number of
// times, the medians of repetitions, and instructions per iteration.
//
// Instructions per iteration of a measured body, counted by callgrind: unlike times they do not
// depend on what else the shared machine runs. The benchmark program starts itself twice under
// valgrind with the body's name, running it Small and Large times; the difference of the two
// totals leaves out start-up and set-up and is divided by Large - Small.
//
// main calls RunCountedBody first (after the set-up every body needs); in such a child it runs
// the body and exits.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace skopra::bench {

// Waits until count() reaches want, or stops growing for quiet (what is lost never comes),
// looking every poll.
template <class C>
void Settle(const C& count, long want, std::chrono::milliseconds quiet,
            std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    using Clock = std::chrono::steady_clock;
    long seen = -1;
    auto since = Clock::now();
    while (count() < want) {
        const long now = count();
        if (now != seen) {
            seen = now;
            since = Clock::now();
        } else if (Clock::now() - since > quiet) {
            return;
        }
        std::this_thread::sleep_for(poll);
    }
}

// The benchmark's timed loop when there is a state, else n runs (for the instruction counter).
template <class F> void Repeat(benchmark::State* state, long n, F body) {
    if (state) {
        for (auto _ : *state)
            body();
    } else {
        for (long i = 0; i < n; ++i)
            body();
    }
}

// Keeps the median and the least CPU time per iteration of every benchmark run with repetitions
// (CPU time, as the machine is shared and wall time counts the waits for the processor), keyed
// by the benchmark's name with its arguments ("BM_X/3"). The least needs a "min" statistic.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                fMedian[name] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                fLeast[name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // -1 when not measured.
    double Median(const std::string& name) const { return Find(fMedian, name); }
    double Least(const std::string& name) const { return Find(fLeast, name); }

private:
    static double Find(const std::map<std::string, double>& m, const std::string& name) {
        const auto it = m.find(name);
        return it == m.end() ? -1 : it->second;
    }
    std::map<std::string, double> fMedian, fLeast;
};

// Valgrind is there and --no-instructions was not given (it is taken off the command line).
inline bool CountingWanted(int& argc, char** argv);

// Runs its body n times.
using TBody = std::function<void(long n)>;
using TBodies = std::map<std::string, TBody>;

inline constexpr const char* ChildFlag = "--count-body";

// In a child: "--count-body NAME N" runs that body N times and ends the program.
inline void RunCountedBody(int argc, char** argv, const TBodies& bodies) {
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::strcmp(argv[i], ChildFlag) != 0)
            continue;
        const auto it = bodies.find(argv[i + 1]);
        if (it == bodies.end()) {
            std::fprintf(stderr, "no body %s\n", argv[i + 1]);
            std::_Exit(2);
        }
        it->second(std::atol(argv[i + 2]));
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// Asked for with --instructions on the command line (removed from it, as Google Benchmark
// refuses flags it does not know).
inline bool TakeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j + 1 <= argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

inline bool CountingWanted(int& argc, char** argv) {
    return !TakeFlag(argc, argv, "--no-instructions") && std::system("valgrind --version >/dev/null 2>&1") == 0;
}

namespace detail {
// Total instructions callgrind collected in one child run, or -1.
inline double Collected(const std::string& self, const std::string& name, long n) {
    const std::string cmd = "valgrind --tool=callgrind --callgrind-out-file=/dev/null '" + self + "' " + ChildFlag +
                            " '" + name + "' " + std::to_string(n) + " 2>&1 >/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double total = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "Collected :")) {
            std::string digits;
            for (const char* c = at + 11; *c; ++c)
                if (*c >= '0' && *c <= '9')
                    digits += *c;
            if (!digits.empty())
                total = std::stod(digits);
        }
    return ::pclose(p) == 0 ? total : -1;
}
} // namespace detail

// Instructions per iteration of the named body, or -1 (no valgrind).
inline double InstructionsPerIteration(const std::string& name, long small, long large) {
    char self[4096];
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return -1;
    self[len] = '\0';
    const double a = detail::Collected(self, name, small);
    const double b = detail::Collected(self, name, large);
    if (a < 0 || b < 0)
        return -1;
    return (b - a) / double(large - small);
}

} // namespace skopra::bench
