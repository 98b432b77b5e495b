#pragma once
// What an interface reads from its device and how it sends to it: Skopra commands (the
// default), CSV lines or name:value lines in, commands or plain value lines out. One per
// interface; its reader thread feeds the line framers under Terminal->Lock.
//
// Threads: the settings change on the user-interface thread while no connection runs. The name
// table and the column names are read and pinned on the user-interface thread under
// Terminal->Lock, the counts without it.

#include "uLineFramer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace skopra {

class TSKPort;
struct TChannelFilter;

class TPortInput {
public:
    TInputFormat Format() const { return fFormat; }
    void SetFormat(TInputFormat format) { fFormat = format; }
    TFieldSeparator Separator() const { return Csv.Separator(); }
    void SetSeparator(TFieldSeparator separator) { Csv.SetSeparator(separator); }
    int FirstChannel() const { return Csv.FirstChannel(); }
    // For both line formats: CSV columns start there, new names get channels from there on.
    void SetFirstChannel(int channel) {
        Csv.SetFirstChannel(channel);
        Pairs.Names().SetFirstChannel(channel);
    }
    // "Nur Wert + Zeilenende": a sent value goes as a plain line instead of a command.
    bool SendPlain() const { return fSendPlain; }
    void SetSendPlain(bool on) { fSendPlain = on; }
    // Commands in and out: the project stores none of these settings.
    bool IsDefault() const { return fFormat == TInputFormat::Commands && !fSendPlain; }

    // The framer of the chosen line format; none for commands.
    TLineFramer* Lines() {
        switch (fFormat) {
        case TInputFormat::Csv:
            return &Csv;
        case TInputFormat::NameValue:
            return &Pairs;
        case TInputFormat::Commands:
            break;
        }
        return nullptr;
    }
    const TLineFramer* Lines() const { return const_cast<TPortInput*>(this)->Lines(); }

    // A new connection: the device starts afresh.
    void Reset() {
        Csv.Reset();
        Pairs.Reset();
    }

    // The name the device gives a channel (a CSV column's header, a name of the table), or
    // empty. The caller holds Terminal->Lock while connected.
    std::string ChannelName(int channel) const;

    // Reads received characters as lines into the channel store, listing what they carried on
    // the terminal page when the port is shown there. packet: a datagram or broker message,
    // whose last line ends with it. cut: the stream's own place in its line, when several
    // streams come in on the interface (none: the interface's one stream). The caller holds
    // Terminal->Lock.
    void Decode(TSKPort& port, const char* chars, std::size_t count, bool packet,
                TLineFramer::TLineCut* cut = nullptr);

    // The chunks of the name table as the project stores it: "name=channel" (with "!" when
    // pinned) separated by ",", at most MaxStoredNames characters a chunk, empty past the end.
    static constexpr int NameChunks = 20;
    static constexpr std::size_t MaxStoredNames = 4000;
    std::string StoredNames(int chunk) const;
    // Takes a chunk back; entries that do not fit are left out.
    void RestoreNames(std::string_view chunk);

    TCsvFramer Csv;
    TNameValueFramer Pairs;

private:
    TInputFormat fFormat = TInputFormat::Commands;
    bool fSendPlain = false;
};

// The value of a command as a plain line: "#5F12,3;" gives "12.3\n" (a decimal point, as
// devices read numbers), "#5SText;" gives "Text\n". Anything else goes unchanged.
std::string PlainValueLine(std::string_view command);

// The device's name of a channel over all interfaces (the first that names it), or empty.
// User-interface thread.
std::string DeviceChannelName(int channel);

} // namespace skopra
