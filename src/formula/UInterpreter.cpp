#include "UInterpreter.h"

#include "uConvert.h"
#include "uTerminal.h"
#include "uTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>

namespace skopra {

TUPNStack UPNStack;
TInterpreter Interpreter(UPNStack);
TSheetSwitch* SheetSwitch = nullptr;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Pi = 3.141592653589793;
constexpr double Eule = 2.718281828459045;
constexpr double IfThreshold = 0.000001;

double Divide(double a, double b) {
    if (b == 0) {
        SK_TRACE("Runtime error: Divide by zero");
        return NaN;
    }
    return a / b;
}

double Truth(bool b) {
    return b ? 1.0 : 0.0;
}

// clang-format off
// Binary operators and two-argument functions: name, value of a and b.
#define SK_BINARY(X)                                                                                         \
    X(Add, a + b)                                                                                            \
    X(Sub, a - b)                                                                                            \
    X(Mul, a * b)                                                                                            \
    X(Div, Divide(a, b))                                                                                     \
    X(Pow, std::pow(a, b))                                                                                   \
    X(Eq, Truth(a == b))                                                                                     \
    /* Not "a != b": every comparison with a NaN is false, this one too. */                                  \
    X(Ne, Truth(a < b || a > b))                                                                             \
    X(Lt, Truth(a < b))                                                                                      \
    X(Le, Truth(a <= b))                                                                                     \
    X(Gt, Truth(a > b))                                                                                      \
    X(Ge, Truth(a >= b))                                                                                     \
    X(NRoot, a >= 0 ? std::pow(a, 1 / b) : NaN)

// One-argument functions: name, value of x.
#define SK_UNARY(X)                                                                                          \
    X(Sin, std::sin(x))                                                                                      \
    X(Cos, std::cos(x))                                                                                      \
    X(Tan, std::tan(x))                                                                                      \
    X(ArcSin, x >= -1 && x <= 1 ? std::asin(x) : NaN)                                                        \
    X(ArcCos, x >= -1 && x <= 1 ? std::acos(x) : NaN)                                                        \
    X(ArcTan, std::atan(x))                                                                                  \
    X(Deg, x * 180 / Pi)                                                                                     \
    X(Rad, x * Pi / 180)                                                                                     \
    X(Sqrt, x >= 0 ? std::sqrt(x) : NaN)                                                                     \
    X(Log, x > 0 ? std::log10(x) : NaN)                                                                      \
    X(Ln, x > 0 ? std::log(x) : NaN)                                                                         \
    X(Abs, std::fabs(x))
// clang-format on

#define SK_DEFINE_BINARY(name, expr)                                                                         \
    inline double Calc##name(double a, double b) {                                                           \
        return expr;                                                                                         \
    }
SK_BINARY(SK_DEFINE_BINARY)
#undef SK_DEFINE_BINARY
#define SK_DEFINE_UNARY(name, expr)                                                                          \
    inline double Calc##name(double x) {                                                                     \
        return expr;                                                                                         \
    }
SK_UNARY(SK_DEFINE_UNARY)
#undef SK_DEFINE_UNARY

} // namespace

void TUPNStack::Push(double value) {
    ++Count;
    if (Count >= Capacity)
        SK_TRACE("Overflow of UPNStack, max 1000 Items");
    if (Count <= Capacity)
        Items[Count] = value;
}

double TUPNStack::Pop() {
    if (Count <= 0) {
        SK_TRACE("Cant perform pop operation from empty UPNstack!");
        return 0;
    }
    const double value = Count <= Capacity ? Items[Count] : 0;
    --Count;
    return value;
}

