#pragma once
// The sampling timer of the time chart: a thread that calls OnTimer every Interval milliseconds
// while running, with the milliseconds elapsed since the start. The elapsed time is kept while
// stopped, so a later start continues it; Reset starts it again at 0. Late ticks catch up one
// Interval at a time.
//
// The thread runs from construction to destruction; the destructor stops and joins it, so no
// tick can reach an instrument that is gone. OnTimer runs on the timer thread and must only
// store or queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace skopra {

class TCompareTimer {
public:
    using TClock = std::function<std::int64_t()>; // milliseconds of a monotonic clock

    explicit TCompareTimer(std::function<void(std::int64_t elapsed)> onTimer, TClock clock = {});
    ~TCompareTimer();
    TCompareTimer(const TCompareTimer&) = delete;
    TCompareTimer& operator=(const TCompareTimer&) = delete;

    void SetInterval(int ms) { fInterval.store(ms < 1 ? 1 : ms, std::memory_order_relaxed); }
    int Interval() const { return fInterval.load(std::memory_order_relaxed); }
    void SetRunning(bool on);
    bool Running() const { return fRunning.load(std::memory_order_acquire); }
    void Reset();
    // Stops the loop and waits for the thread; a tick in progress finishes first. Called by
    // the destructor; later calls do nothing.
    void Terminate();

    static std::int64_t SteadyMs();

private:
    void Execute();
    std::int64_t Now() const { return fClock ? fClock() : SteadyMs(); }

    std::function<void(std::int64_t)> fOnTimer;
    TClock fClock;
    std::atomic<int> fInterval{1000};
    std::atomic<bool> fRunning{false};
    std::atomic<bool> fTerminated{false};
    // Guards the times below; the thread holds it across one tick, Reset takes it from outside.
    std::mutex fLock;
    std::condition_variable fWake;
    std::int64_t fTick = 0;
    std::int64_t fStartBase = 0;
    std::int64_t fKept = 0;
    std::thread fThread;
};

} // namespace skopra
