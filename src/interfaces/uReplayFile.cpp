/*
 * Reads a recording from a regular file and turns it into timed rows of fields, and fields into
 * channel commands. A source hands out lines or raw blocks from one shared buffer, as views that
 * the next read may invalidate. The parser takes the lines in file order, joins those that a
 * quoted text spans, splits them and checks the time and the column count against the first data
 * row. Separator, layout and last time therefore carry over from line to line. The two functions
 * at the end pair columns with channels and write a field as a command.
 */
#include "uReplayFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skopra {

namespace {

// False for an empty text, so ReadTime refuses a stamp with nothing before or after its mark.
bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The recorder's time stamp: digits, "," or "." and digits.
bool ReadTime(std::string_view s, double& seconds) {
    const std::size_t mark = s.find_first_of(",.");
    // The limit of 40 characters keeps the copy within buf.
    if (mark == std::string_view::npos || !Digits(s.substr(0, mark)) || !Digits(s.substr(mark + 1)) ||
        s.size() > 40)
        return false;
    char buf[48];
    std::memcpy(buf, s.data(), s.size());
    // from_chars knows the point as the decimal mark but not the comma, so "12,5" is read as
    // "12.5".
    buf[mark] = '.';
    return std::from_chars(buf, buf + s.size(), seconds).ec == std::errc();
}

} // namespace

bool TReplaySource::Open(const std::string& path, TPortFailure& failure) {
    Close();
    if (path.empty()) {
        failure.SetLasting(ureplayport::snofile, {});
        return false;
    }
    // Not blocking: a FIFO named as the recording must not hold the thread that opens it.
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fFd < 0) {
        failure.SetLasting(errno == ENOENT || errno == ENOTDIR ? ureplayport::smissing : ureplayport::sunreadable,
                           path);
        return false;
    }
    struct stat st{};
    // A directory also opens for reading, so the type is checked on the open descriptor.
    if (::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        failure.SetLasting(ureplayport::snotfile, path);
        return false;
    }
    fSize = std::uint64_t(st.st_size);
    return Seek(0);
}

void TReplaySource::Close() {
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fBegin = fEnd = 0;
    fOffset = fSize = 0;
    fEof = false;
}

// The buffered bytes belong to the old place and are dropped; clearing fEof lets reading go on
// after the end was reached. fOffset is the place of the next byte to hand out, while the
// descriptor itself is ahead by what the buffer holds.
bool TReplaySource::Seek(std::uint64_t offset) {
    if (fFd < 0 || ::lseek(fFd, off_t(offset), SEEK_SET) < 0)
        return false;
    fBegin = fEnd = 0;
    fOffset = offset;
    fEof = false;
    return true;
}

// Moves the unread rest to the front and adds what one read gives. True does not mean new bytes:
// at the end of the file it sets fEof, and with a full buffer it reads nothing.
bool TReplaySource::Fill() {
    if (fBegin > 0) {
        std::memmove(fBuf.data(), fBuf.data() + fBegin, fEnd - fBegin);
        fEnd -= fBegin;
        fBegin = 0;
    }
    while (fEnd < fBuf.size()) {
        const ssize_t n = ::read(fFd, fBuf.data() + fEnd, fBuf.size() - fEnd);
        if (n > 0) {
            fEnd += std::size_t(n);
            return true;
        }
        if (n == 0) {
            fEof = true;
            return true;
        }
        if (errno != EINTR)
            return false;
    }
    return true;
}

TReplaySource::TRead TReplaySource::NextLine(std::string_view& line) {
    if (fFd < 0)
        return TRead::Error;
    std::size_t scanned = fBegin;
    for (;;) {
        const char* start = fBuf.data() + fBegin;
        const void* nl = std::memchr(fBuf.data() + scanned, '\n', fEnd - scanned);
        if (nl) {
            const std::size_t len = std::size_t(static_cast<const char*>(nl) - start);
            line = std::string_view(start, len);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            fBegin += len + 1;
            // Counts the line break and a dropped "\r" too, so fOffset stays a file position:
            // "ab\r\n" gives "ab" and moves it by 4.
            fOffset += len + 1;
            return TRead::Line;
        }
        // The last line may lack its line break. With nothing left the answer is End, so a closing
        // line break adds no empty line.
        if (fEof) {
            if (fBegin == fEnd)
                return TRead::End;
            line = std::string_view(start, fEnd - fBegin);
            if (line.back() == '\r')
                line.remove_suffix(1);
            fOffset += fEnd - fBegin;
            fBegin = fEnd;
            return TRead::Line;
        }
        // Nothing is consumed here, so a further call gives the same answer. The buffer must hold
        // at least MaxLine bytes, or a full one would keep this loop turning without progress.
        if (fEnd - fBegin >= MaxLine)
            return TRead::TooLong;
        // Fill shifts the bytes, so the searched part is kept as a length: with fBegin 100 and
        // fEnd 130, the search resumes at 30 once fBegin is 0.
        const std::size_t seen = fEnd - fBegin;
        if (!Fill())
            return TRead::Error;
        scanned = fBegin + seen;
    }
}

