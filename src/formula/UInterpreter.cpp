#include "UInterpreter.h"

#include "uConvert.h"
#include "uTerminal.h"
#include "uTrace.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace skopra {

TUPNStack UPNStack;
TInterpreter Interpreter(UPNStack);
TSheetSwitch* SheetSwitch = nullptr;

struct TCompiledProgram {};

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

void TProgram::Prepare() const {}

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

double Truth(bool b) { return b ? 1.0 : 0.0; }

template <class F> void Binary(TUPNStack& s, F f) {
    const double b = s.Pop();
    const double a = s.Pop();
    s.Push(f(a, b));
}

template <class F> void Unary(TUPNStack& s, F f) { s.Push(f(s.Pop())); }

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

double DateNumber(const std::tm& t) {
    return double(t.tm_year + 1900) * 10000 + double(t.tm_mon + 1) * 100 + t.tm_mday;
}

double TimeNumber(const std::tm& t) { return double(t.tm_hour) * 10000 + t.tm_min * 100 + t.tm_sec; }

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

void OpEqual(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a == b); }); }
// Not "a != b": every comparison with a NaN is false, this one too.
void OpNotEqual(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a < b || a > b); }); }
void OpLessEqual(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a <= b); }); }
void OpLess(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a < b); }); }
void OpGreaterEqual(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a >= b); }); }
void OpGreater(TUPNStack& s) { Binary(s, [](double a, double b) { return Truth(a > b); }); }
void OpAdd(TUPNStack& s) { Binary(s, [](double a, double b) { return a + b; }); }
void OpSubtract(TUPNStack& s) { Binary(s, [](double a, double b) { return a - b; }); }
void OpMultiply(TUPNStack& s) { Binary(s, [](double a, double b) { return a * b; }); }
void OpDivide(TUPNStack& s) { Binary(s, Divide); }
void OpPower(TUPNStack& s) { Binary(s, [](double a, double b) { return std::pow(a, b); }); }

void FnMin(TUPNStack& s, int n) { Extreme(s, n, [](double v, double r) { return v < r; }); }
void FnMax(TUPNStack& s, int n) { Extreme(s, n, [](double v, double r) { return v > r; }); }
void FnPi(TUPNStack& s, int) { s.Push(Pi); }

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

void FnSin(TUPNStack& s, int) { Unary(s, [](double x) { return std::sin(x); }); }
void FnCos(TUPNStack& s, int) { Unary(s, [](double x) { return std::cos(x); }); }
void FnTan(TUPNStack& s, int) { Unary(s, [](double x) { return std::tan(x); }); }
void FnArcSin(TUPNStack& s, int) {
    Unary(s, [](double x) { return x >= -1 && x <= 1 ? std::asin(x) : NaN; });
}
void FnArcCos(TUPNStack& s, int) {
    Unary(s, [](double x) { return x >= -1 && x <= 1 ? std::acos(x) : NaN; });
}
void FnArcTan(TUPNStack& s, int) { Unary(s, [](double x) { return std::atan(x); }); }
void FnDeg(TUPNStack& s, int) { Unary(s, [](double x) { return x * 180 / Pi; }); }
void FnRad(TUPNStack& s, int) { Unary(s, [](double x) { return x * Pi / 180; }); }
void FnSqrt(TUPNStack& s, int) { Unary(s, [](double x) { return x >= 0 ? std::sqrt(x) : NaN; }); }
void FnNRoot(TUPNStack& s, int) {
    Binary(s, [](double x, double n) { return x >= 0 ? std::pow(x, 1 / n) : NaN; });
}
void FnEule(TUPNStack& s, int) { s.Push(Eule); }
void FnLog(TUPNStack& s, int) { Unary(s, [](double x) { return x > 0 ? std::log10(x) : NaN; }); }
void FnLn(TUPNStack& s, int) { Unary(s, [](double x) { return x > 0 ? std::log(x) : NaN; }); }
void FnAbs(TUPNStack& s, int) { Unary(s, [](double x) { return std::fabs(x); }); }

void FnDateTime(TUPNStack& s, int) {
    const std::tm t = LocalNow();
    s.Push(DateNumber(t) * 1000000 + TimeNumber(t));
}
void FnDate(TUPNStack& s, int) { s.Push(DateNumber(LocalNow())); }
void FnTime(TUPNStack& s, int) { s.Push(TimeNumber(LocalNow())); }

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
                const double v =
                    (Terminal && ch >= 0 && ch < ChannelCount) ? Terminal->Kanal[ch].Value : 0;
                SK_TRACE("Channel(CH", std::to_string(ch) + ":", FloatToStr(v), ")");
                Stack.Push(v);
                break;
            }
            case tkOperator: {
                const auto* op = static_cast<const TOperatorToken*>(t);
                [[maybe_unused]] const std::string name =
                    OperatorTable.Has(op->Id) ? OperatorTable[op->Id].Name : std::string();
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
                [[maybe_unused]] const std::string name =
                    FunctionTable.Has(fn->Id) ? FunctionTable[fn->Id].Name : std::string();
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

void TInterpreter::Interpret() { InterpretTokens(); }

} // namespace skopra