namespace {

template <class F> void Binary(TUPNStack& s, F f) {
    const double b = s.Pop();
    const double a = s.Pop();
    s.Push(f(a, b));
}

template <class F> void Unary(TUPNStack& s, F f) {
    s.Push(f(s.Pop()));
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

double DateNumber(const std::tm& t) {
    return double(t.tm_year + 1900) * 10000 + double(t.tm_mon + 1) * 100 + t.tm_mday;
}

double TimeNumber(const std::tm& t) {
    return double(t.tm_hour) * 10000 + t.tm_min * 100 + t.tm_sec;
}

// min and max: the last argument is the start, so a NaN there survives every comparison while
// a NaN elsewhere never wins one.
template <class Better> void Extreme(TUPNStack& s, int argCount, Better better) {
    if (argCount < 1) {
        s.Push(NaN);
        return;
    }
    double r = s.Pop();
    for (int i = 1; i < argCount; ++i) {
        const double v = s.Pop();
        if (better(v, r))
            r = v;
    }
    s.Push(r);
}

} // namespace

void OpEqual(TUPNStack& s) {
    Binary(s, CalcEq);
}
void OpNotEqual(TUPNStack& s) {
    Binary(s, CalcNe);
}
void OpLessEqual(TUPNStack& s) {
    Binary(s, CalcLe);
}
void OpLess(TUPNStack& s) {
    Binary(s, CalcLt);
}
void OpGreaterEqual(TUPNStack& s) {
    Binary(s, CalcGe);
}
void OpGreater(TUPNStack& s) {
    Binary(s, CalcGt);
}
void OpAdd(TUPNStack& s) {
    Binary(s, CalcAdd);
}
void OpSubtract(TUPNStack& s) {
    Binary(s, CalcSub);
}
void OpMultiply(TUPNStack& s) {
    Binary(s, CalcMul);
}
void OpDivide(TUPNStack& s) {
    Binary(s, CalcDiv);
}
void OpPower(TUPNStack& s) {
    Binary(s, CalcPow);
}

void FnMin(TUPNStack& s, int n) {
    Extreme(s, n, [](double v, double r) { return v < r; });
}
void FnMax(TUPNStack& s, int n) {
    Extreme(s, n, [](double v, double r) { return v > r; });
}
void FnPi(TUPNStack& s, int) {
    s.Push(Pi);
}

void FnSheet(TUPNStack& s, int) {
    const double n = s.Pop();
    // Truncated towards zero; anything below 1 (or NaN, or huge) names no worksheet.
    const int index = (n >= 1 && n < 2147483648.0) ? static_cast<int>(n) - 1 : -1;
    s.Push(SheetSwitch ? SheetSwitch->SwitchSheet(index) : 0);
}

void FnIf(TUPNStack& s, int n) {
    if (n == 3) {
        const double b = s.Pop();
        const double a = s.Pop();
        const double c = s.Pop();
        s.Push(c > IfThreshold ? a : b);
    } else if (n == 2) {
        const double a = s.Pop();
        const double c = s.Pop();
        s.Push(c > IfThreshold ? a : 0);
    } else {
        for (int i = 0; i < n; ++i)
            s.Pop();
        s.Push(NaN);
    }
}

void FnSin(TUPNStack& s, int) {
    Unary(s, CalcSin);
}
void FnCos(TUPNStack& s, int) {
    Unary(s, CalcCos);
}
void FnTan(TUPNStack& s, int) {
    Unary(s, CalcTan);
}
void FnArcSin(TUPNStack& s, int) {
    Unary(s, CalcArcSin);
}
void FnArcCos(TUPNStack& s, int) {
    Unary(s, CalcArcCos);
}
void FnArcTan(TUPNStack& s, int) {
    Unary(s, CalcArcTan);
}
void FnDeg(TUPNStack& s, int) {
    Unary(s, CalcDeg);
}
void FnRad(TUPNStack& s, int) {
    Unary(s, CalcRad);
}
void FnSqrt(TUPNStack& s, int) {
    Unary(s, CalcSqrt);
}
void FnNRoot(TUPNStack& s, int) {
    Binary(s, CalcNRoot);
}
void FnEule(TUPNStack& s, int) {
    s.Push(Eule);
}
void FnLog(TUPNStack& s, int) {
    Unary(s, CalcLog);
}
void FnLn(TUPNStack& s, int) {
    Unary(s, CalcLn);
}
void FnAbs(TUPNStack& s, int) {
    Unary(s, CalcAbs);
}

void FnDateTime(TUPNStack& s, int) {
    const std::tm t = LocalNow();
    s.Push(DateNumber(t) * 1000000 + TimeNumber(t));
}
void FnDate(TUPNStack& s, int) {
    s.Push(DateNumber(LocalNow()));
}
void FnTime(TUPNStack& s, int) {
    s.Push(TimeNumber(LocalNow()));
}

// The compact form that Interpret runs: a flat list of instructions over the same stack. An
// operand that is a number or a channel is folded into the instruction that uses it, constant
// parts are computed once here with the same handlers, and "if" evaluates only the branch it
// takes unless a branch contains "sheet" (whose switch must happen whichever value is chosen).
// Operands are only reordered where one of them is a number or a channel, which cannot change
// a result.
namespace {

#define SK_COMPARE(X) X(Eq) X(Ne) X(Lt) X(Le) X(Gt) X(Ge)

// Forms of a binary instruction; "top" is the stack top, K the instruction's number, C and D its
// channels. The R forms take the leaf as the left operand.
enum TForm : int {
    fmS,  // a b -> f(a, b)
    fmK,  // top -> f(top, K)
    fmC,  // top -> f(top, C)
    fmRK, // top -> f(K, top)
    fmRC, // top -> f(C, top)
    fmCD, // push f(C, D)
    fmCK, // push f(C, K)
    fmKC, // push f(K, C)
    FormCount
};

// clang-format off
enum TCode : std::uint8_t {
    kEnd,
    kData, // never run: holds a channel for the instruction before
    kPushK,
    kPushC,
#define SK_CODES(name, expr) \
    k##name##S, k##name##K, k##name##C, k##name##RK, k##name##RC, k##name##CD, k##name##CK, k##name##KC,
    SK_BINARY(SK_CODES)
#undef SK_CODES
#define SK_CODES(name, expr) k##name, k##name##C,
    SK_UNARY(SK_CODES)
#undef SK_CODES
#define SK_CODES(name) kJumpUnless##name,
    SK_COMPARE(SK_CODES)
#undef SK_CODES
    kMin,
    kMax,
    kMinC, // over the channels of the next N instructions
    kMaxC,
    kIf2,
    kIf3,
    kJumpUnless, // pops the condition
    kJump,
    kSheet,
    kDateTime,
    kDate,
    kTime,
};
// clang-format on

struct TInstruction {
    std::uint8_t Code = kEnd;
    std::uint16_t M = 0; // second channel or jump target
    std::int32_t N = 0;  // channel or argument count
    double Value = 0;
};
static_assert(sizeof(TInstruction) == 16);

} // namespace

struct TCompiledProgram {
    std::vector<TInstruction> Code;
    bool Usable = false; // false: run the tokens themselves
};

TProgram::TProgram() = default;
TProgram::~TProgram() = default;
TProgram::TProgram(TProgram&&) noexcept = default;
TProgram& TProgram::operator=(TProgram&&) noexcept = default;

void TProgram::clear() {
    fItems.clear();
    fCompiled.reset();
}

void TProgram::push_back(TToken* token) {
    fItems.push_back(token);
    fCompiled.reset();
}

namespace {

enum TNodeKind : std::uint8_t { nkConst, nkChannel, nkBinary, nkUnary, nkFunction };

enum TBinary : int {
#define SK_NAMES(name, expr) bi##name,
    SK_BINARY(SK_NAMES)
#undef SK_NAMES
};

enum TUnary : int {
#define SK_NAMES(name, expr) un##name,
    SK_UNARY(SK_NAMES)
#undef SK_NAMES
};

struct TNode {
    TNodeKind Kind = nkConst;
    int Op = 0; // TBinary, TUnary or function Id
    double Value = 0;
    int Channel = 0;
    std::vector<int> Args;
    bool HasSheet = false;
};

int BinaryOf(TOperatorHandler h) {
    static const std::pair<TOperatorHandler, int> map[] = {
        {OpEqual, biEq},        {OpNotEqual, biNe}, {OpLessEqual, biLe}, {OpLess, biLt},
        {OpGreaterEqual, biGe}, {OpGreater, biGt},  {OpAdd, biAdd},      {OpSubtract, biSub},
        {OpMultiply, biMul},    {OpDivide, biDiv},  {OpPower, biPow},
    };
    for (const auto& [handler, op] : map)
        if (handler == h)
            return op;
    return -1;
}

// The function Id whose meaning the compact form knows for a handler.
int FunctionOf(TFunctionHandler h) {
    static const std::pair<TFunctionHandler, int> map[] = {
        {FnMin, fnMin},       {FnMax, fnMax},       {FnPi, fnPi},         {FnSheet, fnSheet},
        {FnIf, fnIf},         {FnSin, fnSin},       {FnCos, fnCos},       {FnTan, fnTan},
        {FnArcSin, fnArcSin}, {FnArcCos, fnArcCos}, {FnArcTan, fnArcTan}, {FnDeg, fnDeg},
        {FnRad, fnRad},       {FnSqrt, fnSqrt},     {FnNRoot, fnNRoot},   {FnEule, fnEule},
        {FnLog, fnLog},       {FnLn, fnLn},         {FnAbs, fnAbs},       {FnDateTime, fnDateTime},
        {FnDate, fnDate},     {FnTime, fnTime},
    };
    for (const auto& [handler, id] : map)
        if (handler == h)
            return id;
    return -1;
}

int UnaryOfFunction(int id) {
    switch (id) {
    case fnSin:
        return unSin;
    case fnCos:
        return unCos;
    case fnTan:
        return unTan;
    case fnArcSin:
        return unArcSin;
    case fnArcCos:
        return unArcCos;
    case fnArcTan:
        return unArcTan;
    case fnDeg:
        return unDeg;
    case fnRad:
        return unRad;
    case fnSqrt:
        return unSqrt;
    case fnLog:
        return unLog;
    case fnLn:
        return unLn;
    case fnAbs:
        return unAbs;
    default:
        return -1;
    }
}

// The handlers pop this many values whatever the token's ArgCount says.
int FixedArity(int id) {
    switch (id) {
    case fnPi:
    case fnEule:
    case fnDateTime:
    case fnDate:
    case fnTime:
        return 0;
    case fnNRoot:
        return 2;
    default:
        return 1;
    }
}

double CalcBinary(int op, double a, double b) {
    switch (op) {
#define SK_CASE(name, expr)                                                                                  \
    case bi##name:                                                                                           \
        return Calc##name(a, b);
        SK_BINARY(SK_CASE)
#undef SK_CASE
    }
    return NaN;
}

double CalcUnary(int op, double x) {
    switch (op) {
#define SK_CASE(name, expr)                                                                                  \
    case un##name:                                                                                           \
        return Calc##name(x);
        SK_UNARY(SK_CASE)
#undef SK_CASE
    }
    return NaN;
}

// The jump that replaces "compare a channel with a number, then test the result".
int JumpOfComparison(int op) {
    switch (op) {
#define SK_CASE(name)                                                                                        \
    case bi##name:                                                                                           \
        return kJumpUnless##name;
        SK_COMPARE(SK_CASE)
#undef SK_CASE
    default:
        return -1;
    }
}

constexpr std::size_t MaxCompiledTokens = 10000;
constexpr std::size_t MaxCode = 60000; // jump targets are 16 bits

class TCompiler {
public:
    explicit TCompiler(std::vector<TInstruction>& code) : fCode(code) {}

