#pragma once
// The value stack, the interpreter and the handlers of every operator and function.
//
// Interpret runs on an interface's reader thread inside Terminal->Lock (or on the
// user-interface thread holding that lock); it reads channel values from Terminal->Kanal and
// allocates nothing.

#include "ULexer.h"

#include <array>

namespace skopra {

class TUPNStack {
public:
    static constexpr int Capacity = 1000;
    // A push beyond Capacity is dropped, but Count still grows.
    void Push(double value);
    // 0 on an empty stack, and for a value that was dropped.
    double Pop();
    void Clear() { Count = 0; }

    int Count = 0;
    std::array<double, Capacity + 1> Items{}; // used from position 1
};

// Worksheet switching for the function "sheet", implemented by the worksheet tabs. Called on a
// reader thread under Terminal->Lock: an implementation must not touch widgets there; it queues
// the switch to the user-interface thread and answers from state it keeps safe to read.
class TSheetSwitch {
public:
    virtual ~TSheetSwitch() = default;
    // index counts from 0 and may be anything (-1 for a number that is no index at all).
    // Queues the selection of worksheet index if it exists and is not already the one to be
    // shown; returns the 1-based number of the worksheet shown once the queued switches are done.
    virtual int SwitchSheet(int index) = 0;
};

// Set at start-up; without it "sheet" changes nothing and gives 0.
extern TSheetSwitch* SheetSwitch;

class TInterpreter {
public:
    explicit TInterpreter(TUPNStack& stack) : Stack(stack) {}

    const TProgram* Program = nullptr; // input
    double Result = 0;                 // output

    // Also returns Result.
    double Interpret();
    // Interprets programs[0..count) in order, as Interpret would each (Program and Result are
    // the last one's afterwards), and puts their results into results.
    void InterpretEach(const TProgram* const* programs, double* results, std::size_t count);
    // Walks the tokens one by one with the full trace. Interpret gives the same Result; it uses
    // this walk itself when diagnostics are built in.
    void InterpretTokens();

    TUPNStack& Stack;
};

extern TUPNStack UPNStack;
extern TInterpreter Interpreter;

// Operator handlers: pop b, then a; push the result.
void OpEqual(TUPNStack& s);
void OpNotEqual(TUPNStack& s);
void OpLessEqual(TUPNStack& s);
void OpLess(TUPNStack& s);
void OpGreaterEqual(TUPNStack& s);
void OpGreater(TUPNStack& s);
void OpAdd(TUPNStack& s);
void OpSubtract(TUPNStack& s);
void OpMultiply(TUPNStack& s);
void OpDivide(TUPNStack& s);
void OpPower(TUPNStack& s);

// Function handlers, in table order.
void FnMin(TUPNStack& s, int argCount);
void FnMax(TUPNStack& s, int argCount);
void FnPi(TUPNStack& s, int argCount);
void FnSheet(TUPNStack& s, int argCount);
void FnIf(TUPNStack& s, int argCount);
void FnSin(TUPNStack& s, int argCount);
void FnCos(TUPNStack& s, int argCount);
void FnTan(TUPNStack& s, int argCount);
void FnArcSin(TUPNStack& s, int argCount);
void FnArcCos(TUPNStack& s, int argCount);
void FnArcTan(TUPNStack& s, int argCount);
void FnDeg(TUPNStack& s, int argCount);
void FnRad(TUPNStack& s, int argCount);
void FnSqrt(TUPNStack& s, int argCount);
void FnNRoot(TUPNStack& s, int argCount);
void FnEule(TUPNStack& s, int argCount);
void FnLog(TUPNStack& s, int argCount);
void FnLn(TUPNStack& s, int argCount);
void FnAbs(TUPNStack& s, int argCount);
void FnDateTime(TUPNStack& s, int argCount);
void FnDate(TUPNStack& s, int argCount);
void FnTime(TUPNStack& s, int argCount);

} // namespace skopra
