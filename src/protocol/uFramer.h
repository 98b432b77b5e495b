#pragma once
// Cuts commands out of a stream of received characters. Plain class: characters in, frames
// out; no I/O and no thread, so every reader thread owns one.

#include <cstddef>
#include <cstring>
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

    // Feeds a block; calls onFrame() for every frame it completes, exactly as Put would. Text
    // outside a frame is skipped with memchr and plain characters inside one are copied in a
    // tight loop, so a stream costs little more than reading it.
    template <class F> void PutBlock(const char* p, std::size_t n, F&& onFrame) {
        const char* const end = p + n;
        while (p < end) {
            if (fLen == 0) {
                const auto* hash = static_cast<const char*>(std::memchr(p, '#', static_cast<std::size_t>(end - p)));
                if (!hash) {
                    fPrev = end[-1];
                    return;
                }
                if (hash > p)
                    fPrev = hash[-1];
                p = hash;
            } else {
                const char* const start = p;
                while (p < end && fLen < MaxCommandLength - 1 && IsPlain(*p))
                    fBuf[fLen++] = *p++;
                if (p > start)
                    fPrev = p[-1];
                if (p == end)
                    return;
            }
            if (Put(*p++))
                onFrame();
        }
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
    // Stored as it is, without ending or starting a frame.
    static bool IsPlain(char c) { return static_cast<unsigned char>(c) >= 32 && c != '#' && c != ';'; }

    char fBuf[MaxCommandLength];
    std::size_t fLen = 0;
    std::size_t fFrameLen = 0;
    char fPrev = ' ';
    bool fActive = true;
};

} // namespace skopra