    bool Build(const std::vector<TToken*>& items) {
        if (items.size() > MaxCompiledTokens)
            return false;
        std::vector<int> stack;
        std::size_t walkDepth = 0; // the token walk's stack, which drops values beyond its limit
        for (const TToken* t : items) {
            walkDepth = std::max(walkDepth, stack.size() + 1);
            if (walkDepth > TUPNStack::Capacity)
                return false;
            switch (t->Kind) {
            case tkInt:
                stack.push_back(Const(static_cast<const TIntToken*>(t)->Value));
                break;
            case tkReal:
                stack.push_back(Const(static_cast<const TRealToken*>(t)->Value));
                break;
            case tkChannel: {
                const int ch = static_cast<const TChannelToken*>(t)->Channel;
                if (ch < 0 || ch >= ChannelCount)
                    return false;
                TNode n;
                n.Kind = nkChannel;
                n.Channel = ch;
                stack.push_back(Add(std::move(n)));
                break;
            }
            case tkOperator: {
                const auto* op = static_cast<const TOperatorToken*>(t);
                if (!op->Handler)
                    break; // the token walk skips it too
                const int b = BinaryOf(op->Handler);
                if (b < 0 || stack.size() < 2)
                    return false;
                TNode n;
                n.Kind = nkBinary;
                n.Op = b;
                n.Args = {stack[stack.size() - 2], stack.back()};
                stack.resize(stack.size() - 2);
                stack.push_back(Fold(std::move(n)));
                break;
            }
            case tkFunction: {
                const auto* fn = static_cast<const TFunctionToken*>(t);
                if (!fn->Handler)
                    break;
                const int id = FunctionOf(fn->Handler);
                if (id < 0)
                    return false;
                int argc;
                if (id == fnMin || id == fnMax) {
                    argc = fn->ArgCount;
                    if (argc < 1)
                        return false;
                } else if (id == fnIf) {
                    argc = fn->ArgCount;
                    if (argc != 2 && argc != 3)
                        return false;
                } else {
                    argc = FixedArity(id);
                }
                if (static_cast<int>(stack.size()) < argc)
                    return false;
                TNode n;
                if (const int u = UnaryOfFunction(id); u >= 0) {
                    n.Kind = nkUnary;
                    n.Op = u;
                } else if (id == fnNRoot) {
                    n.Kind = nkBinary;
                    n.Op = biNRoot;
                } else {
                    n.Kind = nkFunction;
                    n.Op = id;
                }
                n.Args.assign(stack.end() - argc, stack.end());
                stack.resize(stack.size() - argc);
                stack.push_back(Fold(std::move(n)));
                break;
            }
            default:
                break;
            }
        }
        // Anything but one value left would need the exact stack rules of the token walk.
        if (stack.size() != 1)
            return false;
        Emit(stack.back());
        fCode.push_back({kEnd, 0, 0, 0});
        return fMaxDepth < TUPNStack::Capacity && fCode.size() <= MaxCode;
    }

private:
    int Add(TNode n) {
        fNodes.push_back(std::move(n));
        return static_cast<int>(fNodes.size()) - 1;
    }

