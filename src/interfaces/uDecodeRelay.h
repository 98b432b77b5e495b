#pragma once
// Decoding for a reader thread whose device delivers faster than one thread can read and
// decode. A reader that decodes between reads leaves the device's buffer full while it works,
// and every refill then has to wake a sleeping CPU, which halves a fast stream. While the
// device is ahead, the reader only reads and queues, and a second thread decodes the queue;
// at any slower pace the reader decodes itself and the second thread never runs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace skopra {

class TSKPort;
class TFramer;

class TDecodeRelay {
public:
    TDecodeRelay(TSKPort& port, TFramer& framer);
    // Decodes what is still queued, then ends the thread. Call it on the reader thread, not
    // under Terminal->Lock: the decoding takes that lock.
    ~TDecodeRelay();
    TDecodeRelay(const TDecodeRelay&) = delete;
    TDecodeRelay& operator=(const TDecodeRelay&) = delete;

    // Reader side. Decodes the block at once, or queues it when the device is ahead of the
    // reader (`behind`) or earlier blocks are still queued, so frames keep their order. Waits
    // while the queue is full, which holds the device back instead of losing characters.
    void Take(const char* chars, std::size_t count, bool behind);
    // Reader side: returns once everything queued is decoded; the framer is the reader's again.
    void Drain();

private:
    bool Started();
    void Queue(const char* chars, std::size_t count);
    void AwaitTailChange(std::uint64_t tail);
    bool AwaitMore(std::uint64_t tail);
    void Run();

    TSKPort& fPort;
    TFramer& fFramer;
    bool fCanRelay;
    std::unique_ptr<char[]> fRing;
    std::atomic<std::uint64_t> fHead{0}; // written by the reader
    std::atomic<std::uint64_t> fTail{0}; // written by the decoding thread
    std::atomic<std::uint32_t> fWake{0};
    std::atomic<bool> fIdle{false};
    std::atomic<bool> fReaderWaits{false};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

} // namespace skopra
