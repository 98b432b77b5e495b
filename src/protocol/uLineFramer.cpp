/*
 * Turns received characters into lines, and lines into numbers and texts for numbered channels.
 * Put cuts a block at CR or LF, keeps an unfinished line in a TLineCut between calls, and passes a
 * finished one to the virtual Line of the format or to Drop. The CSV format derives the channel
 * from the column, while the name:value format asks its name table, which gives a new name a
 * channel on first sight. Both formats learn from earlier lines (separator, header, labels), so
 * lines must arrive in stream order and Reset must come between connections.
 */
#include "uLineFramer.h"

#include "uConvert.h"

#include <algorithm>
#include <cstdio>

namespace skopra {

namespace {

// Decodes each sequence to its code point, because the bit patterns alone would let bad forms
// through. E2 82 AC starts with cp = 2, becomes 130 after 82 and 8364 (0x20AC) after AC; that is
// at least the 0x800 a three-byte form needs, so it passes. An empty string is valid.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t more;
        unsigned min;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence takes more + 1 bytes. This test keeps s[i + k] below inside the string when
        // the text ends in the middle of a character.
        if (n - i <= more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // min refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
        // 0x10FFFF are no characters either.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// "Temp" as many programs write a text field.
std::string_view Unquote(std::string_view s) {
    // The length test keeps a lone quote from counting as both the opening and the closing one,
    // which would make size() - 2 wrap around.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

char SeparatorChar(TFieldSeparator s) {
    switch (s) {
    case TFieldSeparator::Comma:
        return ',';
    case TFieldSeparator::Semicolon:
        return ';';
    case TFieldSeparator::Tab:
        return '\t';
    // Automatic shares the blank only to complete the switch; the callers settle on a real
    // separator first.
    case TFieldSeparator::Space:
    case TFieldSeparator::Automatic:
        break;
    }
    return ' ';
}

// A decimal comma cannot be told from a separating comma.
bool ReadsDecimalComma(TFieldSeparator s) {
    return s != TFieldSeparator::Comma;
}

// Calls f(column, field) for every field of the line; false from f stops. Blanks run together
// into one separator when the separator is the blank, so aligned columns read alike.
template <class F> void ForEachField(std::string_view line, TFieldSeparator separator, F&& f) {
    const char sep = SeparatorChar(separator);
    int column = 0;
    std::size_t at = 0;
    const std::size_t n = line.size();
    if (sep == ' ') {
        while (true) {
            while (at < n && line[at] == ' ')
                ++at;
            if (at == n)
                return;
            const std::size_t end = std::min(line.find(' ', at), n);
            if (!f(column++, line.substr(at, end - at)))
                return;
            at = end;
        }
    }
    // Here every separator counts, so empty fields keep their column: "1;;3;" gives "1", "", "3"
    // and a last empty field. An empty line gives one empty field, whereas the blank branch above
    // gives none.
    while (true) {
        const std::size_t end = std::min(line.find(sep, at), n);
        if (!f(column++, line.substr(at, end - at)) || end == n)
            return;
        at = end + 1;
    }
}

struct TFieldCount {
    int Fields = 0;
    int Numbers = 0;
};

TFieldCount CountFields(std::string_view line, TFieldSeparator separator) {
    TFieldCount c;
    const bool comma = ReadsDecimalComma(separator);
    ForEachField(line, separator, [&](int, std::string_view field) {
        double v;
        ++c.Fields;
        c.Numbers += ReadLineNumber(field, comma, v);
        return true;
    });
    return c;
}

// The separator under which the line has the most number fields, then the most fields; a
// line that is one field under every separator decides nothing.
TFieldSeparator Detect(std::string_view line) {
    TFieldSeparator best = TFieldSeparator::Automatic;
    TFieldCount bestCount;
    // The order decides ties, since a later separator must be strictly better to win. For "a b"
    // TAB "c", tab and blank both give two fields and no number, so tab stays.
    for (TFieldSeparator s :
         {TFieldSeparator::Tab, TFieldSeparator::Semicolon, TFieldSeparator::Comma, TFieldSeparator::Space}) {
        const TFieldCount c = CountFields(line, s);
        if (c.Fields > 1 && (c.Numbers > bestCount.Numbers ||
                             (c.Numbers == bestCount.Numbers && c.Fields > bestCount.Fields))) {
            best = s;
            bestCount = c;
        }
    }
    return best;
}

} // namespace

// value counts only when the result is true: an empty field or a refused comma leaves it
// untouched, but text that fails to convert still overwrites it.
bool ReadLineNumber(std::string_view field, bool decimalComma, double& value) {
    field = TrimBlanks(field);
    if (field.empty() || (!decimalComma && field.find(',') != std::string_view::npos))
        return false;
    bool ok;
    value = StrToFloatOk(field, ok);
    return ok;
}

void TLineFramer::Put(TLineCut& cut, const char* p, std::size_t count, TValueSink& sink) {
    const char* const end = p + count;
    while (p < end) {
        // The LF of a CR LF pair may arrive in the next block, so the CR is remembered in the cut.
        // The CR has already ended the line; its LF is skipped, not taken as the end of another.
        if (cut.AfterCR) {
            cut.AfterCR = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char* const start = p;
        bool bad = false;
        bool high = false;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 32 && c < 127) {
                ++p;
                continue;
            }
            if (c == '\n' || c == '\r')
                break;
            if (c >= 128)
                high = true;
            else if (c != '\t')
                bad = true;
            ++p;
        }
        const std::size_t piece = std::size_t(p - start);
        // The fast path needs the whole line in this block and nothing pending from an earlier
        // one. Bytes of 128 and up take the slow path, because EndLine has to check them as UTF-8.
        // The view passed to Line points into the caller's block, so it holds for that call only.
        if (p < end && cut.Line.empty() && !cut.Bad && !cut.HasHigh && !cut.TooLong && !bad && !high &&
            piece <= MaxLineLength) {
            // A whole clean line inside the block: read it where it lies.
            cut.AfterCR = *p == '\r';
            ++p;
            if (piece)
                Line({start, piece}, sink);
            continue;
        }
        cut.Bad = cut.Bad || bad;
        cut.HasHigh = cut.HasHigh || high;
        if (!cut.TooLong) {
            // A line of exactly MaxLineLength bytes still passes. Beyond that just the first
            // BadLineShown bytes stay: with 50 stored, keep is 30; with 65000 stored, keep is 0
            // and resize cuts the text to 80. Later pieces are not stored until the line ends, so
            // memory stays bounded.
            if (cut.Line.size() + piece > MaxLineLength) {
                cut.TooLong = true;
                const std::size_t keep = cut.Line.size() < BadLineShown ? BadLineShown - cut.Line.size() : 0;
                cut.Line.append(start, std::min(keep, piece));
                cut.Line.resize(std::min(cut.Line.size(), BadLineShown));
            } else {
                cut.Line.append(start, piece);
            }
        }
        // The block ended inside the line. UTF-8 is not checked yet, as a character may be split
        // between two blocks.
        if (p == end)
            return;
        cut.AfterCR = *p == '\r';
        ++p;
        EndLine(cut, sink);
    }
}

void TLineFramer::PutPacket(const char* chars, std::size_t count, TValueSink& sink) {
    TLineCut& cut = fCut;
    Put(cut, chars, count, sink);
    // HasHigh needs no test of its own: the byte that set it is stored in Line.
    if (!cut.Line.empty() || cut.Bad || cut.TooLong)
        EndLine(cut, sink);
    // A CR at the end of one packet must not pair with an LF that opens the next.
    cut.AfterCR = false;
}

// TooLong is tested first because the text was then cut at a byte count, perhaps inside a
// character, and a UTF-8 check would mean nothing. Line may receive a view of cut.Line, so the
// clearing comes after it. AfterCR is left alone: it belongs to the line ending Put has just read.
void TLineFramer::EndLine(TLineCut& cut, TValueSink& sink) {
    if (cut.TooLong)
        Drop(cut.Line, true);
    else if (cut.Bad || (cut.HasHigh && !ValidUtf8(cut.Line)))
        Drop(std::string_view(cut.Line).substr(0, BadLineShown), cut.Line.size() > BadLineShown);
    else if (!cut.Line.empty())
        Line(cut.Line, sink);
    cut.Line.clear();
    cut.Bad = cut.HasHigh = cut.TooLong = false;
}

// The limit applies to the raw bytes, so the shown text can be longer: byte 0x07 becomes the four
// characters \x07. An ellipsis marks text that was cut.
void TLineFramer::Drop(std::string_view shown, bool cut) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    fLastBad.clear();
    for (char ch : shown) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127) {
            fLastBad += ch;
        } else {
            fLastBad += "\\x";
            fLastBad += Hex[c >> 4];
            fLastBad += Hex[c & 15];
        }
    }
    if (cut)
        fLastBad += "\xE2\x80\xA6"; // …
    fDropped.fetch_add(1, std::memory_order_relaxed);
}

