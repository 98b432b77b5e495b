#pragma once
// Reading a recording back, one line at a time: the file recorder's rows (an optional running
// number, a time stamp in seconds, then one field per column) and the bytes of a raw capture.
// The file is streamed through a fixed buffer, so its size does not matter; a line longer than
// the buffer is refused rather than grown into.
//
// Not thread-bound: the replay interface uses one of each on its own thread.

#include "uPorts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skopra {

namespace ureplayport {
inline constexpr TResString snofile{"ureplayport.snofile", "Keine Wiedergabedatei gewählt"};
inline constexpr TResString smissing{"ureplayport.smissing", "Wiedergabedatei nicht gefunden"};
inline constexpr TResString snotfile{"ureplayport.snotfile",
                                     "Wiedergabe nicht möglich: keine gewöhnliche Datei (FIFO, Gerät oder Ordner)"};
inline constexpr TResString sunreadable{"ureplayport.sunreadable", "Wiedergabedatei kann nicht gelesen werden"};
inline constexpr TResString snotime{"ureplayport.snotime",
                                    "Zeile %1: keine Zeitstempel (im Rekorder „Zeitstempel“ aufzeichnen)"};
inline constexpr TResString scolumns{"ureplayport.scolumns", "Zeile %1: %2 Spalten, die erste Zeile hat andere"};
inline constexpr TResString snovalues{"ureplayport.snovalues", "Zeile %1: keine Wertespalte"};
inline constexpr TResString sbroken{"ureplayport.sbroken", "Zeile %1: unvollständig oder zu lang"};
inline constexpr TResString sbackwards{"ureplayport.sbackwards", "Zeile %1: Zeit %2 s liegt vor der vorigen"};
inline constexpr TResString sempty{"ureplayport.sempty", "Wiedergabedatei enthält keine Werte"};
inline constexpr TResString snochannel{"ureplayport.snochannel",
                                       "Keiner Spalte ist ein Kanal zugeordnet (Kanäle setzen oder Kopfzeile mit #n)"};
inline constexpr TResString sreaderror{"ureplayport.sreaderror", "Lesefehler in der Wiedergabedatei"};
} // namespace ureplayport

// A regular file opened for reading without waiting on a FIFO or device, and read in lines.
class TReplaySource {
public:
    // The longest line taken; a recorder row of ten long texts stays far below it.
    static constexpr std::size_t MaxLine = 64 * 1024;

    TReplaySource() = default;
    ~TReplaySource() { Close(); }
    TReplaySource(const TReplaySource&) = delete;
    TReplaySource& operator=(const TReplaySource&) = delete;

    // False with the reason in failure (the path as its detail).
    bool Open(const std::string& path, TPortFailure& failure);
    void Close();
    bool IsOpen() const { return fFd >= 0; }
    // Back to the first byte, or to the given offset.
    bool Seek(std::uint64_t offset);

    enum class TRead { Line, End, TooLong, Error };
    // The next line without its line end (LF, or CR LF); valid until the next call. A last line
    // without a line end is a line too.
    TRead NextLine(std::string_view& line);
    // Up to max bytes as they are; an empty block at the end.
    TRead NextBlock(std::string_view& block, std::size_t max);
    // The offset just past what was handed out.
    std::uint64_t Offset() const { return fOffset; }
    std::uint64_t Size() const { return fSize; }

private:
    bool Fill();

    int fFd = -1;
    std::vector<char> fBuf = std::vector<char>(MaxLine + 1);
    std::size_t fBegin = 0, fEnd = 0;
    std::uint64_t fOffset = 0, fSize = 0;
    bool fEof = false;
};

// One recorder row: its time and its value fields (running number and time taken off).
struct TReplayRow {
    double Time = 0; // seconds from the recording's start
    std::vector<std::string> Fields;
};

// Takes a recorder file line by line. The first line may be "sep=;"; lines "--- ... ---" start
// a connection's part and are skipped; a first row whose first field is no number names the
// columns (a plain "#n" there gives the column's channel). The first data row fixes the layout
// (running number or not) and the column count; every later row must keep them and must not go
// back in time.
class TReplayParser {
public:
    enum class TResult { Row, Skip, More, Bad };

    TResult Feed(std::string_view line);
    const TReplayRow& Row() const { return fRow; }
    // Why the last Feed answered Bad: a reason of ureplayport, its line in Arg1, a value in Arg2.
    const TPortFailure& Failure() const { return fFailure; }
    // Per value column the channel its name gives, -1 where none.
    const std::vector<int>& NamedChannels() const { return fNamed; }
    long long Line() const { return fLine; }
    // A quoted field is still open: at the end of the file the last row is broken.
    bool InsideRow() const { return !fPending.empty(); }
    // Forgets everything, for reading the file again from its start.
    void Reset() { *this = TReplayParser(); }

    // "#12" and nothing else gives 12 (0 to 999); anything else -1.
    static int PlainChannel(std::string_view formula);
    // A number as a device writes one: sign, digits, "," or "." and digits, an exponent.
    static bool IsNumber(std::string_view text);

private:
    TResult Bad(const TResString& reason, std::string arg2 = {});
    // Splits fPending at fSep with CSV quotes; More while a quote is open, Bad if it is broken.
    TResult Split();
    TResult TakeRow();

    long long fLine = 0;
    char fSep = 0; // 0 until known
    bool fSawData = false, fSawNames = false;
    int fTimeIndex = 0;
    std::size_t fColumns = 0;
    double fLastTime = 0;
    std::string fPending; // a row whose quoted field goes over a line end
    std::vector<std::string> fFields;
    std::vector<int> fNamed;
    TReplayRow fRow;
    TPortFailure fFailure;
};

// Appends the command a device sends for one field on the channel: "#5F12,5;" for a number,
// "#5STest;" for a text; nothing for an empty field.
void AppendReplayCommand(std::string& out, int channel, std::string_view field);

// The channels of the value columns from the page's text ("5;6", "5 6", "-" or "0"... per
// column; a column left out or "-" takes its name's channel); -1 where neither gives one.
std::vector<int> ReplayChannels(std::string_view setting, const std::vector<int>& named, std::size_t columns);

} // namespace skopra
