/*
 * Texts are split into tokens by the shared Lexer, and the tokens, the channel list and the error
 * report left in a TFormula are checked. Tokenise stops before parsing, so badly formed statements
 * such as "(1,5;2)^-3" still count as valid here. The last tests look at the operator and function
 * tables, from which tokens take their ids and handlers; InitTables has to fill these before
 * anything is tokenised.
 */
#include "FormulaHarness.h"

#include <gtest/gtest.h>

using namespace skopra;
using namespace skopra::test;

namespace {

class LexerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTables(); }
    // The separator is global and one test changes it, so it is put back even when that test stops
    // early.
    void TearDown() override { FormatSettings.DecimalSeparator = '.'; }
    TFormula f;
};

struct LexCase {
    const char* Source;
    bool Valid;
    // Written by TokensText: separated by spaces, names in lower case, decimals with a point.
    const char* Tokens;  // tokens made, also those before a failure
    const char* Message; // the report, "" when none
};

// A failure keeps the tokens read before it: "sinus(#1)" leaves sin and then stops at "us". A
// comma between digits is a decimal mark, but with spaces around it an operator. Number signs are
// tokens of their own, so -3 gives two. In a string a slash keeps the following quote as text, and
// either kind of quote closes it.
const LexCase lexCases[] = {
    {"#5", true, "#5", ""},
    {"#5*2,5", true, "#5 * 2.5", ""},
    {"#5*2.5", true, "#5 * 2.5", ""},
    {"  #1 + #2  ", true, "#1 + #2", ""},
    {"#1\t+\t2\r\n", true, "#1 + 2", ""},
    {"#007", true, "#7", ""},
    {"#999", true, "#999", ""},
    {"#1000", false, "", "Lexer: Highest allowed Channel number #999"},
    {"#", false, "", "Lexer: Unclassifiable statement, Incomplete Source identifier, "},
    {"#x", false, "", "Lexer: Unclassifiable statement, Incomplete Source identifier, "},
    {"1+# 2", false, "1 +", "Lexer: Unclassifiable statement, Incomplete Source identifier, "},
    // Too long to convert: a channel beyond the highest, a number that cannot be read.
    {"#99999999999", false, "", "Lexer: Highest allowed Channel number #999"},
    {"99999999999", false, "", "Lexer: Number cannot be converted, "},
    {"2147483647", true, "2147483647", ""},
    {"1.2.3", false, "", "Lexer: Number cannot be converted, "},
    {"1,2.3", false, "", "Lexer: Number cannot be converted, "},
    {"SIN(#1)", true, "sin ( #1 )", ""},
    {"Sin(#1)", true, "sin ( #1 )", ""},
    {"sinus(#1)", false, "sin", "Lexer: Unclassifiable statement, "},
    {"dates", false, "date", "Lexer: Unclassifiable statement, "},
    {"DateTime()", true, "datetime ( )", ""},
    {"eule()*pi()", true, "eule ( ) * pi ( )", ""},
    {"'a/'b'", true, "'a'b'", ""},
    {"\"a/\"b/\"\"", true, "'a\"b\"'", ""},
    {"'abc", false, "", "Lexer: Character string started but not ended, "},
    {"'abc\"", true, "'abc'", ""},
    {"''", true, "''", ""},
    {"'a/'", false, "", "Lexer: Character string started but not ended, "},
    {"a", false, "", "Lexer: Unclassifiable statement, "},
    {".5", false, "", "Lexer: Unclassifiable statement, "},
    {"1e3", false, "1", "Lexer: Unclassifiable statement, "},
    {"#1==#2/=3<=4>=5<6>7=8", true, "#1 == #2 /= 3 <= 4 >= 5 < 6 > 7 = 8", ""},
    {"(1,5;2)^-3", true, "( 1.5 ; 2 ) ^ - 3", ""},
    {"1 , 5", true, "1 , 5", ""},
    {"#1+a", false, "#1 +", "Lexer: Unclassifiable statement, "},
    {"#1\x01+2", false, "#1", "Lexer: Unclassifiable statement, "},
    // Bytes of UTF-8 letters are no control characters to trim.
    {"#1\xC3\xA4", false, "#1", "Lexer: Unclassifiable statement, "},
};

TEST_F(LexerTest, TokenisesTableOfFormulas) {
    for (const LexCase& c : lexCases) {
        SCOPED_TRACE(c.Source);
        Tokenise(f, c.Source);
        EXPECT_EQ(f.LexValid, c.Valid);
        // A formula that fails is still not an empty one; the two states are reported apart.
        EXPECT_FALSE(f.Empty);
        EXPECT_EQ(TokensText(f.Tokens), c.Tokens);
        EXPECT_EQ(f.LexMessage, c.Message);
    }
}

// Control characters count as blank at the ends of a text, so "\x01\x1F " is empty, whereas \x01
// between tokens is an error in the table above.
TEST_F(LexerTest, EmptyAndBlankFormulasAreEmptyAndNotValid) {
    for (const char* s : {"", "   ", "\t \r\n", "\x01\x1F "}) {
        SCOPED_TRACE(s);
        Tokenise(f, s);
        EXPECT_TRUE(f.Empty);
        EXPECT_FALSE(f.LexValid);
        EXPECT_TRUE(f.Tokens.empty());
    }
}

TEST_F(LexerTest, ChannelsListsEveryReferenceInOrderWithRepeats) {
    Tokenise(f, "#5*#5+#12-min(#3;#5)");
    EXPECT_TRUE(f.LexValid);
    EXPECT_EQ(f.Channels, (TIntList{5, 5, 12, 3, 5}));
    // Channels read before a failure stay listed, as the tokens do.
    Tokenise(f, "#4+#1000");
    // The list starts anew with each formula, and the refused #1000 is not entered.
    EXPECT_EQ(f.Channels, (TIntList{4}));
}

