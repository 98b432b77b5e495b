// e2e_sender: the device side of the end-to-end benchmarks, on 127.0.0.1.
//
//   e2e_sender roundtrip LOCAL TARGET RATE SECONDS
//       sends "#5F<n>;" (n = 1, 2, ...) at RATE per second for SECONDS to TARGET and counts the
//       answers "#7F<n>;" (or the command itself, from the echo) arriving on LOCAL; prints sent, answered, lost, out-of-order and the
//       answered rate. RATE 0: as fast as the answers come back, with WINDOW (env, default
//       256) commands in flight, which finds the highest sustained rate without overrunning.
//   e2e_sender rows LOCAL TARGET RATE SECONDS
//       sends one datagram per row, "#6F<n>;#7F<n>;...#14F<n>;#5F<n>;" (columns 2 to 10 first,
//       column 1 last so it records the row), at RATE rows per second; prints rows sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

int Open(int local, int target) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int size = 8 << 20;
    // Root may go past the system's limit; the answers must not be lost on our side.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(local));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    a.sin_port = htons(static_cast<uint16_t>(target));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// The number of an answer: "#7F<n>;" from the in/out, the command itself from the echo.
bool Answer(char* buf, ssize_t n, long& v) {
    if (n < 4 || buf[0] != '#')
        return false;
    buf[n] = 0;
    const char* f = std::strchr(buf, 'F');
    if (!f)
        return false;
    v = std::atol(f + 1);
    return true;
}

// Paces sends at rate per second. Sleeping until each send is due leaves short bursts (the
// timer's granularity) instead of a core spent spinning, which the program under test needs.
class Pacer {
public:
    explicit Pacer(double rate) : fRate(rate), fStart(Clock::now()) {}
    void Wait(long sent) {
        const auto due = fStart + std::chrono::nanoseconds(static_cast<long long>(sent * 1e9 / fRate));
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }

private:
    double fRate;
    Clock::time_point fStart;
};

int RoundTrip(int fd, double rate, double seconds) {
    std::atomic<long> answered{0}, disorder{0}, lastSeen{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[2048];
        long expect = 1;
        while (true) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if (done.load())
                    break;
                continue;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
            long v;
            if (!Answer(buf, n, v))
                continue;
            if (v < expect)
                disorder.fetch_add(1);
            expect = v + 1;
            lastSeen.store(v, std::memory_order_relaxed);
            answered.fetch_add(1, std::memory_order_release);
        }
    });
    Pacer pacer(rate);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long sent = 0;
    char cmd[32];
    while (Clock::now() < end) {
        pacer.Wait(sent);
        const int len = std::snprintf(cmd, sizeof cmd, "#5F%ld;", sent + 1);
        if (::send(fd, cmd, static_cast<size_t>(len), 0) == len)
            ++sent;
    }
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Late answers still count; then the rest is lost.
    for (int i = 0; i < 100 && answered.load() < sent; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = true;
    reader.join();
    const long got = answered.load();
    std::printf("sent=%ld answered=%ld lost=%ld disorder=%ld seconds=%.3f sent_per_s=%.0f answered_per_s=%.0f\n",
                sent, got, sent - got, disorder.load(), sendSeconds, sent / sendSeconds, got / sendSeconds);
    return 0;
}

// Keeps window commands in flight: one new command per answer, one thread, no busy wait.
int ClosedLoop(int fd, double seconds) {
    const long window = std::getenv("WINDOW") ? std::atol(std::getenv("WINDOW")) : 256;
    long sent = 0, answered = 0, disorder = 0, expect = 1;
    char cmd[32], buf[2048];
    auto sendOne = [&] {
        const int len = std::snprintf(cmd, sizeof cmd, "#5F%ld;", sent + 1);
        if (::send(fd, cmd, static_cast<size_t>(len), 0) == len)
            ++sent;
    };
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (sent < window)
        sendOne();
    bool sending = true;
    while (true) {
        if (sending && Clock::now() >= end)
            sending = false;
        if (!sending && answered >= sent)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            if (!sending)
                break; // the rest is lost
            while (sent - answered < window) // refill what was lost
                sendOne();
            continue;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
        long v;
        if (!Answer(buf, n, v))
            continue;
        if (v < expect)
            ++disorder;
        expect = v + 1;
        ++answered;
        if (sending)
            sendOne();
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sent=%ld answered=%ld lost=%ld disorder=%ld seconds=%.3f answered_per_s=%.0f\n", sent, answered,
                sent - answered, disorder, s, answered / s);
    return 0;
}

int Rows(int fd, double rate, double seconds) {
    Pacer pacer(rate);
    const auto start = Clock::now();
    const long total = static_cast<long>(rate * seconds);
    std::string row;
    long sent = 0;
    while (sent < total) {
        pacer.Wait(sent);
        const long n = sent + 1;
        row.clear();
        for (int c = 6; c <= 14; ++c)
            row += "#" + std::to_string(c) + "F" + std::to_string(n + c) + ";";
        row += "#5F" + std::to_string(n) + ";";
        if (::send(fd, row.data(), row.size(), 0) == static_cast<ssize_t>(row.size()))
            ++sent;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("rows=%ld seconds=%.3f rows_per_s=%.0f\n", sent, s, sent / s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: e2e_sender roundtrip|rows LOCAL TARGET RATE SECONDS\n");
        return 2;
    }
    const int fd = Open(std::atoi(argv[2]), std::atoi(argv[3]));
    const double rate = std::atof(argv[4]), seconds = std::atof(argv[5]);
    if (std::strcmp(argv[1], "rows") == 0)
        return Rows(fd, rate, seconds);
    return rate > 0 ? RoundTrip(fd, rate, seconds) : ClosedLoop(fd, seconds);
}
