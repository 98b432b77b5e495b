#pragma once
// Framers for devices that print their values as plain text lines: CSV lines ("12.3,45.6,7")
// and name:value lines ("temp:23.5,hum:40", ">temp:23.5"). Plain classes: characters in,
// channel values out through a TValueSink; no I/O and no thread, so every reader owns one.
// A reader feeds them under Terminal->Lock; the user-interface thread reads their names and
// counts under the same lock (the counts are atomics and may be read without it).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace skopra {

// Longer lines are dropped: a device that never ends a line must not fill the memory.
constexpr std::size_t MaxLineLength = 64 * 1024;
// How much of a dropped line is kept to show.
constexpr std::size_t BadLineShown = 80;
constexpr int FirstLineChannel = 1;
constexpr int LastLineChannel = 999;
// A name longer than this is not taken into the name table.
constexpr std::size_t MaxNameLength = 64;

enum class TInputFormat { Commands, Csv, NameValue };
enum class TFieldSeparator { Automatic, Comma, Semicolon, Tab, Space };

// Receives what a line framer read; channels are always within 1..999.
class TValueSink {
public:
    virtual ~TValueSink() = default;
    virtual void Number(int channel, double value) = 0;
    virtual void Text(int channel, std::string_view text) = 0;
};

// Cuts the received characters into lines (LF, CR LF or CR), drops lines that hold bytes that
// are not text (control characters other than TAB, invalid UTF-8) or that run past
// MaxLineLength, and hands every other non-empty line to the format.
class TLineFramer {
public:
    // Where a stream stands between two reads: the line begun and what is known about it.
    struct TLineCut {
        std::string Line;
        bool HasHigh = false;
        bool Bad = false;
        bool TooLong = false;
        bool AfterCR = false;
    };
    virtual ~TLineFramer() = default;

    void Put(const char* chars, std::size_t count, TValueSink& sink) { Put(fCut, chars, count, sink); }
    // One of several streams read in one format (the devices of a server): each cuts its own
    // lines, so two devices' half lines never join.
    void Put(TLineCut& cut, const char* chars, std::size_t count, TValueSink& sink);
    // A datagram or broker message: its last line ends with it, ended or not.
    void PutPacket(const char* chars, std::size_t count, TValueSink& sink);
    // A new connection: a half line is forgotten, as is whatever the format learnt from the
    // device's first lines. The counts stay.
    virtual void Reset();

    std::uint64_t DroppedLines() const { return fDropped.load(std::memory_order_relaxed); }
    // The last dropped line, cut to BadLineShown bytes, with bytes that are not printable
    // written as \xNN.
    const std::string& LastBadLine() const { return fLastBad; }
    // Bumped whenever names a page shows change.
    unsigned NamesVersion() const { return fNamesVersion.load(std::memory_order_relaxed); }

protected:
    virtual void Line(std::string_view line, TValueSink& sink) = 0;
    void NamesChanged() { fNamesVersion.fetch_add(1, std::memory_order_relaxed); }

private:
    void EndLine(TLineCut& cut, TValueSink& sink);
    void Drop(std::string_view shown, bool cut);

    TLineCut fCut;
    std::string fLastBad;
    std::atomic<std::uint64_t> fDropped{0};
    std::atomic<unsigned> fNamesVersion{0};
};

// Reads a number field as a command's number is read (12.3, -4, 1E3, Nan, +Inf), after blanks
// around it are cut. decimalComma: a "," may stand for the decimal point.
bool ReadLineNumber(std::string_view field, bool decimalComma, double& value);

// Column k of a line goes to channel FirstChannel + k. A first line without any number names
// the columns.
class TCsvFramer : public TLineFramer {
public:
    void SetSeparator(TFieldSeparator separator);
    TFieldSeparator Separator() const { return fSeparator; }
    // The separator in use: the chosen one, or the one found in the first lines; Automatic
    // until a line with more than one field came.
    TFieldSeparator ActiveSeparator() const { return fActive; }
    void SetFirstChannel(int channel);
    int FirstChannel() const { return fFirst; }
    // Column names from the header line, column 0 first.
    const std::vector<std::string>& ColumnNames() const { return fNames; }
    void Reset() override;

protected:
    void Line(std::string_view line, TValueSink& sink) override;

private:
    TFieldSeparator fSeparator = TFieldSeparator::Automatic;
    TFieldSeparator fActive = TFieldSeparator::Automatic;
    int fFirst = FirstLineChannel;
    bool fFirstLine = true;
    std::vector<std::string> fNames;
};

// Which channel each name goes to. A new name gets the lowest free channel from the first
// channel on; a pinned name keeps the channel the user gave it. Kept in the project.
class TNameTable {
public:
    struct TEntry {
        std::string Name;
        int Channel = 0;
        bool Pinned = false;
        bool operator==(const TEntry&) const = default;
    };

    // The channel of a name, giving a new name the next free channel; 0 if none is free or
    // the name is empty or too long.
    int ChannelOf(std::string_view name);
    // The channel of a known name, or 0.
    int Find(std::string_view name) const;
    // Pins name to channel (1..999); a name not pinned that held the channel gives it up. False
    // if another pinned name holds it.
    bool Pin(std::string_view name, int channel);
    void Unpin(std::string_view name);
    void Remove(std::string_view name);
    // Forgets the names not pinned: they get channels anew when they come again.
    void ForgetUnpinned();
    // Enters a stored entry as it was saved; false (and nothing entered) if it does not fit.
    bool Restore(const TEntry& entry);
    void Clear();
    void SetFirstChannel(int channel);
    int FirstChannel() const { return fFirst; }
    // In the order the names came.
    const std::vector<TEntry>& Entries() const { return fEntries; }

private:
    int NextFree() const;
    void Reindex();

    std::vector<TEntry> fEntries;
    std::map<std::string, std::size_t, std::less<>> fIndex;
    bool fUsed[LastLineChannel + 1] = {};
    int fFirst = FirstLineChannel;
};

// Pairs name:value or name=value separated by comma, semicolon, tab or space, a leading ">"
// allowed. A line of labels alone ("a:,b:") names the columns of the value-only lines after
// it; a value-only line is read as CSV, column k under label k, or under the name "k+1" when
// no label is given.
class TNameValueFramer : public TLineFramer {
public:
    TNameTable& Names() { return fTable; }
    const TNameTable& Names() const { return fTable; }
    const std::vector<std::string>& Labels() const { return fLabels; }
    void Reset() override;

protected:
    void Line(std::string_view line, TValueSink& sink) override;

private:
    void Deliver(std::string_view name, std::string_view value, bool decimalComma, TValueSink& sink);

    TNameTable fTable;
    std::vector<std::string> fLabels;
};

} // namespace skopra
