#pragma once
// Instructions per iteration of a measured body, counted by callgrind: unlike times they do not
// depend on what else the shared machine runs. The benchmark program starts itself twice under
// valgrind with the body's name, running it Small and Large times; the difference of the two
// totals leaves out start-up and set-up and is divided by Large - Small.
//
// main calls RunCountedBody first (after the set-up every body needs); in such a child it runs
// the body and exits.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace skopra::bench {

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
