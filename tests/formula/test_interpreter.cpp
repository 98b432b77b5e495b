/*
 * Formulas are run through the one shared Interpreter and their results compared with expected
 * numbers. Compile turns a text into a TFormula, whose Rpn list is handed over through
 * Interpreter.Program; channel values come from the terminal that the global Terminal points to.
 * Most checks go through Run, which evaluates each program both by the token walk and by the
 * compact form. Programs put together token by token reach states that a written formula does not,
 * such as missing operands or a stack over its limit. The allocation counter at the top replaces
 * operator new for the whole test binary.
 */
#include "FormulaHarness.h"
#include "uTerminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <new>
#include <vector>

// Counts allocations while a test asks for it, to show that an evaluation allocates nothing.
namespace {
// Atomic because operator new may be called from any thread of the binary. Both are
// constant-initialised, so allocations made during static initialisation can already read them.
std::atomic<bool> countAllocations{false};
std::atomic<int> allocations{0};
} // namespace

// The default operator new[] forwards here, so array allocations are counted as well; direct calls
// of malloc are not.
void* operator new(std::size_t n) {
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to be
// replaced with it and use free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace skopra;
using namespace skopra::test;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets its own terminal, so no channel value carries over from the test before. The
// globals only borrow their targets: TearDown clears them before the terminal goes away with the
// fixture.
class InterpreterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTables(); }
    void SetUp() override { Terminal = &terminal; }
    void TearDown() override {
        Terminal = nullptr;
        SheetSwitch = nullptr;
    }

    // Fills the channels from #1 upwards and leaves those beyond the list as they were: two values
    // set #1 and #2 only.
    void SetChannels(std::initializer_list<double> values) {
        int ch = 1;
        for (double v : values)
            terminal.Kanal[ch++].Value = v;
    }

    // Runs the compact form and the token walk; both must agree to the bit.
    double Eval(const std::string& source) {
        Compile(f, source);
        EXPECT_TRUE(f.ParseValid) << source << ": " << f.LexMessage << f.ParseMessage;
        return Run(f.Rpn);
    }

    // Interpreter keeps only the address of p, so p must outlive both runs. Each program is
    // evaluated twice here, which doubles side effects: tests that count worksheet requests call
    // Interpret themselves instead.
    double Run(const TProgram& p) {
        Interpreter.Program = &p;
        Interpreter.InterpretTokens();
        const double walked = Interpreter.Result;
        Interpreter.Interpret();
        EXPECT_TRUE(SameNumber(Interpreter.Result, walked))
            << Interpreter.Result << " from the compact form, " << walked << " from the tokens";
        return Interpreter.Result;
    }

    TTerminal terminal;
    TFormula f;
};

struct EvalCase {
    const char* Source;
    std::vector<double> Channels; // #1, #2, ...
    // NaN here accepts any NaN as the result.
    double Result;
};

const double pi = 3.141592653589793;

