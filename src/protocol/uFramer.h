#pragma once
// Cuts commands out of a stream of received characters. Plain class: characters in, frames
// out; no I/O and no thread, so every reader thread owns one.

#include <cstddef>
#include <string_view>

namespace skopra {

constexpr std::size_t MaxCommandLength = 255;

// The framer's control-character test: every control character but CR and LF is dropped,
// and LF is dropped right after a stored CR (so CR LF is kept as CR alone).
constexpr bool IgnoreChar(char c, char lastStored) {
    if (c == '\r')
        return false;
    if (c != '\n')
        return true;
    return lastStored == '\r';
}

class TFramer {
public:
    // Feeds one character; true when it completed a frame, which Frame() and Active() then
    // describe until the next call.
    bool Put(char c) {
        const char prev = fPrev;
        fPrev = c;
        if (c == '#') {
            fBuf[0] = '#';
            fLen = 1;
            fActive = prev != '/';
            return false;
        }
        if (fLen == 0)
            return false;
        if (static_cast<unsigned char>(c) < 32 && IgnoreChar(c, fBuf[fLen - 1]))
            return false;
        fBuf[fLen++] = c;
        if (c == ';') {
            fFrameLen = fLen;
            fLen = 0;
            return true;
        }
        if (fLen == MaxCommandLength)
            fLen = 0; // no room left for the terminator: discard
        return false;
    }

    std::string_view Frame() const { return {fBuf, fFrameLen}; }
    bool Active() const { return fActive; }
    bool Open() const { return fLen != 0; }

    // A serial stream starts as if a blank preceded it.
    void Reset(char prev = ' ') {
        fLen = 0;
        fPrev = prev;
    }

private:
    char fBuf[MaxCommandLength];
    std::size_t fLen = 0;
    std::size_t fFrameLen = 0;
    char fPrev = ' ';
    bool fActive = true;
};

} // namespace skopra
