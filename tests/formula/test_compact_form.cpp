// Interpret runs a compact form of the program; the token walk is the plain reading of the
// rules. Both must give the same bits on every formula, which generated formulas check over
// every operator, function, operand order and branch.

#include "FormulaHarness.h"
#include "uTerminal.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

using namespace skopra;
using namespace skopra::test;

namespace {

class TGenerator {
public:
    explicit TGenerator(unsigned seed) : fRng(seed) {}

    std::string Expression(int depth) {
        std::string s = Pick(5) == 0 ? "-" + Operand(depth) : Operand(depth);
        const int n = Pick(3);
        for (int i = 0; i < n; ++i)
            s += Operator() + Operand(depth);
        return s;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(fRng); }

    std::string Operator() {
        static const char* ops[] = {"+", "-", "*", "/", "^", "==", "/=", "<", "<=", ">", ">="};
        return ops[Pick(11)];
    }

    std::string Operand(int depth) {
        const int kind = depth <= 0 ? Pick(2) : Pick(5);
        switch (kind) {
        case 0: {
            static const char* numbers[] = {"0", "1", "2", "3", "0,5", "1.5", "10", "0,000001"};
            return numbers[Pick(8)];
        }
        case 1:
            return "#" + std::to_string(1 + Pick(4));
        case 2:
            return "(" + Expression(depth - 1) + ")";
        default:
            return Call(depth - 1);
        }
    }

    std::string Args(int depth, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? ";" : "") + Expression(depth);
        return s;
    }

    std::string Call(int depth) {
        // The clock functions are left out: the clock may tick between two evaluations.
        static const char* unary[] = {"sin", "cos", "tan",  "arcsin", "arccos", "arctan",
                                      "deg", "rad", "sqrt", "log",    "ln",     "abs"};
        switch (Pick(7)) {
        case 0:
            return std::string(unary[Pick(12)]) + "(" + Expression(depth) + ")";
        case 1:
            return std::string(Pick(2) ? "min(" : "max(") + Args(depth, 1 + Pick(4)) + ")";
        case 2:
            return "if(" + Args(depth, 2 + Pick(2)) + ")";
        case 3:
            return "nroot(" + Args(depth, 2) + ")";
        case 4:
            return Pick(2) ? "pi()" : "eule()";
        case 5:
            return "sheet(" + Expression(depth) + ")";
        default: {
            // A channel and a number in every order, the forms the compact program folds.
            const std::string ch = "#" + std::to_string(1 + Pick(4));
            return "if(" + (Pick(2) ? ch + Operator() + "0,5" : "0,5" + Operator() + ch) + ";" +
                   Expression(depth) + (Pick(2) ? ";" + Expression(depth) : "") + ")";
        }
        }
    }

    std::mt19937 fRng;
};

class CountingSheets : public TSheetSwitch {
public:
    int SwitchSheet(int index) override {
        Calls.push_back(index);
        if (index >= 0 && index < 3)
            Shown = index;
        return Shown + 1;
    }
    std::vector<int> Calls;
    int Shown = 0;
};

class CompactForm : public testing::Test {
protected:
    void SetUp() override {
        InitTables();
        Terminal = &terminal;
        SheetSwitch = &sheets;
    }
    void TearDown() override {
        SheetSwitch = nullptr;
        Terminal = nullptr;
    }
    TTerminal terminal;
    CountingSheets sheets;
};

TEST_F(CompactForm, MatchesTheTokenWalkOnGeneratedFormulas) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double valueSets[][4] = {
        {0, 0, 0, 0},
        {1, 2, 3, 4},
        {-0.0, 0.0, -1, 0.5},
        {nan, 1, inf, -inf},
        {0.000001, -2.5, 8, 1e300},
        {0.0, -0.0, 3, 0.0},
    };
    TGenerator gen(20261215);
    int compiled = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string source = gen.Expression(3);
        TFormula f;
        Compile(f, source);
        if (!f.ParseValid)
            continue; // "3*-2" and the like
        ++compiled;
        for (const auto& set : valueSets) {
            for (int ch = 0; ch < 4; ++ch)
                terminal.Kanal[ch + 1].Value = set[ch];
            Interpreter.Program = &f.Rpn;
            sheets = CountingSheets();
            Interpreter.InterpretTokens();
            const double walked = Interpreter.Result;
            const int walkedCount = Interpreter.Stack.Count;
            const auto walkedCalls = sheets.Calls;
            sheets = CountingSheets();
            Interpreter.Stack.Count = 7; // whatever a run before left
            Interpreter.Interpret();
            ASSERT_EQ(Interpreter.Stack.Count, walkedCount) << source;
            ASSERT_TRUE(SameNumber(Interpreter.Result, walked))
                << source << " gives " << Interpreter.Result << ", the token walk " << walked;
            ASSERT_EQ(sheets.Calls, walkedCalls) << source;
        }
    }
    EXPECT_GT(compiled, 3000);
}

// The decoder runs the programs of a channel's listeners in one go: each result, the order of
// the worksheet switches and the state left behind (the last program's, as after Interpret) are
// those of the programs run one by one, also for a program the compact form refuses and for
// one not prepared yet.
TEST_F(CompactForm, ARunOfProgramsGivesWhatEachGivesAlone) {
    TGenerator gen(20261216);
    std::vector<std::unique_ptr<TFormula>> formulas;
    while (formulas.size() < 300) {
        auto f = std::make_unique<TFormula>();
        Compile(*f, gen.Expression(2));
        if (f->ParseValid)
            formulas.push_back(std::move(f));
    }
    // Two numbers and no operator: two values are left, which only the token walk handles.
    TTokenList loose;
    loose.push_back(std::make_unique<TIntToken>(1));
    loose.push_back(std::make_unique<TIntToken>(2));
    TProgram looseProgram;
    for (auto& t : loose)
        looseProgram.push_back(t.get());
    const double values[] = {0.5, -2, 3, 1e-7};
    for (int ch = 0; ch < 4; ++ch)
        terminal.Kanal[ch + 1].Value = values[ch];
    for (const bool looseLast : {false, true}) {
        std::vector<const TProgram*> programs;
        for (std::size_t i = 0; i < formulas.size(); ++i) {
            if (i % 50 == 7)
                programs.push_back(&looseProgram);
            programs.push_back(&formulas[i]->Rpn);
        }
        if (looseLast)
            programs.push_back(&looseProgram);
        // Built anew from its tokens: its compact form is made on the run.
        const std::vector<TToken*> items = formulas[3]->Rpn.Items();
        formulas[3]->Rpn.clear();
        for (TToken* t : items)
            formulas[3]->Rpn.push_back(t);
        std::vector<double> alone;
        for (const TProgram* p : programs) {
            Interpreter.Program = p;
            Interpreter.InterpretTokens();
            alone.push_back(Interpreter.Result);
        }
        const int countAlone = Interpreter.Stack.Count;
        const auto callsAlone = sheets.Calls;
        sheets = CountingSheets();
        std::vector<double> together(programs.size(), -1);
        Interpreter.InterpretEach(programs.data(), together.data(), programs.size());
        for (std::size_t i = 0; i < programs.size(); ++i)
            ASSERT_TRUE(SameNumber(together[i], alone[i])) << i;
        EXPECT_EQ(sheets.Calls, callsAlone);
        EXPECT_EQ(Interpreter.Program, programs.back());
        EXPECT_TRUE(SameNumber(Interpreter.Result, alone.back()));
        EXPECT_EQ(Interpreter.Stack.Count, countAlone) << looseLast;
        sheets = CountingSheets();
    }
}

} // namespace
