/*
 * Evaluates formulas stored in reverse Polish order on one shared value stack. Interpret normally
 * runs a program's compact code through RunCode, preparing that code first if it is absent.
 * Without a program or terminal, with code not marked usable, or in a diagnostics build,
 * InterpretTokens walks the tokens and calls the handler stored in each operator or function
 * token. Both paths must give the same number, so a change to a handler's operand order, NaN
 * behaviour or threshold has to be repeated in RunCode. InterpretEach runs a series of programs
 * and settles the shared state once, after the last.
 */
#include "UInterpreter.h"

#include "UCompactForm.h"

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

// Interpreter keeps a reference to this stack, so the handlers and RunCode share its items and one
// evaluation must end before the next begins.
TUPNStack UPNStack;
TInterpreter Interpreter(UPNStack);
TSheetSwitch* SheetSwitch = nullptr;

using namespace upn;

// Count rises before the store because position 1 is the first one used. It rises even for a
// dropped value, which keeps later pops paired with their pushes: after 1002 pushes, two pops give
// 0 and the third gives the value at position 1000.
void TUPNStack::Push(double value) {
    ++Count;
    if (Count >= Capacity)
        SK_TRACE("Overflow of UPNStack, max 1000 Items");
    if (Count <= Capacity)
        Items[Count] = value;
}

// On an empty stack Count stays at 0 instead of going negative, so a handler short of operands
// works with zeros and the next push still lands at position 1.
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

// The right operand was pushed last and comes off first: with 7 and then 2 on the stack, b is 2, a
// is 7 and f(7, 2) is called. The pops are separate statements because C++ does not fix the order
// in which call arguments are evaluated.
template <class F> void Binary(TUPNStack& s, F f) {
    const double b = s.Pop();
    const double a = s.Pop();
    s.Push(f(a, b));
}

template <class F> void Unary(TUPNStack& s, F f) {
    s.Push(f(s.Pop()));
}

// localtime_r fills the caller's own tm, while localtime uses a buffer shared by the whole
// process. That matters because formulas can run on a reader thread.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// tm_year counts from 1900 and tm_mon from 0, hence the two corrections. Fields 100, 0 and 5 give
// 2000 * 10000 + 1 * 100 + 5 = 20000105.
double DateNumber(const std::tm& t) {
    return double(t.tm_year + 1900) * 10000 + double(t.tm_mon + 1) * 100 + t.tm_mday;
}

// Minutes and seconds take two decimal digits each: 14 h 5 min 9 s becomes 140000 + 500 + 9 =
// 140509.
double TimeNumber(const std::tm& t) {
    return double(t.tm_hour) * 10000 + t.tm_min * 100 + t.tm_sec;
}

// min and max: the last argument is the start, so a NaN there survives every comparison while
// a NaN elsewhere never wins one.
template <class Better> void Extreme(TUPNStack& s, int argCount, Better better) {
    // Nothing is popped here, but a value is still pushed, because the surrounding expression
    // expects one result from the call.
    if (argCount < 1) {
        s.Push(NaN);
        return;
    }
    // For min(3, 1, 2), r starts at 2, then 1 replaces it and 3 does not. Exactly argCount values
    // are taken, so a wrong count would eat operands of the surrounding expression or leave some
    // behind.
    double r = s.Pop();
    for (int i = 1; i < argCount; ++i) {
        const double v = s.Pop();
        if (better(v, r))
            r = v;
    }
    s.Push(r);
}

} // namespace

// The operator handlers only fetch operands and store the result. The arithmetic belongs in the
// Calc functions, which RunCode calls directly; anything added here would change the token walk
// alone.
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

// The strict comparison keeps the value popped earlier on a tie, which can only matter for 0 and
// -0. The min and max cases in RunCode compare the same way.
void FnMin(TUPNStack& s, int n) {
    Extreme(s, n, [](double v, double r) { return v < r; });
}
void FnMax(TUPNStack& s, int n) {
    Extreme(s, n, [](double v, double r) { return v > r; });
}
// Handlers with a fixed number of arguments leave the count unnamed and pop their own number
// regardless of it.
void FnPi(TUPNStack& s, int) {
    s.Push(Pi);
}

// The range test must precede the cast, since converting a double that does not fit into an int is
// undefined behaviour. 2.9 gives index 1; 0.5 and NaN give -1, which is still passed to
// SwitchSheet.
void FnSheet(TUPNStack& s, int) {
    const double n = s.Pop();
    // Truncated towards zero; anything below 1 (or NaN, or huge) names no worksheet.
    const int index = (n >= 1 && n < 2147483648.0) ? static_cast<int>(n) - 1 : -1;
    s.Push(SheetSwitch ? SheetSwitch->SwitchSheet(index) : 0);
}

// The arguments come off in reverse, so the condition is last. A NaN condition fails the
// comparison and selects b, or 0 in the form with two arguments.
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
        // Any other count still has its arguments removed, so that the call leaves one value at
        // the depth the surrounding expression expects.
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

// One clock reading serves both halves; two could straddle midnight and join the old date to the
// new time. The factor makes room for six digits of time: 20000105 and 140509 give 20000105140509,
// which a double holds exactly.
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


