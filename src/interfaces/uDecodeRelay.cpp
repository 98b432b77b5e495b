#include "uDecodeRelay.h"

#include "uPorts.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

namespace skopra {

namespace {
constexpr std::size_t RingSize = 256 * 1024;
// Decoded under Terminal->Lock in pieces no larger than this, so the user interface never
// waits long for the lock.
constexpr std::size_t MaxPiece = 16 * 1024;
// After the queue runs dry the decoding thread watches it this long before it sleeps. While
// a fast stream lasts the next block comes within microseconds, and a thread that slept would
// have to be woken, at the cost of the very CPU wake-up the queue is there to avoid. Only a
// device that has run ahead of the reader costs this, once at the end of each burst.
constexpr std::chrono::microseconds WatchTime{1000};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// With a single CPU the two threads would only take turns, and the watching thread would
// take time from the reader.
bool SecondCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}
} // namespace

TDecodeRelay::TDecodeRelay(TSKPort& port, TFramer& framer)
    : fPort(port), fFramer(framer), fCanRelay(SecondCpu()) {}

TDecodeRelay::~TDecodeRelay() {
    if (!fThread.joinable())
        return;
    fStop.store(true, std::memory_order_seq_cst);
    fWake.fetch_add(1, std::memory_order_seq_cst);
    fWake.notify_one();
    fThread.join();
}

void TDecodeRelay::Take(const char* chars, std::size_t count, bool behind) {
    // Only the reader writes the head; an equal tail (acquire) also means the decoding thread
    // is done with the framer.
    const bool queued = fHead.load(std::memory_order_relaxed) != fTail.load(std::memory_order_acquire);
    if (queued || (behind && Started()))
        Queue(chars, count);
    else
        fPort.DecodeBlock(fFramer, chars, count);
}

// The thread and its queue come with the first block the reader cannot keep up with. If the
// system refuses them, the reader goes on decoding by itself.
bool TDecodeRelay::Started() {
    if (fRing || !fCanRelay)
        return fRing != nullptr;
    try {
        fRing.reset(new char[RingSize]);
        fThread = std::thread([this] { Run(); });
    } catch (const std::exception&) {
        fRing.reset();
        fCanRelay = false;
    }
    return fRing != nullptr;
}

void TDecodeRelay::Drain() {
    const std::uint64_t head = fHead.load(std::memory_order_relaxed);
    for (std::uint64_t t; (t = fTail.load(std::memory_order_acquire)) != head;)
        AwaitTailChange(t);
}

void TDecodeRelay::Queue(const char* chars, std::size_t count) {
    while (count > 0) {
        const std::uint64_t head = fHead.load(std::memory_order_relaxed);
        std::uint64_t tail = fTail.load(std::memory_order_acquire);
        while (head - tail == RingSize) {
            AwaitTailChange(tail);
            tail = fTail.load(std::memory_order_acquire);
        }
        const std::size_t piece = std::min<std::size_t>(count, RingSize - (head - tail));
        const std::size_t at = head % RingSize;
        const std::size_t first = std::min(piece, RingSize - at);
        std::memcpy(fRing.get() + at, chars, first);
        std::memcpy(fRing.get(), chars + first, piece - first);
        fHead.store(head + piece, std::memory_order_seq_cst);
        if (fIdle.load(std::memory_order_seq_cst)) {
            fWake.fetch_add(1, std::memory_order_seq_cst);
            fWake.notify_one();
        }
        chars += piece;
        count -= piece;
    }
}

// The reader sleeps until the decoding thread moves the tail on from `tail`.
void TDecodeRelay::AwaitTailChange(std::uint64_t tail) {
    fReaderWaits.store(true, std::memory_order_seq_cst);
    if (fTail.load(std::memory_order_seq_cst) == tail)
        fTail.wait(tail, std::memory_order_acquire);
    fReaderWaits.store(false, std::memory_order_relaxed);
}

// Watches for a new block past `tail`; false when none came in time or a stop was asked.
bool TDecodeRelay::AwaitMore(std::uint64_t tail) {
    const auto until = std::chrono::steady_clock::now() + WatchTime;
    do {
        for (int i = 0; i < 64; ++i) {
            if (fHead.load(std::memory_order_acquire) != tail)
                return true;
            CpuRelax();
        }
    } while (!fStop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until);
    return fHead.load(std::memory_order_acquire) != tail;
}

void TDecodeRelay::Run() {
    // Watching pays only while a stream lasts: a device that writes a burst and then pauses
    // would cost a watch per burst. So a watch in vain ends watching, and a sleep shorter
    // than a watch, which shows that the stream goes on, takes it up again.
    bool watch = true;
    for (;;) {
        std::uint64_t tail = fTail.load(std::memory_order_relaxed);
        const std::uint64_t head = fHead.load(std::memory_order_acquire);
        if (head == tail) {
            if (watch && AwaitMore(tail))
                continue;
            watch = false;
            const std::uint32_t wake = fWake.load(std::memory_order_seq_cst);
            fIdle.store(true, std::memory_order_seq_cst);
            const bool more = fHead.load(std::memory_order_seq_cst) != tail;
            if (!more && fStop.load(std::memory_order_seq_cst))
                return;
            if (!more) {
                const auto slept = std::chrono::steady_clock::now();
                fWake.wait(wake, std::memory_order_seq_cst);
                watch = std::chrono::steady_clock::now() - slept < WatchTime;
            }
            fIdle.store(false, std::memory_order_relaxed);
            continue;
        }
        while (tail != head) {
            const std::size_t at = tail % RingSize;
            const std::size_t piece =
                std::min({static_cast<std::size_t>(head - tail), RingSize - at, MaxPiece});
            fPort.DecodeBlock(fFramer, fRing.get() + at, piece);
            tail += piece;
            fTail.store(tail, std::memory_order_seq_cst);
            if (fReaderWaits.load(std::memory_order_seq_cst))
                fTail.notify_one();
        }
    }
}

} // namespace skopra