    int Const(double v) {
        TNode n;
        n.Kind = nkConst;
        n.Value = v;
        return Add(std::move(n));
    }

    bool IsConst(int i) const { return fNodes[i].Kind == nkConst; }
    bool IsChannel(int i) const { return fNodes[i].Kind == nkChannel; }
    bool IsLeaf(int i) const { return IsConst(i) || IsChannel(i); }

    // A node of constants is computed now; the clock and "sheet" are not constants.
    int Fold(TNode n) {
        bool sheet = n.Kind == nkFunction && n.Op == fnSheet;
        bool constant =
            !sheet && !(n.Kind == nkFunction && (n.Op == fnDateTime || n.Op == fnDate || n.Op == fnTime));
        for (int a : n.Args) {
            sheet = sheet || fNodes[a].HasSheet;
            constant = constant && IsConst(a);
        }
        n.HasSheet = sheet;
        if (!constant)
            return Add(std::move(n));
        double v = NaN;
        switch (n.Kind) {
        case nkBinary:
            v = CalcBinary(n.Op, fNodes[n.Args[0]].Value, fNodes[n.Args[1]].Value);
            break;
        case nkUnary:
            v = CalcUnary(n.Op, fNodes[n.Args[0]].Value);
            break;
        default: {
            TUPNStack s;
            const int argc = static_cast<int>(n.Args.size());
            for (int a : n.Args)
                s.Push(fNodes[a].Value);
            switch (n.Op) {
            case fnMin:
                FnMin(s, argc);
                break;
            case fnMax:
                FnMax(s, argc);
                break;
            case fnPi:
                FnPi(s, argc);
                break;
            case fnIf:
                FnIf(s, argc);
                break;
            case fnEule:
                FnEule(s, argc);
                break;
            default:
                s.Push(NaN);
                break;
            }
            v = s.Pop();
            break;
        }
        }
        return Const(v);
    }

