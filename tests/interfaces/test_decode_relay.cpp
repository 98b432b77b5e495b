// The reader's hand-over of decoding to a second thread while the device is ahead: frames keep
// their order however the blocks are cut and whichever thread decodes them, a full queue holds
// the reader back, and nothing queued is lost when the reader drains or ends.
#include "PortTestSupport.h"

#include "uDecodeRelay.h"

#include <random>

using namespace skopra;
using namespace skopra::test;

namespace {

class DecodeRelayTest : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        TSKPort::TermPage = nullptr;
        Terminal->AddListener(5, &fSeq);
        fFramer.Reset(' ');
    }
    static std::string Stream(int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i)
            s += BuildCommand(5, 'F', std::to_string(i));
        return s;
    }
    void ExpectInOrder(int count) {
        EXPECT_EQ(fSeq.Count.load(), count);
        EXPECT_EQ(fSeq.Gaps, 0);
        EXPECT_EQ(fSeq.Backwards, 0);
        EXPECT_DOUBLE_EQ(Value(5), count);
    }
    TComPort& fPort = *TComPort::AddComPort(); // freed with the interface list
    TFramer fFramer;
    SequenceListener fSeq{5};
};

// Blocks of random length (commands cut anywhere), each either decoded by the reader or
// queued, switching back and forth while the queue still holds earlier blocks.
TEST_F(DecodeRelayTest, FramesKeepTheirOrderAcrossBothThreads) {
    constexpr int N = 100'000;
    const std::string s = Stream(1, N);
    std::mt19937 rng(7);
    {
        TDecodeRelay relay(fPort, fFramer);
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 6000, s.size() - at);
            relay.Take(s.data() + at, n, rng() % 3 == 0);
            at += n;
        }
        relay.Drain();
        ExpectInOrder(N); // Drain returns only once all is decoded
    }
}

// A block far larger than the queue: the reader waits for room, and the rest arrives once the
// relay ends.
TEST_F(DecodeRelayTest, FullQueueHoldsTheReaderAndEndingDecodesTheRest) {
    constexpr int N = 200'000;
    const std::string s = Stream(1, N);
    ASSERT_GT(s.size(), 1'000'000u);
    {
        TDecodeRelay relay(fPort, fFramer);
        relay.Take(s.data(), s.size(), true);
        relay.Take("#5F", 3, true); // an open frame at the end is kept for the next block
    }
    ExpectInOrder(N);
    fPort.DecodeBlock(fFramer, "200001;", 7);
    EXPECT_DOUBLE_EQ(Value(5), 200001);
}

} // namespace
