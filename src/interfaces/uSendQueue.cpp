/*
 * Keeps the commands for one device in a deque under a lock, with a running byte total, and wakes
 * the writing thread through an eventfd. Push adds at the back and drops old commands beyond the
 * limits, Taken removes from the front what the device accepted, and Clear raises the generation
 * by which Serve notices that its commands are gone.
 */
#include "uSendQueue.h"

#include <algorithm>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace skopra {

TSendQueue::TSendQueue(TKind kind, std::size_t maxCommands, std::size_t maxBytes)
    : fKind(kind), fMaxCommands(maxCommands), fMaxBytes(maxBytes),
      fWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TSendQueue::~TSendQueue() {
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

std::size_t TSendQueue::Push(std::string_view command) {
    std::size_t dropped = 0;
    bool wake;
    {
        std::lock_guard l(fLock);
        wake = fCommands.empty();
        fCommands.emplace_back(command);
        fBytes += command.size();
        while ((fCommands.size() > fMaxCommands || fBytes > fMaxBytes) && DropOldest())
            ++dropped;
        if (dropped > 0)
            fNotReading = true;
    }
    // While commands wait, the owner watches the device; only the first one needs a wake-up.
    if (wake && fWakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fWakeFd, &one, sizeof one);
    }
    return dropped;
}

bool TSendQueue::DropOldest() {
    // A command partly written is finished, or the device would read a broken one; those being
    // written now go out whole; the one just handed in stays.
    const std::size_t at = std::max<std::size_t>(fFrontDone > 0 ? 1 : 0, fInFlight);
    if (at + 1 >= fCommands.size())
        return false;
    fBytes -= fCommands[at].size();
    fCommands.erase(fCommands.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void TSendQueue::Taken(std::size_t bytes) {
    fNotReading = false;
    // fBytes shrinks by whole commands only. Example: 4 of 10 bytes are done and a command of 5
    // follows; taking 8 finishes the front with 6 and leaves fFrontDone at 2.
    while (bytes > 0 && !fCommands.empty()) {
        const std::size_t left = fCommands.front().size() - fFrontDone;
        if (bytes < left) {
            fFrontDone += bytes;
            return;
        }
        bytes -= left;
        fBytes -= fCommands.front().size();
        fCommands.pop_front();
        fFrontDone = 0;
    }
}

void TSendQueue::TakeWake() {
    std::uint64_t count;
    if (fWakeFd >= 0) {
        // Reading sets the eventfd back to zero; otherwise poll would report it again at once.
        [[maybe_unused]] const auto n = ::read(fWakeFd, &count, sizeof count);
    }
}

bool TSendQueue::WantsWrite() const {
    std::lock_guard l(fLock);
    return !fCommands.empty();
}

void TSendQueue::Clear() {
    std::lock_guard l(fLock);
    fCommands.clear();
    fBytes = 0;
    fFrontDone = 0;
    fNotReading = false;
    ++fGeneration;
}

bool TSendQueue::NotReading() const {
    std::lock_guard l(fLock);
    return fNotReading;
}

std::size_t TSendQueue::Count() const {
    std::lock_guard l(fLock);
    return fCommands.size();
}

std::size_t TSendQueue::Bytes() const {
    std::lock_guard l(fLock);
    return fBytes;
}

long WriteToFd(int fd, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // A full device buffer is answered as 0 bytes taken, so Serve stops and keeps the command.
        return errno == EAGAIN ? 0 : -errno;
    }
}

} // namespace skopra
