#include "uBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace skopra;

namespace {
template <class B, class T> std::vector<T> Drain(B& buffer) {
    std::vector<T> out;
    if (!buffer.StartRead())
        return out;
    T item;
    while (buffer.Next(item))
        out.push_back(item);
    return out;
}
std::string DrainChars(TCharBuffer& b) {
    auto v = Drain<TCharBuffer, char>(b);
    return {v.begin(), v.end()};
}
} // namespace

TEST(FixedBuffer, FullBankKeepsFirstCapacityMinusOneItems) {
    TCharBuffer buffer(1000);
    std::string sent;
    for (int i = 0; i < 1500; ++i)
        sent += char('a' + i % 26);
    buffer.Push(sent.data(), 1000);
    for (int i = 1000; i < 1500; ++i)
        buffer.Push(sent[i]);
    EXPECT_EQ(DrainChars(buffer), sent.substr(0, 999));
    EXPECT_EQ(DrainChars(buffer), ""); // the 501 others are lost
}

TEST(FixedBuffer, EmptyStartReadDoesNotFlipBanks) {
    TStringBuffer buffer(100);
    EXPECT_FALSE(buffer.StartRead());
    buffer.Push("one");
    EXPECT_TRUE(buffer.StartRead());
    buffer.Push("two"); // written while reading: goes to the other bank
    std::string s;
    ASSERT_TRUE(buffer.Next(s));
    EXPECT_EQ(s, "one");
    EXPECT_FALSE(buffer.Next(s));
    EXPECT_EQ((Drain<TStringBuffer, std::string>(buffer)), std::vector<std::string>{"two"});
    EXPECT_FALSE(buffer.StartRead());
}

TEST(FixedBuffer, ClearEmptiesBothBanks) {
    TStringBoolBuffer buffer(100);
    buffer.Push("a", true);
    ASSERT_TRUE(buffer.StartRead());
    buffer.Push("b", false);
    TStringBool item;
    while (buffer.Next(item)) {
    }
    buffer.Clear();
    EXPECT_FALSE(buffer.StartRead());
}

TEST(ArrayBuffer, RowsAndWidth) {
    TDoubleArrayBuffer buffer(100);
    EXPECT_EQ(buffer.Width(), 2);
    const double r1[] = {1, 2};
    buffer.Push(r1);
    buffer.SetWidth(2); // same width: nothing happens
    buffer.SetWidth(3); // another width: emptied
    EXPECT_FALSE(buffer.StartRead());
    const double r2[] = {4, 5, 6};
    buffer.Push(r2);
    ASSERT_TRUE(buffer.StartRead());
    const double* row = nullptr;
    ASSERT_TRUE(buffer.Next(row));
    EXPECT_EQ(std::vector<double>(row, row + 3), (std::vector<double>{4, 5, 6}));
    EXPECT_FALSE(buffer.Next(row));
}

// With a limit the banks grow: every row up to it arrives, in order, across several take-overs
// with a producer thread, and what lies beyond it is only counted.
TEST(ArrayBuffer, GrowsToItsLimitAndCountsWhatIsBeyond) {
    TDoubleArrayBuffer buffer(100);
    buffer.SetWidth(3);
    buffer.SetLimit(1000);
    const auto push = [&](int from, int n) {
        for (int i = from; i < from + n; ++i) {
            const double r[] = {double(i), -double(i), 0.5};
            buffer.Push(r);
        }
    };
    const auto take = [&] {
        std::vector<double> got;
        const double* row = nullptr;
        if (buffer.StartRead())
            while (buffer.Next(row)) {
                EXPECT_EQ(row[1], -row[0]);
                got.push_back(row[0]);
            }
        return got;
    };
    push(0, 1250);
    std::vector<double> got = take();
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 999);
    EXPECT_EQ(buffer.TakeDropped(), 250);
    EXPECT_EQ(buffer.TakeDropped(), 0);
    // The bank that grew serves again at its first size and grows again.
    push(2000, 700);
    got = take();
    ASSERT_EQ(got.size(), 700u);
    EXPECT_EQ(got.back(), 2699);

    // A producer thread against a consumer that may be held up for any time: a limit of all rows
    // loses none.
    constexpr int N = 300000;
    buffer.SetLimit(N);
    std::thread producer([&] { push(0, N); });
    int expected = 0;
    bool inOrder = true;
    while (expected < N && inOrder) {
        const std::vector<double> rows = take();
        for (double v : rows)
            inOrder = inOrder && v == expected++;
        if (rows.empty())
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(buffer.TakeDropped(), 0);
}

