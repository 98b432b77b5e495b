// A formula checked on its own, as the property rows and the compile-state view report it: the
// engine's own message and the character position it points at.
#include "FormulaHarness.h"
#include "UParser.h"

#include <gtest/gtest.h>

using namespace skopra;
using namespace skopra::test;

namespace {

struct CheckCase {
    const char* Source;
    const char* Message; // empty: valid
    int Position;        // characters from 1
};

const CheckCase checkCases[] = {
    {"#5+1", "", 0},
    {"#1000", "Lexer: Highest allowed Channel number #999", 1},
    {"#5 + #1000", "Lexer: Highest allowed Channel number #999", 6},
    {"#5 + #99999999999", "Lexer: Highest allowed Channel number #999", 6},
    {"#5*2+#", "Lexer: Unclassifiable statement, Incomplete Source identifier, ", 6},
    {"1+'abc", "Lexer: Character string started but not ended, ", 3},
    {"#1+sinus(2)", "Lexer: Unclassifiable statement, ", 7},
    {"1.2.3+1", "Lexer: Number cannot be converted, ", 1},
    {"3*-2", "Unclassifiable statement, expected operand", 3},
    {"#1 #2", "Unclassifiable statement, expected operator", 4},
    {"(#1+2", "Closing bracket expected", 6},
    {"2+min()", "Parser: Wrong number of arguments!", 3},
    {"#1+", "Parser: Statement incomplete", 4},
    // Positions count characters, not the bytes of their UTF-8 form.
    {"'äö'+ü", "Lexer: Unclassifiable statement, ", 6},
};

TEST(FormulaCheck, ReportsTheEnginesMessageAndItsPosition) {
    InitTables();
    for (const CheckCase& c : checkCases) {
        const TFormulaCheck r = CheckFormula(c.Source);
        EXPECT_EQ(r.Valid, c.Message[0] == 0) << c.Source;
        EXPECT_EQ(r.Message, c.Message) << c.Source;
        EXPECT_EQ(r.Position, c.Position) << c.Source;
    }
}

TEST(FormulaCheck, BlankFormulaIsEmptyWithoutReport) {
    InitTables();
    for (const char* s : {"", "   "}) {
        const TFormulaCheck r = CheckFormula(s);
        EXPECT_FALSE(r.Valid);
        EXPECT_TRUE(r.Empty);
        EXPECT_EQ(r.Message, "");
        EXPECT_EQ(r.Position, 0);
    }
}

// Checking leaves the shared lexer and parser (used by a running compilation) untouched.
TEST(FormulaCheck, UsesNoSharedEngineState) {
    InitTables();
    Lexer.Source = "#7";
    Parser.Message = "kept";
    CheckFormula("#1000");
    EXPECT_EQ(Lexer.Source, "#7");
    EXPECT_EQ(Parser.Message, "kept");
    Parser.Message.clear();
}

} // namespace