namespace {
// Runs compiled code on the stack's items and returns the result. KeepCount: leave in the
// stack's count what the token walk would (a run of programs sets it once, after the last).
template <bool KeepCount>
[[gnu::always_inline]] inline double RunCode(const TInstruction* const code, const TKanal* const k,
                                             TUPNStack& stack) {
    // The depth is sp - base while the code runs, and Count is not kept up to date. Neither pushes
    // nor channel numbers are range-checked here; both callers pass only code whose Usable flag is
    // set.
    double* const base = stack.Items.data(); // Items[0] is unused: sp == base is empty
    double* sp = base;
    for (const TInstruction* ip = code;; ++ip) {
        switch (ip->Code) {
        case kEnd: {
            // The compiler lets a program end with exactly one value, which the walk would pop.
            if constexpr (KeepCount)
                stack.Count = 0;
            return *sp;
        }
        case kData:
            break;
        case kPushK:
            *++sp = ip->Value;
            break;
        case kPushC:
            *++sp = k[ip->N].Value;
            break;
// The suffix tells where the operands are: S both on the stack, K or C a constant or channel on
// the right, RK or RC the same on the left, CD two channels, CK and KC one of each in that order.
// With 4 on top and Value 10, the K form calls the function with (4, 10) and RK with (10, 4). S
// shrinks the stack by one, and CD, CK and KC grow it by one.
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
            // Each operation in the list gets all eight forms, so a new entry needs a Calc
            // function of the same name.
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
            // The result overwrites the first argument: with n = 3, sp drops by 2 and three values
            // become one.
            sp -= n - 1;
            *sp = r;
            break;
        }
        case kMinC:
        case kMaxC: {
            const int n = ip->N;
            // The channel arguments follow as n instructions of their own, in written order, so
            // arg[n - 1] is the last one and supplies the starting value.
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
            // Steps over the argument instructions. At index 4 with n = 3 they occupy 5 to 7, so
            // ip becomes 7 and the loop's ++ip continues at 8.
            ip += n;
            break;
        }
        case kIf2:
            sp[-1] = sp[-1] > IfThreshold ? sp[0] : 0;
            --sp;
            break;
        case kIf3:
            // Both branches have been computed by now; the chosen one overwrites the condition.
            sp[-2] = sp[-2] > IfThreshold ? sp[-1] : sp[0];
            sp -= 2;
            break;
        case kJumpUnless:
            // The condition is popped whether or not the jump is taken. The test is !(x > limit)
            // rather than x <= limit so that NaN jumps too, as FnIf treats it as not met. M counts
            // from the start of the code, and the loop still adds one: M = 9 sets ip to 8, and 9
            // runs next.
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
        // This drops the check for unknown codes, so running a code that has no case here is
        // undefined behaviour. Add the case before anything emits a new code.
        default: // every code is one of the above
            __builtin_unreachable();
        }
    }
}
} // namespace

double TInterpreter::Interpret() {
#ifdef SKOPRA_DIAGNOSTICS
    InterpretTokens();
    return Result;
#else
    // With no Program the walk finds an empty stack and Result becomes 0. With no Terminal it
    // reads channels as 0, whereas RunCode indexes Kanal directly.
    if (!Program || !Terminal) {
        InterpretTokens();
        return Result;
    }
    // A program changed since its last run, or never prepared, pays for its preparation here,
    // once.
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

// A count of 0 leaves Program and Result untouched. The programs run in array order, so worksheet
// switches are requested in that order as well.
void TInterpreter::InterpretEach(const TProgram* const* programs, double* results, std::size_t count) {
    if (count == 0)
        return;
#ifndef SKOPRA_DIAGNOSTICS
    if (Terminal) {
        // One entry for the lot: the checks and the state a caller can see (Program, Result, the
        // stack's count) are paid once, for the last program.
        const TKanal* const k = Terminal->Kanal.data();
        TUPNStack& stack = Stack;
        for (std::size_t i = 0; i < count; ++i) {
            const TCompiledProgram* c = programs[i]->fCompiled.get();
            if (c && c->Usable) [[likely]] {
                // A date, time or sheet call may leave Count above 0 between programs. That does
                // not affect the next one: RunCode starts from the base, and the token walk clears
                // the stack.
                results[i] = RunCode<false>(c->Code.data(), k, stack);
            } else {
                // Interpret takes its input from the member, so Program must be set before the
                // call.
                Program = programs[i];
                results[i] = Interpret(); // prepares it first, or walks its tokens
            }
        }
        // Needed even if Interpret ran above, because it may have done so for an earlier program.
        Program = programs[count - 1];
        Result = results[count - 1];
        // Prepared by now: a compiled program ends with its one value, which was taken.
        if (Program->fCompiled->Usable)
            Stack.Count = 0;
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
    // Drops whatever an earlier evaluation left, so positions start at 1 again.
    Stack.Clear();
    if (Program) {
        for (const TToken* t : *Program) {
            // Kind alone decides the casts below, so it must match the token's real class; the
            // token constructors see to that.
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
                // An unusable channel number still pushes a value, so the operator that follows
                // finds its operand.
                const double v = (Terminal && ch >= 0 && ch < ChannelCount) ? Terminal->Kanal[ch].Value : 0;
                SK_TRACE("Channel(CH", std::to_string(ch) + ":", FloatToStr(v), ")");
                Stack.Push(v);
                break;
            }
            case tkOperator: {
                const auto* op = static_cast<const TOperatorToken*>(t);
                [[maybe_unused]] const std::string_view name =
                    OperatorTable.Has(op->Id) ? std::string_view(OperatorTable[op->Id].Name) : "";
                // A token without a handler neither pops nor pushes.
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
    // An empty stack gives 0. Surplus values stay until the next Clear.
    Result = Stack.Pop();
    SK_TRACE("Result = ", FloatToStr(Result));
    SK_TRACE("End Interpreting");
}

} // namespace skopra