// Rules the rows pin down: powers group from the left, 2^3^2 = 8^2 = 64, and a leading sign binds
// tighter, -2^2 = 4. Every comparison with NaN gives 0, even /=, and division by zero gives NaN,
// so 7-(5/0>1) is 7. A condition of 0.000001 or less, or NaN, is false, and a missing else branch
// gives 0. min and max start from the rightmost argument and replace it only when a comparison
// holds: min(1;NaN;3) goes from 3 to 1, while min(2;NaN) stays NaN.
const std::vector<EvalCase> evalCases = {
    {"#5+1", {0, 0, 0, 0, 12.3}, 13.3},
    {"#1", {}, 0},
    {"#1+#2*3", {1, 2}, 7},
    {"(#1+#2)*3-#3/2", {1, 2, 3}, 7.5},
    {"8-2-1", {}, 5},
    {"2^3^2", {}, 64},
    {"-2^2", {}, 4},
    {"-#1+1", {5}, -4},
    {"2-3*4+10/4", {}, -7.5},
    {"#1/#2", {1, 0}, NaN},
    {"#1/#2", {1, -0.0}, NaN},
    {"7-(5/0>1)", {}, 7},
    {"0/0==0/0", {}, 0},
    {"1==1", {}, 1},
    {"1/=2", {}, 1},
    {"2/=2", {}, 0},
    {"1<2", {}, 1},
    {"2<=2", {}, 1},
    {"1>2", {}, 0},
    {"2>=3", {}, 0},
    {"#1==sqrt(-1)", {1}, 0},
    {"sqrt(-1)/=#1", {1}, 0},
    {"sqrt(-1)/=sqrt(-1)", {}, 0},
    {"sqrt(-1)<#1", {1}, 0},
    {"#1>=sqrt(-1)", {1}, 0},
    {"if(#1;10;20)", {0}, 20},
    {"if(#1;10;20)", {0.000001}, 20},
    {"if(#1;10;20)", {-5}, 20},
    {"if(#1;10;20)", {0.5}, 10},
    {"if(#1;10;20)", {NaN}, 20},
    {"if(0;10)", {}, 0},
    {"if(#1;10)", {2}, 10},
    {"if(#1>0,5;sin(#2);max(#1;#2;#3))", {1, 0.5, 3}, std::sin(0.5)},
    {"if(#1>0,5;sin(#2);max(#1;#2;#3))", {0.25, 0.5, 3}, 3},
    {"if(#1;if(#2;1;2);if(#3;3))", {1, 0, 0}, 2},
    {"if(#1;if(#2;1;2);if(#3;3))", {0, 0, 1}, 3},
    {"if(#1;if(#2;1;2);if(#3;3))+1", {0, 0, 0}, 1},
    {"min(#1;#2)", {3, 2}, 2},
    {"max(4)", {}, 4},
    {"min(#1;#2;#3;#4;#5)", {5, 4, -3, 6, 1}, -3},
    {"max(#1;#2;#3;#4;#5)", {5, 4, -3, 6, 1}, 6},
    // Equal values keep the one met first from the right: these give -0 and 0 to the bit.
    {"min(#1;#2;#3)", {0, -0.0, 5}, 0},
    {"max(#2;#1;#3)", {0, -0.0, -5}, 0},
    {"min(#1;#2;#3)+0*max(#2;#1)", {0, -0.0, 5}, 0},
    {"min(sqrt(-1);2)", {}, 2},
    {"min(2;sqrt(-1))", {}, NaN},
    {"min(1;#1;3)", {NaN}, 1},
    {"max(#1;#1;2)", {NaN}, 2},
    {"max(2;#1)", {NaN}, NaN},
    {"sqrt(-1)", {}, NaN},
    {"ln(0)", {}, NaN},
    {"log(-3)", {}, NaN},
    {"arcsin(2)", {}, NaN},
    {"arccos(-1,5)", {}, NaN},
    {"nroot(-8;3)", {}, NaN},
    {"nroot(8;3)", {}, 2},
    {"sqrt(#1*#1+#2*#2)/2+#3", {3, 4, 1}, 3.5},
    {"pi()", {}, pi},
    {"eule()", {}, 2.718281828459045},
    {"deg(pi())", {}, 180},
    {"rad(180)", {}, pi},
    {"deg(#1)", {1}, 180 / pi},
    {"log(1000)", {}, 3},
    {"ln(eule())", {}, 1},
    {"abs(-3)+abs(#1)", {-2}, 5},
    {"arcsin(1)*2", {}, pi},
    {"arccos(#1)", {1}, 0},
    {"arctan(1)*4", {}, pi},
    {"sin(pi()/2)+cos(0)+tan(0)", {}, 2},
    {"2^0,5", {}, std::pow(2, 0.5)},
    {"#1^#2", {-8, 1.0 / 3}, NaN},
    {"1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20", {}, 210},
    {"((((((((((#1))))))))))*2", {21}, 42},
    {"#999*2", {}, 0},
};

TEST_F(InterpreterTest, EvaluatesTableOfFormulas) {
    for (const EvalCase& c : evalCases) {
        SCOPED_TRACE(c.Source);
        // The rows share one terminal, so values such as NaN from an earlier row must be wiped. No
        // row sets more than five channels.
        for (int ch = 1; ch <= 5; ++ch)
            terminal.Kanal[ch].Value = 0;
        int ch = 1;
        for (double v : c.Channels)
            terminal.Kanal[ch++].Value = v;
        const double r = Eval(c.Source);
        // NaN is near nothing, not even itself, so it needs its own check. Otherwise the tolerance
        // grows with the result: 1e-12 up to 1, and 2.1e-10 for 210.
        if (std::isnan(c.Result))
            EXPECT_TRUE(std::isnan(r)) << r;
        else
            EXPECT_NEAR(r, c.Result, 1e-12 * std::max(1.0, std::fabs(c.Result)));
    }
}

