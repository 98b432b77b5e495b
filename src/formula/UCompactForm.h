#pragma once
// The compact form that Interpret runs, shared by its compiler and the interpreter: a flat list of instructions over the same stack. An
// operand that is a number or a channel is folded into the instruction that uses it, constant
// parts are computed once by the compiler with the same handlers, and "if" evaluates only the branch it
// takes unless a branch contains "sheet" (whose switch must happen whichever value is chosen).
// Operands are only reordered where one of them is a number or a channel, which cannot change
// a result.

#include "ULexer.h"
#include "uTrace.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace skopra {
namespace upn {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Pi = 3.141592653589793;
constexpr double Eule = 2.718281828459045;
constexpr double IfThreshold = 0.000001;

inline double Divide(double a, double b) {
    if (b == 0) {
        SK_TRACE("Runtime error: Divide by zero");
        return NaN;
    }
    return a / b;
}

inline double Truth(bool b) {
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

} // namespace upn

struct TCompiledProgram {
    std::vector<upn::TInstruction> Code;
    bool Usable = false; // false: run the tokens themselves
};

} // namespace skopra