// Clears the framer's own cut; a cut held by the caller for one of several streams is the caller's
// to renew.
void TLineFramer::Reset() { fCut = TLineCut(); }

// Takes effect with the next line. Choosing Automatic discards the separator found so far and
// starts the search again.
void TCsvFramer::SetSeparator(TFieldSeparator separator) {
    fSeparator = separator;
    fActive = separator;
}

void TCsvFramer::SetFirstChannel(int channel) {
    fFirst = std::clamp(channel, FirstLineChannel, LastLineChannel);
}

void TCsvFramer::Reset() {
    TLineFramer::Reset();
    fActive = fSeparator;
    fFirstLine = true;
}

// While no separator is known, each line is examined anew. The semicolon then stands in and yields
// the line as a single field, without fixing fActive, so a later line can still decide.
void TCsvFramer::Line(std::string_view line, TValueSink& sink) {
    if (fActive == TFieldSeparator::Automatic)
        fActive = Detect(line);
    // Until a separator is known the line has no more than one field under any of them.
    const TFieldSeparator sep = fActive == TFieldSeparator::Automatic ? TFieldSeparator::Semicolon : fActive;
    const bool comma = ReadsDecimalComma(sep);
    if (fFirstLine) {
        // Cleared whatever the line holds: once data has come first, a later line of texts alone
        // is data and not a header.
        fFirstLine = false;
        const TFieldCount c = CountFields(line, sep);
        if (c.Numbers == 0) {
            fNames.clear();
            ForEachField(line, sep, [&](int column, std::string_view field) {
                // With the first channel at 998, columns 0 and 1 get names and the rest of the
                // header is ignored.
                if (fFirst + column > LastLineChannel)
                    return false;
                fNames.emplace_back(Unquote(TrimBlanks(field)));
                return true;
            });
            NamesChanged();
            return;
        }
    }
    ForEachField(line, sep, [&](int column, std::string_view field) {
        const int channel = fFirst + column;
        if (channel > LastLineChannel)
            return false;
        field = TrimBlanks(field);
        // An empty field sends nothing but still takes its column: "1,,3" from channel 1 sets
        // channels 1 and 3 and leaves 2 as it was.
        if (field.empty())
            return true;
        double value;
        if (ReadLineNumber(field, comma, value))
            sink.Number(channel, value);
        else
            sink.Text(channel, Unquote(field));
        return true;
    });
}

