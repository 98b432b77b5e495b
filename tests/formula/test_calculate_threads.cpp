// The single lexer, parser, interpreter and stack serve every instrument: evaluations from
// several reader threads are serialised by the terminal lock that Decode holds.

#include "FormulaHarness.h"
#include "uTerminal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace skopra;
using namespace skopra::test;

namespace {

class TFormulaClient : public TChannelClient {
public:
    explicit TFormulaClient(const std::string& source) { Compile(Formula, source); }
    void Calculate() override {
        Interpreter.Program = &Formula.Rpn;
        Interpreter.Interpret();
        Last = Interpreter.Result;
        ++Count;
    }
    void DeliverText() override {}
    TFormula Formula;
    double Last = 0; // written under the terminal lock
    int Count = 0;
};

TEST(CalculateThreads, ReaderThreadsShareTheInterpreterUnderTheTerminalLock) {
    InitTables();
    TTerminal terminal;
    Terminal = &terminal;
    TFormulaClient sum("#1+#2");
    TFormulaClient choice("if(#1>#2;max(#1;#2);min(#1;#2))*2");
    ASSERT_TRUE(sum.Formula.ParseValid);
    ASSERT_TRUE(choice.Formula.ParseValid);
    for (int ch : {1, 2}) {
        terminal.AddListener(ch, &sum);
        terminal.AddListener(ch, &choice);
    }
    constexpr int Commands = 2000;
    auto reader = [&](int channel) {
        bool delivered;
        for (int i = 1; i <= Commands; ++i)
            terminal.Decode("#" + std::to_string(channel) + "F" + std::to_string(i) + ";", nullptr, true,
                            delivered);
    };
    std::thread a(reader, 1), b(reader, 2);
    a.join();
    b.join();
    std::lock_guard guard(terminal.Lock);
    EXPECT_EQ(sum.Count, 2 * Commands);
    EXPECT_EQ(choice.Count, 2 * Commands);
    // The last evaluation saw both channels at their last values.
    EXPECT_EQ(sum.Last, 2 * Commands);
    EXPECT_EQ(choice.Last, 2 * Commands);
    Terminal = nullptr;
}

} // namespace