    void Put(int code, int depthChange, std::int32_t n = 0, double v = 0, int m = 0) {
        fCode.push_back({static_cast<std::uint8_t>(code), static_cast<std::uint16_t>(m), n, v});
        fDepth += depthChange;
        fMaxDepth = std::max(fMaxDepth, fDepth);
    }

    void Target(std::size_t jump) { fCode[jump].M = static_cast<std::uint16_t>(fCode.size()); }

    static int BinaryCode(int op, TForm form) { return kAddS + FormCount * op + form; }

    void EmitBinary(const TNode& n) {
        const int a = n.Args[0], b = n.Args[1];
        const TNode &l = fNodes[a], &r = fNodes[b];
        if (IsChannel(a) && IsChannel(b))
            Put(BinaryCode(n.Op, fmCD), +1, l.Channel, 0, r.Channel);
        else if (IsChannel(a) && IsConst(b))
            Put(BinaryCode(n.Op, fmCK), +1, l.Channel, r.Value);
        else if (IsConst(a) && IsChannel(b))
            Put(BinaryCode(n.Op, fmKC), +1, r.Channel, l.Value);
        else if (IsLeaf(b)) {
            Emit(a);
            if (IsConst(b))
                Put(BinaryCode(n.Op, fmK), 0, 0, r.Value);
            else
                Put(BinaryCode(n.Op, fmC), 0, r.Channel);
        } else if (IsLeaf(a)) {
            Emit(b);
            if (IsConst(a))
                Put(BinaryCode(n.Op, fmRK), 0, 0, l.Value);
            else
                Put(BinaryCode(n.Op, fmRC), 0, l.Channel);
        } else {
            Emit(a);
            Emit(b);
            Put(BinaryCode(n.Op, fmS), -1);
        }
    }