int TNameTable::Find(std::string_view name) const {
    const auto it = fIndex.find(name);
    return it == fIndex.end() ? 0 : fEntries[it->second].Channel;
}

// Channels below fFirst are not handed out here, though Pin and Restore accept them. 0 means that
// none is free.
int TNameTable::NextFree() const {
    for (int c = fFirst; c <= LastLineChannel; ++c)
        if (!fUsed[c])
            return c;
    return 0;
}

int TNameTable::ChannelOf(std::string_view name) {
    const auto it = fIndex.find(name);
    if (it != fIndex.end())
        return fEntries[it->second].Channel;
    if (name.empty() || name.size() > MaxNameLength)
        return 0;
    const int channel = NextFree();
    if (channel == 0)
        return 0;
    // The index stores positions in fEntries; the size before push_back is the position the new
    // entry gets.
    fIndex.emplace(std::string(name), fEntries.size());
    fEntries.push_back({std::string(name), channel, false});
    fUsed[channel] = true;
    return channel;
}

// Needed after any erase, which shifts the later positions, and after a channel change, which
// frees the old channel. Each entry's channel must lie within fUsed; Pin, Restore and ChannelOf
// see to that.
void TNameTable::Reindex() {
    fIndex.clear();
    std::fill(std::begin(fUsed), std::end(fUsed), false);
    for (std::size_t i = 0; i < fEntries.size(); ++i) {
        fIndex.emplace(fEntries[i].Name, i);
        fUsed[fEntries[i].Channel] = true;
    }
}