TEST(KombiBuffer, LimitCountsTheItemsBeyondIt) {
    TKombiArrayExtendBuffer buffer(10);
    buffer.SetWidth(2);
    buffer.SetLimit(35);
    for (int i = 0; i < 50; ++i) {
        buffer.BeginItem();
        buffer.SetNumber(0, i);
        buffer.EndItem();
    }
    ASSERT_TRUE(buffer.StartRead());
    int rows = 0;
    while (buffer.Next())
        EXPECT_EQ(buffer.GetNumber(0), rows++);
    EXPECT_EQ(rows, 35);
    EXPECT_EQ(buffer.TakeDropped(), 15);
}

TEST(KombiBuffer, GrowingBankLosesNothing) {
    TKombiArrayExtendBuffer buffer(10);
    buffer.SetWidth(3);
    for (int i = 0; i < 25; ++i) {
        buffer.BeginItem();
        buffer.SetNumber(0, i);
        if (i % 2)
            buffer.SetText(2, "t" + std::to_string(i));
        buffer.EndItem();
    }
    ASSERT_TRUE(buffer.StartRead());
    int rows = 0;
    while (buffer.Next()) {
        EXPECT_TRUE(buffer.IsNumber(0));
        EXPECT_EQ(buffer.GetNumber(0), rows);
        EXPECT_FALSE(buffer.IsNumber(1)); // a cell left out stays empty
        EXPECT_EQ(buffer.GetText(1), "");
        EXPECT_EQ(buffer.GetText(2), rows % 2 ? "t" + std::to_string(rows) : "");
        ++rows;
    }
    EXPECT_EQ(rows, 25);
    // The grown bank is shrunk again once handed back; rows keep flowing.
    buffer.BeginItem();
    buffer.SetText(0, "x");
    buffer.EndItem();
    ASSERT_TRUE(buffer.StartRead());
    ASSERT_TRUE(buffer.Next());
    EXPECT_EQ(buffer.GetText(0), "x");
}

// One producer thread, the consumer on this thread: every item arrives once, in order, as long
// as the consumer keeps up with a bank (the growing buffer never loses one).
TEST(KombiBuffer, ProducerAndConsumerThreads) {
    TKombiArrayExtendBuffer buffer(10);
    constexpr int N = 200000;
    std::thread producer([&] {
        for (int i = 0; i < N; ++i) {
            buffer.BeginItem();
            buffer.SetNumber(0, i);
            buffer.SetText(1, std::to_string(i));
            buffer.EndItem();
        }
    });
    int expected = 0;
    while (expected < N) {
        if (!buffer.StartRead()) {
            std::this_thread::yield();
            continue;
        }
        while (buffer.Next()) {
            ASSERT_EQ(buffer.GetNumber(0), expected);
            ASSERT_EQ(buffer.GetText(1), std::to_string(expected));
            ++expected;
        }
    }
    producer.join();
    EXPECT_FALSE(buffer.StartRead());
}

TEST(FixedBuffer, ProducerAndConsumerThreadsKeepOrderAndLoseOnlyOnOverflow) {
    TStringBoolBuffer buffer(100);
    constexpr int N = 100000;
    std::atomic<bool> finished{false};
    std::thread producer([&] {
        for (int i = 0; i < N; ++i)
            buffer.Push(std::to_string(i), i % 2 == 0);
        finished = true;
    });
    int last = -1, received = 0;
    for (;;) {
        const bool wasFinished = finished;
        if (!buffer.StartRead()) {
            if (wasFinished)
                break;
            std::this_thread::yield();
            continue;
        }
        TStringBool item;
        while (buffer.Next(item)) {
            ++received;
            const int i = std::stoi(item.Text);
            ASSERT_GT(i, last); // never a repeat, never out of order
            ASSERT_EQ(item.Mark, i % 2 == 0);
            last = i;
        }
    }
    producer.join();
    EXPECT_GT(received, 0);
    EXPECT_LE(received, N);
}
