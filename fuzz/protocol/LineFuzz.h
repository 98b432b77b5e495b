#pragma once
// Arbitrary bytes through a line framer, fed whole and in blocks of 1 to 32 bytes: both must
// read the same values, every value lands in channels 1..999, and what is kept of a dropped line
// stays short. The first byte picks the settings and the block size.
#include "uLineFramer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace skopra::fuzz {

struct TCheckingSink : TValueSink {
    std::string log;
    void Number(int channel, double value) override {
        Check(channel);
        log += std::to_string(channel);
        log += std::isnan(value) ? std::string("=nan") : "=" + std::to_string(value);
        log += '\n';
    }
    void Text(int channel, std::string_view text) override {
        Check(channel);
        if (text.size() > MaxLineLength)
            std::abort();
        log += std::to_string(channel) + ":S=" + std::string(text) + '\n';
    }
    static void Check(int channel) {
        if (channel < FirstLineChannel || channel > LastLineChannel)
            std::abort();
    }
};

template <class Framer, class Setup>
int FeedLines(const std::uint8_t* data, std::size_t size, Setup&& setup) {
    if (size == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data) + 1;
    const std::size_t n = size - 1;
    Framer whole, pieces;
    setup(whole, data[0]);
    setup(pieces, data[0]);
    TCheckingSink a, b;
    whole.Put(bytes, n, a);
    const std::size_t block = 1 + (data[0] >> 3);
    for (std::size_t at = 0; at < n; at += block)
        pieces.Put(bytes + at, std::min(block, n - at), b);
    if (a.log != b.log || whole.DroppedLines() != pieces.DroppedLines() ||
        whole.LastBadLine() != pieces.LastBadLine())
        std::abort();
    if (whole.LastBadLine().size() > 4 * BadLineShown + 3)
        std::abort();
    // As a packet, the last line ends with it.
    Framer packet;
    setup(packet, data[0]);
    TCheckingSink c;
    packet.PutPacket(bytes, n, c);
    if (c.log.compare(0, a.log.size(), a.log) != 0)
        std::abort();
    return 0;
}

} // namespace skopra::fuzz
