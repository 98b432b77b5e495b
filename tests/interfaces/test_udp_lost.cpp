// A UDP interface whose local address goes away while connected and comes back, with automatic
// reconnection on. Address changes need a network of the test's own: the program runs in a
// private network namespace (with a user namespace, so no privilege is needed), where the
// loopback device is narrowed to 127.0.0.1 alone and carries two extra loopback addresses that
// the test removes and adds. Nothing leaves the loopback device. Where such namespaces are not
// allowed, the test is skipped.
#include "PortTestSupport.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cstring>
#include <fstream>

using namespace skopra;
using namespace skopra::test;

namespace {

bool OwnNetwork = false;

bool WriteProc(const char* path, const std::string& text) {
    std::ofstream f(path);
    f << text;
    return f.good();
}

// Before any thread exists: a namespace of one's own cannot be entered later.
bool EnterOwnNetwork() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    WriteProc("/proc/self/setgroups", "deny");
    WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    return true;
}

bool SetFlags(const char* name, bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &r) == 0;
    if (ok) {
        r.ifr_flags = static_cast<short>(up ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
        ok = ::ioctl(fd, SIOCSIFFLAGS, &r) == 0;
    }
    ::close(fd);
    return ok;
}

// A single address (netmask /32) on the loopback device or one of its aliases ("lo:1"); taking
// an alias down removes its address.
bool SetAddress(const char* name, const char* ip) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    a->sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a->sin_addr);
    bool ok = ::ioctl(fd, SIOCSIFADDR, &r) == 0;
    auto* m = reinterpret_cast<sockaddr_in*>(&r.ifr_netmask);
    m->sin_family = AF_INET;
    m->sin_addr.s_addr = 0xFFFFFFFFu;
    ok = ok && ::ioctl(fd, SIOCSIFNETMASK, &r) == 0;
    ::close(fd);
    return ok && SetFlags(name, true);
}

// A device at ip on an ephemeral port.
struct Device {
    int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int Port = 0;
    explicit Device(const char* ip) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~Device() { ::close(Fd); }
    std::string Receive(int timeoutMs) const {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[512];
        const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
};

class UdpLostTest : public TerminalFixture {
protected:
    void TearDown() override {
        TerminalFixture::TearDown();
        AutoReconnectOption = false;
    }
};

TEST_F(UdpLostTest, LocalAddressGoneAndBackIsBoundAgain) {
    if (!OwnNetwork)
        GTEST_SKIP() << "no network namespace of our own";
    // The whole of 127/8 would otherwise stay local: once up (which gives it 127.0.0.1/8), lo
    // keeps 127.0.0.1 alone.
    ASSERT_TRUE(SetFlags("lo", true));
    ASSERT_TRUE(SetAddress("lo", "127.0.0.1"));
    ASSERT_TRUE(SetAddress("lo:1", "127.77.0.1"));
    ASSERT_TRUE(SetAddress("lo:2", "127.77.0.2"));
    Device device("127.77.0.2");
    AutoReconnectOption = true;
    TUDPPort* p = TUDPPort::AddUDPPort();
    p->SetLocalIP("127.77.0.1");
    p->SetLocalPort("0");
    p->SetPeerIP("127.77.0.2");
    p->SetPeerPort(std::to_string(device.Port));
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    bool sent = false;
    Terminal->Send(1, "#1F1;", sent);
    EXPECT_EQ(device.Receive(2000), "#1F1;");

    ASSERT_TRUE(SetFlags("lo:1", false)); // the local address is gone
    Terminal->Send(1, "#1F2;", sent);
    ASSERT_TRUE(WaitFor([&] { return p->Waiting(); }, 2000));
    EXPECT_TRUE(Terminal->IsConnected());
    WaitFor([] { return false; }, 1500); // a retry or more: it cannot be bound yet
    EXPECT_TRUE(p->Waiting());
    EXPECT_EQ(p->Failure().Reason, &uports::sreasonaddress);

    ASSERT_TRUE(SetAddress("lo:1", "127.77.0.1"));
    ASSERT_TRUE(WaitFor([&] { return p->Connected(); }, 2000));
    Terminal->Send(1, "#1F3;", sent);
    EXPECT_EQ(device.Receive(2000), "#1F3;");
}

} // namespace

int main(int argc, char** argv) {
    OwnNetwork = EnterOwnNetwork();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
