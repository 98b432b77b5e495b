/*
 * Turns formula strings into tokens and then into a reverse Polish program, and compares that
 * program, or the exact report of a failed parse, with what is expected. One loop reads the table
 * of formulas; separate tests look at what the program text can't show, such as the rewritten
 * token list, the argument counts and a list without tokens. InitTables has to run before the
 * first Compile, so the suite calls it once for all its tests.
 */
#include "FormulaHarness.h"

#include <gtest/gtest.h>

using namespace skopra;
using namespace skopra::test;

namespace {

class ParserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTables(); }
    TFormula f;
};

struct ParseCase {
    const char* Source;
    const char* Program; // reverse Polish order, or the report when it fails
    bool Valid;
};

// Operators of equal rank group from the left, powers included: 2^3^2 is (2^3)^2 = 64. A leading
// minus becomes a factor of -1 applied before the power, so -2^2 is (-1*2)^2 = 4; after an
// operator or another minus it is refused. The comma is the decimal sign (0,5 gives 0.5), so
// arguments need semicolons. A surplus ) or ; after a complete expression ends the parse as valid
// and the rest is dropped.
const ParseCase parseCases[] = {
    {"#1+#2*3", "#1 #2 3 * +", true},
    {"(#1+#2)*3", "#1 #2 + 3 *", true},
    {"8-2-1", "8 2 - 1 -", true},
    {"2^3^2", "2 3 ^ 2 ^", true},
    {"1+2*3^2-4/5", "1 2 3 2 ^ * + 4 5 / -", true},
    {"#1<#2+1", "#1 #2 1 + <", true},
    {"#1*2>=#2==1", "#1 2 * #2 >= 1 ==", true},
    {"#1/=#2", "#1 #2 /=", true},
    {"-#1+1", "-1 #1 * 1 +", true},
    {"-2^2", "-1 2 * 2 ^", true},
    {"-(#1+2)*3", "-1 #1 2 + * 3 *", true},
    {"sin(-#1)", "-1 #1 * sin", true},
    {"(-1)", "-1 1 *", true},
    {"min(#1;#2;#3)", "#1 #2 #3 min", true},
    {"max(4)", "4 max", true},
    {"if(#1;5)", "#1 5 if", true},
    {"if(#1>0,5;sin(#2);max(#1;#2;#3))", "#1 0.5 > #2 sin #1 #2 #3 max if", true},
    {"pi()", "pi", true},
    {"nroot(8;3)", "8 3 nroot", true},
    {"#1 ) 5", "#1", true},
    {"#1 ; 5", "#1", true},
    {"3*-2", "Unclassifiable statement, expected operand", false},
    {"min()", "Parser: Wrong number of arguments!", false},
    {"if(#1)", "Parser: Wrong number of arguments!", false},
    {"if(1;2;3;4)", "Parser: Wrong number of arguments!", false},
    {"pi(1)", "Parser: Wrong number of arguments!", false},
    {"sin()", "Parser: Wrong number of arguments!", false},
    {"nroot(8)", "Parser: Wrong number of arguments!", false},
    {"pi", "Parser: Expected '(' ", false},
    {"sin #1", "Parser: Expected '(' ", false},
    {"#1 #2", "Unclassifiable statement, expected operator", false},
    {"#1+2 3", "Unclassifiable statement, expected operator", false},
    {"#1 = 2", "Unclassifiable statement, missing or wrong operator", false},
    {"#1 (2)", "Unclassifiable statement, missing or wrong operator", false},
    {"min(#1,5)", "Unclassifiable statement, missing or wrong operator", false},
    {"(#1", "Closing bracket expected", false},
    {"(#1;2)", "Closing bracket expected", false},
    {"#1+", "Parser: Statement incomplete", false},
    {"min(", "Parser: Statement incomplete", false},
    {"min(#1", "Parser: Expected ')' or ';' found ", false},
    {"min(#1;", "Parser: Statement incomplete", false},
    {"()", "Unclassifiable statement, expected operand", false},
    {"min(;1)", "Unclassifiable statement, expected operand", false},
    {"'a'+1", "Unclassifiable statement, expected operand", false},
    {"1+'a'", "Unclassifiable statement, expected operand", false},
    {"--1", "Unclassifiable statement, expected operand", false},
    {")", "Unclassifiable statement, expected operand", false},
};

TEST_F(ParserTest, ConvertsTableOfFormulasOrReportsWhy) {
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(c.Source);
        Compile(f, c.Source);
        // Each row must get past the lexer, or its parse result would mean nothing. A failure here
        // leaves the loop, so later rows are not tried.
        ASSERT_TRUE(f.LexValid);
        EXPECT_EQ(f.ParseValid, c.Valid);
        if (c.Valid) {
            EXPECT_EQ(ProgramText(f.Rpn), c.Program);
            EXPECT_EQ(f.ParseMessage, "");
        } else {
            EXPECT_EQ(f.ParseMessage, c.Program);
        }
    }
}

TEST_F(ParserTest, EmptyTokenListIsIncomplete) {
    TTokenList tokens;
    TProgram out;
    // Drives the parser directly, without Compile, so that it meets a list with no first token to
    // look at.
    Parser.Tokens = &tokens;
    Parser.Output = &out;
    Parser.Parse();
    EXPECT_FALSE(Parser.Valid);
    EXPECT_EQ(Parser.Message, "Parser: Statement incomplete");
}

TEST_F(ParserTest, UnaryMinusBecomesMinusOneTimesInTheTokenList) {
    Compile(f, "-#1+1");
    ASSERT_TRUE(f.ParseValid);
    // The -1 is inserted before the former "-", which is now the multiplication.
    EXPECT_EQ(TokensText(f.Tokens), "-1 * #1 + 1");
    auto* times = static_cast<TOperatorToken*>(f.Tokens[1].get());
    // Id and Handler are separate fields, and the rewrite from minus to multiplication has to
    // change both.
    EXPECT_EQ(times->Id, opMultiply);
    EXPECT_EQ(times->Handler, &OpMultiply);
    // The program refers to the tokens of the list, which keeps owning them.
    ASSERT_EQ(f.Rpn.size(), 5u);
    EXPECT_EQ(f.Rpn[0], f.Tokens[0].get());
    EXPECT_EQ(f.Rpn[2], f.Tokens[1].get());
}

TEST_F(ParserTest, MinusInsideArgumentsAndBracketsIsUnaryThere) {
    Compile(f, "max(-1;-#2)*(-3)");
    ASSERT_TRUE(f.ParseValid) << f.ParseMessage;
    EXPECT_EQ(ProgramText(f.Rpn), "-1 1 * -1 #2 * max -1 3 * *");
}

TEST_F(ParserTest, FunctionTokensGetTheirArgumentCount) {
    Compile(f, "min(1;max(2;3;4;5);if(1;2))");
    ASSERT_TRUE(f.ParseValid);
    EXPECT_EQ(ProgramText(f.Rpn), "1 2 3 4 5 max 1 2 if min");
    // Arguments precede their function, so max stands at index 5, if at 8 and min, the outermost,
    // at 9.
    auto argc = [&](std::size_t i) { return static_cast<TFunctionToken*>(f.Rpn[i])->ArgCount; };
    EXPECT_EQ(argc(5), 4);
    EXPECT_EQ(argc(8), 2);
    EXPECT_EQ(argc(9), 3);
}

} // namespace