    void Emit(int i) {
        const TNode& n = fNodes[i];
        switch (n.Kind) {
        case nkConst:
            Put(kPushK, +1, 0, n.Value);
            return;
        case nkChannel:
            Put(kPushC, +1, n.Channel);
            return;
        case nkBinary:
            EmitBinary(n);
            return;
        case nkUnary:
            if (IsChannel(n.Args[0])) {
                Put(kSin + 2 * n.Op + 1, +1, fNodes[n.Args[0]].Channel);
            } else {
                Emit(n.Args[0]);
                Put(kSin + 2 * n.Op, 0);
            }
            return;
        case nkFunction:
            EmitFunction(n);
            return;
        }
    }

    // Evaluates the condition of an "if" and jumps unless it holds; returns the jump.
    std::size_t EmitJumpUnless(int c) {
        const TNode& n = fNodes[c];
        if (n.Kind == nkBinary && JumpOfComparison(n.Op) >= 0 && IsChannel(n.Args[0]) && IsConst(n.Args[1])) {
            Put(JumpOfComparison(n.Op), 0, fNodes[n.Args[0]].Channel, fNodes[n.Args[1]].Value);
        } else {
            Emit(c);
            Put(kJumpUnless, -1);
        }
        return fCode.size() - 1;
    }

    void EmitFunction(const TNode& n) {
        const int argc = static_cast<int>(n.Args.size());
        switch (n.Op) {
        case fnIf: {
            const bool branchesPure =
                !fNodes[n.Args[1]].HasSheet && (argc < 3 || !fNodes[n.Args[2]].HasSheet);
            if (!branchesPure) {
                for (int a : n.Args)
                    Emit(a);
                Put(argc == 3 ? kIf3 : kIf2, 1 - argc);
                return;
            }
            const std::size_t jumpElse = EmitJumpUnless(n.Args[0]);
            Emit(n.Args[1]);
            const std::size_t jumpEnd = fCode.size();
            Put(kJump, -1); // the other branch starts from the same depth
            Target(jumpElse);
            if (argc == 3)
                Emit(n.Args[2]);
            else
                Put(kPushK, +1, 0, 0);
            Target(jumpEnd);
            return;
        }
        case fnMin:
        case fnMax: {
            bool channels = true;
            for (int a : n.Args)
                channels = channels && IsChannel(a);
            if (channels) {
                Put(n.Op == fnMin ? kMinC : kMaxC, +1, argc);
                for (int a : n.Args)
                    Put(kData, 0, fNodes[a].Channel);
                return;
            }
            for (int a : n.Args)
                Emit(a);
            Put(n.Op == fnMin ? kMin : kMax, 1 - argc, argc);
            return;
        }
        case fnSheet:
            Emit(n.Args[0]);
            Put(kSheet, 0);
            return;
        case fnDateTime:
            Put(kDateTime, +1);
            return;
        case fnDate:
            Put(kDate, +1);
            return;
        case fnTime:
            Put(kTime, +1);
            return;
        default: // constants, folded already
            Put(kPushK, +1, 0, NaN);
            return;
        }
    }

