// The reader/sender hand-over: a sender never writes while a read runs, gets the device before
// the reader's next read even when the reader reads back to back, and senders never overlap.
#include "uPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

TEST(HandOver, ReadsAndSendsNeverOverlapAndSendersGetIn) {
    THandOver h;
    std::atomic<int> inRead{0}, inSend{0};
    std::atomic<bool> stop{false};
    std::atomic<long> overlaps{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            auto device = h.BeginRead();
            inRead = 1;
            if (inSend)
                ++overlaps;
            std::this_thread::sleep_for(std::chrono::microseconds(50)); // a read in progress
            inRead = 0;
            ++reads;
        }
    });
    // Senders start once the reader runs; a loaded machine may start the reader late.
    while (reads == 0)
        std::this_thread::yield();
    const long readsBefore = reads;
    Clock::duration worst[3]{};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                {
                    const auto t0 = Clock::now();
                    THandOver::TSendGuard device(h);
                    const auto waited = Clock::now() - t0;
                    if (inRead || inSend.fetch_add(1) != 0)
                        ++overlaps;
                    worst[s] = std::max(worst[s], waited);
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    inSend.fetch_sub(1);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(30)); // between commands
            }
        });
    for (std::thread& t : senders)
        t.join();
    const long readsDuringSends = reads - readsBefore;
    stop = true;
    reader.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_GT(readsDuringSends, 0); // the reader was not starved either
    for (const Clock::duration& w : worst)
        EXPECT_LT(w, std::chrono::milliseconds(200));
    EXPECT_FALSE(h.Pause());
}
