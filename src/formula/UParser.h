#pragma once
// The parser: checks a formula's tokens against the grammar and writes them in reverse Polish
// order into a program.
//
//   expression    = [ "-" ] operand { binary-operator operand }
//   operand       = number | channel | "(" expression ")" | function-call
//   function-call = function-name "(" [ expression { ";" expression } ] ")"
//
// A leading "-" is rewritten to -1 * operand and binds only that operand; binary operators
// associate to the left. Arguments are separated by ";" since "," is a decimal mark.

#include "ULexer.h"

#include <string>

namespace skopra {

class TParser {
public:
    // Inputs. The parser may insert tokens into Tokens (the -1 of a unary minus); Output gets
    // references to tokens of Tokens and must be empty before Parse.
    TTokenList* Tokens = nullptr;
    TProgram* Output = nullptr;
    // Outputs.
    int Pos = 0;
    bool Valid = false;
    std::string Message; // the report that made the formula invalid; empty otherwise
    int ErrorPos = -1;   // byte offset in the formula of the token reported; -1 at its end or when valid

    void Parse();

private:
    int TokenKind(int i);
    int CurrentOperatorId() const;
    bool AtEnd() const;
    void Expression();
    void UnaryMinus();
    void Operator();
    void Operand();
    void Bracket();
    void FunctionCall();
    // at: the token the report is about (the current one unless given).
    void Report(std::string message, int at = -1);

    // The last token of each kind fetched by TokenKind.
    TIntToken* fInt = nullptr;
    TRealToken* fReal = nullptr;
    TStringToken* fString = nullptr;
    TOperatorToken* fOperator = nullptr;
    TFunctionToken* fFunction = nullptr;
    TChannelToken* fChannel = nullptr;
};

extern TParser Parser;

// A formula checked on its own (with a lexer and parser of its own, so it touches neither the
// shared instances nor a bound instrument). Position counts characters from 1; 0 when valid.
struct TFormulaCheck {
    bool Valid = false;
    bool Empty = false;
    std::string Message;
    int Position = 0;
};
TFormulaCheck CheckFormula(const std::string& source);
// Characters (not bytes) before a byte offset of a UTF-8 text, plus one.
int CharPosition(const std::string& text, int byteOffset);

} // namespace skopra