    std::vector<TInstruction>& fCode;
    std::vector<TNode> fNodes;
    int fDepth = 0;
    int fMaxDepth = 0;
};

} // namespace

void TProgram::Prepare() const {
    if (fCompiled)
        return;
    auto c = std::make_unique<TCompiledProgram>();
    TCompiler compiler(c->Code);
    c->Usable = compiler.Build(fItems);
    if (!c->Usable)
        c->Code.clear();
    fCompiled = std::move(c);
}

namespace {
// Runs compiled code on the stack's items and returns the result. KeepCount: leave in the
// stack's count what the token walk would (a run of programs sets it once, after the last).
template <bool KeepCount>
[[gnu::always_inline]] inline double RunCode(const TInstruction* const code, const TKanal* const k,
                                             TUPNStack& stack) {
    double* const base = stack.Items.data(); // Items[0] is unused: sp == base is empty
    double* sp = base;
    for (const TInstruction* ip = code;; ++ip) {
        switch (ip->Code) {
        case kEnd: {
            if constexpr (!KeepCount)
                return *sp; // the compiler lets a program end with exactly one value
            const int count = static_cast<int>(sp - base);
            stack.Count = count > 0 ? count - 1 : 0;
            return count > 0 ? *sp : 0;
        }
        case kData:
            break;
        case kPushK:
            *++sp = ip->Value;
            break;
        case kPushC:
            *++sp = k[ip->N].Value;
            break;
#define SK_CASES(name, expr)                                                                                 \
    case k##name##S:                                                                                         \
        sp[-1] = Calc##name(sp[-1], sp[0]);                                                                  \
        --sp;                                                                                                \
        break;                                                                                               \
    case k##name##K:                                                                                         \
        *sp = Calc##name(*sp, ip->Value);                                                                    \
        break;                                                                                               \
    case k##name##C:                                                                                         \
        *sp = Calc##name(*sp, k[ip->N].Value);                                                               \
        break;                                                                                               \
    case k##name##RK:                                                                                        \
        *sp = Calc##name(ip->Value, *sp);                                                                    \
        break;                                                                                               \
    case k##name##RC:                                                                                        \
        *sp = Calc##name(k[ip->N].Value, *sp);                                                               \
        break;                                                                                               \
    case k##name##CD:                                                                                        \
        *++sp = Calc##name(k[ip->N].Value, k[ip->M].Value);                                                  \
        break;                                                                                               \
    case k##name##CK:                                                                                        \
        *++sp = Calc##name(k[ip->N].Value, ip->Value);                                                       \
        break;                                                                                               \
    case k##name##KC:                                                                                        \
        *++sp = Calc##name(ip->Value, k[ip->N].Value);                                                       \
        break;
            SK_BINARY(SK_CASES)
#undef SK_CASES
#define SK_CASES(name, expr)                                                                                 \
    case k##name:                                                                                            \
        *sp = Calc##name(*sp);                                                                               \
        break;                                                                                               \
    case k##name##C:                                                                                         \
        *++sp = Calc##name(k[ip->N].Value);                                                                  \
        break;
            SK_UNARY(SK_CASES)
#undef SK_CASES
#define SK_CASES(name)                                                                                       \
    case kJumpUnless##name:                                                                                  \
        if (!(Calc##name(k[ip->N].Value, ip->Value) > IfThreshold))                                          \
            ip = code + ip->M - 1;                                                                           \
        break;
            SK_COMPARE(SK_CASES)
#undef SK_CASES
        case kMin:
        case kMax: {
            // Same order as the handler: the last argument first.
            const int n = ip->N;
            double r = *sp;
            if (ip->Code == kMin) {
                for (int i = 1; i < n; ++i)
                    if (sp[-i] < r)
                        r = sp[-i];
            } else {
                for (int i = 1; i < n; ++i)
                    if (sp[-i] > r)
                        r = sp[-i];
            }
            sp -= n - 1;
            *sp = r;
            break;
        }
        case kMinC:
        case kMaxC: {
            const int n = ip->N;
            const TInstruction* arg = ip + 1;
            double r = k[arg[n - 1].N].Value;
            if (ip->Code == kMinC) {
                for (int i = n - 2; i >= 0; --i)
                    if (const double v = k[arg[i].N].Value; v < r)
                        r = v;
            } else {
                for (int i = n - 2; i >= 0; --i)
                    if (const double v = k[arg[i].N].Value; v > r)
                        r = v;
            }
            *++sp = r;
            ip += n;
            break;
        }
        case kIf2:
            sp[-1] = sp[-1] > IfThreshold ? sp[0] : 0;
            --sp;
            break;
        case kIf3:
            sp[-2] = sp[-2] > IfThreshold ? sp[-1] : sp[0];
            sp -= 2;
            break;
        case kJumpUnless:
            if (!(*sp-- > IfThreshold))
                ip = code + ip->M - 1;
            break;
        case kJump:
            ip = code + ip->M - 1;
            break;
        case kSheet:
        case kDateTime:
        case kDate:
        case kTime: {
            // Rare and slow anyway: run the handler on the stack itself.
            stack.Count = static_cast<int>(sp - base);
            switch (ip->Code) {
            case kSheet:
                FnSheet(stack, 1);
                break;
            case kDateTime:
                FnDateTime(stack, 0);
                break;
            case kDate:
                FnDate(stack, 0);
                break;
            default:
                FnTime(stack, 0);
                break;
            }
            sp = base + stack.Count;
            break;
        }
        }
    }
}
} // namespace

double TInterpreter::Interpret() {
#ifdef SKOPRA_DIAGNOSTICS
    InterpretTokens();
    return Result;
#else
    if (!Program || !Terminal) {
        InterpretTokens();
        return Result;
    }
    if (!Program->fCompiled) [[unlikely]]
        Program->Prepare();
    const TCompiledProgram& compiled = *Program->fCompiled;
    if (!compiled.Usable) {
        InterpretTokens();
        return Result;
    }
    Result = RunCode<true>(compiled.Code.data(), Terminal->Kanal.data(), Stack);
    return Result;
#endif
}

void TInterpreter::InterpretEach(const TProgram* const* programs, double* results, std::size_t count) {
    if (count == 0)
        return;
#ifndef SKOPRA_DIAGNOSTICS
    if (Terminal) {
        // One entry for the lot: the checks and the state a caller can see (Program, Result, the
        // stack's count) are paid once, for the last program.
        const TKanal* const k = Terminal->Kanal.data();
        bool compiledLast = false;
        for (std::size_t i = 0; i < count; ++i) {
            const TCompiledProgram* c = programs[i]->fCompiled.get();
            compiledLast = c && c->Usable;
            if (compiledLast) [[likely]] {
                results[i] = RunCode<false>(c->Code.data(), k, Stack);
            } else {
                Program = programs[i];
                results[i] = Interpret(); // prepares it first, or walks its tokens
            }
        }
        Program = programs[count - 1];
        Result = results[count - 1];
        if (compiledLast)
            Stack.Count = 0; // a compiled program ends with its one value, which was taken
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        Program = programs[i];
        results[i] = Interpret();
    }
}

void TInterpreter::InterpretTokens() {
    SK_TRACE("## Interpreting");
    Stack.Clear();
    if (Program) {
        for (const TToken* t : *Program) {
            switch (t->Kind) {
            case tkInt: {
                const int v = static_cast<const TIntToken*>(t)->Value;
                SK_TRACE("PUSH_Int(", std::to_string(v), ")");
                Stack.Push(v);
                break;
            }
            case tkReal: {
                const double v = static_cast<const TRealToken*>(t)->Value;
                SK_TRACE("PUSH_Real(", FloatToStr(v), ")");
                Stack.Push(v);
                break;
            }
            case tkChannel: {
                const int ch = static_cast<const TChannelToken*>(t)->Channel;
                const double v = (Terminal && ch >= 0 && ch < ChannelCount) ? Terminal->Kanal[ch].Value : 0;
                SK_TRACE("Channel(CH", std::to_string(ch) + ":", FloatToStr(v), ")");
                Stack.Push(v);
                break;
            }
            case tkOperator: {
                const auto* op = static_cast<const TOperatorToken*>(t);
                [[maybe_unused]] const std::string_view name =
                    OperatorTable.Has(op->Id) ? std::string_view(OperatorTable[op->Id].Name) : "";
                if (op->Handler) {
                    SK_TRACE("Oprt(", name, ")");
                    op->Handler(Stack);
                } else {
                    SK_TRACE("Unknown Operator ", name);
                }
                break;
            }
            case tkFunction: {
                const auto* fn = static_cast<const TFunctionToken*>(t);
                [[maybe_unused]] const std::string_view name =
                    FunctionTable.Has(fn->Id) ? std::string_view(FunctionTable[fn->Id].Name) : "";
                if (fn->Handler) {
                    SK_TRACE("Fct(", name, ")");
                    fn->Handler(Stack, fn->ArgCount);
                } else {
                    SK_TRACE("Unknown Function ", name);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    Result = Stack.Pop();
    SK_TRACE("Result = ", FloatToStr(Result));
    SK_TRACE("End Interpreting");
}

} // namespace skopra
