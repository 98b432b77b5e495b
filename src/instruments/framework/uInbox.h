#pragma once
// The last value received by an instrument, handed from the thread that decodes it to the
// user-interface thread that draws it, never showing half a value.
//
// Writers are serialised by Terminal->Lock (the reader threads decode under it; the
// user-interface thread takes it to store a value itself). A number is stored with plain stores
// under a sequence count, since the decoder stores one per listening instrument and command;
// only texts take a lock. The one reader is the user-interface thread.

#include "uPending.h"

#include <atomic>
#include <string>

namespace skopra {

class TInbox {
public:
    void StoreNumber(double value) {
        BeginWrite();
        fNumber.store(value, std::memory_order_relaxed);
        fIsNumber.store(true, std::memory_order_relaxed);
        EndWrite();
    }

    void StoreText(const std::string& text) {
        BeginWrite();
        fTextLock.lock();
        fText = text;
        fTextLock.unlock();
        fIsNumber.store(false, std::memory_order_relaxed);
        EndWrite();
    }

    // The latest value, if one arrived since the last Take.
    bool Take(double& number, std::string& text, bool& isNumber) {
        for (;;) {
            const unsigned s1 = fSeq.load(std::memory_order_acquire);
            if (s1 == fTaken)
                return false;
            if (s1 & 1u)
                continue; // a store is under way
            isNumber = fIsNumber.load(std::memory_order_relaxed);
            if (isNumber) {
                number = fNumber.load(std::memory_order_relaxed);
            } else {
                fTextLock.lock();
                text = fText;
                fTextLock.unlock();
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (fSeq.load(std::memory_order_relaxed) == s1) {
                fTaken = s1;
                return true;
            }
        }
    }

    // A value arrived since the last Take (or is being stored).
    bool IsPending() const { return fSeq.load(std::memory_order_relaxed) != fTaken; }

private:
    void BeginWrite() {
        fSeq.store(fSeq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void EndWrite() {
        fSeq.store(fSeq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    std::atomic<unsigned> fSeq{0};
    std::atomic<double> fNumber{0};
    std::atomic<bool> fIsNumber{false};
    unsigned fTaken = 0; // the count of the last value taken; the reader's own
    TSpinLock fTextLock;
    std::string fText;
};

} // namespace skopra