TEST_F(LexerTest, NumbersReadWithEitherMarkWhateverTheLocaleSeparator) {
    // Neither mark may depend on the setting: "2,25" and "2.5" are read in the same formula under
    // both separators.
    for (char sep : {'.', ','}) {
        FormatSettings.DecimalSeparator = sep;
        Tokenise(f, "2,25+2.5");
        ASSERT_TRUE(f.LexValid);
        ASSERT_EQ(f.Tokens.size(), 3u);
        // Both values are exact in binary, so they can be compared without a tolerance.
        EXPECT_EQ(static_cast<TRealToken*>(f.Tokens[0].get())->Value, 2.25);
        EXPECT_EQ(static_cast<TRealToken*>(f.Tokens[2].get())->Value, 2.5);
    }
}

TEST_F(LexerTest, TokensCarryTheirTableHandlers) {
    Tokenise(f, "#1*max(2;3)");
    ASSERT_TRUE(f.LexValid);
    auto* mul = static_cast<TOperatorToken*>(f.Tokens[1].get());
    auto* max = static_cast<TFunctionToken*>(f.Tokens[2].get());
    EXPECT_EQ(mul->Id, opMultiply);
    EXPECT_EQ(mul->Handler, &OpMultiply);
    EXPECT_EQ(max->Id, fnMax);
    EXPECT_EQ(max->Handler, &FnMax);
    // The lexer does not count arguments; the 0 stands until a later step fills it in.
    EXPECT_EQ(max->ArgCount, 0);
    auto* semicolon = static_cast<TOperatorToken*>(f.Tokens[5].get());
    EXPECT_EQ(semicolon->Id, opSemicolon);
    // Brackets and separators only shape the statement and compute nothing, so they carry no
    // handler.
    EXPECT_EQ(semicolon->Handler, nullptr);
}

// The lexer still refers to the list of the formula it read last, so clearing through it empties
// f.Tokens.
TEST_F(LexerTest, ClearTokensEmptiesTheList) {
    Tokenise(f, "#1+2");
    ASSERT_EQ(f.Tokens.size(), 3u);
    Lexer.ClearTokens();
    EXPECT_TRUE(f.Tokens.empty());
}

// Ids start at 1 and equal the position in the table, hence names[id - 1]. Inserting an entry
// shifts all ids after it, and the constants such as opMultiply or fnMax have to follow.
TEST(FormulaTables, HoldTheVocabularyInItsOrder) {
    InitTables();
    InitTables(); // filling again must not append
    ASSERT_EQ(OperatorTable.Count(), 18);
    const char* names[] = {"==", "=", "(", ")", ",", ";", "/=", "<=", "<",
                           ">=", ">", "+", "-", "*", "/", "^",  "3",  "4"};
    const int priorities[] = {6, 4, 3, 3, 3, 3, 6, 6, 6, 6, 6, 8, 8, 9, 9, 10, 10, 10};
    for (int id = 1; id <= 18; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(OperatorTable[id].Id, id);
        EXPECT_EQ(OperatorTable[id].Name, names[id - 1]);
        EXPECT_EQ(OperatorTable[id].Priority, priorities[id - 1]);
        // Ids 2 to 6 are the single "=", the brackets and the separators. The last two entries are
        // marked binary but have no handler.
        EXPECT_EQ(OperatorTable[id].Binary, id == 1 || id >= 7);
        EXPECT_EQ(OperatorTable[id].Handler != nullptr, id == 1 || (id >= 7 && id <= 16));
    }
    ASSERT_EQ(FunctionTable.Count(), 22);
    const char* fnames[] = {"min",    "max",    "pi",     "sheet",    "if",   "sin",  "cos",   "tan",
                            "arcsin", "arccos", "arctan", "deg",      "rad",  "sqrt", "nroot", "eule",
                            "log",    "ln",     "abs",    "datetime", "date", "time"};
    for (int id = 1; id <= 22; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FunctionTable[id].Id, id);
        EXPECT_EQ(FunctionTable[id].Name, fnames[id - 1]);
        EXPECT_NE(FunctionTable[id].Handler, nullptr);
    }
    EXPECT_TRUE(FunctionTable[fnMin].Variadic);
    // With Variadic set, 0 stands for no upper limit and not for no arguments. For "if", Args is
    // the smallest number and MaxArgs the largest: the else branch may be left out.
    EXPECT_EQ(FunctionTable[fnMin].MaxArgs, 0);
    EXPECT_TRUE(FunctionTable[fnIf].Variadic);
    EXPECT_EQ(FunctionTable[fnIf].Args, 2);
    EXPECT_EQ(FunctionTable[fnIf].MaxArgs, 3);
    EXPECT_EQ(FunctionTable[fnNRoot].Args, 2);
    EXPECT_EQ(FunctionTable[fnTime].Args, 0);
}

// Uses a table of its own, so the shared ones stay as InitTables filled them.
TEST(FormulaTables, RefuseEntriesBeyondOneHundred) {
    TFormulaTable<TFunctionEntry> t;
    for (int i = 0; i < FormulaTableSize; ++i)
        ASSERT_TRUE(t.Add({0, nullptr, "f", false, 0, 0}));
    EXPECT_FALSE(t.Add({0, nullptr, "g", false, 0, 0}));
    EXPECT_EQ(t.Count(), FormulaTableSize);
    // All entries were handed over with Id 0, so it is Add that numbers them, and the refused one
    // has not disturbed the last.
    EXPECT_EQ(t[FormulaTableSize].Id, FormulaTableSize);
}

} // namespace
