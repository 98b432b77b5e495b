/*
 * Runs formula source through the shared Lexer and Parser and keeps the results in a TFormula, so
 * that tests can compare tokens and programs as plain strings. Compile tokenises first and parses
 * only if that succeeded; the text helpers then turn either list into one line. The operator and
 * function tables must be built beforehand, since the names in that text come from them.
 */
#pragma once
// Compiles formulas the way the instrument base does and shows tokens and programs as text.

#include "UInterpreter.h"
#include "UParser.h"
#include "uConvert.h"

#include <cmath>
#include <cstring>
#include <string>

namespace skopra::test {

struct TFormula {
    TTokenList Tokens;
    TIntList Channels;
    TProgram Rpn;
    bool LexValid = false;
    bool Empty = false;
    std::string LexMessage;
    bool ParseValid = false;
    // Set only when the parser ran, as is ParseValid, so look at LexValid first.
    std::string ParseMessage;
};

inline void InitTables() {
    BuildOperatorTable();
    BuildFunctionTable();
}

inline void Tokenise(TFormula& f, const std::string& source) {
    // The Lexer is shared and writes through these pointers, so they must be set before it clears
    // or fills anything. They still point into f after the return.
    Lexer.Tokens = &f.Tokens;
    Lexer.Channels = &f.Channels;
    Lexer.ClearTokens();
    f.Channels.clear();
    Lexer.Source = source;
    Lexer.Tokenise();
    f.LexValid = Lexer.Valid;
    f.Empty = Lexer.Empty;
    f.LexMessage = Lexer.Message;
}

// Tokenise and, if that succeeded, parse.
inline void Compile(TFormula& f, const std::string& source) {
    Tokenise(f, source);
    // Cleared before the early return, so a formula that fails in the Lexer leaves no program from
    // an earlier run.
    f.Rpn.clear();
    if (!f.LexValid)
        return;
    Parser.Tokens = &f.Tokens;
    Parser.Output = &f.Rpn;
    Parser.Parse();
    f.ParseValid = Parser.Valid;
    f.ParseMessage = Parser.Message;
}

inline std::string Number(double v) {
    std::string s = FloatToStr(v);
    return s;
}

inline std::string TokenText(const TToken* t) {
    switch (t->Kind) {
    case tkInt:
        return std::to_string(static_cast<const TIntToken*>(t)->Value);
    case tkReal:
        return Number(static_cast<const TRealToken*>(t)->Value);
    case tkString:
        return "'" + static_cast<const TStringToken*>(t)->Value + "'";
    case tkChannel:
        return "#" + std::to_string(static_cast<const TChannelToken*>(t)->Channel);
    case tkOperator:
        return OperatorTable[static_cast<const TOperatorToken*>(t)->Id].Name;
    case tkFunction:
        return FunctionTable[static_cast<const TFunctionToken*>(t)->Id].Name;
    }
    return "?";
}

inline std::string TokensText(const TTokenList& tokens) {
    std::string s;
    // The space goes in front of every token but the first: integer 1 and channel 2 give "1 #2".
    for (const auto& t : tokens)
        s += (s.empty() ? "" : " ") + TokenText(t.get());
    return s;
}

inline std::string ProgramText(const TProgram& p) {
    std::string s;
    for (const TToken* t : p)
        s += (s.empty() ? "" : " ") + TokenText(t);
    return s;
}

inline bool SameNumber(double a, double b) {
    // Comparing bytes tells 0.0 from -0.0, which == would not. NaNs count as equal whatever their
    // bits.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace skopra::test
