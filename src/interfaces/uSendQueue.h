#pragma once
// The commands on their way out of one interface. A sender on any thread (the window's, a
// reader thread decoding under Terminal->Lock) hands a command in and goes on at once; the
// interface's own thread writes the commands when its device takes data. A device that stops
// reading fills the queue; from then on the oldest commands are dropped and counted, so when it
// reads again the newest go out first.
//
// An interface kind uses it by giving one primitive, "write what the device takes now without
// waiting":
//     long WriteNow(const char* data, std::size_t size);
// answering the bytes taken (0 if the device takes nothing now) or -errno. A datagram device
// takes a whole command or nothing; a stream device may take part of it. Its thread then
//   - watches WakeFd() for POLLIN and its device for POLLOUT while WantsWrite(),
//   - after every wake-up calls TSKPort::WriteQueued(WriteNow) (which counts the failures).
// Nothing else: bounds, dropping, counting and the "not reading" state are the queue's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace skopra {

class TSendQueue {
public:
    enum class TKind {
        Stream,   // bytes: commands are joined into one write; a command begun is finished
        Datagram, // one command per write, taken whole or not at all
    };
    // Enough for a burst of commands while the interface's thread waits for a processor (a
    // batch of forwarded values, a sender in a loop); small enough that a device reading again
    // soon gets recent commands. Commands are short, so the count bounds the memory; the bytes
    // bound only texts of unusual length.
    static constexpr std::size_t DefaultCommands = 4096;
    static constexpr std::size_t DefaultBytes = 256 * 1024;

    explicit TSendQueue(TKind kind, std::size_t maxCommands = DefaultCommands,
                        std::size_t maxBytes = DefaultBytes);
    ~TSendQueue();
    TSendQueue(const TSendQueue&) = delete;
    TSendQueue& operator=(const TSendQueue&) = delete;

    bool Valid() const { return fWakeFd >= 0; }

    // Any thread; never waits on the device. Answers how many older commands were dropped to
    // make room. A command alone always fits.
    std::size_t Push(std::string_view command);

    // The owner's side.
    int WakeFd() const { return fWakeFd; }
    // Something waits to go out: the device is to be watched for POLLOUT.
    bool WantsWrite() const;
    // Writes what the device takes now. A command whose write failed is dropped; onFailed gets
    // its errno. Answers the errno of the last failure, 0 if none.
    template <class Write, class Failed> int Serve(Write&& writeNow, Failed&& onFailed);

    // Drops what waits (the connection ends); not counted.
    void Clear();

    // Commands dropped since the device last took data: it does not read.
    bool NotReading() const;
    std::size_t Count() const;
    std::size_t Bytes() const;

private:
    void TakeWake();
    // Under fLock: drops the oldest command neither begun nor being written; false if there is
    // none.
    bool DropOldest();
    void Taken(std::size_t bytes); // under fLock

    const TKind fKind;
    const std::size_t fMaxCommands, fMaxBytes;
    int fWakeFd = -1;
    mutable std::mutex fLock;
    std::deque<std::string> fCommands;
    std::size_t fBytes = 0;
    std::size_t fFrontDone = 0; // bytes of the front command already written
    std::size_t fInFlight = 0;  // commands at the front in the write under way
    std::uint64_t fGeneration = 0; // counts the emptyings, which a write under way outlives
    bool fNotReading = false;
    std::string fScratch; // owner thread: commands joined for one stream write
};

// The primitive for a device behind a non-blocking descriptor (a terminal, a stream socket).
long WriteToFd(int fd, const char* data, std::size_t size);

template <class Write, class Failed> int TSendQueue::Serve(Write&& writeNow, Failed&& onFailed) {
    // Bytes per stream write: a terminal's buffer takes about this much at a time.
    constexpr std::size_t StreamChunk = 4096;
    TakeWake();
    int lastErr = 0;
    // Each write happens outside the lock, so that a sender never waits for system calls, however
    // many commands are queued; the commands in a write are marked, and not dropped meanwhile.
    for (;;) {
        std::uint64_t generation;
        {
            std::lock_guard l(fLock);
            if (fCommands.empty())
                break;
            generation = fGeneration;
            if (fKind == TKind::Datagram) {
                fScratch.assign(fCommands.front());
                fInFlight = 1;
            } else {
                fScratch.assign(fCommands.front(), fFrontDone);
                std::size_t i = 1;
                for (; i < fCommands.size() && fScratch.size() < StreamChunk; ++i)
                    fScratch += fCommands[i];
                fInFlight = i;
            }
        }
        const long n = writeNow(fScratch.data(), fScratch.size());
        std::lock_guard l(fLock);
        fInFlight = 0;
        // Emptied meanwhile (the connection ended): what was written is no longer in the queue.
        if (generation != fGeneration)
            break;
        if (n == 0)
            break;
        if (n < 0) {
            lastErr = static_cast<int>(-n);
            onFailed(lastErr);
            fBytes -= fCommands.front().size();
            fCommands.pop_front();
            fFrontDone = 0;
            continue;
        }
        Taken(static_cast<std::size_t>(n));
    }
    return lastErr;
}

} // namespace skopra
