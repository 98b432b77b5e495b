/*
 * Turns what a device sends into channel values and keeps the names it gives its channels. Decode
 * picks the framer of the chosen line format and hands it a sink, which stores each value through
 * Terminal and lists it on the terminal page when the port is shown there. RestoreNames reads back
 * the text that StoredNames writes for the name table. PlainValueLine serves the sending side and
 * touches no state.
 */
#include "uPortInput.h"

#include "uPorts.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace skopra {

namespace {
// Stores into the channel store and lists each value on the terminal page as the command that
// would have carried it.
class TPortSink : public TValueSink {
public:
    // Whether to list is settled once for each Decode call. The test of TermPage here is what lets
    // Show use it unchecked.
    explicit TPortSink(TSKPort& port)
        : fPort(port), fShow(TSKPort::TermPage && port.ShowInTerminal.load(std::memory_order_relaxed)) {}
    void Number(int channel, double value) override {
        bool delivered;
        if (Terminal->StoreNumberLocked(channel, value, &fPort.Filter(), delivered) == drAccepted && fShow)
            Show(BuildNumberCommand(channel, value), delivered);
    }
    void Text(int channel, std::string_view text) override {
        bool delivered;
        if (Terminal->StoreTextLocked(channel, text, &fPort.Filter(), delivered) == drAccepted && fShow)
            Show(BuildCommand(channel, 'S', text), delivered);
    }

private:
    void Show(const std::string& command, bool delivered) {
        TSKPort::TermPage->AddCommand('\'' + command + '\'', delivered);
    }
    TSKPort& fPort;
    const bool fShow;
};
} // namespace

void TPortInput::Decode(TSKPort& port, const char* chars, std::size_t count, bool packet,
                        TLineFramer::TLineCut* cut) {
    TLineFramer* lines = Lines();
    if (!lines)
        return;
    TPortSink sink(port);
    if (packet)
        lines->PutPacket(chars, count, sink);
    else if (cut)
        lines->Put(*cut, chars, count, sink);
    else
        lines->Put(chars, count, sink);
}

std::string TPortInput::ChannelName(int channel) const {
    if (fFormat == TInputFormat::Csv) {
        // Columns count from the first channel: with first channel 10, channel 12 is column 2, the
        // third name. A channel below the first gives a negative column, which has to be ruled out
        // before the cast to an unsigned size.
        const int column = channel - Csv.FirstChannel();
        const auto& names = Csv.ColumnNames();
        if (column >= 0 && std::size_t(column) < names.size())
            return names[std::size_t(column)];
    } else if (fFormat == TInputFormat::NameValue) {
        for (const auto& e : Pairs.Names().Entries())
            if (e.Channel == channel)
                return e.Name;
    }
    return {};
}

std::string TPortInput::StoredNames(int chunk) const {
    std::vector<std::string> chunks(1);
    for (const auto& e : Pairs.Names().Entries()) {
        // A quote cannot be stored in a project text.
        if (e.Name.find_first_of("\",") != std::string::npos)
            continue;
        const std::string item = e.Name + "=" + std::to_string(e.Channel) + (e.Pinned ? "!" : "");
        // The 1 is the comma that would join the item: a chunk of 3990 characters still takes an
        // item of 9, but one of 10 opens a new chunk.
        if (!chunks.back().empty() && chunks.back().size() + 1 + item.size() > MaxStoredNames)
            chunks.emplace_back();
        if (!chunks.back().empty())
            chunks.back() += ',';
        chunks.back() += item;
    }
    return chunk >= 0 && std::size_t(chunk) < chunks.size() ? chunks[std::size_t(chunk)] : std::string();
}

void TPortInput::RestoreNames(std::string_view chunk) {
    while (!chunk.empty()) {
        const std::size_t end = std::min(chunk.find(','), chunk.size());
        std::string_view item = chunk.substr(0, end);
        // The last item has no comma, so end is the chunk's size; the min keeps the cut within the
        // view and leaves it empty, which ends the loop.
        chunk.remove_prefix(std::min(end + 1, chunk.size()));
        // The last equals sign splits, so a name may contain one itself: "a=b=7!" gives the name
        // "a=b", pinned, on channel 7.
        const std::size_t eq = item.rfind('=');
        if (eq == std::string_view::npos)
            continue;
        TNameTable::TEntry e;
        e.Name = std::string(item.substr(0, eq));
        std::string_view number = item.substr(eq + 1);
        if (!number.empty() && number.back() == '!') {
            e.Pinned = true;
            number.remove_suffix(1);
        }
        const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), e.Channel);
        // The number must use up the whole text, so "7x" is left out.
        if (ec == std::errc() && p == number.data() + number.size())
            Pairs.Names().Restore(e);
    }
}

std::string PlainValueLine(std::string_view command) {
    std::size_t kind = 1;
    while (kind < command.size() && command[kind] >= '0' && command[kind] <= '9')
        ++kind;
    // The length is tested first because front() and back() need a character to look at.
    if (command.size() < 3 || command.front() != '#' || command.back() != ';' || kind == 1 ||
        kind >= command.size() - 1 || (command[kind] != 'F' && command[kind] != 'S'))
        return std::string(command);
    // In "#12F3,5;" kind is 3 and the size 8, so 3 characters from position 4 are taken: "3,5".
    std::string line(command.substr(kind + 1, command.size() - kind - 2));
    if (command[kind] == 'F')
        for (char& c : line)
            if (c == ',')
                c = '.';
    line += '\n';
    return line;
}

std::string DeviceChannelName(int channel) {
    std::unique_lock<std::recursive_mutex> guard;
    if (Terminal)
        guard = std::unique_lock(Terminal->Lock);
    for (const TSKPort* p : TSKPort::PortList)
        if (std::string name = p->Input.ChannelName(channel); !name.empty())
            return name;
    return {};
}

} // namespace skopra
