/*
 * Turns a formula's token list into a program in reverse Polish order by recursive descent and
 * reports the first thing that does not fit. Parse starts Expression, which takes operands through
 * Operand and hands operators to Operator, while Bracket and FunctionCall call Expression again
 * for what lies inside them. The methods share Pos, the token to look at next, and the typed
 * pointers that TokenKind sets. Report clears Valid, and callers return once they see that.
 * CheckFormula runs a lexer and a parser of its own and turns their byte offsets into character
 * positions.
 */
#include "UParser.h"

#include "uConvert.h"
#include "uTrace.h"

#include <algorithm>

namespace skopra {

TParser Parser;

namespace {

#ifdef SKOPRA_DIAGNOSTICS
std::string TokenText(const TToken* t) {
    switch (t->Kind) {
    case tkInt:
        return std::to_string(static_cast<const TIntToken*>(t)->Value);
    case tkReal:
        return FloatToStr(static_cast<const TRealToken*>(t)->Value);
    case tkChannel:
        return "#" + std::to_string(static_cast<const TChannelToken*>(t)->Channel);
    case tkOperator: {
        const int id = static_cast<const TOperatorToken*>(t)->Id;
        return OperatorTable.Has(id) ? OperatorTable[id].Name : std::string("?");
    }
    case tkFunction: {
        const int id = static_cast<const TFunctionToken*>(t)->Id;
        return FunctionTable.Has(id) ? FunctionTable[id].Name : std::string("?");
    }
    default:
        return "?";
    }
}
#endif

std::string OperatorName(int id) {
    return OperatorTable.Has(id) ? OperatorTable[id].Name : std::string();
}

} // namespace

// Callers must return after this, as a second report would overwrite the first message. A position
// past the last token gives ErrorPos -1. Tokens may be null here, since Parse reports that case
// too.
void TParser::Report(std::string message, int at) {
    SK_TRACE(message);
    Message = std::move(message);
    if (at < 0)
        at = Pos;
    ErrorPos = Tokens && at < static_cast<int>(Tokens->size()) ? (*Tokens)[at]->Start : -1;
    Valid = false;
}

// Resets the results and the typed pointers, so one parser can run repeatedly; Tokens and Output
// are the caller's to set and are not cleared. After a failure Output keeps what was written so
// far and Prepare is skipped, so test Valid before using it.
void TParser::Parse() {
    Valid = true;
    Pos = 0;
    Message.clear();
    ErrorPos = -1;
    fInt = nullptr;
    fReal = nullptr;
    fString = nullptr;
    fOperator = nullptr;
    fFunction = nullptr;
    fChannel = nullptr;
    if (!Tokens || !Output) {
        Report("Parser: Statement incomplete");
        return;
    }
    SK_TRACE("## Parsing");
    Expression();
#ifdef SKOPRA_DIAGNOSTICS
    for (const TToken* t : *Output)
        SK_TRACE(TokenText(t));
#endif
    SK_TRACE("## End Parsing");
    if (Valid)
        Output->Prepare();
}

// Besides returning the kind, it stores the token in the matching typed pointer, which is how the
// other methods reach its Id. An index outside the list is reported and gives 0, so a caller that
// may be past the end has to test Valid or AtEnd.
int TParser::TokenKind(int i) {
    if (i >= 0 && i < static_cast<int>(Tokens->size())) {
        TToken* t = (*Tokens)[i].get();
        switch (t->Kind) {
        case tkInt:
            fInt = static_cast<TIntToken*>(t);
            break;
        case tkReal:
            fReal = static_cast<TRealToken*>(t);
            break;
        case tkString:
            fString = static_cast<TStringToken*>(t);
            break;
        case tkOperator:
            fOperator = static_cast<TOperatorToken*>(t);
            break;
        case tkFunction:
            fFunction = static_cast<TFunctionToken*>(t);
            break;
        case tkChannel:
            fChannel = static_cast<TChannelToken*>(t);
            break;
        default:
            break;
        }
        return t->Kind;
    }
    SK_TRACE("Token:", std::to_string(i));
    Report("Parser: Statement incomplete");
    return 0;
}

bool TParser::AtEnd() const {
    return Pos >= static_cast<int>(Tokens->size());
}

// Describes the operator TokenKind fetched last, which is the token at Pos only right after
// TokenKind(Pos) has returned tkOperator.
int TParser::CurrentOperatorId() const {
    return fOperator ? fOperator->Id : 0;
}

// expression = [ "-" ] operand { binary-operator operand }
void TParser::Expression() {
    SK_TRACE("Expression ");
    const int kind = TokenKind(Pos);
    if (!Valid)
        return;
    // A minus is a sign only here, at the start of an expression: "2*(-3)" passes, but "2*-3"
    // fails in Operand, which accepts no operator except "(".
    if (kind == tkOperator && CurrentOperatorId() == opSubtract)
        UnaryMinus();
    else
        Operand();
    if (!Valid)
        return;
    while (Pos < static_cast<int>(Tokens->size())) {
        if (TokenKind(Pos) != tkOperator) {
            Report("Unclassifiable statement, expected operator");
            return;
        }
        const int id = CurrentOperatorId();
        // Left at Pos for Bracket or FunctionCall, which step over it themselves.
        if (id == opBracketR || id == opSemicolon)
            return;
        Operator();
        if (!Valid)
            return;
    }
}

// "-" operand  ->  -1 operand *
void TParser::UnaryMinus() {
    // The minus token itself becomes the multiplication, and a new -1 goes in before it: "-2+3"
    // turns into the tokens -1 * 2 + 3 and the output -1 2 * 3 +. Id and Handler have to change
    // together.
    TOperatorToken* minus = fOperator;
    minus->Id = opMultiply;
    minus->Handler = OperatorTable.Has(opMultiply) ? OperatorTable[opMultiply].Handler : nullptr;
    auto minusOne = std::make_unique<TIntToken>(-1);
    // A report on the inserted token thus points at the minus in the formula.
    minusOne->Start = minus->Start;
    // Inserting moves the owning pointers, not the tokens, so the addresses in Output and in minus
    // stay valid. Indices before Pos hold as well, among them fnAt in FunctionCall.
    auto it = Tokens->insert(Tokens->begin() + Pos, std::move(minusOne));
    Output->push_back(it->get());
    Pos += 2;
    Operand();
    if (Valid)
        Output->push_back(minus);
}

// operator = binary-operator operand { higher-priority operator }
void TParser::Operator() {
    SK_TRACE("Operator ");
    // Kept in a local, because parsing the operand can fetch further operators and overwrite
    // fOperator.
    TOperatorToken* op = fOperator;
    const TOperatorEntry* entry = OperatorTable.Has(op->Id) ? &OperatorTable[op->Id] : nullptr;
    if (!entry || !entry->Binary) {
        Report("Unclassifiable statement, missing or wrong operator");
        return;
    }
    const int priority = entry->Priority;
    ++Pos;
    Operand();
    // Only an operator of strictly higher priority is taken in before op is written. With * ranked
    // above +, "1+2*3" gives 1 2 3 * +; in "1-2-3" the equal priority ends the loop and gives 1 2
    // - 3 -. The priorities of ")" and ";" must not exceed that of a binary operator, or they
    // would be passed to Operator.
    while (Valid && Pos < static_cast<int>(Tokens->size())) {
        if (TokenKind(Pos) != tkOperator) {
            Report("Unclassifiable statement, expected operator");
            return;
        }
        const int next = CurrentOperatorId();
        const int nextPriority = OperatorTable.Has(next) ? OperatorTable[next].Priority : 0;
        if (priority >= nextPriority)
            break;
        Operator();
    }
    if (Valid)
        Output->push_back(op);
}

// operand = number | channel | "(" expression ")" | function-call
void TParser::Operand() {
    SK_TRACE("Operand ");
    const int kind = TokenKind(Pos);
    if (!Valid)
        return;
    switch (kind) {
    case tkInt:
    case tkReal:
    case tkReserved:
    case tkChannel:
        // Output only borrows the token; the list goes on owning it and must outlive the program.
        Output->push_back((*Tokens)[Pos].get());
        ++Pos;
        return;
    case tkOperator:
        if (CurrentOperatorId() == opBracketL) {
            Bracket();
            return;
        }
        break;
    case tkFunction:
        FunctionCall();
        return;
    default:
        break;
    }
    Report("Unclassifiable statement, expected operand");
}

// "(" expression ")"
void TParser::Bracket() {
    SK_TRACE("BracketL ");
    ++Pos;
    Expression();
    if (Valid && CurrentOperatorId() == opBracketR) {
        SK_TRACE("BraR ");
        ++Pos;
    } else if (Valid) {
        Report("Closing bracket expected");
    }
}

// function-call = function-name "(" [ expression { ";" expression } ] ")"
void TParser::FunctionCall() {
    SK_TRACE("Function ");
    // Held in a local, since a function among the arguments overwrites fFunction.
    TFunctionToken* fn = fFunction;
    const int id = fn->Id;
    const int fnAt = Pos;
    ++Pos;
    // At the end of the tokens too: "pi" alone lacks its "(", it is not merely incomplete.
    if (AtEnd() || TokenKind(Pos) != tkOperator || CurrentOperatorId() != opBracketL) {
        Report("Parser: Expected '(' ");
        return;
    }
    ++Pos;
    int count = 0;
    // An empty list as in "pi()" leaves count at 0. If the formula ends after "(", TokenKind has
    // already reported it, hence the test of Valid inside.
    if (!(TokenKind(Pos) == tkOperator && CurrentOperatorId() == opBracketR)) {
        if (!Valid)
            return;
        count = 1;
        // Each ";" adds one to the 1 set above, so three expressions give 3. Another expression
        // must follow a ";": a ")" straight after it fails in Operand.
        for (;;) {
            Expression();
            if (!Valid)
                return;
            if (AtEnd() || TokenKind(Pos) != tkOperator) {
                Report("Parser: Expected ')' or ';' found ");
                return;
            }
            const int sep = CurrentOperatorId();
            if (sep == opSemicolon) {
                ++Pos;
                ++count;
                continue;
            }
            if (sep == opBracketR)
                break;
            Report("Parser: expected ')' or ';' found " + OperatorName(sep));
            return;
        }
    }
    ++Pos;
    bool countOk = false;
    if (FunctionTable.Has(id)) {
        const TFunctionEntry& e = FunctionTable[id];
        // For a variadic function Args is the minimum and MaxArgs the maximum, 0 meaning no limit:
        // with 2 and 3 a call with four arguments fails, with 2 and 0 it passes. An id missing
        // from the table ends in the same report.
        countOk = e.Variadic ? count >= e.Args && (e.MaxArgs == 0 || count <= e.MaxArgs) : count == e.Args;
    }
    if (!countOk) {
        // Pos is already behind the ")", so the report names the function's own token.
        Report("Parser: Wrong number of arguments!", fnAt);
        return;
    }
    fn->ArgCount = count;
    Output->push_back(fn);
}

} // namespace skopra

