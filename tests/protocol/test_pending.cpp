#include "uPending.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace skopra;

TEST(Pending, TakesOnlyNewValues) {
    TPending<double> p;
    double v = 0;
    EXPECT_FALSE(p.Take(v));
    p.Store(1);
    p.Store(2);
    EXPECT_TRUE(p.IsPending());
    EXPECT_TRUE(p.Take(v));
    EXPECT_EQ(v, 2); // the latest one
    EXPECT_FALSE(p.Take(v));
}

// A reader thread stores values whose parts belong together; the user-interface side must
// never see the number of one store with the text of another.
TEST(Pending, ReaderNeverSeesHalfAValue) {
    struct Value {
        double number = 0;
        std::string text = "0";
    };
    TPending<Value> p;
    constexpr int N = 50000;
    std::thread writer([&] {
        for (int i = 1; i <= N; ++i)
            p.Store({double(i), std::to_string(i) + " a longer text that does not fit in place"});
    });
    Value v;
    int seen = 0, last = 0;
    while (last < N) {
        if (!p.Take(v))
            continue;
        ++seen;
        ASSERT_EQ(std::to_string(int(v.number)) + " a longer text that does not fit in place", v.text);
        ASSERT_GE(int(v.number), last);
        last = int(v.number);
    }
    writer.join();
    EXPECT_GT(seen, 0);
}
