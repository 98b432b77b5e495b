/*
 * Checks how lines of text become channel values. Read feeds chunks to a framer and returns what
 * reached the Recorder sink as strings, so the tests compare plain lists. The CSV framer gives
 * columns successive channels and may first have to settle a separator; the name-value framer
 * finds channels through its name table, which is also tested alone. Both keep state between
 * calls, so some tests call Read again on the same framer, after Reset, to see what survives.
 */
#include "uConvert.h"
#include "uLineFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace skopra;

namespace {
// Every value as "channel=number" or "channel:S=text", so a table states it plainly.
struct Recorder : TValueSink {
    std::vector<std::string> events;
    void Number(int channel, double value) override {
        ASSERT_GE(channel, FirstLineChannel);
        ASSERT_LE(channel, LastLineChannel);
        events.push_back(std::to_string(channel) + "=" + FloatToStr(value));
    }
    void Text(int channel, std::string_view text) override {
        ASSERT_GE(channel, FirstLineChannel);
        ASSERT_LE(channel, LastLineChannel);
        events.push_back(std::to_string(channel) + ":S=" + std::string(text));
    }
};
using Events = std::vector<std::string>;

// The caller keeps the framer, so its names and counters can be read afterwards; the recorder is
// new on each call and holds only that call's events.
Events Read(TLineFramer& f, const std::vector<std::string>& chunks) {
    Recorder r;
    for (const auto& c : chunks)
        f.Put(c.data(), c.size(), r);
    return r.events;
}

Events ReadCsv(const std::string& input, TFieldSeparator sep = TFieldSeparator::Automatic, int first = 1) {
    TCsvFramer f;
    f.SetSeparator(sep);
    f.SetFirstChannel(first);
    return Read(f, {input});
}

Events ReadPairs(const std::string& input, int first = 1) {
    TNameValueFramer f;
    f.Names().SetFirstChannel(first);
    return Read(f, {input});
}

using S = TFieldSeparator;
using namespace std::string_literals;
} // namespace

