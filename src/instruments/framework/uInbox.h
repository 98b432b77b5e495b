#pragma once
// The last value received by an instrument, handed from the thread that decodes it to the
// user-interface thread that draws it, never showing half a value.
//
// Writers are serialised by Terminal->Lock (the reader threads decode under it; the
// user-interface thread takes it to store a value itself). The decoder stores a number for
// every listening instrument and command, so a number costs one plain store and one count;
// only texts take a lock. The one reader is the user-interface thread, which wants the latest
// value: a value that changes while it is taken is taken again on the next refresh, as the
// count has moved on by then.

#include <atomic>
#include <string>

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

class TInbox {
public:
    void StoreNumber(double value) {
        fNumber.store(value, std::memory_order_relaxed);
        Publish(NumberFlag);
    }

    void StoreText(const std::string& text) {
        fTextLock.lock();
        fText = text;
        fTextLock.unlock();
        Publish(0);
    }

    // The latest value, if one arrived since the last Take.
    bool Take(double& number, std::string& text, bool& isNumber) {
        const unsigned count = fCount.load(std::memory_order_acquire);
        if (count == fTaken)
            return false;
        fTaken = count;
        isNumber = (count & NumberFlag) != 0;
        if (isNumber) {
            number = fNumber.load(std::memory_order_relaxed);
        } else {
            fTextLock.lock();
            text = fText;
            fTextLock.unlock();
        }
        return true;
    }

    // A value arrived since the last Take.
    bool IsPending() const { return fCount.load(std::memory_order_relaxed) != fTaken; }

private:
    // The count goes up by two for every value; its lowest bit tells whether it is a number.
    static constexpr unsigned NumberFlag = 1;
    void Publish(unsigned kind) {
        const unsigned next = ((fCount.load(std::memory_order_relaxed) | NumberFlag) + 1) | kind;
        fCount.store(next, std::memory_order_release);
    }

    std::atomic<unsigned> fCount{0};
    std::atomic<double> fNumber{0};
    unsigned fTaken = 0; // the count of the last value taken; the reader's own
    TSpinLock fTextLock;
    std::string fText;
};

} // namespace skopra
