// A million commands at the sender's fastest rate through a pty and through UDP while the
// user-interface thread keeps running its 10 ms connected loop. The pty loses nothing; the UDP
// figure (the kernel may drop datagrams when the receiver falls behind) is reported.
#include "PortTestSupport.h"

#include <sys/socket.h>

#include <cstdio>

using namespace skopra;
using namespace skopra::test;

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int Commands = 100'000; // the sanitizers slow every decode many times over
#else
constexpr int Commands = 1'000'000;
#endif

// Counts the passes of the connected loop.
struct LoopCounter : TPageHooks {
    std::atomic<long> Passes{0};
    void ConnectionStarts() override {}
    void ConnectionFailed() override {}
    void ConnectionEnded() override {}
    void TakeOver() override { Passes.fetch_add(1, std::memory_order_relaxed); }
    void AddCommand(std::string_view, bool& accepted) override { accepted = false; }
};

class StreamStress : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        TSKPort::TermPage = nullptr;
        Terminal->Pages = &fLoop;
        Terminal->AddListener(5, &fSeq);
    }
    // Runs the event loop until every command arrived or the sender is done and quiet.
    void Pump(std::atomic<bool>& senderDone, int timeoutMs) {
        const auto start = std::chrono::steady_clock::now();
        long lastCount = -1;
        auto quietSince = start;
        WaitFor(
            [&] {
                const long c = fSeq.Count.load(std::memory_order_acquire);
                const auto now = std::chrono::steady_clock::now();
                if (c != lastCount) {
                    lastCount = c;
                    quietSince = now;
                }
                return c == Commands || (senderDone && now - quietSince > std::chrono::milliseconds(300));
            },
            timeoutMs);
        fElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    static std::string Chunk(int& next, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes && next <= Commands)
            s += BuildCommand(5, 'F', std::to_string(next++));
        return s;
    }
    LoopCounter fLoop;
    SequenceListener fSeq{5};
    double fElapsed = 0;
};

TEST_F(StreamStress, PtyDeliversEveryCommandWhileTheLoopRuns) {
    Pty pty;
    AddCom(pty);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    std::atomic<bool> done{false};
    std::thread device([&] {
        int next = 1;
        for (std::string c = Chunk(next, 8192); !c.empty(); c = Chunk(next, 8192))
            pty.Write(c);
        done = true;
    });
    Pump(done, 20000);
    device.join();
    Terminal->Disconnect();
    std::printf("pty: %d commands in %.2f s (%.0f/s), %ld loop passes\n", Commands, fElapsed,
                Commands / fElapsed, fLoop.Passes.load());
    EXPECT_EQ(fSeq.Count, Commands);
    EXPECT_EQ(fSeq.Gaps, 0);
    EXPECT_DOUBLE_EQ(Value(5), Commands);
    // The loop kept its pace: at least a pass per 40 ms on average.
    EXPECT_GE(fLoop.Passes, static_cast<long>(fElapsed * 25));
}

TEST_F(StreamStress, UdpReportsHowManyArrived) {
    UdpPeer device;
    TUDPPort* p = AddUdp(device.Port);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    const int port = p->Thread()->LocalPort();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(device.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        constexpr int Batch = 64;
        std::string text[Batch];
        mmsghdr msgs[Batch]{};
        iovec iov[Batch];
        for (int next = 1; next <= Commands;) {
            int n = 0;
            for (; n < Batch && next <= Commands; ++n, ++next) {
                text[n] = BuildCommand(5, 'F', std::to_string(next));
                iov[n] = {text[n].data(), text[n].size()};
                msgs[n].msg_hdr = {};
                msgs[n].msg_hdr.msg_iov = &iov[n];
                msgs[n].msg_hdr.msg_iovlen = 1;
            }
            for (int sent = 0; sent < n;) {
                const int r = ::sendmmsg(device.Fd, msgs + sent, static_cast<unsigned>(n - sent), 0);
                if (r > 0)
                    sent += r;
                else if (errno != EAGAIN && errno != ENOBUFS && errno != EINTR)
                    return;
            }
        }
        done = true;
    });
    Pump(done, 20000);
    sender.join();
    Terminal->Disconnect();
    const long arrived = fSeq.Count;
    std::printf("udp: %ld of %d commands arrived (%.1f %%) in %.2f s, %ld loop passes\n", arrived, Commands,
                100.0 * arrived / Commands, fElapsed, fLoop.Passes.load());
    RecordProperty("udp_arrived", static_cast<int>(arrived));
    EXPECT_GT(arrived, 0);
    EXPECT_LE(arrived, Commands);
    // Whatever arrived came whole: values only ever grow, and the last one sent got through
    // or was lost, never altered.
    EXPECT_LE(Value(5), Commands);
    EXPECT_EQ(fSeq.Backwards, 0);
    EXPECT_GE(fLoop.Passes, static_cast<long>(fElapsed * 25));
}

} // namespace
