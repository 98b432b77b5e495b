// Evaluations per second of compiled formulas against muparser on the same expressions and the
// same changing variables, measured in one run: medians of repeated runs, and instructions per
// evaluation counted by callgrind, which the machine's load does not change. Prints the ratios.

#include "UInterpreter.h"
#include "UParser.h"
#include "uTerminal.h"
#include "../common/uMeasure.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace skopra;

namespace {

// Both texts of a pair must mean the same formula, with #1 to #5 standing for a to e, or the ratio
// compares different work. In the third case "0,5" is the number 0.5 with a decimal comma, which
// is why semicolons separate the arguments there.
struct TCase {
    const char* Formula;
    const char* Muparser; // muparser has no if(): "?:" instead; "," separates arguments
};

const TCase cases[] = {
    {"#1+#2*3", "a+b*3"},
    {"(#1+#2)*3-#3/2", "(a+b)*3-c/2"},
    {"if(#1>0,5;sin(#2);max(#1;#2;#3))", "a>0.5 ? sin(b) : max(a,b,c)"},
    {"sqrt(#1*#1+#2*#2)/2+#3", "sqrt(a*a+b*b)/2+c"},
    {"min(#1;#2;#3;#4;#5)", "min(a,b,c,d,e)"},
};
constexpr int CaseCount = sizeof cases / sizeof cases[0];

// Channel values change between evaluations; both engines read the same sequence.
constexpr int Sets = 1024;
// The fixed seed gives every process the same values, so the separate callgrind children of both
// engines evaluate identical inputs. The range -2 to 2 sends the a>0.5 condition down both
// branches, about 3 draws in 8 being above 0.5.
std::vector<std::array<double, 5>> values = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(-2, 2);
    std::vector<std::array<double, 5>> v(Sets);
    for (auto& set : v)
        for (double& x : set)
            x = d(rng);
    return v;
}();

// Built on the first call and kept until the program ends. The operator and function tables are
// filled here, so this has to run before any formula is tokenised.
TTerminal* terminal() {
    static TTerminal* t = [] {
        auto* t = new TTerminal;
        Terminal = t;
        BuildOperatorTable();
        BuildFunctionTable();
        return t;
    }();
    return t;
}

struct TCompiled {
    TTokenList Tokens;
    TIntList Channels;
    TProgram Rpn;
};

// The first call compiles all cases. The vector gets its full size before addresses of its
// elements are handed to the global lexer and parser, and it never grows afterwards, so those
// pointers and the Interpreter's Program stay valid. A formula that fails to compile is only
// reported on stderr.
TCompiled& compiled(int i) {
    static std::vector<TCompiled> all = [] {
        terminal();
        std::vector<TCompiled> v(CaseCount);
        for (int i = 0; i < CaseCount; ++i) {
            Lexer.Tokens = &v[i].Tokens;
            Lexer.Channels = &v[i].Channels;
            Lexer.Source = cases[i].Formula;
            Lexer.Tokenise();
            // The parser reads the token list the lexer has just filled, so Tokenise must come
            // first.
            Parser.Tokens = &v[i].Tokens;
            Parser.Output = &v[i].Rpn;
            Parser.Parse();
            if (!Lexer.Valid || !Parser.Valid)
                std::fprintf(stderr, "cannot compile %s\n", cases[i].Formula);
        }
        return v;
    }();
    return all[i];
}

// One evaluation on value set k, for the benchmark loop and the counted body alike.
class TOurs {
public:
    // The program is set in the one global Interpreter, not in this object: constructing a second
    // TOurs redirects the first, so use one at a time.
    TOurs(int i, bool walk) : fT(terminal()), fWalk(walk) { Interpreter.Program = &compiled(i).Rpn; }
    double operator()(std::size_t k) {
        const auto& set = values[k % Sets];
        // Channels count from 1, so set[0] goes to #1. All five are written even when the formula
        // uses fewer, as TMu does, which keeps the overhead alike.
        for (int ch = 0; ch < 5; ++ch)
            fT->Kanal[ch + 1].Value = set[ch];
        if (fWalk)
            Interpreter.InterpretTokens();
        else
            Interpreter.Interpret();
        return Interpreter.Result;
    }

private:
    TTerminal* fT;
    bool fWalk;
};

