// Arbitrary texts through lexer, parser and interpreter. Every formula that compiles is run
// both ways (compact form and token walk), which must agree to the bit.

#include "UInterpreter.h"
#include "UParser.h"
#include "uTerminal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace skopra;

namespace {

// An index outside 0..3 leaves Shown alone, and the result is one-based: after SwitchSheet(2)
// returns 3, SwitchSheet(7) returns 3 too.
class TSheets : public TSheetSwitch {
public:
    int SwitchSheet(int index) override {
        if (index >= 0 && index < 4)
            Shown = index;
        return Shown + 1;
    }
    int Shown = 0;
};

// Any two NaNs match whatever their bits; otherwise the bytes decide, so 0.0 and -0.0 differ.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Such a formula may read a different time in each of the two runs, so its results cannot be
// compared.
bool IsClock(const TTokenList& tokens) {
    for (const auto& t : tokens)
        if (t->Kind == tkFunction) {
            const int id = static_cast<const TFunctionToken*>(t.get())->Id;
            if (id == fnDateTime || id == fnDate || id == fnTime)
                return true;
        }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTerminal* terminal = [] {
        BuildOperatorTable();
        BuildFunctionTable();
        auto* t = new TTerminal;
        Terminal = t;
        return t;
    }();
    static TSheets sheets;
    SheetSwitch = &sheets;

    // The first bytes choose channel values; the rest is the formula.
    static const double values[] = {0, -0.0, 1, -1, 0.5, 1e300, -1e-300, NAN, INFINITY, -INFINITY};
    // A byte of 13 picks values[3], which is -1; a channel without a byte gets 0, so nothing
    // carries over from the previous input.
    for (int ch = 0; ch < 8; ++ch)
        terminal->Kanal[ch].Value = values[ch < static_cast<int>(size) ? data[ch] % 10 : 0];
    const std::size_t skip = size < 8 ? size : 8;

    TTokenList tokens;
    TIntList channels;
    TProgram rpn;
    Lexer.Tokens = &tokens;
    Lexer.Channels = &channels;
    Lexer.Source.assign(reinterpret_cast<const char*>(data) + skip, size - skip);
    Lexer.Tokenise();
    // Checked before Valid, so the channels of a rejected formula must be in range too.
    for (int ch : channels)
        if (ch < 0 || ch >= ChannelCount)
            std::abort();
    if (!Lexer.Valid)
        return 0;
    Parser.Tokens = &tokens;
    Parser.Output = &rpn;
    Parser.Parse();
    if (!Parser.Valid)
        return 0;

    Interpreter.Program = &rpn;
    // The walk may switch sheets, and SwitchSheet's result can depend on Shown, so both runs must
    // start from the same sheet.
    const int shown = sheets.Shown;
    Interpreter.InterpretTokens();
    const double walked = Interpreter.Result;
    sheets.Shown = shown;
    Interpreter.Interpret();
    if (!IsClock(tokens) && !Same(Interpreter.Result, walked))
        std::abort();
    return 0;
}