TEST(CsvFramer, LinesToChannelValues) {
    // In the automatic rows "12,5\t3" has two numbers with a tab but only one with a comma, so the
    // tab separates and the comma is a decimal one. "7" alone settles nothing, "1,2" then settles
    // the comma, and "3;4" arrives as one text on channel 1.
    const struct {
        S sep;
        std::string input;
        Events events;
    } cases[] = {
        {S::Comma, "12.3,45.6,7\n", {"1=12.3", "2=45.6", "3=7"}},
        {S::Semicolon, "12,3;45,6\n", {"1=12.3", "2=45.6"}},
        {S::Semicolon, "1.5;-2\n", {"1=1.5", "2=-2"}},
        {S::Tab, "1,5\t-2e3\t4.5E-2\n", {"1=1.5", "2=-2000", "3=0.045"}},
        {S::Space, "  1.5   2  -3 \n", {"1=1.5", "2=2", "3=-3"}},
        // With a comma separator a decimal comma cannot be told apart.
        {S::Comma, "12,3\n", {"1=12", "2=3"}},
        {S::Comma, "+4, -1.5e-3 ,1E3\n", {"1=4", "2=-0.0015", "3=1000"}},
        // Empty fields leave their channels; a trailing separator adds nothing.
        {S::Comma, "1,,3,\n", {"1=1", "3=3"}},
        {S::Semicolon, ";;7\n", {"3=7"}},
        {S::Comma, "1,abc, \"x y\" ,1.2.3\n", {"1=1", "2:S=abc", "3:S=x y", "4:S=1.2.3"}},
        // Non-finite values are read as a command's number is.
        {S::Comma, "nan,inf,-Inf,+inf,ovf\n", {"1=Nan", "2=+Inf", "3=-Inf", "4=+Inf", "5:S=ovf"}},
        {S::Comma, "1,2\r\n3,4\r5,6\n\n\r\n7\n", {"1=1", "2=2", "1=3", "2=4", "1=5", "2=6", "1=7"}},
        {S::Comma, "1,2", {}}, // not ended yet
        {S::Comma,
         "5,Grad \xC2\xB0"
         "C\n",
         {"1=5", "2:S=Grad \xC2\xB0"
                 "C"}},
        // Automatic: the separator under which the first line has most numbers, then fields.
        {S::Automatic, "1;2,5\n3;4\n", {"1=1", "2=2.5", "1=3", "2=4"}},
        {S::Automatic, "1 2,5 3\n", {"1=1", "2=2.5", "3=3"}},
        {S::Automatic, "12,5\t3\n", {"1=12.5", "2=3"}},
        {S::Automatic, "7\n1,2\n3;4\n", {"1=7", "1=1", "2=2", "1:S=3;4"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCsv(c.input, c.sep), c.events) << c.input;
}

TEST(CsvFramer, FirstLineWithoutNumberNamesColumns) {
    TCsvFramer f;
    // The header gives no events, and its trailing separator still makes a third, empty name.
    // "x;y" has no number either but is not the first line, so it is data.
    EXPECT_EQ(Read(f, {"\"Zeit\";Temp;\n1;2,5\nx;y\n"}), (Events{"1=1", "2=2.5", "1:S=x", "2:S=y"}));
    EXPECT_EQ(f.ActiveSeparator(), S::Semicolon);
    EXPECT_EQ(f.ColumnNames(), (std::vector<std::string>{"Zeit", "Temp", ""}));
    const unsigned named = f.NamesVersion();
    EXPECT_GT(named, 0u);

    // A line with one number is data; a new connection may bring a header again.
    f.Reset();
    EXPECT_EQ(Read(f, {"a,5\n"}), (Events{"1:S=a", "2=5"}));
    // Neither Reset nor a data line moves the version.
    EXPECT_EQ(f.NamesVersion(), named);
    f.Reset();
    EXPECT_EQ(Read(f, {"u v w\n"}), Events{});
    EXPECT_EQ(f.ColumnNames(), (std::vector<std::string>{"u", "v", "w"}));
}

TEST(CsvFramer, ColumnsPastChannel999AreDropped) {
    EXPECT_EQ(ReadCsv("1,2,3\n", S::Comma, 998), (Events{"998=1", "999=2"}));
    // A first channel out of range is brought to the nearest end: 5000 to 999, and -3 to 1.
    EXPECT_EQ(ReadCsv("1\n", S::Comma, 5000), (Events{"999=1"}));
    EXPECT_EQ(ReadCsv("1\n", S::Comma, -3), (Events{"1=1"}));
    const std::string wide = std::string(3000, ',') + "9\n";
    EXPECT_EQ(ReadCsv(wide, S::Comma), Events{});
}

TEST(LineFramer, LineSplitAtEveryBytePositionReadsAlike) {
    const std::string csv = "a;b\r\n1,5;-2\r\n\"t\";3E2\r4;\n;5\n";
    const std::string pairs = "x:,y:\n1,2\r\n>temp: 23.5 hum=40\r\nmode:auto;v:1,5\n";
    for (const std::string* stream : {&csv, &pairs}) {
        // Each split gets a new framer, because a settled separator or known names would carry
        // over into the next run.
        const auto make = [&]() -> std::unique_ptr<TLineFramer> {
            if (stream == &csv)
                return std::make_unique<TCsvFramer>();
            return std::make_unique<TNameValueFramer>();
        };
        const Events whole = Read(*make(), {*stream});
        // Each stream gives six values when read right; this keeps the comparison below from
        // passing on empty lists.
        ASSERT_GE(whole.size(), 6u) << *stream;
        for (std::size_t i = 0; i <= stream->size(); ++i)
            for (std::size_t j = i; j <= stream->size(); ++j)
                ASSERT_EQ(Read(*make(), {stream->substr(0, i), stream->substr(i, j - i), stream->substr(j)}),
                          whole)
                    << "split at " << i << "," << j << " of " << *stream;
    }
}

TEST(LineFramer, BadLinesAreDroppedCountedAndShownCut) {
    const std::string overlong(MaxLineLength + 1, 'a');
    // A dropped line gives no values at all: in "1,2\x01\x00" neither 1 nor 2 arrives. The s
    // suffix there keeps the zero byte, which would end a plain literal. Refused bytes are shown
    // as \xNN, and the cut counts the line's bytes and not the escapes: ESC, "[", "2" and "J" use
    // four of BadLineShown.
    const struct {
        std::vector<std::string> chunks;
        Events events;
        std::uint64_t dropped;
        std::string lastBad;
    } cases[] = {
        {{"1,2\n", overlong, "\n3\n"},
         {"1=1", "2=2", "1=3"},
         1,
         std::string(BadLineShown, 'a') + "\xE2\x80\xA6"},
        // Overlong in small pieces, without a line end for a long time.
        {{std::string(40000, '7'), std::string(40000, '7'), "\r\n5\n"},
         {"1=5"},
         1,
         std::string(BadLineShown, '7') + "\xE2\x80\xA6"},
        {{"1\n" + std::string(MaxLineLength, 'b') + "\n"},
         {"1=1", "1:S=" + std::string(MaxLineLength, 'b')},
         0,
         ""},
        {{"1,2\x01\x00\n3\n"s}, {"1=3"}, 1, "1,2\\x01\\x00"},
        {{"9\n\xFF\xFE,1\n\xC3(\n\xC2\xB0\n"}, {"1=9", "1:S=\xC2\xB0"}, 2, "\\xC3("},
        {{"\x1B[2J" + std::string(200, 'x') + "\n4\n"},
         {"1=4"},
         1,
         "\\x1B[2J" + std::string(BadLineShown - 4, 'x') + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        TCsvFramer f;
        f.SetSeparator(S::Comma);
        std::string input;
        for (const auto& chunk : c.chunks)
            input += chunk;
        EXPECT_EQ(Read(f, c.chunks), c.events) << input.substr(0, 40);
        EXPECT_EQ(f.DroppedLines(), c.dropped) << input.substr(0, 40);
        EXPECT_EQ(f.LastBadLine(), c.lastBad) << input.substr(0, 40);
    }
}

TEST(LineFramer, PacketEndsItsLastLine) {
    TCsvFramer f;
    Recorder r;
    // The end of a packet closes its line, so "1,2" and "3" do not run together as 23. The "\n"
    // opening the third packet adds no value, and the lone control byte is the one dropped line.
    for (const std::string packet : {"1,2", "3\r", "\n4", "\x01"})
        f.PutPacket(packet.data(), packet.size(), r);
    EXPECT_EQ(r.events, (Events{"1=1", "2=2", "1=3", "1=4"}));
    EXPECT_EQ(f.DroppedLines(), 1u);
}

TEST(NameValueFramer, PairsToNamedChannels) {
    // Names get channels in the order they first appear. Among real pairs ":2" and "b:" take none,
    // so c gets 2 in "a:1,:2,b:,c:3". A third value under two labels takes channel 3, so the later
    // name c gets 4.
    const struct {
        std::string input;
        Events events;
    } cases[] = {
        {"temp:23.5,hum:40\n", {"1=23.5", "2=40"}},
        {">temp:23.5\n>hum=40\ntemp:24\n", {"1=23.5", "2=40", "1=24"}},
        {"temp: 23.5 hum: 40 \n", {"1=23.5", "2=40"}},
        {"temp=1;hum=2,5\tp:-1e2\n", {"1=1", "2=2.5", "3=-100"}},
        {"mode:auto,t:12:30:00\n", {"1:S=auto", "2:S=12:30:00"}},
        {"a:1,:2,b:,c:3\n", {"1=1", "2=3"}},
        // Labels name the columns of the value-only lines after them, which read as CSV.
        {"a:,b:,c:\n1,2,3\n4,,6\n", {"1=1", "2=2", "3=3", "1=4", "3=6"}},
        {"a:\tb:\n5\t6,5\n", {"1=5", "2=6.5"}},
        {"a: b:\n7 8\n", {"1=7", "2=8"}},
        {"a:,b:\n1,2,3\nc:9\n", {"1=1", "2=2", "3=3", "4=9"}},
        {"5,6\nx:1\n", {"1=5", "2=6", "3=1"}},
        {"   \n>\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadPairs(c.input), c.events) << c.input;
}

TEST(NameValueFramer, NamesKeepTheirChannelsAndPinsHold) {
    TNameValueFramer f;
    f.Names().SetFirstChannel(10);
    // The pin is made before any data, so hum goes to 50 and the free names take 10 and 11 with no
    // gap for it.
    ASSERT_TRUE(f.Names().Pin("hum", 50));
    const unsigned before = f.NamesVersion();
    EXPECT_EQ(Read(f, {"temp:1,hum:2,x:3\n"}), (Events{"10=1", "50=2", "11=3"}));
    EXPECT_GT(f.NamesVersion(), before);
    f.Reset();
    // The names come in another order after Reset: a table that assigned afresh would give x
    // channel 10.
    EXPECT_EQ(Read(f, {"x:4,temp:5\n"}), (Events{"11=4", "10=5"}));
    EXPECT_EQ(f.Names().Entries(),
              (std::vector<TNameTable::TEntry>{{"hum", 50, true}, {"temp", 10, false}, {"x", 11, false}}));
}

TEST(NameTable, ChannelsStayWithin1To999) {
    TNameTable t;
    t.SetFirstChannel(998);
    EXPECT_EQ(t.ChannelOf("a"), 998);
    EXPECT_EQ(t.ChannelOf("b"), 999);
    EXPECT_EQ(t.ChannelOf("c"), 0); // full: the name is not taken
    EXPECT_EQ(t.ChannelOf(std::string(MaxNameLength + 1, 'n')), 0);
    EXPECT_EQ(t.ChannelOf(""), 0);
    EXPECT_FALSE(t.Pin("d", 0));
    EXPECT_FALSE(t.Pin("d", 1000));
    EXPECT_EQ(t.Entries().size(), 2u);

    // Pinning takes a channel from a name not pinned, never from a pinned one.
    EXPECT_TRUE(t.Pin("d", 998));
    EXPECT_EQ(t.Find("a"), 0);
    // 998 now belongs to the pinned d, so b is refused there; 999 is already its own channel and
    // can be pinned.
    EXPECT_FALSE(t.Pin("b", 998));
    EXPECT_TRUE(t.Pin("b", 999));
    // Unpinning alone keeps the entry but makes b one of those that ForgetUnpinned removes.
    t.Unpin("b");
    t.ForgetUnpinned();
    EXPECT_EQ(t.Entries(), (std::vector<TNameTable::TEntry>{{"d", 998, true}}));
    t.SetFirstChannel(1);
    EXPECT_EQ(t.ChannelOf("e"), 1);

    // Restoring what a project stored refuses what does not fit.
    EXPECT_FALSE(t.Restore({"f", 1, false}));
    // f was refused because e holds channel 1; here channel 5 is free, but the name d is already
    // in the table.
    EXPECT_FALSE(t.Restore({"d", 5, true}));
    EXPECT_FALSE(t.Restore({"g", 1000, false}));
    EXPECT_TRUE(t.Restore({"g", 7, false}));
    EXPECT_EQ(t.ChannelOf("g"), 7);
    // h gets 2, the first free channel from 1 up, and not the one after g's 7.
    EXPECT_EQ(t.ChannelOf("h"), 2);
}