class TMu {
public:
    explicit TMu(int i) {
        const char* names[] = {"a", "b", "c", "d", "e"};
        // The parser keeps the addresses of fVars, so assigning these elements is enough to change
        // its inputs. A copied TMu would still read the variables of the original.
        for (int v = 0; v < 5; ++v)
            fP.DefineVar(names[v], &fVars[v]);
        fP.SetExpr(cases[i].Muparser);
        fP.Eval(); // muparser compiles on the first evaluation
    }
    double operator()(std::size_t k) {
        const auto& set = values[k % Sets];
        for (int v = 0; v < 5; ++v)
            fVars[v] = set[v];
        return fP.Eval();
    }

private:
    double fVars[5] = {};
    mu::Parser fP;
};

template <class E> void Loop(benchmark::State& state, E& eval) {
    std::size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(eval(k++));
}

// Starts at set 0 like Loop, so a longer run repeats the shorter one's evaluations before adding
// its own.
template <class E> void Count(E& eval, long n) {
    for (long k = 0; k < n; ++k)
        benchmark::DoNotOptimize(eval(std::size_t(k)));
}

void BM_Interpret(benchmark::State& state) {
    TOurs eval(int(state.range(0)), false);
    Loop(state, eval);
    state.SetLabel(cases[state.range(0)].Formula);
}
void BM_TokenWalk(benchmark::State& state) {
    TOurs eval(int(state.range(0)), true);
    Loop(state, eval);
    state.SetLabel(cases[state.range(0)].Formula);
}
void BM_Muparser(benchmark::State& state) {
    TMu eval(int(state.range(0)));
    Loop(state, eval);
    state.SetLabel(cases[state.range(0)].Muparser);
}

// Repetitions whose medians are compared: one run alone swings with the machine's load.
constexpr int Repetitions = 7;
BENCHMARK(BM_Interpret)->DenseRange(0, CaseCount - 1)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Muparser)->DenseRange(0, CaseCount - 1)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TokenWalk)->DenseRange(0, CaseCount - 1)->Repetitions(Repetitions)->ReportAggregatesOnly(true);

// The names must match those main passes to InstructionsPerIteration. Each evaluator is built
// inside its body, so its set-up occurs in both the small and the large run and cancels out. The
// token walk has no entry and is only timed.
bench::TBodies Bodies() {
    bench::TBodies b;
    for (int i = 0; i < CaseCount; ++i) {
        b["interpret/" + std::to_string(i)] = [i](long n) {
            TOurs e(i, false);
            Count(e, n);
        };
        b["muparser/" + std::to_string(i)] = [i](long n) {
            TMu e(i);
            Count(e, n);
        };
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    bench::RunCountedBody(argc, argv, Bodies());
    // Takes its own flag out of argv, so it has to precede Initialize.
    const bool count = bench::CountingWanted(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nInterpret against muparser (>= 1: faster than muparser): median CPU time of %d repetitions,\n"
                "and instructions per evaluation (callgrind)%s:\n",
                Repetitions, count ? "" : " (not counted: no valgrind)");
    std::printf("  %-34s %6s %9s %9s | %6s %8s %8s\n", "formula", "time", "ours ns", "mu ns", "instr", "ours",
                "mu");
    for (int i = 0; i < CaseCount; ++i) {
        const std::string n = "/" + std::to_string(i);
        const double ours = reporter.Median("BM_Interpret" + n), mu = reporter.Median("BM_Muparser" + n),
                     walk = reporter.Median("BM_TokenWalk" + n);
        // A median is -1 when a benchmark did not run, for instance because of a filter; the row
        // is then left out.
        if (ours < 0 || mu < 0)
            continue;
        double io = -1, im = -1;
        if (count) {
            // The two runs differ by 20000 evaluations, so a difference of 2000000 instructions
            // gives 100 per evaluation.
            io = bench::InstructionsPerIteration("interpret" + n, 1000, 21000);
            im = bench::InstructionsPerIteration("muparser" + n, 1000, 21000);
        }
        // Ratios are muparser's figure over ours: 100 ns against 50 ns prints 2.00. An instruction
        // ratio of 0.00 means that a count is missing.
        std::printf("  %-34s %6.2f %9.2f %9.2f | %6.2f %8.1f %8.1f", cases[i].Formula, mu / ours, ours, mu,
                    io > 0 && im > 0 ? im / io : 0.0, io, im);
        if (walk > 0)
            std::printf("  (token walk %.2f ns)", walk);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