TReplaySource::TRead TReplaySource::NextBlock(std::string_view& block, std::size_t max) {
    if (fFd < 0)
        return TRead::Error;
    // Reads when the buffer is used up, so a block may be shorter than max before the end of the
    // file.
    if (fBegin == fEnd && !fEof && !Fill())
        return TRead::Error;
    if (fBegin == fEnd) {
        block = {};
        return TRead::End;
    }
    const std::size_t n = std::min(max, fEnd - fBegin);
    block = std::string_view(fBuf.data() + fBegin, n);
    fBegin += n;
    fOffset += n;
    return TRead::Line;
}

// The channel of a column name that is just "#" and one to three digits, blanks around it allowed:
// "#5" gives 5, "#5+1" gives -1.
int TReplayParser::PlainChannel(std::string_view formula) {
    while (!formula.empty() && formula.front() == ' ')
        formula.remove_prefix(1);
    while (!formula.empty() && formula.back() == ' ')
        formula.remove_suffix(1);
    if (formula.size() < 2 || formula.size() > 4 || formula[0] != '#' || !Digits(formula.substr(1)))
        return -1;
    int n = 0;
    std::from_chars(formula.data() + 1, formula.data() + formula.size(), n);
    return n <= 999 ? n : -1;
}

// The whole text must be a number, with comma or point. Digits on one side of the mark are enough
// (",5" and "5,"), but an "e" needs digits after it.
bool TReplayParser::IsNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    bool digits = i > intStart;
    if (i < s.size() && (s[i] == ',' || s[i] == '.')) {
        const std::size_t f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        digits = digits || i > f;
    }
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const std::size_t e = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == e)
            return false;
    }
    return i == s.size();
}

TReplayParser::TResult TReplayParser::Bad(const TResString& reason, std::string arg2) {
    fFailure.Set(reason, {}, std::to_string(fLine), std::move(arg2));
    // Set resets Lasting, so this must follow it.
    fFailure.Lasting = true;
    // Feed tells Bad from More by whether fPending is empty.
    fPending.clear();
    return TResult::Bad;
}

TReplayParser::TResult TReplayParser::Feed(std::string_view line) {
    ++fLine;
    // An open quote comes before the tests below, so an empty line or a "--- ---" within a quoted
    // text stays part of the field.
    if (!fPending.empty()) {
        // A quoted text held a line break; the recorder wrote it as one field.
        if (fPending.size() + line.size() + 1 > TReplaySource::MaxLine)
            return Bad(ureplayport::sbroken);
        fPending += '\n';
        fPending.append(line);
        return Split() == TResult::Row ? TakeRow() : (fPending.empty() ? TResult::Bad : TResult::More);
    }
    if (line.empty())
        return TResult::Skip;
    if (fLine == 1 && line.size() == 5 && line.substr(0, 4) == "sep=") {
        fSep = line[4];
        return TResult::Skip;
    }
    if (line.size() >= 7 && line.substr(0, 4) == "--- " && line.substr(line.size() - 4) == " ---")
        return TResult::Skip;
    // Settled by the first line that gets here and then kept: "0,5;1,2" chooses the semicolon,
    // "0,5 1,2" the blank.
    if (fSep == 0)
        fSep = line.find(';') != std::string_view::npos ? ';' : ' ';
    fPending.assign(line);
    const TResult r = Split();
    if (r != TResult::Row)
        return r;
    return TakeRow();
}