TEST_F(InterpreterTest, ReadsTheValueTheDecoderStored) {
    Compile(f, "#5+1");
    ASSERT_TRUE(f.ParseValid);
    bool delivered;
    terminal.Decode("#5F12,3;", nullptr, true, delivered);
    EXPECT_DOUBLE_EQ(Run(f.Rpn), 13.3);
    // A passive command stores its value too.
    terminal.Decode("/#5F1;", nullptr, false, delivered);
    terminal.Decode("#5F2;", nullptr, false, delivered);
    EXPECT_DOUBLE_EQ(Run(f.Rpn), 3);
}

// One compiled program is run with new channel values each round, so a value kept from an earlier
// run would show up.
TEST_F(InterpreterTest, SameProgramFollowsChangingChannels) {
    Compile(f, "if(#1>0,5;sin(#2);max(#1;#2;#3))");
    ASSERT_TRUE(f.ParseValid);
    for (int i = 0; i < 50; ++i) {
        // #1 cycles through 0, 0.2 ... 1.2 and so crosses the 0.5 limit in both directions. Round
        // 2 has 0.4 and gives max(0.4, 0.2, 4.4) = 4.4; round 3 has 0.6 and gives sin(0.3).
        SetChannels({(i % 7) * 0.2, i * 0.1, 5 - i * 0.3});
        const double c1 = (i % 7) * 0.2, c2 = i * 0.1, c3 = 5 - i * 0.3;
        const double expected = c1 > 0.5 ? std::sin(c2) : std::max({c1, c2, c3});
        EXPECT_DOUBLE_EQ(Run(f.Rpn), expected) << i;
    }
}

TEST_F(InterpreterTest, EvaluationAllocatesNothing) {
#ifdef SKOPRA_DIAGNOSTICS
    GTEST_SKIP() << "the trace builds its texts";
#endif
    TFormula formulas[5];
    const char* sources[] = {"#1+#2*3", "(#1+#2)*3-#3/2", "if(#1>0,5;sin(#2);max(#1;#2;#3))",
                             "sqrt(#1*#1+#2*#2)/2+#3", "min(#1;#2;#3;#4;#5)"};
    for (int i = 0; i < 5; ++i) {
        Compile(formulas[i], sources[i]);
        ASSERT_TRUE(formulas[i].ParseValid);
    }
    // Compiling may allocate, so counting starts after it. The first round is counted too: nothing
    // may be left for a first Interpret to allocate.
    allocations = 0;
    countAllocations = true;
    for (int round = 0; round < 10; ++round)
        for (auto& fm : formulas) {
            // The braced list lives in a plain array, so setting the channels adds nothing to the
            // count.
            SetChannels({double(round), 2, 3, 4, 5});
            Interpreter.Program = &fm.Rpn;
            Interpreter.Interpret();
        }
    // Switched off before the check so that allocations by gtest stay out of the count.
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

// tm_year counts from 1900 and tm_mon from 0: 126, 11 and 15 give 20261215.
double DateOf(const std::tm& t) {
    return (t.tm_year + 1900) * 10000.0 + (t.tm_mon + 1) * 100 + t.tm_mday;
}
// Leading zeros vanish in the number: 09:05:07 gives 90507.
double TimeOf(const std::tm& t) {
    return t.tm_hour * 10000.0 + t.tm_min * 100 + t.tm_sec;
}

TEST_F(InterpreterTest, DateAndTimeFunctionsReadTheLocalClock) {
    TFormula forms[3];
    Compile(forms[0], "datetime()");
    Compile(forms[1], "date()");
    Compile(forms[2], "time()");
    std::tm t0{};
    // First index: 0 for the compact form, 1 for the token walk. Second index: the formula, in the
    // order of forms.
    double results[2][3];
    // Both ways of running a program, within one second of the clock (retried if it ticked).
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t s0 = std::time(nullptr);
        for (int i = 0; i < 3; ++i) {
            Interpreter.Program = &forms[i].Rpn;
            Interpreter.Interpret();
            results[0][i] = Interpreter.Result;
            Interpreter.InterpretTokens();
            results[1][i] = Interpreter.Result;
        }
        const std::time_t s1 = std::time(nullptr);
        localtime_r(&s0, &t0);
        // Equal readings before and after mean that all six evaluations fell into the second held
        // in t0.
        if (s0 == s1)
            break;
    }
    for (const auto& r : results) {
        // Exact comparison works because a fourteen-digit whole number is below 2^53 and fits a
        // double without rounding.
        EXPECT_EQ(r[0], DateOf(t0) * 1000000 + TimeOf(t0));
        EXPECT_EQ(r[1], DateOf(t0));
        EXPECT_EQ(r[2], TimeOf(t0));
    }
    const double dt = results[0][0], d = results[0][1], tm = results[0][2];
    // Fourteen digits: year, month, day, hour, minute, second.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", dt);
    // Must stop the test on failure, since substr(8) below throws on a text shorter than eight
    // characters.
    ASSERT_EQ(std::strlen(digits), 14u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d%02d%02d%02d%02d%02d", t0.tm_year + 1900, t0.tm_mon + 1,
                  t0.tm_mday, t0.tm_hour, t0.tm_min, t0.tm_sec);
    EXPECT_STREQ(digits, expected);
    EXPECT_EQ(std::string(digits).substr(0, 8), std::to_string(static_cast<long long>(d)));
    EXPECT_EQ(std::stoll(std::string(digits).substr(8)), static_cast<long long>(tm));
}