namespace skopra {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). In "aäb" the b lies at byte
// 3, after a and the two bytes of ä, which gives 2 + 1 = 3. Offsets below 0 or past the text are
// clamped.
int CharPosition(const std::string& text, int byteOffset) {
    const std::size_t end = std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(byteOffset, 0)));
    int chars = 0;
    for (std::size_t i = 0; i < end; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++chars;
    return chars + 1;
}

// The parser runs only if the lexer succeeded. When the lexer fails with Empty set, the result has
// no message and Position 0, so callers must look at Empty to tell this from an error.
TFormulaCheck CheckFormula(const std::string& source) {
    TFormulaCheck r;
    TTokenList tokens;
    TIntList channels;
    TLexer lexer;
    lexer.Source = source;
    lexer.Tokens = &tokens;
    lexer.Channels = &channels;
    lexer.Tokenise();
    r.Empty = lexer.Empty;
    if (!lexer.Valid) {
        if (!lexer.Empty) {
            r.Message = lexer.Message;
            // A negative ErrorPos is replaced by the text's length, which puts the position one
            // past the last character.
            r.Position = CharPosition(lexer.Source, lexer.ErrorPos < 0 ? int(lexer.Source.size()) : lexer.ErrorPos);
        }
        return r;
    }
    // Declared after tokens and so destroyed before them, as it refers to them.
    TProgram program;
    TParser parser;
    parser.Tokens = &tokens;
    parser.Output = &program;
    parser.Parse();
    r.Valid = parser.Valid;
    if (!parser.Valid) {
        r.Message = parser.Message;
        r.Position = CharPosition(lexer.Source, parser.ErrorPos < 0 ? int(lexer.Source.size()) : parser.ErrorPos);
    }
    return r;
}

} // namespace skopra
