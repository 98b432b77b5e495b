// Bytes as a recording to replay, read through the real file reader from an in-memory file: no
// crash; the reader's lines are the bytes cut at LF (a CR before it dropped); every row the
// parser hands out keeps the first row's column count and never goes back in time; a refusal
// names a reason and its line; and the commands built from a row frame as that many commands.
#include "uFramer.h"
#include "uReplayFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace skopra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("replay", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && ::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    TReplaySource src;
    TPortFailure failure;
    if (!src.Open(path, failure))
        std::abort();
    ::close(fd);

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    TReplayParser parser;
    std::size_t columns = 0;
    double last = -1;
    std::string_view line;
    for (;;) {
        const TReplaySource::TRead r = src.NextLine(line);
        if (r == TReplaySource::TRead::End)
            break;
        if (r == TReplaySource::TRead::TooLong) {
            if (bytes.find('\n', at) != std::string_view::npos &&
                bytes.find('\n', at) - at < TReplaySource::MaxLine)
                std::abort();
            break;
        }
        if (r != TReplaySource::TRead::Line)
            std::abort();
        std::size_t end = bytes.find('\n', at);
        std::string_view expect = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!expect.empty() && expect.back() == '\r')
            expect.remove_suffix(1);
        if (line != expect)
            std::abort();
        at = end == std::string_view::npos ? bytes.size() : end + 1;
        if (src.Offset() != at)
            std::abort();

        const TReplayParser::TResult res = parser.Feed(line);
        if (res == TReplayParser::TResult::Bad) {
            if (!parser.Failure().Reason || parser.Failure().Arg1 != std::to_string(parser.Line()))
                std::abort();
            break;
        }
        if (res != TReplayParser::TResult::Row)
            continue;
        const TReplayRow& row = parser.Row();
        if (columns == 0)
            columns = row.Fields.size();
        if (row.Fields.size() != columns || columns == 0 || row.Time < last || !(row.Time >= 0))
            std::abort();
        last = row.Time;
        // Each non-empty field on its own channel: as many frames as fields that hold no ";" or
        // "#" of their own (those cut a device's command too).
        std::string out;
        std::size_t plain = 0;
        for (std::size_t c = 0; c < row.Fields.size(); ++c) {
            const std::string& f = row.Fields[c];
            AppendReplayCommand(out, int(100 + c), f);
            if (!f.empty() && f.find_first_of(";#") == std::string::npos && f.size() < 200 &&
                f.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos &&
                std::all_of(f.begin(), f.end(), [](char ch) { return std::uint8_t(ch) >= 32; }))
                ++plain;
        }
        TFramer framer;
        std::size_t frames = 0;
        framer.PutBlock(out.data(), out.size(), [&] { ++frames; });
        if (frames < plain)
            std::abort();
    }
    return 0;
}
