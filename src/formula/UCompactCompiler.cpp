// Turns a formula's reverse Polish tokens into the compact form the interpreter runs.
#include "UCompactForm.h"
#include "UInterpreter.h"
#include "uTerminal.h"

#include <algorithm>
#include <memory>

namespace skopra {

using namespace upn;

TProgram::TProgram() = default;
TProgram::~TProgram() = default;
TProgram::TProgram(TProgram&&) noexcept = default;
TProgram& TProgram::operator=(TProgram&&) noexcept = default;

// Only the list is emptied: it holds plain pointers, and the tokens are not deleted here. The
// compiled form goes with it, since it describes the tokens that were listed.
void TProgram::clear() {
    fItems.clear();
    fCompiled.reset();
}

void TProgram::push_back(TToken* token) {
    fItems.push_back(token);
    // Prepare returns at once while a compiled form exists, so without this reset a program would
    // go on running without the new token.
    fCompiled.reset();
}

namespace {

enum TNodeKind : std::uint8_t { nkConst, nkChannel, nkBinary, nkUnary, nkFunction };

// The values follow the order of SK_BINARY, the list that also lays out the instruction codes.
// BinaryCode computes codes from them, so both must keep coming from that one list.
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

// One node of the expression tree. Args holds indexes into fNodes, the leftmost operand first;
// Value counts only for nkConst and Channel only for nkChannel. HasSheet is true if "sheet" occurs
// here or anywhere below.
struct TNode {
    TNodeKind Kind = nkConst;
    int Op = 0; // TBinary, TUnary or function Id
    double Value = 0;
    int Channel = 0;
    std::vector<int> Args;
    bool HasSheet = false;
};

// Operators are recognised by handler address. An unknown one gives -1, on which Build gives up
// and the tokens are run instead. NRoot is missing because it arrives as a function, not as an
// operator.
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
    // Besides the one-argument functions this covers "sheet". Min, max and "if" never ask here:
    // Build takes their count from the token.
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

// Emit recurses once per tree level, and a long chain of additions is about as deep as it has
// operators, so this limit bounds the recursion too.
constexpr std::size_t MaxCompiledTokens = 10000;
// Target narrows to 16 bits without checking. Build compares the final size with this limit and
// rejects code whose targets could have been cut off.
constexpr std::size_t MaxCode = 60000; // jump targets are 16 bits

// Works in two passes: Build replays the tokens with node indexes in place of values, which yields
// a tree, and Emit then walks that tree and writes instructions. Nodes and depth counts are not
// reset, so an object serves for one Build.
class TCompiler {
public:
    explicit TCompiler(std::vector<TInstruction>& code) : fCode(code) {}

    // False means the formula must be run from its tokens; the code may then hold a partial
    // result, which Prepare clears. Example: the tokens channel 5, number 2, add become nodes 0, 1
    // and 2, and the output is kAddCK with N = 5 and Value = 2, then kEnd.
    bool Build(const std::vector<TToken*>& items) {
        if (items.size() > MaxCompiledTokens)
            return false;
        std::vector<int> stack;
        std::size_t walkDepth = 0; // the token walk's stack, which drops values beyond its limit
        for (const TToken* t : items) {
            // Each token is counted as if it pushed a value, so an operator that finds three
            // values counts as four. The estimate may be too high, which costs only the compact
            // form, never a wrong result.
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
                // The right operand is on top: 7 5 - gives Args {7, 5}, hence 7 - 5.
                n.Args = {stack[stack.size() - 2], stack.back()};
                stack.resize(stack.size() - 2);
                stack.push_back(Fold(std::move(n)));
                break;
            }
            case tkFunction: {
                const auto* fn = static_cast<const TFunctionToken*>(t);
                // A function without a handler is passed over and its arguments stay on the stack.
                // If that leaves more than one value at the end, the formula is rejected below.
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
                    // As a binary node the root gets the same leaf forms as the operators, so a
                    // channel or number operand needs no push of its own.
                    n.Kind = nkBinary;
                    n.Op = biNRoot;
                } else {
                    n.Kind = nkFunction;
                    n.Op = id;
                }
                // The deepest value is the first argument. With no arguments the range is empty
                // and nothing is removed.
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
    // Nodes are named by index because growing the vector may move them. Emission holds references
    // into it, which stay valid only because no node is added by then.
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
            // The mark climbs to each enclosing node, so an "if" sees a "sheet" buried deep in a
            // branch by looking at the branch's top node alone.
            sheet = sheet || fNodes[a].HasSheet;
            constant = constant && IsConst(a);
        }
        n.HasSheet = sheet;
        // A node without arguments, such as Pi, passes the loop as constant and is folded. For 2 *
        // 3 + channel 4 the product becomes the number 6, and the sum later needs just one kAddKC.
        // The nodes of 2 and 3 stay in fNodes, but nothing refers to them any more.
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
            // These functions have no Calc version, so their handlers run on a small stack of
            // their own, filled in argument order.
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