// Refusals come before any change, so a false result leaves the table as it was. With a on 1 and b
// on 2, pinning b to 1 erases a and frees 2; if a comes again, it takes the lowest free channel.
bool TNameTable::Pin(std::string_view name, int channel) {
    if (channel < FirstLineChannel || channel > LastLineChannel || name.empty() ||
        name.size() > MaxNameLength)
        return false;
    const auto holder =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const TEntry& e) { return e.Channel == channel; });
    if (holder != fEntries.end() && holder->Name != name) {
        if (holder->Pinned)
            return false;
        fEntries.erase(holder);
    }
    // Searched after the erase above, which invalidates iterators into fEntries.
    const auto it =
        std::find_if(fEntries.begin(), fEntries.end(), [&](const TEntry& e) { return e.Name == name; });
    if (it != fEntries.end()) {
        it->Channel = channel;
        it->Pinned = true;
    } else {
        fEntries.push_back({std::string(name), channel, true});
    }
    Reindex();
    return true;
}

// The name keeps its channel for now, but ForgetUnpinned may drop it and a Pin of another name may
// take the channel.
void TNameTable::Unpin(std::string_view name) {
    const auto it = fIndex.find(name);
    if (it != fIndex.end())
        fEntries[it->second].Pinned = false;
}

void TNameTable::Remove(std::string_view name) {
    std::erase_if(fEntries, [&](const TEntry& e) { return e.Name == name; });
    Reindex();
}

void TNameTable::ForgetUnpinned() {
    std::erase_if(fEntries, [](const TEntry& e) { return !e.Pinned; });
    Reindex();
}

// Channel and name must both be unused, so of two stored entries that clash the first one entered
// wins.
bool TNameTable::Restore(const TEntry& entry) {
    if (entry.Channel < FirstLineChannel || entry.Channel > LastLineChannel || entry.Name.empty() ||
        entry.Name.size() > MaxNameLength || fUsed[entry.Channel] || fIndex.contains(entry.Name))
        return false;
    fIndex.emplace(entry.Name, fEntries.size());
    fEntries.push_back(entry);
    fUsed[entry.Channel] = true;
    return true;
}

void TNameTable::Clear() {
    fEntries.clear();
    Reindex();
}

// Names already in the table keep their channels; just new names are affected.
void TNameTable::SetFirstChannel(int channel) {
    fFirst = std::clamp(channel, FirstLineChannel, LastLineChannel);
}

// The name table outlives a reset, so a device that reconnects finds its names on the same
// channels.
void TNameValueFramer::Reset() {
    TLineFramer::Reset();
    fLabels.clear();
}

void TNameValueFramer::Deliver(std::string_view name, std::string_view value, bool decimalComma,
                               TValueSink& sink) {
    // ChannelOf does not report whether it added the name, so growth of the table shows it. The
    // name is entered even when its value turns out blank.
    const std::size_t known = fTable.Entries().size();
    const int channel = fTable.ChannelOf(Unquote(name));
    if (fTable.Entries().size() != known)
        NamesChanged();
    value = TrimBlanks(value);
    if (channel == 0 || value.empty())
        return;
    double number;
    if (ReadLineNumber(value, decimalComma, number))
        sink.Number(channel, number);
    else
        sink.Text(channel, Unquote(value));
}

