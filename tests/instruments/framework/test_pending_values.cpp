// Values decoded on a reader thread reach Refresh on the user-interface thread whole, and the
// latest one is drawn in the end.
#include "TestWorkspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace skopra;

namespace {

class TRecorder : public TSKElement {
public:
    TRecorder(int role, const char* formula) : TSKElement(CurrentSheet) {
        ChannelRole = role;
        Refreshable = true;
        SetSource(formula);
    }
    void Refresh() override {
        TSKElement::Refresh();
        if (IsNumber) {
            // Numbers arrive in increasing order; a later tick never shows an older one.
            if (LastValue < Seen || LastValue != static_cast<int>(LastValue))
                ++Faults;
            Seen = LastValue;
        } else if (!LastText.empty()) {
            // Text i is i % 40 + 1 times the letter 'a' + i % 26.
            const char c = LastText.front();
            const int i = c - 'a';
            if (LastText.find_first_not_of(c) != std::string::npos || i < 0 || i >= 26)
                ++Faults;
        }
        ++Ticks;
    }
    double Seen = 0;
    int Faults = 0;
    int Ticks = 0;
};

std::string TextOf(int i) { return std::string(static_cast<std::size_t>(i % 40 + 1), static_cast<char>('a' + i % 26)); }

TEST(PendingValues, ARefreshNeverSeesHalfAValueAndEndsWithTheLatest) {
    test::TWorkspace ws;
    auto* numbers = new TRecorder(crFormula, "#5");
    auto* texts = new TRecorder(crText, "#7");
    CompileAll();
    constexpr int Count = 20000;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        bool delivered;
        for (int i = 1; i <= Count; ++i) {
            Terminal->Decode("#5F" + std::to_string(i) + ";", nullptr, true, delivered);
            Terminal->Decode("#7S" + TextOf(i) + ";", nullptr, true, delivered);
        }
        done = true;
    });
    while (!done)
        Terminal->RefreshAll();
    reader.join();
    Terminal->RefreshAll();
    EXPECT_EQ(numbers->Faults, 0);
    EXPECT_EQ(texts->Faults, 0);
    EXPECT_EQ(numbers->LastValue, Count);
    EXPECT_EQ(texts->LastText, TextOf(Count));
    EXPECT_FALSE(numbers->Pending());
}

} // namespace