    // depthChange is the net effect on the run-time stack. The running sum gives the peak that
    // Build compares with the stack's capacity, so a wrong value here would falsify that check.
    void Put(int code, int depthChange, std::int32_t n = 0, double v = 0, int m = 0) {
        fCode.push_back({static_cast<std::uint8_t>(code), static_cast<std::uint16_t>(m), n, v});
        fDepth += depthChange;
        fMaxDepth = std::max(fMaxDepth, fDepth);
    }

    // Points an earlier jump at the next instruction to be written, so it must be called just
    // before the code that is to be jumped to.
    void Target(std::size_t jump) { fCode[jump].M = static_cast<std::uint16_t>(fCode.size()); }

    // Each operator owns FormCount consecutive codes in the order of TForm. kMulCK, for example,
    // is kAddS + 8 * 2 + 6.
    static int BinaryCode(int op, TForm form) { return kAddS + FormCount * op + form; }

    void EmitBinary(const TNode& n) {
        const int a = n.Args[0], b = n.Args[1];
        const TNode &l = fNodes[a], &r = fNodes[b];
        // Two leaves take a single instruction and no pushes. Two numbers never get here, as Fold
        // has already computed them.
        if (IsChannel(a) && IsChannel(b))
            Put(BinaryCode(n.Op, fmCD), +1, l.Channel, 0, r.Channel);
        else if (IsChannel(a) && IsConst(b))
            Put(BinaryCode(n.Op, fmCK), +1, l.Channel, r.Value);
        else if (IsConst(a) && IsChannel(b))
            Put(BinaryCode(n.Op, fmKC), +1, r.Channel, l.Value);
        else if (IsLeaf(b)) {
            // Only the left side needs the stack: (c1 * c2) - 3 becomes kMulCD, then kSubK.
            Emit(a);
            if (IsConst(b))
                Put(BinaryCode(n.Op, fmK), 0, 0, r.Value);
            else
                Put(BinaryCode(n.Op, fmC), 0, r.Channel);
        } else if (IsLeaf(a)) {
            // The R forms keep the leaf on the left: 10 - (c1 * c2) becomes kMulCD, then kSubRK,
            // which computes 10 - top.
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
                // Unary codes come in pairs, the stack form and then the channel form; for Sqrt,
                // operation 8, they are kSin + 16 and kSin + 17.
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
        // Only "channel, comparison, number" in this order is merged into the jump, which then
        // pushes nothing. With the number on the left, as in 5 < c1, the comparison is computed
        // first and kJumpUnless pops it.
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
            // A "sheet" in the condition does not matter, because the condition is evaluated
            // either way. The test of argc keeps a two-argument "if" from reading a third
            // argument.
            const bool branchesPure =
                !fNodes[n.Args[1]].HasSheet && (argc < 3 || !fNodes[n.Args[2]].HasSheet);
            if (!branchesPure) {
                for (int a : n.Args)
                    Emit(a);
                Put(argc == 3 ? kIf3 : kIf2, 1 - argc);
                return;
            }
            // Example from index 0: if(c1 > 5, c2, c3) gives 0 kJumpUnlessGt to 3, 1 kPushC 2, 2
            // kJump to 4, 3 kPushC 3. Both targets are filled in later, once the code before them
            // is written.
            const std::size_t jumpElse = EmitJumpUnless(n.Args[0]);
            Emit(n.Args[1]);
            const std::size_t jumpEnd = fCode.size();
            Put(kJump, -1); // the other branch starts from the same depth
            Target(jumpElse);
            // Without a third argument the other branch pushes 0, so exactly one value is left
            // whichever way the jump goes.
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
                // The channels follow as kData entries, argc of them, so max(c1, c2, c3) takes
                // four instructions and one stack place instead of three.
                Put(n.Op == fnMin ? kMinC : kMaxC, +1, argc);
                for (int a : n.Args)
                    Put(kData, 0, fNodes[a].Channel);
                return;
            }
            for (int a : n.Args)
                Emit(a);
            // argc values are replaced by one; with a single argument the depth stays the same.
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

    // Owned by the caller and must outlive the compiler.
    std::vector<TInstruction>& fCode;
    std::vector<TNode> fNodes;
    int fDepth = 0;
    int fMaxDepth = 0;
};

} // namespace

// Compiles on the first call and keeps the outcome until the token list changes. A failure is kept
// as well, with Usable false, so a formula that cannot be compiled is not tried again on each
// call. An empty program ends up that way too, since it leaves no value.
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

} // namespace skopra
