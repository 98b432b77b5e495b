/*
 * Checks how TFramer cuts a character stream into frames that run from "#" to ";" and marks each
 * as active or not. FrameAll runs a new framer over a list of chunks, by single characters or by
 * whole blocks, and collects the frames it reports. The tests compare those lists with a table of
 * rules, with the same stream cut elsewhere, at the length limit, and between the two ways of
 * feeding. IgnoreChar is also tested by itself.
 */
#include "uFramer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace skopra;

namespace {
struct Frame {
    std::string text;
    bool active;
    bool operator==(const Frame&) const = default;
};

// Chars feeds one character at a time, Blocks hands each chunk over whole: both must frame alike.
enum class Feed { Chars, Blocks };

std::vector<Frame> FrameAll(const std::vector<std::string>& chunks, Feed feed = Feed::Chars) {
    // One framer serves all chunks, so a frame begun in one chunk can end in the next.
    TFramer f;
    std::vector<Frame> out;
    // The frame's text is copied when it is reported, before more input reaches the framer.
    const auto take = [&] { out.push_back({std::string(f.Frame()), f.Active()}); };
    for (const auto& chunk : chunks) {
        if (feed == Feed::Blocks) {
            f.PutBlock(chunk.data(), chunk.size(), take);
            continue;
        }
        for (char c : chunk)
            if (f.Put(c))
                take();
    }
    return out;
}
std::vector<Frame> FrameAll(const std::string& s, Feed feed = Feed::Chars) {
    return FrameAll(std::vector<std::string>{s}, feed);
}
} // namespace

TEST(Framer, Rules) {
    // A "/" counts only right before the "#": "x/#5F1;" is inactive, "/x#5F1;" active. A "#"
    // within a frame starts over, so "#12#5F1;" gives only "#5F1;". A line feed is dropped only
    // after a carriage return.
    const struct {
        std::string input;
        std::vector<Frame> frames;
    } cases[] = {
        {"#5F12,3;", {{"#5F12,3;", true}}},
        {"noise#5F1;more", {{"#5F1;", true}}},
        {"#12#5F1;", {{"#5F1;", true}}},
        {"x/#5F1;", {{"#5F1;", false}}},
        {"/x#5F1;", {{"#5F1;", true}}},
        {"/#1F1;#2F2;", {{"#1F1;", false}, {"#2F2;", true}}},
        {"#3SA\r\nB;", {{"#3SA\rB;", true}}},
        {"#3SA\nB;", {{"#3SA\nB;", true}}},
        {"#3SA\n\nB;", {{"#3SA\n\nB;", true}}},
        {"#3SA\tB\x01;", {{"#3SAB;", true}}},
        {";;#1F1;;", {{"#1F1;", true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameAll(c.input), c.frames) << c.input;
        EXPECT_EQ(FrameAll(c.input, Feed::Blocks), c.frames) << c.input;
    }
}

TEST(Framer, DelimiterTornAtEveryPositionStillMatches) {
    const std::string stream = "ab/#7F1,5;#25STest;\r\n#0SHi;";
    const auto whole = FrameAll(stream);
    ASSERT_EQ(whole.size(), 3u);
    // Two cuts at every pair of positions give three chunks, some of them empty when i equals j or
    // a cut lies at an end.
    for (std::size_t i = 0; i <= stream.size(); ++i)
        for (std::size_t j = i; j <= stream.size(); ++j)
            for (Feed feed : {Feed::Chars, Feed::Blocks})
                EXPECT_EQ(FrameAll({stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)}, feed), whole)
                    << "split at " << i << "," << j;
}

TEST(Framer, LongestFrameIs255Characters) {
    const std::string fits = "#5S" + std::string(251, 'a') + ";";
    ASSERT_EQ(fits.size(), 255u);
    EXPECT_EQ(FrameAll(fits), (std::vector<Frame>{{fits, true}}));

    // One character more: discarded, and the framer looks for the next "#".
    const std::string tooLong = "#5S" + std::string(252, 'a') + ";";
    EXPECT_TRUE(FrameAll(tooLong).empty());
    EXPECT_EQ(FrameAll(tooLong + "#1F1;"), (std::vector<Frame>{{"#1F1;", true}}));
    // Dropped control characters do not count toward the length.
    const std::string withTabs = "#5S" + std::string(100, '\t') + std::string(251, 'a') + ";";
    EXPECT_EQ(FrameAll(withTabs).size(), 1u);
}

TEST(Framer, IgnoreCharRule) {
    EXPECT_FALSE(IgnoreChar('\r', 'x'));
    EXPECT_FALSE(IgnoreChar('\r', '\r'));
    EXPECT_FALSE(IgnoreChar('\n', 'x'));
    EXPECT_TRUE(IgnoreChar('\n', '\r'));
    EXPECT_TRUE(IgnoreChar('\t', 'x'));
    EXPECT_TRUE(IgnoreChar('\0', 'x'));
}

// Random streams of the characters that matter, cut into random blocks, including frames that
// reach the length limit: block feeding gives exactly the frames of character feeding.
TEST(Framer, BlocksFrameLikeSingleCharacters) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(20261215);
    // The literal is split after \x01 because the hex escape would otherwise take in the a, F and
    // 5 that follow. "#" and ";" stand twice so that they are drawn twice as often.
    const std::string alphabet = "##;;/\r\n\t\x01" "aF5S,";
    for (int round = 0; round < 2000; ++round) {
        std::string stream;
        const int length = static_cast<int>(rng() % 700);
        while (static_cast<int>(stream.size()) < length) {
            if (rng() % 40 == 0)
                stream.append(240 + rng() % 30, 'a'); // around the length limit
            else
                stream += alphabet[rng() % alphabet.size()];
        }
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 300, stream.size() - at);
            chunks.push_back(stream.substr(at, n));
            at += n;
        }
        ASSERT_EQ(FrameAll(chunks, Feed::Blocks), FrameAll(chunks, Feed::Chars)) << "round " << round;
    }
}
