// One received datagram through the UDP reader's framing and the decoder: no crash, every
// decoded frame is a whole command of at most 255 characters, and the terminal page is shown
// a prefix of the datagram followed by the separator.
#include "uUDPPort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

using namespace skopra;

namespace {

struct Port : TSKPort {
    void Disconnect() override {}
    void StartReceiving() override {}
    void Send(std::string_view) override {}
    const char* FileSetName() const override { return "SKUDPPORT"; }

protected:
    bool Reopen() override { return false; }
};

struct Feed : TTerminalFeed {
    std::string Chars;
    void AddChars(const char* c, std::size_t n) override { Chars.append(c, n); }
    void AddCommand(const std::string& text, bool) override {
        // The frame between apostrophes.
        if (text.size() < 4 || text.size() > MaxCommandLength + 2 || text[1] != '#' || text[text.size() - 2] != ';')
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTerminal* terminal = [] {
        Terminal = new TTerminal;
        return Terminal;
    }();
    static Port port;
    (void)terminal;
    Feed feed;
    TSKPort::TermPage = &feed;
    port.ShowInTerminal = true;
    port.SetFilterActive(size > 0 && (data[0] & 1));
    TFramer framer;
    {
        std::lock_guard guard(Terminal->Lock);
        port.ScanPacket(framer, reinterpret_cast<const char*>(data), size);
    }
    TSKPort::TermPage = nullptr;
    const std::string& shown = feed.Chars;
    if (shown.empty() || shown.back() != '|' || shown.size() - 1 > size ||
        std::memcmp(shown.data(), data, shown.size() - 1) != 0)
        std::abort();
    return 0;
}
