#pragma once
// The skopra program started as a user starts it, with a project and options, on the offscreen
// platform; and free UDP ports on 127.0.0.1 for the project it is given.

#include "../support/LoopbackPort.h"

#include <cstdlib>
#include <arpa/inet.h>
#include <poll.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace skopra::test {

// The whole file, empty if it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a clean run does not print: failed script steps and sanitizer reports. Empty if none.
inline std::string Complaints(const std::string& output) {
    std::string found;
    for (const char* mark : {"script: cannot", "Sanitizer", "runtime error"})
        if (output.find(mark) != std::string::npos)
            found += std::string(found.empty() ? "" : ", ") + mark;
    return found;
}

// A port that was free a moment ago: bound, read back and released.
inline int FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }

// A device on 127.0.0.1 with an ephemeral port.
class UdpDevice {
public:
    UdpDevice() {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~UdpDevice() { ::close(fFd); }
    UdpDevice(const UdpDevice&) = delete;
    UdpDevice& operator=(const UdpDevice&) = delete;

    void SendTo(int port, const std::string& s) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::sendto(fFd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram, or empty after the time-out.
    std::string Receive(int timeoutMs) const {
        pollfd p{fFd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[65536];
        const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

    int Port = 0;

private:
    int fFd = -1;
};

class SkopraProcess {
public:
    // Output goes to logPath, so a failing test can show it.
    static std::string ConfigDir() {
        static const std::string dir = [] {
            char name[] = "/tmp/skopra-test-config-XXXXXX";
            const char* made = ::mkdtemp(name);
            return std::string(made ? made : "/tmp");
        }();
        return dir;
    }

    SkopraProcess(const std::string& program, std::vector<std::string> args, const std::string& logPath) {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Settings (window place, language) of this test program's runs only, never the user's.
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + ConfigDir()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&fPid, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~SkopraProcess() { Stop(); }
    SkopraProcess(const SkopraProcess&) = delete;
    SkopraProcess& operator=(const SkopraProcess&) = delete;

    bool Running() {
        if (fPid <= 0)
            return false;
        int status;
        if (::waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = 0;
            return false;
        }
        return true;
    }
    // The exit code once the program has ended by itself; -1 if it is still running after
    // timeoutMs (it is then stopped), 128 + the signal if a signal ended it.
    int Wait(int timeoutMs) {
        for (int waited = 0; fPid > 0; waited += 20) {
            int status;
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (waited >= timeoutMs) {
                Stop();
                return -1;
            }
            ::usleep(20000);
        }
        return -1;
    }
    void Stop() {
        if (fPid <= 0)
            return;
        ::kill(fPid, SIGTERM);
        int status;
        ::waitpid(fPid, &status, 0);
        fPid = 0;
    }

private:
    pid_t fPid = 0;
};

} // namespace skopra::test