void TNameValueFramer::Line(std::string_view line, TValueSink& sink) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return;
    if (line[at] == '>')
        ++at;
    const std::string_view s = line.substr(at);
    // With a semicolon or a tab in the line the comma is a decimal comma. (A plain loop: a
    // search for either of two characters costs a call per character.)
    bool decimalComma = false;
    for (char c : s)
        if (c == ';' || c == '\t') {
            decimalComma = true;
            break;
        }
    const auto isSep = [&](char c) {
        return c == ';' || c == '\t' || c == ' ' || (c == ',' && !decimalComma);
    };
    const auto isMark = [](char c) { return c == ':' || c == '='; };
    const std::size_t n = s.size();

    // One pass to see what kind of line it is, a second to deliver: a line of pairs delivers
    // its pairs, a line of labels names columns, a line of values alone is a CSV line.
    int pairs = 0, labels = 0, values = 0;
    // Counts and reports the parts of the line. A mark right after the name starts the value, and
    // further marks belong to it: "t:12:30" gives t the text "12:30". After a blank a second mark
    // means the word was the next name, so "a: b:" is two labels. Parts without a name are counted
    // but not reported.
    const auto scan = [&](auto&& onPair, auto&& onLabel) {
        std::size_t i = 0;
        while (i < n) {
            while (i < n && isSep(s[i]))
                ++i;
            if (i == n)
                break;
            std::size_t j = i;
            while (j < n && !isSep(s[j]) && !isMark(s[j]))
                ++j;
            if (j == n || !isMark(s[j])) {
                ++values;
                i = j;
                continue;
            }
            const std::string_view name = s.substr(i, j - i);
            std::size_t k = j + 1;
            while (k < n && s[k] == ' ')
                ++k;
            std::size_t v = k;
            while (v < n && !isSep(s[v]) && !(k > j + 1 && isMark(s[v])))
                ++v;
            if (v < n && isMark(s[v])) {
                // "a: b:": the blank separated a label from the next name.
                v = k;
            }
            if (v == k) {
                ++labels;
                if (!name.empty())
                    onLabel(name);
                i = k;
            } else {
                ++pairs;
                if (!name.empty())
                    onPair(name, s.substr(k, v - k));
                i = v;
            }
        }
    };
    scan([](std::string_view, std::string_view) {}, [](std::string_view) {});
    // The second scan adds to the same counters, so the kind of line is settled before it and each
    // branch returns after it.
    if (pairs > 0) {
        scan([&](std::string_view name, std::string_view value) { Deliver(name, value, decimalComma, sink); },
             [](std::string_view) {});
        return;
    }
    if (labels > 0 && values == 0) {
        fLabels.clear();
        const std::size_t known = fTable.Entries().size();
        scan([](std::string_view, std::string_view) {},
             [&](std::string_view name) {
                 fLabels.emplace_back(Unquote(name));
                 // Reserves channels in label order, before the first values come.
                 fTable.ChannelOf(fLabels.back());
             });
        if (fTable.Entries().size() != known)
            NamesChanged();
        return;
    }
    // Just separators were found, as in ">" or ";;".
    if (values == 0)
        return;
    // The strongest separator present wins: in a line with both a semicolon and commas, the commas
    // are decimal commas, as decimalComma assumed above.
    const TFieldSeparator sep = s.find('\t') != std::string_view::npos  ? TFieldSeparator::Tab
                                : s.find(';') != std::string_view::npos ? TFieldSeparator::Semicolon
                                : s.find(',') != std::string_view::npos ? TFieldSeparator::Comma
                                                                        : TFieldSeparator::Space;
    char generated[16];
    ForEachField(s, sep, [&](int column, std::string_view field) {
        std::string_view name;
        if (std::size_t(column) < fLabels.size()) {
            name = fLabels[std::size_t(column)];
        } else {
            const int len = std::snprintf(generated, sizeof generated, "%d", column + 1);
            name = {generated, std::size_t(len)};
        }
        // A blank field creates no name. On an empty table with first channel 1 and no labels,
        // "5;;7" enters "1" on channel 1 and "3" on channel 2: the channel follows the table and
        // not the column.
        if (!TrimBlanks(field).empty())
            Deliver(name, field, ReadsDecimalComma(sep), sink);
        return column < LastLineChannel;
    });
}

} // namespace skopra