// Starts again at the beginning of fPending on each call, since a continued line was appended to
// it. On More, fPending stays for the next line.
TReplayParser::TResult TReplayParser::Split() {
    fFields.clear();
    std::string field;
    const std::string& s = fPending;
    std::size_t i = 0;
    for (;;) {
        field.clear();
        if (i < s.size() && s[i] == '"') {
            ++i;
            for (;;) {
                if (i >= s.size())
                    return TResult::More; // the quote goes on in the next line
                if (s[i] == '"') {
                    // A doubled quote stands for one quote within the text.
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += s[i++];
            }
            if (i < s.size() && s[i] != fSep)
                return Bad(ureplayport::sbroken);
        } else {
            const std::size_t end = std::min(s.find(fSep, i), s.size());
            field.assign(s, i, end - i);
            i = end;
        }
        fFields.push_back(field);
        if (i >= s.size())
            break;
        // A separator at the very end still yields a last, empty field: "1;2;" has three, which
        // counts for the column check.
        ++i; // the separator
    }
    fPending.clear();
    return TResult::Row;
}

TReplayParser::TResult TReplayParser::TakeRow() {
    double t = 0;
    if (!fSawData) {
        // A running number and a time with no column after them is a number and a value.
        const bool numbered = fFields.size() >= 3 && Digits(fFields[0]) && ReadTime(fFields[1], t);
        if (!numbered && !ReadTime(fFields[0], t)) {
            // A first row of names, once, before any data: "Nr;Zeit;#5;#6".
            if (!fSawNames && !Digits(fFields[0]) && !IsNumber(fFields[0])) {
                fSawNames = true;
                fNamed.clear();
                for (const std::string& f : fFields)
                    fNamed.push_back(PlainChannel(f));
                return TResult::Skip;
            }
            return Bad(ureplayport::snotime);
        }
        // The first data row fixes the layout: "1;0,5;3" has its time at index 1, "0,5;3" at index
        // 0.
        fTimeIndex = numbered ? 1 : 0;
        if (fFields.size() <= std::size_t(fTimeIndex) + 1)
            return Bad(ureplayport::snovalues);
        fColumns = fFields.size();
        // The names stood over every column, the running number and the time too.
        if (fSawNames) {
            // With "Nr;Zeit;#5;#6" over four columns and the time at index 1, the first two go and
            // 5 and 6 remain, in step with fRow.Fields. Names of another count cannot be matched
            // to columns and are dropped.
            if (fNamed.size() == fColumns)
                fNamed.erase(fNamed.begin(), fNamed.begin() + fTimeIndex + 1);
            else
                fNamed.clear();
        }
        fSawData = true;
        fLastTime = t;
    } else {
        if (fFields.size() != fColumns)
            return Bad(ureplayport::scolumns, std::to_string(fFields.size()));
        if (fTimeIndex == 1 && !Digits(fFields[0]))
            return Bad(ureplayport::snotime);
        if (!ReadTime(fFields[std::size_t(fTimeIndex)], t))
            return Bad(ureplayport::snotime);
        // Equal times may follow each other; a step back ends in Bad.
        if (t < fLastTime)
            return Bad(ureplayport::sbackwards, fFields[std::size_t(fTimeIndex)]);
        fLastTime = t;
    }
    fRow.Time = t;
    fRow.Fields.assign(std::make_move_iterator(fFields.begin() + fTimeIndex + 1),
                       std::make_move_iterator(fFields.end()));
    return TResult::Row;
}

// Channel 5 with "1,2" becomes "#5F1,2;", with "on" it becomes "#5Son;". An empty field or a
// column without a channel adds nothing.
void AppendReplayCommand(std::string& out, int channel, std::string_view field) {
    if (field.empty() || channel < 0)
        return;
    out += '#';
    out += std::to_string(channel);
    out += TReplayParser::IsNumber(field) ? 'F' : 'S';
    out.append(field);
    out += ';';
}

// Entries count by position, and one that gives no channel leaves its column to the name: "#3;;5"
// over four columns named 7, 8, 9, 10 gives 3, 8, 5, 10.
std::vector<int> ReplayChannels(std::string_view setting, const std::vector<int>& named, std::size_t columns) {
    std::vector<int> out(columns, -1);
    std::size_t column = 0, i = 0;
    while (i <= setting.size() && column < columns) {
        std::size_t end = setting.find_first_of("; ,", i);
        if (end == std::string_view::npos)
            end = setting.size();
        std::string_view part = setting.substr(i, end - i);
        i = end + 1;
        // Without this, the blank in "3; 5" would take a column of its own and shift the 5.
        if (part.empty() && end < setting.size() && setting[end] == ' ')
            continue; // runs of blanks separate once
        if (!part.empty() && part.front() == '#')
            part.remove_prefix(1);
        int n = -1;
        if (Digits(part) && part.size() <= 3)
            std::from_chars(part.data(), part.data() + part.size(), n);
        out[column++] = n;
        if (end >= setting.size())
            break;
    }
    // Columns with neither setting nor name stay at -1, which AppendReplayCommand passes over.
    for (std::size_t c = 0; c < columns; ++c)
        if (out[c] < 0 && c < named.size())
            out[c] = named[c];
    return out;
}

} // namespace skopra
