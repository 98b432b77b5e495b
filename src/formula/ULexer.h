#pragma once
// The formula vocabulary (operator and function tables), the token classes, the program type
// and the lexer.
//
// Threads: the lexer, the parser, the interpreter and the value stack are single instances for
// the whole program, used only on the user-interface thread while disconnected or under
// Terminal->Lock. The tables are filled once at start-up and only read afterwards.

#include "uLists.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace skopra {

class TUPNStack;
// Handlers work on the value stack alone: pop the operands (last argument first), push one result.
using TOperatorHandler = void (*)(TUPNStack& stack);
using TFunctionHandler = void (*)(TUPNStack& stack, int argCount);

enum TTokenKind : int {
    tkInt = 1,
    tkReal = 2,
    tkString = 3,
    tkOperator = 4,
    tkFunction = 5,
    tkReserved = 6, // never made; the parser takes it for a number
    tkChannel = 7,
};

// Indexes into OperatorTable.
enum TOperatorId : int {
    opEqual = 1,
    opAssign = 2,
    opBracketL = 3,
    opBracketR = 4,
    opComma = 5,
    opSemicolon = 6,
    opNotEqual = 7,
    opLessEqual = 8,
    opLess = 9,
    opGreaterEqual = 10,
    opGreater = 11,
    opAdd = 12,
    opSubtract = 13,
    opMultiply = 14,
    opDivide = 15,
    opPower = 16,
};

// Indexes into FunctionTable.
enum TFunctionId : int {
    fnMin = 1,
    fnMax,
    fnPi,
    fnSheet,
    fnIf,
    fnSin,
    fnCos,
    fnTan,
    fnArcSin,
    fnArcCos,
    fnArcTan,
    fnDeg,
    fnRad,
    fnSqrt,
    fnNRoot,
    fnEule,
    fnLog,
    fnLn,
    fnAbs,
    fnDateTime,
    fnDate,
    fnTime,
};

class TToken {
public:
    explicit TToken(int kind) : Kind(kind) {}
    virtual ~TToken() = default;
    int Kind;
    int Start = 0; // byte offset of the token in its formula, for error positions
};

class TIntToken final : public TToken {
public:
    explicit TIntToken(int value) : TToken(tkInt), Value(value) {}
    int Value;
};

class TRealToken final : public TToken {
public:
    explicit TRealToken(double value) : TToken(tkReal), Value(value) {}
    double Value;
};

class TStringToken final : public TToken {
public:
    explicit TStringToken(std::string value) : TToken(tkString), Value(std::move(value)) {}
    std::string Value;
};

class TOperatorToken final : public TToken {
public:
    TOperatorToken(int id, TOperatorHandler handler) : TToken(tkOperator), Id(id), Handler(handler) {}
    int Id;
    TOperatorHandler Handler; // none for punctuation
};

class TFunctionToken final : public TToken {
public:
    TFunctionToken(int id, TFunctionHandler handler) : TToken(tkFunction), Id(id), Handler(handler) {}
    int Id;
    TFunctionHandler Handler;
    int ArgCount = 0; // set by the parser
};

class TChannelToken final : public TToken {
public:
    explicit TChannelToken(int channel) : TToken(tkChannel), Channel(channel) {}
    int Channel;
};

// An instrument's tokens; the list owns them.
using TTokenList = std::vector<std::unique_ptr<TToken>>;

struct TCompiledProgram;

// A formula in reverse Polish order: references to tokens owned by a TTokenList, which must
// outlive the program and stay unchanged while it is used. Interpret runs a compact form of it
// that is prepared when the parser finishes (or on the first run after a change).
class TProgram {
public:
    TProgram();
    ~TProgram();
    TProgram(TProgram&&) noexcept;
    TProgram& operator=(TProgram&&) noexcept;
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    void clear();
    void push_back(TToken* token);
    std::size_t size() const { return fItems.size(); }
    bool empty() const { return fItems.empty(); }
    TToken* operator[](std::size_t i) const { return fItems[i]; }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    const std::vector<TToken*>& Items() const { return fItems; }

    // Builds the compact form now, so that the first evaluation allocates nothing.
    void Prepare() const;

private:
    friend class TInterpreter;
    std::vector<TToken*> fItems;
    mutable std::unique_ptr<TCompiledProgram> fCompiled;
};

constexpr int FormulaTableSize = 100;

struct TOperatorEntry {
    int Id = 0;
    TOperatorHandler Handler = nullptr;
    std::string Name; // up to 20 characters
    int Priority = 0;
    bool Binary = false; // a real binary operator, not punctuation
};

struct TFunctionEntry {
    int Id = 0;
    TFunctionHandler Handler = nullptr;
    std::string Name; // lower case, up to 20 characters
    bool Variadic = false;
    int Args = 0;    // exact count, or the least count if Variadic
    int MaxArgs = 0; // greatest count if Variadic; 0: no upper bound
};

// Entries indexed from 1 (their Id), at most FormulaTableSize.
template <class TEntry> class TFormulaTable {
public:
    int Count() const { return fCount; }
    const TEntry& operator[](int id) const { return fItems[id]; }
    bool Has(int id) const { return id >= 1 && id <= fCount; }
    void Clear() { fCount = 0; }
    // False when the table is full.
    bool Add(TEntry entry) {
        if (fCount >= FormulaTableSize)
            return false;
        entry.Id = ++fCount;
        fItems[fCount] = std::move(entry);
        return true;
    }

private:
    std::array<TEntry, FormulaTableSize + 1> fItems{};
    int fCount = 0;
};

extern TFormulaTable<TOperatorEntry> OperatorTable;
extern TFormulaTable<TFunctionEntry> FunctionTable;

// Start-up: fill the tables (again, if called twice). BuildFunctionTable returns false when the
// entries do not fit.
void BuildOperatorTable();
bool BuildFunctionTable();

class TLexer {
public:
    // Inputs. The caller empties Tokens (ClearTokens) and Channels before Tokenise.
    std::string Source;
    TTokenList* Tokens = nullptr;
    TIntList* Channels = nullptr;
    // Outputs.
    bool Valid = false;
    bool Empty = false;
    std::string Message; // the report that made the formula invalid; empty otherwise
    int ErrorPos = -1;   // byte offset of the report in Source; -1 when valid

    // Appends the tokens of Source to Tokens and every channel it reads to Channels.
    void Tokenise();
    // Frees the tokens of Tokens, last first.
    void ClearTokens();
    static void ClearTokens(TTokenList& tokens);

private:
    void Report(const char* message, std::size_t pos);
};

extern TLexer Lexer;

} // namespace skopra
