/*
 * Runs a callback on a thread of its own at a settable interval and hands it the running time in
 * milliseconds. SetRunning and Reset move the time base under the lock that Execute holds except
 * while it waits, and Execute compares the clock with the last tick.
 */
#include "uCompareTimer.h"

#include "uTrace.h"

#include <chrono>

namespace skopra {

namespace {
constexpr auto IdleSleep = std::chrono::milliseconds(100);
constexpr auto PollSleep = std::chrono::milliseconds(5);
} // namespace

std::int64_t TCompareTimer::SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TCompareTimer::TCompareTimer(std::function<void(std::int64_t)> onTimer, TClock clock)
    : fOnTimer(std::move(onTimer)), fClock(std::move(clock)) {
    fThread = std::thread([this] { Execute(); });
}

TCompareTimer::~TCompareTimer() { Terminate(); }

void TCompareTimer::Terminate() {
    {
        std::lock_guard g(fLock);
        fTerminated.store(true, std::memory_order_release);
    }
    fWake.notify_all();
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
        fThread.join();
}

// The time base moves at the moment of the change, not when the thread next looks.
void TCompareTimer::SetRunning(bool on) {
    {
        std::lock_guard g(fLock);
        if (on == fRunning.load(std::memory_order_relaxed))
            return;
        if (on) {
            fTick = Now();
            // Sets the base back by the time already run: stopped after 3000 ms and started again
            // at 10000, the base is 7000, so the elapsed time goes on from 3000.
            fStartBase = fTick - fKept;
        } else {
            fKept = Now() - fStartBase;
        }
        fRunning.store(on, std::memory_order_release);
    }
    fWake.notify_all();
}

void TCompareTimer::Reset() {
    std::lock_guard g(fLock);
    fKept = 0;
    fTick = fStartBase = Now();
}

void TCompareTimer::Execute() {
    SK_TRACE("Thread started");
    std::unique_lock lock(fLock);
    while (!fTerminated.load(std::memory_order_acquire)) {
        if (!fRunning.load(std::memory_order_acquire)) {
            fWake.wait_for(lock, IdleSleep);
            continue;
        }
        const std::int64_t now = Now();
        const int interval = fInterval.load(std::memory_order_relaxed);
        if (now - fTick >= interval) {
            // Moves on by one interval, not to now, so late ticks are made up: 2500 ms behind at
            // an interval of 1000 gives two calls in a row and leaves 500.
            fTick += interval;
            if (fOnTimer)
                fOnTimer(now - fStartBase);
        } else {
            fWake.wait_for(lock, PollSleep);
        }
    }
}

} // namespace skopra
