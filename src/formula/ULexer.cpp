/*
 * Turns formula text into tokens and fills the operator and function tables that define the
 * vocabulary. The tables must be built before Tokenise runs, as it recognises operators and names
 * only by searching them, and it copies each entry's handler into the token so that evaluation
 * needs no lookup. Tokenise makes one pass over Source, trying number, channel, quoted text,
 * operator and function name in that order. The first error ends the pass through Report, with
 * Valid false and the tokens read so far still in the list.
 */
#include "ULexer.h"

#include "UInterpreter.h"
#include "uConvert.h"
#include "uTrace.h"

#include <string_view>

namespace skopra {

TFormulaTable<TOperatorEntry> OperatorTable;
TFormulaTable<TFunctionEntry> FunctionTable;
TLexer Lexer;

// Row order carries two rules. Positions become the Ids and must agree with TOperatorId, and a
// longer name must precede its own prefix because the first match wins: "<=" stands before "<",
// otherwise it would be read as "<" and "=".
void BuildOperatorTable() {
    struct Row {
        const char* Name;
        int Priority;
        bool Binary;
        TOperatorHandler Handler;
    };
    // "3" and "4" can never match (a digit always starts a number); they only fill their rows.
    static const Row rows[] = {
        {"==", 6, true, OpEqual},        {"=", 4, false, nullptr},     {"(", 3, false, nullptr},
        {")", 3, false, nullptr},        {",", 3, false, nullptr},     {";", 3, false, nullptr},
        {"/=", 6, true, OpNotEqual},     {"<=", 6, true, OpLessEqual}, {"<", 6, true, OpLess},
        {">=", 6, true, OpGreaterEqual}, {">", 6, true, OpGreater},    {"+", 8, true, OpAdd},
        {"-", 8, true, OpSubtract},      {"*", 9, true, OpMultiply},   {"/", 9, true, OpDivide},
        {"^", 10, true, OpPower},        {"3", 10, true, nullptr},     {"4", 10, true, nullptr},
    };
    // Without this a second call would append the rows again under new Ids.
    OperatorTable.Clear();
    for (const Row& r : rows)
        OperatorTable.Add({0, r.Handler, r.Name, r.Priority, r.Binary});
}

// Positions must agree with TFunctionId. For a variadic row Args is the least count and MaxArgs
// the greatest, so "if" takes 2 or 3 arguments and "min" takes 1 or more. On failure the rows
// added so far stay in the table.
bool BuildFunctionTable() {
    struct Row {
        const char* Name;
        bool Variadic;
        int Args;
        int MaxArgs;
        TFunctionHandler Handler;
    };
    // "datetime" must come before "date": names are matched as prefixes, in this order.
    static const Row rows[] = {
        {"min", true, 1, 0, FnMin},        {"max", true, 1, 0, FnMax},
        {"pi", false, 0, 0, FnPi},         {"sheet", false, 1, 0, FnSheet},
        {"if", true, 2, 3, FnIf},          {"sin", false, 1, 0, FnSin},
        {"cos", false, 1, 0, FnCos},       {"tan", false, 1, 0, FnTan},
        {"arcsin", false, 1, 0, FnArcSin}, {"arccos", false, 1, 0, FnArcCos},
        {"arctan", false, 1, 0, FnArcTan}, {"deg", false, 1, 0, FnDeg},
        {"rad", false, 1, 0, FnRad},       {"sqrt", false, 1, 0, FnSqrt},
        {"nroot", false, 2, 0, FnNRoot},   {"eule", false, 0, 0, FnEule},
        {"log", false, 1, 0, FnLog},       {"ln", false, 1, 0, FnLn},
        {"abs", false, 1, 0, FnAbs},       {"datetime", false, 0, 0, FnDateTime},
        {"date", false, 0, 0, FnDate},     {"time", false, 0, 0, FnTime},
    };
    FunctionTable.Clear();
    for (const Row& r : rows)
        if (!FunctionTable.Add({0, r.Handler, r.Name, r.Variadic, r.Args, r.MaxArgs})) {
            SK_TRACE("Internal Error: Functions-Array too small");
            return false;
        }
    return true;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Folds ASCII letters only; bytes of UTF-8 sequences pass unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

} // namespace

// Valid is not touched here: Tokenise has already set it to false, and callers must return right
// after the report. pos may not exceed the length of Source, or substr throws.
void TLexer::Report(const char* message, std::size_t pos) {
    Message = message;
    ErrorPos = static_cast<int>(pos);
    SK_TRACE("Fehler", message, std::string_view(Source).substr(0, pos),
             std::string_view(Source).substr(pos));
}

void TLexer::Tokenise() {
    SK_TRACE("## Tokenise ", Source);
    Valid = false;
    Empty = false;
    Message.clear();
    ErrorPos = -1;

    // Bytes of UTF-8 sequences are above 127, not control characters.
    while (!Source.empty() && static_cast<unsigned char>(Source.back()) <= 32)
        Source.pop_back();
    // An empty formula is neither valid nor an error: Empty is set and Message stays blank.
    // Trimming cuts only the end of Source, so token offsets still fit the text that was passed
    // in.
    if (Source.empty()) {
        Empty = true;
        return;
    }

    const std::string_view s = Source;
    const std::size_t n = s.size();
    std::size_t p = 0;
    // p is captured by reference and becomes the token's Start, so add must be called before p
    // moves past the token. With no Tokens list the token is simply freed, and the text is still
    // checked.
    auto add = [this, &p](std::unique_ptr<TToken> t) {
        t->Start = static_cast<int>(p);
        if (Tokens)
            Tokens->push_back(std::move(t));
    };

    for (;;) {
        // Only blanks and tabs separate tokens; a line break inside the formula is reported as
        // unclassifiable.
        while (p < n && (s[p] == ' ' || s[p] == '\t'))
            ++p;
        if (p >= n)
            break;
        const char c = s[p];

        if (IsDigit(c)) {
            std::size_t e = p;
            bool real = false;
            // A comma touching the digits belongs to the number: "1,5" is read as one text, while
            // "1 , 5" gives a number, a comma and a number. A sign is never included, so "-5" is
            // an operator followed by a number.
            while (e < n && (IsDigit(s[e]) || s[e] == '.' || s[e] == ',')) {
                real = real || !IsDigit(s[e]);
                ++e;
            }
            bool ok;
            const std::string_view text = s.substr(p, e - p);
            if (real) {
                const double v = StrToFloatOk(text, ok);
                if (!ok) {
                    Report("Lexer: Number cannot be converted, ", p);
                    return;
                }
                add(std::make_unique<TRealToken>(v));
            } else {
                const int v = StrToIntOk(text, ok);
                if (!ok) {
                    Report("Lexer: Number cannot be converted, ", p);
                    return;
                }
                add(std::make_unique<TIntToken>(v));
            }
            p = e;
            continue;
        }

        if (c == '#') {
            // The digit must follow directly, so "# 5" is rejected.
            if (p + 1 >= n || !IsDigit(s[p + 1])) {
                Report("Lexer: Unclassifiable statement, Incomplete Source identifier, ", p);
                return;
            }
            std::size_t e = p + 1;
            while (e < n && IsDigit(s[e]))
                ++e;
            bool ok;
            const int channel = StrToIntOk(s.substr(p + 1, e - p - 1), ok);
            if (!ok || channel >= 1000) {
                Report("Lexer: Highest allowed Channel number #999", p);
                return;
            }
            add(std::make_unique<TChannelToken>(channel));
            // Repeats are kept: "#3+#3" appends 3 twice.
            if (Channels)
                Channels->push_back(channel);
            p = e;
            continue;
        }

        if (IsQuote(c)) {
            // Saved because p has moved past the closing quote by the time the token exists, which
            // is also why add is not used here.
            const std::size_t start = p;
            std::string text;
            std::size_t from = p + 1;
            for (;;) {
                std::size_t q = from;
                // Either quote character ends the text, whichever one opened it.
                while (q < n && !IsQuote(s[q]))
                    ++q;
                if (q >= n) {
                    Report("Lexer: Character string started but not ended, ", p);
                    return;
                }
                // "/" right before a quote makes the quote part of the text.
                if (q > from && s[q - 1] == '/') {
                    // Copies the piece before the slash, then the quote without the slash, and
                    // goes on searching behind it: "a/'b" yields the text a'b.
                    text.append(s.substr(from, q - 1 - from));
                    text.push_back(s[q]);
                    from = q + 1;
                    continue;
                }
                text.append(s.substr(from, q - from));
                p = q + 1;
                break;
            }
            auto token = std::make_unique<TStringToken>(std::move(text));
            token->Start = static_cast<int>(start);
            if (Tokens)
                Tokens->push_back(std::move(token));
            continue;
        }

        bool found = false;
        // Operators are tried before functions, each table in Id order, and the first match ends
        // both searches.
        for (int id = 1; id <= OperatorTable.Count() && !found; ++id) {
            const TOperatorEntry& op = OperatorTable[id];
            if (!op.Name.empty() && s.substr(p).starts_with(op.Name)) {
                add(std::make_unique<TOperatorToken>(id, op.Handler));
                p += op.Name.size();
                found = true;
            }
        }
        for (int id = 1; id <= FunctionTable.Count() && !found; ++id) {
            const TFunctionEntry& fn = FunctionTable[id];
            const std::string& name = fn.Name;
            // The length test keeps the comparison below from reading past the end of the text.
            if (name.empty() || n - p < name.size())
                continue;
            bool match = true;
            // Only the source side is folded, so table names must be lower case. No word boundary
            // is required: "pi2" becomes the function pi and the number 2.
            for (std::size_t k = 0; k < name.size() && match; ++k)
                match = Lower(s[p + k]) == name[k];
            if (match) {
                add(std::make_unique<TFunctionToken>(id, fn.Handler));
                p += name.size();
                found = true;
            }
        }
        if (!found) {
            Report("Lexer: Unclassifiable statement, ", p);
            return;
        }
    }
    // Reached only when the whole text was split into tokens; their order is not checked, so ")("
    // is valid here.
    Valid = true;
    SK_TRACE("## End Tokenise");
}

void TLexer::ClearTokens() {
    if (Tokens)
        ClearTokens(*Tokens);
}

// Removing from the back fixes the order, which vector::clear does not promise. A program built
// from these tokens holds plain pointers to them and must not be used afterwards.
void TLexer::ClearTokens(TTokenList& tokens) {
    while (!tokens.empty())
        tokens.pop_back();
}

} // namespace skopra
