// Evaluations per second of compiled formulas against muparser on the same expressions and the
// same changing variables, measured in one run. Prints the ratios at the end.

#include "UInterpreter.h"
#include "UParser.h"
#include "uTerminal.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace skopra;

namespace {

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
std::vector<std::array<double, 5>> values = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> d(-2, 2);
    std::vector<std::array<double, 5>> v(Sets);
    for (auto& set : v)
        for (double& x : set)
            x = d(rng);
    return v;
}();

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

TCompiled& compiled(int i) {
    static std::vector<TCompiled> all = [] {
        terminal();
        std::vector<TCompiled> v(CaseCount);
        for (int i = 0; i < CaseCount; ++i) {
            Lexer.Tokens = &v[i].Tokens;
            Lexer.Channels = &v[i].Channels;
            Lexer.Source = cases[i].Formula;
            Lexer.Tokenise();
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

void Skopra(benchmark::State& state, bool walk) {
    const int i = static_cast<int>(state.range(0));
    TTerminal* t = terminal();
    Interpreter.Program = &compiled(i).Rpn;
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& set = values[k++ % Sets];
        for (int ch = 0; ch < 5; ++ch)
            t->Kanal[ch + 1].Value = set[ch];
        if (walk)
            Interpreter.InterpretTokens();
        else
            Interpreter.Interpret();
        benchmark::DoNotOptimize(Interpreter.Result);
    }
    state.SetLabel(cases[i].Formula);
}

void BM_Interpret(benchmark::State& state) {
    Skopra(state, false);
}
void BM_TokenWalk(benchmark::State& state) {
    Skopra(state, true);
}

void BM_Muparser(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    double vars[5] = {};
    mu::Parser p;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int v = 0; v < 5; ++v)
        p.DefineVar(names[v], &vars[v]);
    p.SetExpr(cases[i].Muparser);
    p.Eval(); // muparser compiles on the first evaluation
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& set = values[k++ % Sets];
        for (int v = 0; v < 5; ++v)
            vars[v] = set[v];
        benchmark::DoNotOptimize(p.Eval());
    }
    state.SetLabel(cases[i].Muparser);
}

BENCHMARK(BM_Interpret)->DenseRange(0, CaseCount - 1);
BENCHMARK(BM_Muparser)->DenseRange(0, CaseCount - 1);
BENCHMARK(BM_TokenWalk)->DenseRange(0, CaseCount - 1);

// Keeps the CPU time per iteration of every run to print the ratios at the end (CPU time, as
// the machine is shared and wall time counts the waits for the processor).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                Times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEvaluations per CPU second, Interpret / muparser (>= 1: faster than muparser):\n");
    for (int i = 0; i < CaseCount; ++i) {
        const std::string n = "/" + std::to_string(i);
        auto ours = reporter.Times.find("BM_Interpret" + n);
        auto mu = reporter.Times.find("BM_Muparser" + n);
        auto walk = reporter.Times.find("BM_TokenWalk" + n);
        if (ours == reporter.Times.end() || mu == reporter.Times.end())
            continue;
        std::printf("  %-36s %6.2f  (%.2f ns vs %.2f ns", cases[i].Formula, mu->second / ours->second,
                    ours->second, mu->second);
        if (walk != reporter.Times.end())
            std::printf("; token walk %.2f ns, %.2fx slower", walk->second, walk->second / ours->second);
        std::printf(")\n");
    }
    benchmark::Shutdown();
    return 0;
}