// Three worksheets; switches are only queued, as the worksheet tabs do it off the UI thread.
class FakeSheets : public TSheetSwitch {
public:
    // Takes an index from 0 and returns a worksheet number from 1. Shown changes at once although
    // the switch is only queued, so a second call in the same formula already sees the new
    // worksheet. An index out of range changes nothing and returns the current number.
    int SwitchSheet(int index) override {
        Requests.push_back(index);
        if (index >= 0 && index < Count && index != Shown) {
            Shown = index;
            Queued.push_back(index);
        }
        return Shown + 1;
    }
    int Count = 3;
    int Shown = 0;
    // Requests takes every index handed over, Queued only those that change the worksheet.
    std::vector<int> Requests;
    std::vector<int> Queued;
};

TEST_F(InterpreterTest, SheetQueuesTheSwitchAndGivesTheWorksheetToBeShown) {
    FakeSheets sheets;
    SheetSwitch = &sheets;
    // The order of the rows matters because sheets lives through all of them: the last row gives 3
    // only because sheet(3) ran before it. The argument is cut to a whole number, so 2,9 asks for
    // index 1. Values below 1, NaN and numbers too large all arrive as -1, whereas sheet(7) passes
    // 6 and leaves the refusal to the hook.
    struct {
        const char* Source;
        double Result;
        int Index; // handed to the hook
    } cases[] = {
        {"sheet(2)", 2, 1},   {"sheet(7)", 2, 6},
        {"sheet(2,9)", 2, 1}, {"sheet(0,5)", 2, -1},
        {"sheet(-1)", 2, -1}, {"sheet(sqrt(-1))", 2, -1},
        {"sheet(3)", 3, 2},   {"sheet(9999999999,0)", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        Compile(f, c.Source);
        ASSERT_TRUE(f.ParseValid);
        // Only Requests is cleared; Queued gathers the switches of all rows for the check after
        // the loop.
        sheets.Requests.clear();
        Interpreter.Program = &f.Rpn;
        Interpreter.Interpret();
        EXPECT_EQ(Interpreter.Result, c.Result);
        EXPECT_EQ(sheets.Requests, std::vector<int>{c.Index});
    }
    EXPECT_EQ(sheets.Queued, (std::vector<int>{1, 2}));
    SheetSwitch = nullptr;
    EXPECT_EQ(Eval("sheet(2)"), 0);
}

TEST_F(InterpreterTest, SheetInsideIfSwitchesWhicheverBranchIsTaken) {
    FakeSheets sheets;
    SheetSwitch = &sheets;
    SetChannels({1});
    Compile(f, "if(#1;sheet(2);sheet(3))");
    Interpreter.Program = &f.Rpn;
    Interpreter.Interpret();
    // Both arguments are computed before "if" chooses: the later switch wins.
    EXPECT_EQ(sheets.Requests, (std::vector<int>{1, 2}));
    // The condition picks the value that sheet(2) returned, although worksheet 3 is the one shown
    // in the end.
    EXPECT_EQ(Interpreter.Result, 2);
    EXPECT_EQ(sheets.Shown, 2);
}

TEST(UPNStack, PopsZeroWhenEmptyAndDropsPushesBeyondTheLimit) {
    TUPNStack s;
    EXPECT_EQ(s.Pop(), 0);
    // Popping an empty stack must not take Count below zero.
    EXPECT_EQ(s.Count, 0);
    for (int i = 1; i <= 1002; ++i)
        s.Push(i);
    // Count goes on past the 1000 stored values, which keeps later pops matched to their pushes.
    EXPECT_EQ(s.Count, 1002);
    // The two dropped values read as 0 instead of memory beyond the stack.
    EXPECT_EQ(s.Pop(), 0);
    EXPECT_EQ(s.Pop(), 0);
    EXPECT_EQ(s.Pop(), 1000);
    EXPECT_EQ(s.Count, 999);
    s.Clear();
    EXPECT_EQ(s.Count, 0);
}

// Builds programs without lexer or parser. tokens owns the objects and program holds bare pointers
// to them; these stay valid when tokens grows, because only the owning pointers move. Run does not
// clear the program, so a test can extend it and run it again.
class HandBuiltProgram : public InterpreterTest {
protected:
    TToken* Add(std::unique_ptr<TToken> t) {
        tokens.push_back(std::move(t));
        program.push_back(tokens.back().get());
        return tokens.back().get();
    }
    void Int(int v) { Add(std::make_unique<TIntToken>(v)); }
    void Op(int id) { Add(std::make_unique<TOperatorToken>(id, OperatorTable[id].Handler)); }
    void Fn(int id, int argc) {
        auto t = std::make_unique<TFunctionToken>(id, FunctionTable[id].Handler);
        // The argument count is not known to the token itself, so it has to be set before the
        // program runs.
        t->ArgCount = argc;
        Add(std::move(t));
    }
    TTokenList tokens;
    TProgram program;
};

TEST_F(HandBuiltProgram, EmptyProgramGivesZero) {
    EXPECT_EQ(Run(program), 0);
}

TEST_F(HandBuiltProgram, LeftOverValuesLeaveTheLastAsResult) {
    Int(4);
    Int(5);
    EXPECT_EQ(Run(program), 5);
}

// The right operand is popped first, so a lone 4 is subtracted from the missing left one: 0 - 4.
// With max added, the arguments are -4 and two missing zeros, which gives 0.
TEST_F(HandBuiltProgram, MissingOperandsReadAsZero) {
    Int(4);
    Op(opSubtract);
    EXPECT_EQ(Run(program), -4);
    Fn(fnMax, 3);
    EXPECT_EQ(Run(program), 0);
}

// Skipped tokens leave the stack alone, so the multiplication still finds 4 and 3.
TEST_F(HandBuiltProgram, TokensWithoutHandlerAndTextsAreSkipped) {
    Int(4);
    Add(std::make_unique<TOperatorToken>(opComma, nullptr));
    Add(std::make_unique<TStringToken>("x"));
    Add(std::make_unique<TFunctionToken>(fnSin, nullptr));
    Int(3);
    Op(opMultiply);
    EXPECT_EQ(Run(program), 12);
}

// Count reaches 1005 with 1000 ones stored. The first four additions see only zeros, the fifth
// adds a zero to the topmost one, and the remaining 999 sum the 1000 ones.
TEST_F(HandBuiltProgram, OverflowBeyondTheStackLimitKeepsTheTokenWalkRules) {
    for (int i = 0; i < 1005; ++i)
        Int(1);
    for (int i = 0; i < 1004; ++i)
        Op(opAdd);
    // Five pushes were dropped; the five additions that take them add zero.
    EXPECT_EQ(Run(program), 1000);
}

void Twice(TUPNStack& s) {
    s.Push(2 * s.Pop());
}

// The token carries the id of addition but another handler. Choosing by id alone would give 0 + 21
// = 21 instead of 42.
TEST_F(HandBuiltProgram, OtherHandlersAreCalled) {
    Int(21);
    Add(std::make_unique<TOperatorToken>(opAdd, Twice));
    EXPECT_EQ(Run(program), 42);
}

TEST_F(HandBuiltProgram, WithoutTerminalChannelsReadZero) {
    Add(std::make_unique<TChannelToken>(3));
    Int(1);
    Op(opAdd);
    terminal.Kanal[3].Value = 5;
    EXPECT_EQ(Run(program), 6);
    // The channel still holds 5, but without a terminal it reads 0, leaving only the added 1.
    Terminal = nullptr;
    EXPECT_EQ(Run(program), 1);
}

// Tokens appended after a run must make the compact form be built again; a stale one would still
// give 2 instead of 2^3 = 8.
TEST_F(HandBuiltProgram, ChangingTheProgramAfterAnEvaluationIsSeen) {
    Int(2);
    EXPECT_EQ(Run(program), 2);
    Int(3);
    Op(opPower);
    EXPECT_EQ(Run(program), 8);
}

} // namespace
