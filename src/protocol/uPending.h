#pragma once
// Hands a value from the thread that computes it (a reader thread, inside the terminal lock)
// to the user-interface thread that draws it, never showing half a value.

#include <atomic>
#include <utility>

namespace skopra {

// Short critical sections only: a copy of a value. Uncontended it costs one atomic exchange.
class TSpinLock {
public:
    void lock() noexcept {
        while (fFlag.exchange(true, std::memory_order_acquire))
            while (fFlag.load(std::memory_order_relaxed))
                ;
    }
    void unlock() noexcept { fFlag.store(false, std::memory_order_release); }

private:
    std::atomic<bool> fFlag{false};
};

template <class T> class TPending {
public:
    void Store(const T& value) {
        fLock.lock();
        fValue = value;
        fLock.unlock();
        fPending.store(true, std::memory_order_release);
    }

    // The latest value, if one arrived since the last Take.
    bool Take(T& value) {
        if (!fPending.exchange(false, std::memory_order_acquire))
            return false;
        fLock.lock();
        value = fValue;
        fLock.unlock();
        return true;
    }

    bool IsPending() const { return fPending.load(std::memory_order_relaxed); }
    void Clear() { fPending.store(false, std::memory_order_relaxed); }

private:
    TSpinLock fLock;
    T fValue{};
    std::atomic<bool> fPending{false};
};

} // namespace skopra
