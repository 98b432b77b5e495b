// Arbitrary bytes through the framer and the decoder, with listeners, a console and a filter,
// as a reader thread would feed them, and through the block framer, which must agree. The first byte picks the decimal separator and filter.
#include "uConvert.h"
#include "uFramer.h"
#include "uTerminal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace skopra;

namespace {
struct Listener : TChannelClient {
    TTerminal* terminal = nullptr;
    int channel = 0;
    double sum = 0;
    void Calculate() override { sum += terminal->Kanal[channel].Value; }
    void DeliverText() override { sum += double(terminal->Kanal[channel].Text.size()); }
};

struct Console : TPageHooks {
    std::size_t bytes = 0;
    void ConnectionStarts() override {}
    void ConnectionFailed() override {}
    void ConnectionEnded() override {}
    void TakeOver() override {}
    void AddCommand(std::string_view text, bool& accepted) override {
        bytes += text.size();
        accepted = bytes % 2;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTerminal terminal;
    static Console console;
    static Listener listeners[ChannelCount];
    static bool ready = [] {
        terminal.Pages = &console;
        for (int ch = 0; ch < ChannelCount; ch += 7) {
            listeners[ch].terminal = &terminal;
            listeners[ch].channel = ch;
            terminal.AddListener(ch, &listeners[ch]);
        }
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    FormatSettings.DecimalSeparator = (data[0] & 1) ? ',' : '.';
    const TChannelFilter filter{(data[0] & 2) != 0, 50 + (data[0] >> 2), 999 - (data[0] >> 2)};
    // A reader hands whole blocks to the framer: they must give exactly the frames of feeding
    // one character at a time, here with blocks of 1 to 32 bytes.
    const auto* bytes = reinterpret_cast<const char*>(data);
    std::vector<std::pair<std::string, bool>> byBlock;
    TFramer blockFramer;
    const std::size_t blockSize = 1 + (data[0] >> 3);
    for (std::size_t at = 1; at < size; at += blockSize)
        blockFramer.PutBlock(bytes + at, std::min(blockSize, size - at),
                             [&] { byBlock.emplace_back(blockFramer.Frame(), blockFramer.Active()); });
    std::size_t frames = 0;
    TFramer framer;
    for (std::size_t i = 1; i < size; ++i) {
        if (!framer.Put(char(data[i])))
            continue;
        const std::string_view frame = framer.Frame();
        if (frames >= byBlock.size() || byBlock[frames].first != frame || byBlock[frames].second != framer.Active())
            std::abort();
        ++frames;
        if (frame.size() > MaxCommandLength || frame.front() != '#' || frame.back() != ';')
            std::abort();
        bool delivered;
        const int code = terminal.Decode(frame, (data[0] & 4) ? &filter : nullptr, framer.Active(), delivered);
        if (code < 0 || code > 4)
            std::abort();
    }
    if (frames != byBlock.size())
        std::abort();
    // Whatever was stored must print and read back.
    for (int ch : {1, 5, 500}) {
        bool ok;
        const double v = terminal.Kanal[ch].Value;
        const double back = StrToFloatOk(FloatToStr(v), ok);
        if (!ok || (!std::isnan(v) && FloatToStr(back) != FloatToStr(v)))
            std::abort();
    }
    return 0;
}
